// CComAsipEthernetBackend: the service-protocol backend over TCP. Owns its
// copy of the interface configuration and a CComAsipEthernetMaster; the
// connection state is the master's socket state, mapped to
// E_ComConnectionState.
#pragma once

#include "Source_Com/CComAsipBackend.h"
#include "Source_Com/CComInterfaceConfiguration.h"

#include <QAbstractSocket>

class CComAsipEthernetMaster;

class CComAsipEthernetBackend : public CComAsipBackend
{
    Q_OBJECT
public:
    CComAsipEthernetBackend();
    // Sends nothing to the device.
    ~CComAsipEthernetBackend() override;

    // Keeps a copy and connects the master's state and error signals (once,
    // however often it is called). Always 0.
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceEthernetConfiguration& configuration);

    // host lookup 0, connecting 1, connected 2, closing 3, anything else 4.
    E_ComConnectionState getConnectionState() override;
    // Stores the role in m_userRole; 5 when not connected.
    E_ComErrorCode setUserRole(int role) override;
    // 2 without configuration; else the master's configuration and connect
    // results.
    E_ComErrorCode connectDevice() override;
    E_ComErrorCode disconnectDevice() override;
    void abortFileTransfer() override;
    void setShortWait(int milliseconds) override;

    // The configuration held; null before setInterfaceConfiguration.
    const CComInterfaceEthernetConfiguration* configuration() const { return m_pConfiguration; }
    CComAsipEthernetMaster* master() const { return m_pMaster; }

public slots:
    // Emits the mapped state for unconnected, host lookup, connecting,
    // connected and closing; nothing for bound and listening.
    void slotEthConStateChanged(QAbstractSocket::SocketState socketState);
    // Emits the lost state (6) for a time-out or a network error.
    void slotEthConLost(QAbstractSocket::SocketError socketError);

private:
    CComInterfaceEthernetConfiguration* m_pConfiguration;
    CComAsipEthernetMaster* m_pMaster;
};
