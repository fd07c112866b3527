/*
 * Lets a serial master be driven through the general backend interface. A configuration has to be
 * set first: without one, setting the role, connecting and disconnecting return an error, and the
 * master's state signal is not forwarded. Connecting hands the stored copy to the master, which
 * then opens the port. State changes travel back through the master's signal, are translated in
 * slotConnStateChanged and leave as the backend's own signal.
 */
#include "Source_Com/CComAsipSerialBackend.h"

#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/ComExchangeInThread.h"

CComAsipSerialBackend::CComAsipSerialBackend()
    : CComAsipBackend(new CComAsipSerialMaster(), QStringLiteral("Source_Com\\CComAsipSerialBackend"),
                      QStringLiteral("CComAsipSerialBackend"))
    , m_pConfiguration(nullptr)
    , m_pMaster(static_cast<CComAsipSerialMaster*>(asipMaster()))
{
}

CComAsipSerialBackend::~CComAsipSerialBackend()
{
    delete m_pConfiguration;
    m_pConfiguration = nullptr;
    delete m_pMaster;
    m_pMaster = nullptr;
}

E_ComErrorCode CComAsipSerialBackend::setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration)
{
    if (m_pConfiguration != nullptr) {
        disconnect(m_pMaster, &CComAsipSerialMaster::signalConnStateChanged, this,
                   &CComAsipSerialBackend::slotConnStateChanged);
        delete m_pConfiguration;
    }
    m_pConfiguration = new CComInterfaceSerialConfiguration(configuration);
    // The old connection was cut above when a configuration is replaced, and Qt::UniqueConnection
    // refuses a duplicate, so one state change is never announced twice.
    connect(m_pMaster, &CComAsipSerialMaster::signalConnStateChanged, this, &CComAsipSerialBackend::slotConnStateChanged,
            Qt::UniqueConnection);
    return TOOL_ERROR_COM_NONE;
}

CComAbstractBackend::E_ComConnectionState CComAsipSerialBackend::getConnectionState()
{
    return m_pMaster->isConnected() ? e_Connected : e_NotConnected;
}

E_ComErrorCode CComAsipSerialBackend::setUserRole(int role)
{
    // Stored before the checks, so the role is kept even when the call is then refused.
    m_userRole = role;
    if (m_pConfiguration == nullptr)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    return m_pMaster->setUserRole(static_cast<quint32>(role));
}

E_ComErrorCode CComAsipSerialBackend::connectDevice()
{
    if (m_pConfiguration == nullptr)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    // (from the events of an exchange that waits on this port: it would be
    // closed and opened again under that exchange)
    if (const E_ComErrorCode nested = comRefuseNestedCall())
        return nested;
    // Passed on at each connect: a configuration replaced while the port is open reaches the
    // master only here.
    const E_ComErrorCode configured = m_pMaster->setInterfaceConfiguration(*m_pConfiguration);
    if (!comIsSuccess(configured))
        return configured;
    return m_pMaster->connectToDevice();
}

E_ComErrorCode CComAsipSerialBackend::disconnectDevice()
{
    if (m_pConfiguration == nullptr)
        return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
    if (!isConnected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->disconnectFromDevice();
}

void CComAsipSerialBackend::abortFileTransfer()
{
    m_pMaster->abortFileTransfer();
}

void CComAsipSerialBackend::setShortWait(int milliseconds) { m_pMaster->setShortWait(milliseconds); }

void CComAsipSerialBackend::slotConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState)
{
    switch (connectionState) {
    case CComSerialLinkLayer::e_sc_disconnected:
        emit signalConnStateChanged(e_NotConnected);
        break;
    case CComSerialLinkLayer::e_sc_connected:
        emit signalConnStateChanged(e_Connected);
        break;
    case CComSerialLinkLayer::e_sc_timeout:
        // The port may still be open at this point, so getConnectionState can go on returning
        // e_Connected after e_LinkFailing was announced.
        emit signalConnStateChanged(e_LinkFailing);
        break;
    }
}
