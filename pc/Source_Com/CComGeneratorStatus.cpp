/*
 * Splits a status byte into separate flags and compares two such sets.
 */
#include "Source_Com/CComGeneratorStatus.h"

CComGeneratorStatus::CComGeneratorStatus()
    : m_statusBit7(false), m_statusBit6(false), m_vuvudOn(false), m_controlActive(false), m_statusBit2(false)
{
    static const int metaType = qRegisterMetaType<CComGeneratorStatus>("CComGeneratorStatus");
    (void)metaType;
}

CComGeneratorStatus::~CComGeneratorStatus() = default;

void CComGeneratorStatus::setFromStatusByte(quint8 statusByte)
{
    // Byte 0x98 sets bit 7, power on and control active and clears the other two flags. Bits 5, 1
    // and 0 are not kept, so bytes 0x10 and 0x11 give equal objects.
    m_statusBit7 = (statusByte & 0x80) != 0;
    m_statusBit6 = (statusByte & 0x40) != 0;
    m_vuvudOn = (statusByte & 0x10) != 0;
    m_controlActive = (statusByte & 0x08) != 0;
    m_statusBit2 = (statusByte & 0x04) != 0;
}

bool CComGeneratorStatus::operator==(const CComGeneratorStatus& other) const
{
    return m_statusBit7 == other.m_statusBit7 && m_statusBit6 == other.m_statusBit6 &&
           m_vuvudOn == other.m_vuvudOn && m_controlActive == other.m_controlActive &&
           m_statusBit2 == other.m_statusBit2;
}
