// CCom5ByteMasterProtocol: telegrams of the 5-byte serial protocol. A
// request and its answer are five bytes each; byte 4 is the XOR of bytes 0
// to 3. No state; usable from any thread.
#pragma once

#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"

#include <QByteArray>

class CCom5ByteMasterProtocol
{
public:
    CCom5ByteMasterProtocol() = default;
    virtual ~CCom5ByteMasterProtocol();

    // Read request for the command byte = low eight bits of the definition's
    // number (the caller has added 128 where the numbering asks for it).
    QByteArray createReadRequest(const CComParamDef& definition) const;
    // The raw 16-bit wire value of a value to write: 0 and *raw, or 536
    // (TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE) for a value the wire cannot
    // carry unchanged (fractions, below the type's wire range, above 65535;
    // INTEGER8/16 go as their two's complement). Nothing may be sent then.
    E_ComErrorCode wireValue(const CComParamVal& value, quint16* raw) const;
    // Write request: command = low eight bits of the number, the raw value
    // high byte first.
    QByteArray createWriteRequest(const CComParamVal& value, quint16 raw) const;
    // Message queries 0xE4, 0xE5, 0xDA for list (2 selects byte 2 = 1) and
    // entry index (low eight bits).
    QByteArray createMessageHundredsRequest(int list, int index) const;
    QByteArray createMessageUnitsRequest(int list, int index) const;
    QByteArray createCurrentAlarmRequest(int list, int index) const;

    // Write answer: only five bytes with a valid checksum count (else 522 or
    // 520); byte 1 0x06 accepted (0; result = number, subindex 1, the raw
    // value as UNSIGNED16), 0x15 refused (529), else 530.
    E_ComErrorCode parseWriteResponse(const QByteArray& answer, CComParamVal* result, const CComParamVal& written,
                                      quint16 raw) const;
    // Read answer: only five bytes with a valid checksum count (522, 520;
    // the result is then untouched). 0 with the raw value converted to the
    // definition's type; the result carries the definition's number and
    // subindex.
    E_ComErrorCode parseReadResponse(const QByteArray& answer, CComParamVal* result,
                                     const CComParamDef& definition) const;
    // Raw 16-bit value as a value of the definition's type: INTEGER8 low
    // byte signed, INTEGER16 signed, INTEGER32/UNSIGNED32 zero-extended,
    // UNSIGNED8 low byte, UNSIGNED16, REAL32/REAL64 as a number; other types
    // an empty value.
    CComVariant convertRawValue(const CComParamDef& definition, quint16 raw) const;

    // Byte 4 of a telegram of bytes 0..3.
    static quint8 checksum(const QByteArray& telegram);

private:
    static QByteArray telegram(quint8 command, quint8 high, quint8 low);
    static E_ComErrorCode checkAnswer(const QByteArray& answer);
};
