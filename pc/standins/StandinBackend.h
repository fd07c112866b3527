// Common ground of the stand-ins for the backends that are not built yet:
// every device operation answers 8 (TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE),
// the connection state is 4 (not connected). Each stand-in goes when its
// backend comes.
#pragma once

#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComInterfaceConfiguration.h"

class CStandinBackend : public CComAbstractBackend
{
    Q_OBJECT
public:
    CStandinBackend();
    ~CStandinBackend() override;

    E_ComConnectionState getConnectionState() override;
    E_ComErrorCode getUserRole(int* role) override;
    E_ComErrorCode setUserRole(int role) override;
    E_ComErrorCode connectDevice() override;
    E_ComErrorCode disconnectDevice() override;
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override;
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode writeParameter(const CComParamVal& value) override;
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) override;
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
};

// A stand-in of a serial backend: keeps a copy of the configuration it is
// given (replacing an earlier one) and answers 0; no device traffic.
class CStandinSerialBackend : public CStandinBackend
{
    Q_OBJECT
public:
    CStandinSerialBackend();
    ~CStandinSerialBackend() override;
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration);
    // The configuration held, null before the first call.
    const CComInterfaceSerialConfiguration* configuration() const { return m_pConfiguration; }

private:
    CComInterfaceSerialConfiguration* m_pConfiguration = nullptr;
};
