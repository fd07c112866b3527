// CAppConnectionSettings: one connection choice of the user (interface,
// serial line, serial protocol, backend type, the chosen device and the TCP
// address). A value record: copies are independent. Registered as the meta
// type "CAppConnectionSettings" (registerMetaType) so that it can travel
// through queued signals.
#pragma once

#include <QMetaType>
#include <QString>

class CAppConnectionSettings
{
public:
    // Backend to create (the backendType field).
    enum E_BackendType_t {
        e_bt_None = 0,
        e_bt_Demo = 1,
        e_bt_AsipSerial = 2,
        e_bt_5ByteSerial = 3,
        e_bt_VlSerial = 4,
        e_bt_ZR4400Serial = 5,
        e_bt_AsipEthernet = 6
    };
    // selectedInterface: 0 none chosen, 1 serial line, 2 Ethernet.
    enum E_SelectedInterface { e_si_None = 0, e_si_Serial = 1, e_si_Ethernet = 2 };

    static constexpr int kDefaultBaudRate = 115200;
    static constexpr int kDefaultPort = 60001;
    // The default device address (a private IPv4 address).
    static QString defaultIpAddress() { return QStringLiteral("192.168.100.10"); }

    // Interface 0, eight data bits (1), no parity, one stop bit, no flow
    // control, 115200 baud, protocol 0, backend 0, empty port and
    // description, generator type and level 0, port 60001, default address.
    CAppConnectionSettings();
    CAppConnectionSettings(const CAppConnectionSettings& other) = default;
    CAppConnectionSettings& operator=(const CAppConnectionSettings& other) = default;
    virtual ~CAppConnectionSettings();

    // Registers the meta type once; the id.
    static int registerMetaType();

    int getSelectedInterface() const { return m_selectedInterface; }
    // Keeps 0, 1 and 2; any other value (negative ones too) becomes 1.
    void setSelectedInterface(int value);
    QString getComPort() const { return m_comPort; }
    void setComPort(const QString& value) { m_comPort = value; }
    int getDataSettings() const { return m_dataSettings; } // 0 seven, 1 eight data bits
    void setDataSettings(int value) { m_dataSettings = value; }
    int getParity() const { return m_parity; } // 0 none, 1 even, 2 odd
    void setParity(int value) { m_parity = value; }
    int getStopBit() const { return m_stopBit; } // 0 one, 1 two stop bits
    void setStopBit(int value) { m_stopBit = value; }
    int getFlowControl() const { return m_flowControl; } // 0 none, 1 RTS/CTS, 2 XON/XOFF
    void setFlowControl(int value) { m_flowControl = value; }
    int getBaudRate() const { return m_baudRate; } // stored unchecked
    void setBaudRate(int value) { m_baudRate = value; }
    // 0 service protocol, 1 5-byte, 2 variable length, 3 ZR4400
    int getSerialProtocol() const { return m_serialProtocol; }
    void setSerialProtocol(int value) { m_serialProtocol = value; }
    int getBackendType() const { return m_backendType; } // E_BackendType_t, stored unchecked
    void setBackendType(int value) { m_backendType = value; }
    QString getGeneratorDescription() const { return m_generatorDescription; }
    void setGeneratorDescription(const QString& value) { m_generatorDescription = value; }
    int getGeneratorType() const { return m_generatorType; }
    void setGeneratorType(int value) { m_generatorType = value; }
    int getGeneratorIntegrationLevel() const { return m_generatorIntegrationLevel; }
    void setGeneratorIntegrationLevel(int value) { m_generatorIntegrationLevel = value; }
    int getPort() const { return m_port; }
    void setPort(int value) { m_port = value; }
    QString getIpAddress() const { return m_ipAddress; }
    void setIpAddress(const QString& value) { m_ipAddress = value; }

    bool operator==(const CAppConnectionSettings& other) const;
    bool operator!=(const CAppConnectionSettings& other) const { return !(*this == other); }

private:
    int m_selectedInterface;
    QString m_comPort;
    int m_dataSettings;
    int m_parity;
    int m_stopBit;
    int m_flowControl;
    int m_baudRate;
    int m_serialProtocol;
    int m_backendType;
    QString m_generatorDescription;
    int m_generatorType;
    int m_generatorIntegrationLevel;
    int m_port;
    QString m_ipAddress;
};

Q_DECLARE_METATYPE(CAppConnectionSettings)
