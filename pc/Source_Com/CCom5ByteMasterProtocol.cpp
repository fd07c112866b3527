/*
 * Builds the five-byte requests and decodes the answers, without touching the port itself. Byte 1
 * holds the command, bytes 2 and 3 a 16-bit word, high byte first, and byte 0 stays zero in
 * requests. A write takes two steps: wireValue turns the typed value into a raw word, and only if
 * that succeeds may createWriteRequest pack it. Both parsers run checkAnswer first, which is why
 * they can index bytes 1 to 3 without length tests of their own.
 */
#include "Source_Com/CCom5ByteMasterProtocol.h"

#include "Source_Com/Com5ByteProtocol.h"

#include <cmath>

using namespace Com5Byte;

CCom5ByteMasterProtocol::~CCom5ByteMasterProtocol() = default;

quint8 CCom5ByteMasterProtocol::checksum(const QByteArray& telegram)
{
    quint8 x = 0;
    // Stops before the checksum byte, so the same function serves to fill a new telegram and to
    // verify a received one. The size test keeps a short array from being read past its end.
    for (int i = 0; i < kChecksumIndex && i < telegram.size(); ++i)
        x ^= static_cast<quint8>(telegram.at(i));
    return x;
}

QByteArray CCom5ByteMasterProtocol::telegram(quint8 command, quint8 high, quint8 low)
{
    QByteArray t(kTelegramSize, '\0');
    t[1] = static_cast<char>(command);
    t[2] = static_cast<char>(high);
    t[3] = static_cast<char>(low);
    // Must come after the three fields are set, because it covers them. Command 0x0A with word
    // 0x0102 gives 00 0A 01 02 and the checksum 0x09.
    t[kChecksumIndex] = static_cast<char>(checksum(t));
    return t;
}

QByteArray CCom5ByteMasterProtocol::createReadRequest(const CComParamDef& definition) const
{
    return telegram(static_cast<quint8>(definition.getId()), 0, 0);
}

E_ComErrorCode CCom5ByteMasterProtocol::wireValue(const CComParamVal& value, quint16* raw) const
{
    const CComVariant v = value.getValue();
    const double number = v.getNumericValue();
    // NaN would pass both range comparisons below, so it has to be stopped here. A fraction such
    // as 2.5 differs from its floor 2 and is refused instead of being rounded.
    if (!CComVariant::isNumericType(v.getType()) || !std::isfinite(number) || number != std::floor(number))
        return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
    double lowest = 0;
    if (v.getType() == CComVariant::sint8)
        lowest = -128;
    else if (v.getType() == CComVariant::sint16)
        lowest = -32768;
    // All other numeric types share 0 to 65535: a sint32 of 40000 goes out, a sint32 of -1 is
    // refused.
    const double highest = v.getType() == CComVariant::sint8 ? 127 : v.getType() == CComVariant::sint16 ? 32767 : 65535;
    if (number < lowest || number > highest)
        return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
    // The range test makes this cast exact. A sint8 passes through quint8 first so that its sign
    // does not fill the high byte: -1 becomes 0x00FF, while a sint16 of -1 becomes 0xFFFF.
    const int whole = static_cast<int>(number);
    *raw = v.getType() == CComVariant::sint8 ? static_cast<quint16>(static_cast<quint8>(whole))
                                             : static_cast<quint16>(whole);
    return TOOL_ERROR_COM_NONE;
}

QByteArray CCom5ByteMasterProtocol::createWriteRequest(const CComParamVal& value, quint16 raw) const
{
    return telegram(static_cast<quint8>(value.getId()), static_cast<quint8>(raw >> 8), static_cast<quint8>(raw));
}

QByteArray CCom5ByteMasterProtocol::createMessageHundredsRequest(int list, int index) const
{
    return telegram(kMessageHundreds, list == kSelectorList ? kSelectorOfList2 : 0, static_cast<quint8>(index));
}

QByteArray CCom5ByteMasterProtocol::createMessageUnitsRequest(int list, int index) const
{
    return telegram(kMessageUnits, list == kSelectorList ? kSelectorOfList2 : 0, static_cast<quint8>(index));
}

QByteArray CCom5ByteMasterProtocol::createCurrentAlarmRequest(int list, int index) const
{
    return telegram(kCurrentAlarm, list == kSelectorList ? kSelectorOfList2 : 0, static_cast<quint8>(index));
}

E_ComErrorCode CCom5ByteMasterProtocol::checkAnswer(const QByteArray& answer)
{
    // The length comes first because reading the checksum byte below needs all five bytes.
    if (answer.size() != kTelegramSize)
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    if (checksum(answer) != static_cast<quint8>(answer.at(kChecksumIndex)))
        return TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CCom5ByteMasterProtocol::parseWriteResponse(const QByteArray& answer, CComParamVal* result,
                                                           const CComParamVal& written, quint16 raw) const
{
    const E_ComErrorCode frame = checkAnswer(answer);
    if (!comIsSuccess(frame))
        return frame;
    const quint8 verdict = static_cast<quint8>(answer.at(1));
    if (verdict == kRefused)
        return TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE;
    if (verdict != kAccepted)
        return TOOL_ERROR_SERIAL_UNKNOWN_FUNCTION_CODE;
    // The result is optional and repeats the word that was sent, not anything taken from the
    // answer. A sint8 of -1 therefore comes back as 255.
    if (result) {
        *result = CComParamVal(CComParamDef(written.getId(), 1, CComVariant::uint16));
        result->setValue(CComVariant(quint32(raw), CComVariant::uint16));
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CCom5ByteMasterProtocol::parseReadResponse(const QByteArray& answer, CComParamVal* result,
                                                          const CComParamDef& definition) const
{
    const E_ComErrorCode frame = checkAnswer(answer);
    if (!comIsSuccess(frame))
        return frame;
    // The casts to quint8 matter where char is signed: a low byte of 0xFF would otherwise widen to
    // a negative number and overwrite the high byte. Bytes 0x01 and 0x2C give 300.
    const quint16 raw = static_cast<quint16>((static_cast<quint8>(answer.at(2)) << 8) | static_cast<quint8>(answer.at(3)));
    if (result) {
        *result = CComParamVal(CComParamDef(definition.getId(), definition.getSubId(), definition.getDataType()));
        result->setValue(convertRawValue(definition, raw));
    }
    return TOOL_ERROR_COM_NONE;
}

CComVariant CCom5ByteMasterProtocol::convertRawValue(const CComParamDef& definition, quint16 raw) const
{
    switch (definition.getDataType()) {
    case CComVariant::sint8: return CComVariant(qint32(static_cast<qint8>(raw & 0xFF)), CComVariant::sint8);
    case CComVariant::sint16: return CComVariant(qint32(static_cast<qint16>(raw)), CComVariant::sint16);
    // Only the two shorter signed types restore a sign: 0xFFFE is -2 as sint16 but 65534 here.
    case CComVariant::sint32: return CComVariant(qint32(raw), CComVariant::sint32);
    case CComVariant::uint8: return CComVariant(quint32(raw & 0xFF), CComVariant::uint8);
    case CComVariant::uint16: return CComVariant(quint32(raw), CComVariant::uint16);
    case CComVariant::uint32: return CComVariant(quint32(raw), CComVariant::uint32);
    case CComVariant::float32: return CComVariant(double(raw), CComVariant::float32);
    case CComVariant::float64: return CComVariant(double(raw), CComVariant::float64);
    // A read that names no type (a widget's check request) takes the word
    // as it came.
    case CComVariant::none: return CComVariant(quint32(raw), CComVariant::uint16);
    default: return CComVariant(CComVariant::none);
    }
}
