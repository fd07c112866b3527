/*
 * Holds one connection choice as plain values, starting from defaults that name no interface and
 * no backend.
 */
#include "Source_App/CAppConnectionSettings.h"

CAppConnectionSettings::CAppConnectionSettings()
    : m_selectedInterface(e_si_None), m_dataSettings(1), m_parity(0), m_stopBit(0), m_flowControl(0),
      m_baudRate(kDefaultBaudRate), m_serialProtocol(0), m_backendType(e_bt_None), m_generatorType(0),
      m_generatorIntegrationLevel(0), m_port(kDefaultPort), m_ipAddress(defaultIpAddress())
{
}

CAppConnectionSettings::~CAppConnectionSettings() = default;

int CAppConnectionSettings::registerMetaType()
{
    // The static is initialised by the first call only, so later calls just return the same id.
    static const int id = qRegisterMetaType<CAppConnectionSettings>("CAppConnectionSettings");
    return id;
}

void CAppConnectionSettings::setSelectedInterface(int value)
{
    // The cast turns -1 into 4294967295, which fails the comparison and yields 1, so one test
    // covers both ends of the range.
    m_selectedInterface = static_cast<unsigned>(value) <= e_si_Ethernet ? value : int(e_si_Serial);
}

bool CAppConnectionSettings::operator==(const CAppConnectionSettings& other) const
{
    // A field added to the class must be added here too, or two differing records would compare as
    // equal.
    return m_selectedInterface == other.m_selectedInterface && m_comPort == other.m_comPort &&
           m_dataSettings == other.m_dataSettings && m_parity == other.m_parity && m_stopBit == other.m_stopBit &&
           m_flowControl == other.m_flowControl && m_baudRate == other.m_baudRate &&
           m_serialProtocol == other.m_serialProtocol && m_backendType == other.m_backendType &&
           m_generatorDescription == other.m_generatorDescription && m_generatorType == other.m_generatorType &&
           m_generatorIntegrationLevel == other.m_generatorIntegrationLevel && m_port == other.m_port &&
           m_ipAddress == other.m_ipAddress;
}
