/*
 * Computes the CRC of a byte array through the CCrc16 routines, or lets the caller carry the
 * running value from byte to byte.
 */
#include "Source_Com/CComCrcCalculation.h"

#include "base/CCrc16.h"

quint16 CComCrcCalculation::calculate(const QByteArray& data) const
{
    std::uint16_t crc = CCrc16_init();
    const char* bytes = data.constData();
    int left = data.size();
    while (left > 0) {
        // The block length has 16 bits, so 70000 bytes go as 65535 and then 4465.
        const std::uint16_t count = static_cast<std::uint16_t>(qMin(left, 0xFFFF));
        crc = CCrc16_updateBlock(crc, bytes, count);
        bytes += count;
        left -= count;
    }
    return CCrc16_finalize(crc);
}

quint16 CComCrcCalculation::initialValue() const { return CCrc16_init(); }

quint16 CComCrcCalculation::update(quint16 crc, quint8 byte) const { return CCrc16_update(crc, byte); }

quint16 CComCrcCalculation::finalValue(quint16 crc) const { return CCrc16_finalize(crc); }
