// Frames of the service protocol on a serial line, PC side.
//
// Request:  0xAA, 0x02 (device address), L, L body bytes, CRC low, CRC high,
//           0x55; the CRC covers start byte, address, L and body.
// The device acknowledges with 0x06 (or 0x15 and a reason byte) and answers
// 0xAA, 0x01, L, body, CRC low, CRC high, 0x55.
// The operations keep no state and may run in any thread.
#pragma once

#include "Source_Com/CComCrcCalculation.h"
#include "Source_Com/ComErrorCodes.h"

#include <QByteArray>

class CComAsipSerialMasterDataHandling
{
public:
    static constexpr quint8 kStartByte = 0xAA;
    static constexpr quint8 kStopByte = 0x55;
    static constexpr quint8 kRequestAddress = 0x02;
    static constexpr quint8 kAnswerAddress = 0x01;
    static constexpr quint8 kAck = 0x06;
    static constexpr quint8 kNak = 0x15;

    CComAsipSerialMasterDataHandling() = default;
    virtual ~CComAsipSerialMasterDataHandling() = default;

    // The data unit (length byte first) becomes the request frame in place.
    void buildRequestFrame(QByteArray& dataUnit) const;

    // The first received bytes: empty 0; 0x06 is removed, 0; 0x15 with
    // reason 2, 3, 4: 517, 518, 519; any other reason or first byte: 255.
    E_ComErrorCode checkAcknowledge(QByteArray& received) const;

    // 0 when the CRC of the bytes equals receivedCrc, else 520.
    E_ComErrorCode checkChecksum(const QByteArray& bytes, quint16 receivedCrc) const;
    E_ComErrorCode checkResponseCrc(const QByteArray& bytes, quint16 receivedCrc) const
    {
        return checkChecksum(bytes, receivedCrc);
    }
    // 522 unless the bytes are exactly length + 3 long; else checkChecksum.
    E_ComErrorCode checkLengthAndChecksum(const QByteArray& bytes, int length, quint16 receivedCrc) const;

    // A whole answer frame received in one piece: 0 with the body left in
    // the array; 521 under 6 bytes, 524 no stop byte, 522 length, 520 CRC,
    // 523 start byte, 525 address.
    E_ComErrorCode parseResponseFrame(QByteArray& frame) const;

private:
    CComCrcCalculation m_crc;
};
