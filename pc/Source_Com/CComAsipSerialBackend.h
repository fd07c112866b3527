// CComAsipSerialBackend: the service-protocol backend over a serial line.
// Owns its copy of the interface configuration and a CComAsipSerialMaster;
// connected while the master's port is open.
#pragma once

#include "Source_Com/CComAsipBackend.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComSerialLinkLayer.h"

class CComAsipSerialMaster;

class CComAsipSerialBackend : public CComAsipBackend
{
    Q_OBJECT
public:
    CComAsipSerialBackend();
    // Sends nothing to the device (an open port is closed by the master).
    ~CComAsipSerialBackend() override;

    // Keeps a copy (replacing an earlier one) and connects the master's
    // state signal once. Always 0.
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration);

    // 2 while the port is open, else 4.
    E_ComConnectionState getConnectionState() override;
    // Stores the role in m_userRole; 1 without configuration, 10 from the
    // events of a waiting exchange, 5 when not connected.
    E_ComErrorCode setUserRole(int role) override;
    // 1 without configuration; 10 from the events of a waiting exchange
    // (nothing done); else the master's configuration and connect results.
    E_ComErrorCode connectDevice() override;
    // 1 without configuration, 5 when not connected. From the events of an
    // exchange that waits on the port, the port closes and that exchange
    // ends at once.
    E_ComErrorCode disconnectDevice() override;
    void abortFileTransfer() override;
    // The master's link: one attempt that waits at most `milliseconds`
    // (0: the link's own attempts and waits).
    void setShortWait(int milliseconds) override;

    // The configuration held; null before setInterfaceConfiguration.
    const CComInterfaceSerialConfiguration* configuration() const { return m_pConfiguration; }
    CComAsipSerialMaster* master() const { return m_pMaster; }

public slots:
    // disconnected 4, connected 2, no answer in time 7; nothing otherwise.
    void slotConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState);

private:
    CComInterfaceSerialConfiguration* m_pConfiguration;
    CComAsipSerialMaster* m_pMaster;
};
