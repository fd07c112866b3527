/*
 * Constructs the TCP and serial link settings, either with defaults or from given values, which
 * are stored without a range check.
 */
#include "Source_Com/CComInterfaceConfiguration.h"

CComInterfaceEthernetConfiguration::CComInterfaceEthernetConfiguration()
    : m_ipAddress(QString::fromLatin1(defaultIpAddress())), m_port(kDefaultPort)
{
}

CComInterfaceEthernetConfiguration::CComInterfaceEthernetConfiguration(const QString& ipAddress, int port)
    : m_ipAddress(ipAddress), m_port(port)
{
}

CComInterfaceEthernetConfiguration::~CComInterfaceEthernetConfiguration() = default;

// The line settings are codes, not counts: data bits 1 means eight and stop bits 0 means one,
// whereas the baud rate is the plain number.
CComInterfaceSerialConfiguration::CComInterfaceSerialConfiguration()
    : m_portName(QStringLiteral("COM1")), m_dataBits(1), m_parity(0), m_stopBits(0), m_flowControl(0),
      m_baudRate(9600), m_protocolType(0), m_generatorType(1), m_spareSetting(0), m_integrationLevel(0)
{
}

// Protocol type and baud rate come before the line settings here, unlike the order of the members.
// Most arguments are plain int, so two swapped ones still compile.
CComInterfaceSerialConfiguration::CComInterfaceSerialConfiguration(const QString& portName, int protocolType,
                                                                   int baudRate, int dataBits, int parity,
                                                                   int stopBits, int flowControl,
                                                                   quint32 generatorType, int spareSetting,
                                                                   int integrationLevel)
    : m_portName(portName), m_dataBits(dataBits), m_parity(parity), m_stopBits(stopBits), m_flowControl(flowControl),
      m_baudRate(baudRate), m_protocolType(protocolType), m_generatorType(generatorType),
      m_spareSetting(spareSetting), m_integrationLevel(integrationLevel)
{
}

CComInterfaceSerialConfiguration::~CComInterfaceSerialConfiguration() = default;
