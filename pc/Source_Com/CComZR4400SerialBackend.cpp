#include "Source_Com/CComZR4400SerialBackend.h"

#include "Source_Com/CComZR4400SerialMaster.h"

namespace {
constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;
constexpr E_ComErrorCode kNotAvailable = TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
constexpr E_ComErrorCode kDisconnected = TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
} // namespace

CComZR4400SerialBackend::CComZR4400SerialBackend() : m_pConfiguration(nullptr), m_pMaster(new CComZR4400SerialMaster) {}

CComZR4400SerialBackend::~CComZR4400SerialBackend()
{
    // The master closes its port; nobody hears of it from a backend that goes.
    disconnect(m_pMaster, nullptr, this, nullptr);
    delete m_pConfiguration;
    delete m_pMaster;
}

E_ComErrorCode CComZR4400SerialBackend::setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration)
{
    if (m_pConfiguration) {
        disconnect(m_pMaster, &CComZR4400SerialMaster::signalConnStateChanged, this,
                   &CComZR4400SerialBackend::slotConnStateChanged);
        delete m_pConfiguration;
    }
    m_pConfiguration = new CComInterfaceSerialConfiguration(configuration);
    connect(m_pMaster, &CComZR4400SerialMaster::signalConnStateChanged, this,
            &CComZR4400SerialBackend::slotConnStateChanged);
    return kOk;
}

void CComZR4400SerialBackend::slotConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState)
{
    switch (connectionState) {
    case CComSerialLinkLayer::e_sc_disconnected: emit signalConnStateChanged(e_Disconnected); break;
    case CComSerialLinkLayer::e_sc_connected: emit signalConnStateChanged(e_Connected); break;
    case CComSerialLinkLayer::e_sc_timeout: emit signalConnStateChanged(e_LinkFailing); break;
    }
}

CComAbstractBackend::E_ComConnectionState CComZR4400SerialBackend::getConnectionState()
{
    return m_pMaster->isConnected() ? e_Connected : e_NotConnected;
}

E_ComErrorCode CComZR4400SerialBackend::getUserRole(int*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::setUserRole(int role)
{
    m_userRole = role;
    if (!m_pConfiguration)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    return eightOrFive();
}

E_ComErrorCode CComZR4400SerialBackend::connectDevice()
{
    if (!m_pConfiguration)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    const E_ComErrorCode code = m_pMaster->setInterfaceConfiguration(*m_pConfiguration);
    if (!comIsSuccess(code))
        return code;
    return m_pMaster->connectDevice();
}

E_ComErrorCode CComZR4400SerialBackend::disconnectDevice()
{
    if (!m_pConfiguration)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    if (!connected())
        return kDisconnected;
    return m_pMaster->disconnectDevice();
}

E_ComErrorCode CComZR4400SerialBackend::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    if (!value)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (!connected())
        return kDisconnected;
    return m_pMaster->readParameter(definition, value);
}

E_ComErrorCode CComZR4400SerialBackend::readParameterValues(const CComParamDefList& definitions,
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

E_ComErrorCode CComZR4400SerialBackend::readLowerLimits(const CComParamDefList&, CComParamValList*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::readUpperLimits(const CComParamDefList&, CComParamValList*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::writeParameter(const CComParamVal& value)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->writeParameter(value);
}

E_ComErrorCode CComZR4400SerialBackend::writeParameterValues(const CComParamValList& values, CComParamValList* results)
{
    if (values.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    if (!results)
        return TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL;
    return m_pMaster->writeParameterValues(values, results);
}

E_ComErrorCode CComZR4400SerialBackend::takeControl()
{
    if (!connected())
        return kDisconnected;
    CComGeneratorStatus status;
    const E_ComErrorCode code = readGeneratorStatus(&status);
    if (!comIsSuccess(code))
        return code;
    return status.isControlActive() ? kOk : m_pMaster->takeControl();
}

E_ComErrorCode CComZR4400SerialBackend::releaseControl()
{
    if (!connected())
        return kDisconnected;
    CComGeneratorStatus status;
    const E_ComErrorCode code = readGeneratorStatus(&status);
    if (!comIsSuccess(code))
        return code;
    return status.isControlActive() ? m_pMaster->releaseControl() : kOk;
}

E_ComErrorCode CComZR4400SerialBackend::getActiveInterface(quint8*)
{
    return eightOrFive();
}

E_ComErrorCode CComZR4400SerialBackend::readGeneratorStatus(CComGeneratorStatus* status)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->readGeneratorStatus(status);
}

E_ComErrorCode CComZR4400SerialBackend::readSystemData(CComSystemData* data)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->readSystemData(data);
}

E_ComErrorCode CComZR4400SerialBackend::downloadFile(const QString&, const QString&)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::uploadFile(const QString&, const QString&)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::updateSoftware(const QString&)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::getFileTransferStatus(int*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::startSoftwareUpdate()
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::getSoftwareUpdateProgress(int*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::setVuvud(bool on)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->setVuvud(on);
}

E_ComErrorCode CComZR4400SerialBackend::writeCommandValue(quint8)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::resetParameters()
{
    return eightOrFive();
}

E_ComErrorCode CComZR4400SerialBackend::saveParameters()
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::readPendingMessages(int selector, CComMessageList* messages)
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->readPendingMessages(selector, messages);
}

E_ComErrorCode CComZR4400SerialBackend::readMessageHistory(int, CComMessageList*)
{
    return eightOrFive();
}

E_ComErrorCode CComZR4400SerialBackend::readEventHistory(CComEventList*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::readDataLog(const QString&, C_ComDataLog*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::readCyclicParamLog(CComLoggedParameterList*)
{
    return kNotAvailable;
}

E_ComErrorCode CComZR4400SerialBackend::resetErrors()
{
    if (!connected())
        return kDisconnected;
    return m_pMaster->resetErrors();
}
