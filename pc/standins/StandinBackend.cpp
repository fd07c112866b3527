/*
 * Gives the unfinished backends a uniform refusal: apart from the connection state, each device
 * operation returns the same code at once, without any traffic. Output pointers are not written,
 * so a caller has to look at the code before using its variables. The serial variant adds one call
 * that succeeds, storing a private copy of the configuration, which does not alter the refusals.
 */
#include "standins/StandinBackend.h"

CStandinBackend::CStandinBackend() = default;
CStandinBackend::~CStandinBackend() = default;

CComAbstractBackend::E_ComConnectionState CStandinBackend::getConnectionState()
{
    // Constant, because connectDevice refuses and no call here can change the state.
    return e_NotConnected;
}

E_ComErrorCode CStandinBackend::getUserRole(int*)
{
    // The role is not written, not even with the value setUserRole stored.
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::setUserRole(int role)
{
    // The role is kept in the inherited member although the call reports failure, so this refusal
    // does have a side effect.
    m_userRole = role;
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::connectDevice()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::disconnectDevice()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readParameter(const CComParamDef&, CComParamVal*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readParameterValues(const CComParamDefList&, CComParamValList*)
{
    // The list is neither cleared nor filled; entries it held before the call are still there
    // afterwards.
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readLowerLimits(const CComParamDefList&, CComParamValList*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readUpperLimits(const CComParamDefList&, CComParamValList*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::writeParameter(const CComParamVal&)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::writeParameterValues(const CComParamValList&, CComParamValList*)
{
    // No result list is produced either, so the return code is the only sign that nothing was
    // written.
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::takeControl()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::releaseControl()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::getActiveInterface(quint8*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readGeneratorStatus(CComGeneratorStatus*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readSystemData(CComSystemData*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::downloadFile(const QString&, const QString&)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::uploadFile(const QString&, const QString&)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::updateSoftware(const QString&)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::getFileTransferStatus(int*)
{
    // The progress variable keeps its old value, so a polling loop has to end on the code and not
    // wait for a final figure.
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::startSoftwareUpdate()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::getSoftwareUpdateProgress(int*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::setVuvud(bool)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::writeCommandValue(quint8)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::resetParameters()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::saveParameters()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readPendingMessages(int, CComMessageList*)
{
    // Differs from an empty list of messages: the caller learns that the query is not available,
    // not that nothing is pending.
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readMessageHistory(int, CComMessageList*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readEventHistory(CComEventList*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readDataLog(const QString&, C_ComDataLog*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::readCyclicParamLog(CComLoggedParameterList*)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CStandinBackend::resetErrors()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

CStandinSerialBackend::CStandinSerialBackend() = default;

CStandinSerialBackend::~CStandinSerialBackend()
{
    // Null if no configuration was ever set, which delete accepts. QObjects cannot be copied, so
    // no second object holds this pointer.
    delete m_pConfiguration;
}

E_ComErrorCode CStandinSerialBackend::setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration)
{
    // The object owns one copy at a time. A pointer obtained earlier from configuration() ends
    // here and must be fetched again.
    delete m_pConfiguration;
    m_pConfiguration = new CComInterfaceSerialConfiguration(configuration);
    return TOOL_ERROR_COM_NONE;
}
