// CComAsipBackend: what the two service-protocol backends (TCP and serial)
// share. Each owns one ASIP master and passes nearly every operation on to
// it after its own checks, in this order: null results and empty lists
// (254, 4, 6), then the entry: 10 for a call made from the events of an
// exchange that waits in this thread (the click is not taken; nothing is
// sent), 5 unless getConnectionState() is 2.
// Nothing is sent when a check fails; every result of the master comes back
// unchanged. The backend holds no lock: the master's link serialises the
// exchanges.
#pragma once

#include "Source_Com/CComAbstractBackend.h"

class CComAsipMaster;

class CComAsipBackend : public CComAbstractBackend
{
    Q_OBJECT
public:
    ~CComAsipBackend() override;

    E_ComErrorCode getUserRole(int* role) override;
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override;
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode writeParameter(const CComParamVal& value) override;
    // Checks the connection like every other operation (5 when closed).
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) override;
    // Reads the generator status first and asks the device only when this
    // connection does not hold control (take) or does hold it (release).
    E_ComErrorCode takeControl() override;
    E_ComErrorCode releaseControl() override;
    E_ComErrorCode getActiveInterface(quint8* interfaceId) override;
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override;
    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode downloadFile(const QString& remoteName, const QString& localPath) override;
    E_ComErrorCode uploadFile(const QString& localPath, const QString& remoteName) override;
    // Uploads the file under the object name "Bin.Application".
    E_ComErrorCode updateSoftware(const QString& localPath) override;
    E_ComErrorCode getFileTransferStatus(int* progress) override;
    // The master's answer (also on the serial line).
    bool isFileTransferActive() override;
    E_ComErrorCode startSoftwareUpdate() override;
    E_ComErrorCode getSoftwareUpdateProgress(int* percent) override;
    E_ComErrorCode setVuvud(bool on) override;
    // 0, or 5122 while a file transfer runs; the value is not sent.
    E_ComErrorCode writeCommandValue(quint8 value) override;
    E_ComErrorCode resetParameters() override;
    E_ComErrorCode saveParameters() override;
    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) override;
    E_ComErrorCode readMessageHistory(int kind, CComMessageList* messages) override;
    E_ComErrorCode readEventHistory(CComEventList* events) override;
    E_ComErrorCode readDataLog(const QString& localPath, C_ComDataLog* log) override;
    E_ComErrorCode readCyclicParamLog(CComLoggedParameterList* log) override;
    E_ComErrorCode resetErrors() override;

    // Object name of the software image on the device.
    static const char* softwareImageName() { return "Bin.Application"; }

protected:
    // master: the subclass's master (owned by the subclass), whose end of
    // every file transfer is relayed as signalFileTransferEnd; sourceFile
    // and function name the place of the report when the relay fails.
    CComAsipBackend(CComAsipMaster* master, const QString& sourceFile, const QString& function);

    CComAsipMaster* asipMaster() const { return m_pAsipMaster; }
    bool isConnected() { return getConnectionState() == e_Connected; }
    // The entry's refusal (10 nested, 5 not connected); 0 when it passes.
    E_ComErrorCode entryRefusal();
    // Checks of the three list reads; 0 when they pass.
    E_ComErrorCode checkListRead(const CComParamDefList& definitions, const CComParamValList* values);

private:
    CComAsipMaster* m_pAsipMaster;
};
