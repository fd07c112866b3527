#include "Source_Com/CCom5ByteSerialBackend.h"

#include "Source_Com/CCom5ByteSerialMaster.h"

namespace {
constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;
constexpr E_ComErrorCode kNotAvailable = TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
constexpr E_ComErrorCode kDisconnected = TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
} // namespace

CCom5ByteSerialBackend::CCom5ByteSerialBackend() : m_pConfiguration(nullptr), m_pMaster(new CCom5ByteSerialMaster) {}

CCom5ByteSerialBackend::~CCom5ByteSerialBackend()
{
    // The master closes its port; nobody hears of it from a backend that goes.
    disconnect(m_pMaster, nullptr, this, nullptr);
    delete m_pConfiguration;
    delete m_pMaster;
}

E_ComErrorCode CCom5ByteSerialBackend::setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration)
{
    if (m_pConfiguration) {
        disconnect(m_pMaster, &CCom5ByteSerialMaster::signalConnStateChanged, this,
                   &CCom5ByteSerialBackend::slotConnStateChanged);
        delete m_pConfiguration;
    }
    m_pConfiguration = new CComInterfaceSerialConfiguration(configuration);
    connect(m_pMaster, &CCom5ByteSerialMaster::signalConnStateChanged, this,
            &CCom5ByteSerialBackend::slotConnStateChanged);
    return kOk;
}

void CCom5ByteSerialBackend::slotConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState)
{
    switch (connectionState) {
    case CComSerialLinkLayer::e_sc_disconnected: emit signalConnStateChanged(e_Disconnected); break;
    case CComSerialLinkLayer::e_sc_connected: emit signalConnStateChanged(e_Connected); break;
    case CComSerialLinkLayer::e_sc_timeout: emit signalConnStateChanged(e_LinkFailing); break;
    }
}

CComAbstractBackend::E_ComConnectionState CCom5ByteSerialBackend::getConnectionState()
{
    return m_pMaster->isConnected() ? e_Connected : e_NotConnected;
}

E_ComErrorCode CCom5ByteSerialBackend::getUserRole(int*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::setUserRole(int role)
{
    m_userRole = role;
    if (!m_pConfiguration)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    return eightOrFive();
}

E_ComErrorCode CCom5ByteSerialBackend::connectDevice()
{
    if (!m_pConfiguration)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    const E_ComErrorCode code = m_pMaster->setInterfaceConfiguration(*m_pConfiguration);
    if (!comIsSuccess(code))
        return code;
    return m_pMaster->connectDevice();
}

E_ComErrorCode CCom5ByteSerialBackend::disconnectDevice()
{
    if (!m_pConfiguration)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    if (!connected())
        return kDisconnected;
    return m_pMaster->disconnectDevice();
}

E_ComErrorCode CCom5ByteSerialBackend::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    if (!value)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (!connected())
        return kDisconnected;
    return m_pMaster->readParameter(definition, value);
}

E_ComErrorCode CCom5ByteSerialBackend::readParameterValues(const CComParamDefList& definitions,
                                                           CComParamValList* values)
{
    if (definitions.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    if (!values)
        return TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL;
    if (!connected())
        return kDisconnected;
    return m_pMaster->readParameterValues(definitions, values);
}

E_ComErrorCode CCom5ByteSerialBackend::readLowerLimits(const CComParamDefList&, CComParamValList*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::readUpperLimits(const CComParamDefList&, CComParamValList*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::writeParameter(const CComParamVal& value)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->writeParameter(value);
}

E_ComErrorCode CCom5ByteSerialBackend::writeParameterValues(const CComParamValList& values, CComParamValList* results)
{
    if (values.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    if (!results)
        return TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL;
    return m_pMaster->writeParameterValues(values, results);
}

E_ComErrorCode CCom5ByteSerialBackend::takeControl()
{
    if (!connected())
        return kDisconnected;
    CComGeneratorStatus status;
    const E_ComErrorCode code = readGeneratorStatus(&status);
    if (!comIsSuccess(code))
        return code;
    if (!m_pMaster->isStatusFresh())
        return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
    return status.isControlActive() ? kOk : m_pMaster->takeControl();
}

E_ComErrorCode CCom5ByteSerialBackend::releaseControl()
{
    if (!connected())
        return kDisconnected;
    CComGeneratorStatus status;
    const E_ComErrorCode code = readGeneratorStatus(&status);
    if (!comIsSuccess(code))
        return code;
    if (!m_pMaster->isStatusFresh())
        return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
    return status.isControlActive() ? m_pMaster->releaseControl() : kOk;
}

E_ComErrorCode CCom5ByteSerialBackend::getActiveInterface(quint8*)
{
    return eightOrFive();
}

E_ComErrorCode CCom5ByteSerialBackend::readGeneratorStatus(CComGeneratorStatus* status)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->readGeneratorStatus(status);
}

E_ComErrorCode CCom5ByteSerialBackend::readSystemData(CComSystemData*)
{
    return eightOrFive();
}

E_ComErrorCode CCom5ByteSerialBackend::downloadFile(const QString&, const QString&)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::uploadFile(const QString&, const QString&)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::updateSoftware(const QString&)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::getFileTransferStatus(int*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::startSoftwareUpdate()
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::getSoftwareUpdateProgress(int*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::setVuvud(bool on)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->setVuvud(on ? 1 : 0);
}

E_ComErrorCode CCom5ByteSerialBackend::writeCommandValue(quint8 value)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->writeCommandValue(value);
}

E_ComErrorCode CCom5ByteSerialBackend::resetParameters()
{
    return eightOrFive();
}

E_ComErrorCode CCom5ByteSerialBackend::saveParameters()
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->saveParameters();
}

E_ComErrorCode CCom5ByteSerialBackend::readPendingMessages(int selector, CComMessageList* messages)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->readPendingMessages(selector, messages);
}

E_ComErrorCode CCom5ByteSerialBackend::readMessageHistory(int, CComMessageList*)
{
    return eightOrFive();
}

E_ComErrorCode CCom5ByteSerialBackend::readEventHistory(CComEventList*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::readDataLog(const QString&, C_ComDataLog*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::readCyclicParamLog(CComLoggedParameterList*)
{
    return kNotAvailable;
}

E_ComErrorCode CCom5ByteSerialBackend::resetErrors()
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->resetErrors();
}
