// CRC-16 of the service protocol's serial frames: polynomial 0x1021, start
// value 0xFFFF, most significant bit first, no final XOR (CRC-16/IBM-3740,
// "123456789" gives 0x29B1), table-driven. The controller's routine is the
// one implementation; this class is the PC's name for it. No state.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class CComCrcCalculation
{
public:
    CComCrcCalculation() = default;
    virtual ~CComCrcCalculation() = default;

    // The CRC of the whole array; 0xFFFF for an empty one.
    quint16 calculate(const QByteArray& data) const;
    // 0xFFFF.
    quint16 initialValue() const;
    // The running CRC after one more byte.
    quint16 update(quint16 crc, quint8 byte) const;
    // The running CRC itself.
    quint16 finalValue(quint16 crc) const;
};
