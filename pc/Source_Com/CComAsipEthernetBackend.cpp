/*
 * Joins the TCP master to the common backend: it translates socket states and errors into
 * connection states and keeps the configuration until a connect. setInterfaceConfiguration has to
 * come first, as it both supplies the address for connectDevice and connects the signals that
 * report state changes. getConnectionState reads the socket directly, so the entry checks of the
 * base class do not depend on those signals.
 */
#include "Source_Com/CComAsipEthernetBackend.h"

#include "Source_Com/CComAsipEthernetMaster.h"

// The master is made in the base's argument because bases are initialised before members;
// asipMaster() then returns that object, so the cast names its true type.
CComAsipEthernetBackend::CComAsipEthernetBackend()
    : CComAsipBackend(new CComAsipEthernetMaster(), QStringLiteral("Source_Com\\CComAsipEthernetBackend"),
                      QStringLiteral("CComAsipEthernetBackend"))
    , m_pConfiguration(nullptr)
    , m_pMaster(static_cast<CComAsipEthernetMaster*>(asipMaster()))
{
}

CComAsipEthernetBackend::~CComAsipEthernetBackend()
{
    delete m_pConfiguration;
    m_pConfiguration = nullptr;
    // The base class keeps the same pointer; its destructor runs after this and must not use it.
    delete m_pMaster;
    m_pMaster = nullptr;
}

E_ComErrorCode CComAsipEthernetBackend::setInterfaceConfiguration(const CComInterfaceEthernetConfiguration& configuration)
{
    delete m_pConfiguration;
    // Stored here only: the master gets it at the next connectDevice, so an open link keeps its
    // settings.
    m_pConfiguration = new CComInterfaceEthernetConfiguration(configuration);
    // A repeated configuration must not deliver every state twice.
    connect(m_pMaster, &CComAsipEthernetMaster::signalConnStateChanged, this,
            &CComAsipEthernetBackend::slotEthConStateChanged, Qt::UniqueConnection);
    connect(m_pMaster, &CComAsipEthernetMaster::signalSocketError, this, &CComAsipEthernetBackend::slotEthConLost,
            Qt::UniqueConnection);
    return TOOL_ERROR_COM_NONE;
}

namespace {
// Socket state to connection state; -1 where no signal is emitted.
int mapSocketState(QAbstractSocket::SocketState socketState)
{
    switch (socketState) {
    case QAbstractSocket::UnconnectedState:
        return CComAbstractBackend::e_NotConnected;
    case QAbstractSocket::HostLookupState:
        return CComAbstractBackend::e_HostLookup;
    case QAbstractSocket::ConnectingState:
        return CComAbstractBackend::e_Connecting;
    case QAbstractSocket::ConnectedState:
        return CComAbstractBackend::e_Connected;
    case QAbstractSocket::ClosingState:
        return CComAbstractBackend::e_Closing;
    default:
        return -1;
    }
}
} // namespace

CComAbstractBackend::E_ComConnectionState CComAsipEthernetBackend::getConnectionState()
{
    // Bound and listening count as not connected here, though the slot stays silent for them.
    const int state = mapSocketState(m_pMaster->socketState());
    return state < 0 ? e_NotConnected : static_cast<E_ComConnectionState>(state);
}

E_ComErrorCode CComAsipEthernetBackend::setUserRole(int role)
{
    m_userRole = role;
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    return m_pMaster->setUserRole(static_cast<quint32>(role));
}

E_ComErrorCode CComAsipEthernetBackend::connectDevice()
{
    if (m_pConfiguration == nullptr)
        return TOOL_ERROR_COM_IF_NOT_INITIALIZED;
    const E_ComErrorCode configured = m_pMaster->setInterfaceConfiguration(*m_pConfiguration);
    if (!comIsSuccess(configured))
        return configured;
    return m_pMaster->connectToDevice();
}

E_ComErrorCode CComAsipEthernetBackend::disconnectDevice()
{
    // No entry check, so the link can be closed from the events of a waiting exchange.
    return m_pMaster->disconnectFromDevice();
}

void CComAsipEthernetBackend::abortFileTransfer()
{
    m_pMaster->abortFileTransfer();
}

void CComAsipEthernetBackend::setShortWait(int milliseconds)
{
    m_pMaster->setShortWait(milliseconds);
}

void CComAsipEthernetBackend::slotEthConStateChanged(QAbstractSocket::SocketState socketState)
{
    const int state = mapSocketState(socketState);
    // Zero is a real state, host lookup, so the test is against the negative marker.
    if (state >= 0)
        emit signalConnStateChanged(static_cast<E_ComConnectionState>(state));
}

void CComAsipEthernetBackend::slotEthConLost(QAbstractSocket::SocketError socketError)
{
    if (socketError == QAbstractSocket::SocketTimeoutError || socketError == QAbstractSocket::NetworkError)
        emit signalConnStateChanged(e_ConnectionLost);
}
