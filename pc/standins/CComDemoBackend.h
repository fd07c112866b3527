// Stand-in for the demo backend: keeps the Ethernet configuration and the
// device identity it is given; every device operation answers 8.
#pragma once

#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "standins/StandinBackend.h"

class CComDemoBackend : public CStandinBackend
{
    Q_OBJECT
public:
    CComDemoBackend() = default;
    ~CComDemoBackend() override = default;

    // Accepts the record; 0.
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceEthernetConfiguration& configuration)
    {
        m_configuration = configuration;
        return TOOL_ERROR_COM_NONE;
    }
    const CComInterfaceEthernetConfiguration& configuration() const { return m_configuration; }
    // The identity of the simulated device.
    void setDeviceInfo(const CComDeviceInfo& info) { m_deviceInfo = info; }
    const CComDeviceInfo& deviceInfo() const { return m_deviceInfo; }

private:
    CComInterfaceEthernetConfiguration m_configuration;
    CComDeviceInfo m_deviceInfo;
};
