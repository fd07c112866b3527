// CComZR4400SerialBackend: the device interface for generators of the
// ZR4400 family. Checks configuration and connection, answers 8 for what
// the protocol lacks and forwards the rest to its CComZR4400SerialMaster.
// Link states of the master become connection states: closed 5, open 2,
// time-out 7. Runs in the caller's thread; no lock.
#pragma once

#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComSerialLinkLayer.h"

class CComZR4400SerialMaster;

class CComZR4400SerialBackend : public CComAbstractBackend
{
    Q_OBJECT
public:
    CComZR4400SerialBackend();
    // Closes an open port without announcing a state.
    ~CComZR4400SerialBackend() override;

    // Keeps a copy (replacing an earlier one) and connects the master's
    // state signal. Always 0; the master gets it at connectDevice.
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration);
    const CComInterfaceSerialConfiguration* configuration() const { return m_pConfiguration; }
    CComZR4400SerialMaster* master() const { return m_pMaster; }

    // 2 while the master's port is open, else 4.
    E_ComConnectionState getConnectionState() override;
    E_ComErrorCode getUserRole(int* role) override;       // 8
    E_ComErrorCode setUserRole(int role) override;        // role kept; 1, 8 or 5
    E_ComErrorCode connectDevice() override;              // 1 without configuration
    E_ComErrorCode disconnectDevice() override;
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override;
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode writeParameter(const CComParamVal& value) override;
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) override;
    // Decide on a fresh status only: a status read that failed answers its
    // code and nothing is sent.
    E_ComErrorCode takeControl() override;
    E_ComErrorCode releaseControl() override;
    E_ComErrorCode getActiveInterface(quint8* interfaceId) override;
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override;
    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode downloadFile(const QString& remoteName, const QString& localPath) override;
    E_ComErrorCode uploadFile(const QString& localPath, const QString& remoteName) override;
    E_ComErrorCode updateSoftware(const QString& localPath) override;
    E_ComErrorCode getFileTransferStatus(int* progress) override;
    E_ComErrorCode startSoftwareUpdate() override;
    E_ComErrorCode getSoftwareUpdateProgress(int* percent) override;
    E_ComErrorCode setVuvud(bool on) override;
    E_ComErrorCode writeCommandValue(quint8 value) override;
    E_ComErrorCode resetParameters() override;
    E_ComErrorCode saveParameters() override;
    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) override;
    E_ComErrorCode readMessageHistory(int kind, CComMessageList* messages) override;
    E_ComErrorCode readEventHistory(CComEventList* events) override;
    E_ComErrorCode readDataLog(const QString& localPath, C_ComDataLog* log) override;
    E_ComErrorCode readCyclicParamLog(CComLoggedParameterList* log) override;
    E_ComErrorCode resetErrors() override;

public slots:
    void slotConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState);

private:
    bool connected() { return getConnectionState() == e_Connected; }
    E_ComErrorCode eightOrFive() { return connected() ? TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED; }

    CComInterfaceSerialConfiguration* m_pConfiguration;
    CComZR4400SerialMaster* m_pMaster;
};
