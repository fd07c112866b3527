// Link settings that a backend and its master keep a copy of: the TCP
// address and port of the device, or the serial port with its line
// settings, protocol and expected device.
#pragma once

#include <QString>

class CComInterfaceEthernetConfiguration
{
public:
    // The default device address and port 60001.
    CComInterfaceEthernetConfiguration();
    CComInterfaceEthernetConfiguration(const QString& ipAddress, int port);
    CComInterfaceEthernetConfiguration(const CComInterfaceEthernetConfiguration& other) = default;
    CComInterfaceEthernetConfiguration& operator=(const CComInterfaceEthernetConfiguration& other) = default;
    virtual ~CComInterfaceEthernetConfiguration();

    static const char* defaultIpAddress() { return "192.168.100.10"; }
    static constexpr int kDefaultPort = 60001;

    QString getIpAddress() const { return m_ipAddress; }
    void setIpAddress(const QString& ipAddress) { m_ipAddress = ipAddress; }
    int getPort() const { return m_port; }
    void setPort(int port) { m_port = port; }

private:
    QString m_ipAddress;
    int m_port;
};

class CComInterfaceSerialConfiguration
{
public:
    // "COM1", eight data bits (1), no parity, one stop bit, no flow
    // control, 9600 baud, service protocol (0), generator type 1, 0, 0.
    CComInterfaceSerialConfiguration();
    // Every setting stored as given.
    CComInterfaceSerialConfiguration(const QString& portName, int protocolType, int baudRate, int dataBits,
                                     int parity, int stopBits, int flowControl, quint32 generatorType,
                                     int spareSetting, int integrationLevel);
    CComInterfaceSerialConfiguration(const CComInterfaceSerialConfiguration& other) = default;
    CComInterfaceSerialConfiguration& operator=(const CComInterfaceSerialConfiguration& other) = default;
    virtual ~CComInterfaceSerialConfiguration();

    // The name is kept as written: device paths such as /dev/ttyUSB0 are
    // case-sensitive.
    void setPortName(const QString& portName) { m_portName = portName; }
    QString getPortName() const { return m_portName; }
    void setDataBits(int value) { m_dataBits = value; } // 0 seven, 1 eight
    int getDataBits() const { return m_dataBits; }
    void setParity(int value) { m_parity = value; } // 0 none, 1 even, 2 odd
    int getParity() const { return m_parity; }
    void setStopBits(int value) { m_stopBits = value; } // 0 one, 1 two
    int getStopBits() const { return m_stopBits; }
    void setFlowControl(int value) { m_flowControl = value; } // 0 none, 1 RTS/CTS, 2 XON/XOFF
    int getFlowControl() const { return m_flowControl; }
    void setBaudRate(int value) { m_baudRate = value; }
    int getBaudRate() const { return m_baudRate; }
    // 0 service protocol, 1 5-byte, 2 variable length, 3 ZR4400
    void setProtocolType(int value) { m_protocolType = value; }
    int getProtocolType() const { return m_protocolType; }
    void setGeneratorType(quint32 value) { m_generatorType = value; }
    quint32 getGeneratorType() const { return m_generatorType; }
    void setSpareSetting(int value) { m_spareSetting = value; }
    int getSpareSetting() const { return m_spareSetting; }
    void setIntegrationLevel(int value) { m_integrationLevel = value; }
    int getIntegrationLevel() const { return m_integrationLevel; }

private:
    QString m_portName;
    int m_dataBits;
    int m_parity;
    int m_stopBits;
    int m_flowControl;
    int m_baudRate;
    int m_protocolType;
    quint32 m_generatorType;
    int m_spareSetting;
    int m_integrationLevel;
};
