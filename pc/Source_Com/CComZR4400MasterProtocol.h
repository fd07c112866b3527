// CComZR4400MasterProtocol: frames of the ZR4400 serial protocol and the
// process image of one generator. A frame is L, its complement, four address
// bytes, group and command (answers: status word and answer code), data and
// a 16-bit sum over the bytes from offset 2, high byte first. Parameter
// numbers, 2-byte values and words are big-endian; 4-byte values least
// significant byte first (requests: the value truncated to a signed 32-bit
// integer; answers: the float's bit pattern).
//
// Answers are taken only when complete: an answer shorter or longer than
// its kind asks for is 522, and any status word other than 0x4000 is a
// failure (the listed words their codes, every other word 540), in write
// answers too. REAL32 values that a signed 32-bit integer cannot carry after
// truncation (NaN, infinities, |x| >= 2^31) are refused before any
// conversion, and types without a command make no request at all.
// The only state is the condensed status byte of the last process-data
// answer. GUI thread only.
#pragma once

#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"

#include <QByteArray>

struct S_ZR4400ProcessData {
    quint8 controlByte = 0;
    quint8 statusByte1 = 0;
    quint8 statusByte2 = 0;
    quint8 statusByte3 = 0;
    float setPoint1 = 0;
    float setPoint2 = 0;
    float setPoint3 = 0;
    float actualValue1 = 0;
    float actualValue2 = 0;
    float actualValue3 = 0;
    quint16 actualWord1 = 0;
    quint16 actualWord2 = 0;
    quint16 actualWord3 = 0;
    float actualValue4 = 0;
    quint16 actualWord4 = 0;
};

class CComZR4400MasterProtocol
{
public:
    CComZR4400MasterProtocol() = default;
    virtual ~CComZR4400MasterProtocol();

    // Read request for the low 16 bits of the id; empty for a data type
    // without a read command (nothing may be sent then).
    QByteArray createReadRequest(const CComParamDef& definition) const;
    // 0 when createWriteRequest can carry the value: 4355 for a type without
    // a write command, 536 for a REAL32 value out of the wire's range.
    E_ComErrorCode checkWriteValue(const CComParamVal& value) const;
    // Write request by the type of the value itself; empty when
    // checkWriteValue refuses the value.
    QByteArray createWriteRequest(const CComParamVal& value) const;
    QByteArray createDeviceTypeRequest() const;
    // Set points outside the wire's range go as the nearest bound (0 for
    // NaN); the master refuses such set points before they get here.
    QByteArray createProcessDataRequest(quint8 controlByte, float setPoint1, float setPoint2, float setPoint3) const;

    // 522 for an incomplete or inconsistent frame, the status word's code,
    // 4355 for another answer code or a type without command, 537 for
    // another number, 520 for a wrong checksum (the value is then already
    // stored). On success the result carries the answer's number, the
    // definition's type and the value.
    E_ComErrorCode decodeReadResponse(const QByteArray& answer, CComParamVal* result,
                                      const CComParamDef& definition) const;
    // 517 for a frame other than 14 bytes, the status word's code, 541,
    // 10499 (the write command of another type), 4355 (no write command),
    // 8453 (another number), 520.
    E_ComErrorCode decodeWriteResponse(const QByteArray& answer, CComParamVal* echo,
                                       const CComParamVal& request) const;
    // 522, the status word's code, 532 for an unknown device type, 520.
    E_ComErrorCode decodeDeviceTypeResponse(const QByteArray& answer) const;
    // 522, the status word's code; then the record is filled and the status
    // byte condensed even when the checksum is wrong (520).
    E_ComErrorCode decodeProcessDataResponse(const QByteArray& answer, S_ZR4400ProcessData* data);

    quint8 getStatusByte() const { return m_statusByte; }
    // 0 for 0x4000, the listed words their codes, every other word 540.
    static E_ComErrorCode statusWordToError(quint16 statusWord);
    static quint16 calcChecksum(const QByteArray& frame);
    static quint16 calcAnswerChecksum(const QByteArray& answer);
    static CComVariant rawToValue(const CComParamDef& definition, quint16 raw);

    // Whether a REAL32 value survives truncation to a signed 32-bit integer.
    static bool isWireReal(double value);
    // The read and write command of a data type, 0 when it has none.
    static quint8 readCommand(CComVariant::E_Type type);
    static quint8 writeCommand(CComVariant::E_Type type);
    static int valueWidth(CComVariant::E_Type type);

private:
    // Length byte, complement, minimum length and status word of an answer.
    static E_ComErrorCode checkFrame(const QByteArray& answer);

    quint8 m_statusByte = 0;
};
