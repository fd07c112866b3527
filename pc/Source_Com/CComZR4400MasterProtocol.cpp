/*
 * Builds the ZR4400 request frames and decodes the answers to reads, writes, device type and
 * process data requests. A request starts with frameStart, gets its payload and is closed by
 * finished, which adds the checksum. The decoders check length and device status first, then the
 * content, and compare the checksum last. Words travel high byte first, 32-bit values low byte
 * first. Only decodeProcessDataResponse changes m_statusByte; the other methods leave the object
 * as it is.
 */
#include "Source_Com/CComZR4400MasterProtocol.h"

#include "Source_Com/ComZR4400Protocol.h"

#include <cmath>
#include <cstring>

using namespace ComZR4400;

namespace {

constexpr double kInt32Limit = 2147483648.0; // 2^31

quint8 byteAt(const QByteArray& a, int i)
{
    // Missing bytes read as 0; a negative index is not caught.
    return i < a.size() ? static_cast<quint8>(a.at(i)) : 0;
}

quint16 wordAt(const QByteArray& a, int i)
{
    // High byte first: 12 34 gives 0x1234.
    return static_cast<quint16>(byteAt(a, i) << 8 | byteAt(a, i + 1));
}

float floatAt(const QByteArray& a, int i)
{
    // Low byte first, unlike the words: 00 00 80 3F gives 0x3F800000, which is 1.0. The bits are
    // copied with memcpy because reading them through a float pointer would break the aliasing
    // rules.
    const quint32 bits = static_cast<quint32>(byteAt(a, i)) | static_cast<quint32>(byteAt(a, i + 1)) << 8 |
                         static_cast<quint32>(byteAt(a, i + 2)) << 16 | static_cast<quint32>(byteAt(a, i + 3)) << 24;
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void appendWord(QByteArray* f, quint16 w)
{
    f->append(static_cast<char>(w >> 8));
    f->append(static_cast<char>(w));
}

void appendInt32(QByteArray* f, qint32 v)
{
    // Shifting the unsigned pattern keeps the two's complement bytes: -2 goes out as FE FF FF FF.
    const quint32 u = static_cast<quint32>(v);
    for (int shift = 0; shift < 32; shift += 8)
        f->append(static_cast<char>(u >> shift));
}

// Truncation toward zero of a value already known to fit; anything else as
// the nearest bound (NaN as 0), so no conversion is ever undefined.
qint32 truncated(double value)
{
    // NaN must be tested first: it fails both comparisons below and would otherwise reach the
    // cast.
    if (std::isnan(value))
        return 0;
    if (value <= -kInt32Limit)
        return INT32_MIN;
    if (value >= kInt32Limit)
        return INT32_MAX;
    return static_cast<qint32>(std::trunc(value));
}

QByteArray frameStart(int length, quint8 group, quint8 command)
{
    QByteArray f;
    f.reserve(length);
    // The length is announced up front and never patched, so callers must pass the size of the
    // finished frame including checksum. Its complement follows: 0x0C is sent as 0C F3.
    f.append(static_cast<char>(length));
    f.append(static_cast<char>(~length));
    // Each address byte is sent twice.
    f.append(static_cast<char>(kAddressHigh));
    f.append(static_cast<char>(kAddressHigh));
    f.append(static_cast<char>(kAddressLow));
    f.append(static_cast<char>(kAddressLow));
    f.append(static_cast<char>(group));
    f.append(static_cast<char>(command));
    return f;
}

QByteArray finished(QByteArray f)
{
    // The sum is taken before the two checksum bytes are appended, so it does not include them.
    appendWord(&f, CComZR4400MasterProtocol::calcChecksum(f));
    return f;
}

bool checksumMatches(const QByteArray& answer)
{
    // The checksum is located by the length byte, not by the array size. The decoders have made
    // sure that both agree before they call this.
    const int at = static_cast<int>(byteAt(answer, kLengthOffset)) - kChecksumSize;
    return wordAt(answer, at) == CComZR4400MasterProtocol::calcAnswerChecksum(answer);
}

} // namespace

CComZR4400MasterProtocol::~CComZR4400MasterProtocol() = default;

bool CComZR4400MasterProtocol::isWireReal(double value)
{
    // The bounds are open because the fraction is cut off later: -2147483648.5 still becomes -2^31
    // and passes, while -2147483649 and 2147483648 are refused.
    return std::isfinite(value) && value > -kInt32Limit - 1.0 && value < kInt32Limit;
}

quint8 CComZR4400MasterProtocol::readCommand(CComVariant::E_Type type)
{
    // The result 0 marks a type that cannot be transferred; callers test for it before building or
    // decoding a frame.
    switch (type) {
    case CComVariant::sint8:
    case CComVariant::uint8: return kRead1;
    case CComVariant::sint16:
    case CComVariant::uint16: return kRead2;
    case CComVariant::float32: return kRead4;
    default: return 0;
    }
}

quint8 CComZR4400MasterProtocol::writeCommand(CComVariant::E_Type type)
{
    switch (type) {
    case CComVariant::sint8:
    case CComVariant::uint8: return kWrite1;
    case CComVariant::sint16:
    case CComVariant::uint16: return kWrite2;
    case CComVariant::float32: return kWrite4;
    default: return 0;
    }
}

int CComZR4400MasterProtocol::valueWidth(CComVariant::E_Type type)
{
    // Derived from the read command so that the width follows the same choice of types; 0 for a
    // type without a command.
    switch (readCommand(type)) {
    case kRead1: return 1;
    case kRead2: return 2;
    case kRead4: return 4;
    default: return 0;
    }
}

quint16 CComZR4400MasterProtocol::calcChecksum(const QByteArray& frame)
{
    // Works on a frame that does not have its checksum yet: it sums from kSumStart to the end and
    // keeps the low 16 bits.
    quint32 sum = 0;
    for (int i = kSumStart; i < frame.size(); ++i)
        sum += static_cast<quint8>(frame.at(i));
    return static_cast<quint16>(sum);
}

quint16 CComZR4400MasterProtocol::calcAnswerChecksum(const QByteArray& answer)
{
    quint32 sum = 0;
    // An answer already ends in its checksum, so the sum stops before it, at a place given by the
    // length byte. A length too small for any content gives an empty sum of 0.
    const int end = static_cast<int>(byteAt(answer, kLengthOffset)) - kChecksumSize;
    for (int i = kSumStart; i < end; ++i)
        sum += byteAt(answer, i);
    return static_cast<quint16>(sum);
}

E_ComErrorCode CComZR4400MasterProtocol::statusWordToError(quint16 statusWord)
{
    switch (statusWord) {
    case kStatusDone: return TOOL_ERROR_COM_NONE;
    case kStatusTransmissionLength: return TOOL_ERROR_SERIAL_TRANSMISSION_LENGTH_ERROR;
    case kStatusChecksum: return TOOL_ERROR_SERIAL_CHECK_SUM_ERROR;
    case kStatusNotExecutable: return TOOL_ERROR_SERIAL_COMMAND_NOT_EXECUTABLE;
    case kStatusNoChannel: return TOOL_ERROR_SERIAL_CHANNEL_ADDRESS_NOT_EXISTS;
    case kStatusEepromError: return TOOL_ERROR_SERIAL_WRITE_EEPROM_ERROR;
    case kStatusEepromSlaveMode: return TOOL_ERROR_SERIAL_WRITE_EEPROM_DISABLED_BY_SLAVE_MODE;
    case kStatusEepromDisabled: return TOOL_ERROR_SERIAL_WRITE_EEPROM_DISABLED;
    // Status words not listed count as a refusal, never as success.
    default: return TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED;
    }
}

CComVariant CComZR4400MasterProtocol::rawToValue(const CComParamDef& definition, quint16 raw)
{
    // The type decides how the raw bits are read: 0xFE is -2 as sint8 and 254 as uint8, and 0xFFFE
    // is -2 as sint16. The wider types are not sign-extended, so sint32 gives 65534.
    switch (definition.getDataType()) {
    case CComVariant::sint8: return CComVariant(qint32(static_cast<qint8>(raw & 0xFF)), CComVariant::sint8);
    case CComVariant::uint8: return CComVariant(quint32(raw & 0xFF), CComVariant::uint8);
    case CComVariant::sint16: return CComVariant(qint32(static_cast<qint16>(raw)), CComVariant::sint16);
    case CComVariant::uint16: return CComVariant(quint32(raw), CComVariant::uint16);
    case CComVariant::sint32: return CComVariant(qint32(raw), CComVariant::sint32);
    case CComVariant::uint32: return CComVariant(quint32(raw), CComVariant::uint32);
    case CComVariant::float32: return CComVariant(double(raw), CComVariant::float32);
    case CComVariant::float64: return CComVariant(double(raw), CComVariant::float64);
    default: return CComVariant(CComVariant::none);
    }
}

QByteArray CComZR4400MasterProtocol::createReadRequest(const CComParamDef& definition) const
{
    const quint8 command = readCommand(definition.getDataType());
    // An empty frame tells the caller that the type has no read command.
    if (!command)
        return QByteArray();
    QByteArray f = frameStart(kReadRequestLength, kParameterGroup, command);
    appendWord(&f, static_cast<quint16>(definition.getId()));
    return finished(f);
}

E_ComErrorCode CComZR4400MasterProtocol::checkWriteValue(const CComParamVal& value) const
{
    const CComVariant v = value.getValue();
    // The type is that of the value held, not that of the parameter definition.
    if (!writeCommand(v.getType()))
        return TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE;
    // Only float32 needs a range check; the integer types always fit their own width.
    if (v.getType() == CComVariant::float32 && !isWireReal(v.getNumericValue()))
        return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
    return TOOL_ERROR_COM_NONE;
}

QByteArray CComZR4400MasterProtocol::createWriteRequest(const CComParamVal& value) const
{
    // The empty frame gives no reason; checkWriteValue returns it.
    if (!comIsSuccess(checkWriteValue(value)))
        return QByteArray();
    const CComVariant v = value.getValue();
    const int width = valueWidth(v.getType());
    // A write is a read request with the value added, so its length grows by the value width
    // alone.
    QByteArray f = frameStart(kReadRequestLength + width, kParameterGroup, writeCommand(v.getType()));
    appendWord(&f, static_cast<quint16>(value.getId()));
    switch (v.getType()) {
    case CComVariant::sint8: f.append(static_cast<char>(v.toSint8())); break;
    case CComVariant::uint8: f.append(static_cast<char>(v.toUint8())); break;
    case CComVariant::sint16: appendWord(&f, static_cast<quint16>(v.toSint16())); break;
    case CComVariant::uint16: appendWord(&f, v.toUint16()); break;
    // Only float32 gets here, as checkWriteValue has refused the rest. It is sent as a whole
    // number with the fraction cut off: 12.9 goes out as 0C 00 00 00. Read answers, in contrast,
    // carry the bits of a float.
    default: appendInt32(&f, truncated(v.getNumericValue())); break;
    }
    return finished(f);
}

QByteArray CComZR4400MasterProtocol::createDeviceTypeRequest() const
{
    return finished(frameStart(kDeviceTypeRequestLength, kParameterGroup, kDeviceTypeCommand));
}

QByteArray CComZR4400MasterProtocol::createProcessDataRequest(quint8 controlByte, float setPoint1, float setPoint2,
                                                              float setPoint3) const
{
    QByteArray f = frameStart(kProcessRequestLength, kProcessGroup, kProcessCommand);
    // Set points are not refused: values beyond the 32-bit range go out as the nearest bound and
    // NaN as 0. The control byte must follow all three.
    for (float s : {setPoint1, setPoint2, setPoint3})
        appendInt32(&f, truncated(s));
    f.append(static_cast<char>(controlByte));
    return finished(f);
}

E_ComErrorCode CComZR4400MasterProtocol::checkFrame(const QByteArray& answer)
{
    if (answer.isEmpty())
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    const quint8 length = byteAt(answer, kLengthOffset);
    // The cast is needed because ~ works on int: for 0x10 it gives a negative number, which would
    // never equal the byte 0xEF.
    if (static_cast<quint8>(~length) != byteAt(answer, kComplementOffset) || answer.size() != length)
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    // Status word and answer code must be there before anything is read.
    if (answer.size() < kAnswerCodeOffset + 2 + kChecksumSize)
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    // Success means only that the frame is complete and the device reports no error. The checksum
    // has not been compared yet; each caller does that itself.
    return statusWordToError(wordAt(answer, kStatusOffset));
}

E_ComErrorCode CComZR4400MasterProtocol::decodeReadResponse(const QByteArray& answer, CComParamVal* result,
                                                            const CComParamDef& definition) const
{
    const E_ComErrorCode frame = checkFrame(answer);
    if (!comIsSuccess(frame))
        return frame;
    const CComVariant::E_Type type = definition.getDataType();
    const quint8 command = readCommand(type);
    // The answer must repeat the group and the command that a read of this type sends, so an
    // answer to another width is refused.
    if (!command || byteAt(answer, kAnswerCodeOffset) != kParameterGroup ||
        byteAt(answer, kAnswerCodeOffset + 1) != command)
        return TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE;
    const int width = valueWidth(type);
    // The exact size guarantees that the value reads below stay inside the answer.
    if (answer.size() != kReadAnswerBase + width)
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    const quint16 number = wordAt(answer, kAnswerNumberOffset);
    if (number != static_cast<quint16>(definition.getId()))
        return TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER;
    CComVariant value;
    if (width == 1)
        value = rawToValue(definition, byteAt(answer, kAnswerValueOffset));
    else if (width == 2)
        value = rawToValue(definition, wordAt(answer, kAnswerValueOffset));
    else
        value = CComVariant(double(floatAt(answer, kAnswerValueOffset)), CComVariant::float32);
    if (result) {
        result->setId(number);
        result->setValue(value);
        result->setDataType(type);
    }
    // Compared last, so a status, type, length or number error takes precedence. On a checksum
    // error *result is already filled, so callers must look at the return code before using it.
    return checksumMatches(answer) ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
}

E_ComErrorCode CComZR4400MasterProtocol::decodeWriteResponse(const QByteArray& answer, CComParamVal* echo,
                                                             const CComParamVal& request) const
{
    // Not done through checkFrame, because a write reports a wrong length with an error code of
    // its own. The fixed length also rules out short answers before the status word is read.
    if (answer.size() != kWriteAnswerLength || byteAt(answer, kLengthOffset) != kWriteAnswerLength ||
        byteAt(answer, kComplementOffset) != static_cast<quint8>(~kWriteAnswerLength))
        return TOOL_ERROR_SERIAL_INCORRECT_LENGTH;
    const E_ComErrorCode status = statusWordToError(wordAt(answer, kStatusOffset));
    if (!comIsSuccess(status))
        return status;
    if (byteAt(answer, kAnswerCodeOffset) != kParameterGroup)
        return TOOL_ERROR_SERIAL_UNKNOWN_COMMAND;
    const quint8 command = byteAt(answer, kAnswerCodeOffset + 1);
    if (command != kWrite1 && command != kWrite2 && command != kWrite4)
        return TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE;
    // A valid write command of another width gets its own error, apart from the unknown commands
    // above.
    if (command != writeCommand(request.getDataType()))
        return TOOL_ERROR_DATA_LOG_WRONG_DATA_TYPE;
    CComParamVal local;
    // Lets the caller pass null for the echo. Only data type and number are set; the value is left
    // alone.
    CComParamVal* out = echo ? echo : &local;
    out->setDataType(request.getDataType());
    const quint16 number = wordAt(answer, kAnswerNumberOffset);
    if (number != static_cast<quint16>(request.getId()))
        return TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID;
    out->setId(number);
    return checksumMatches(answer) ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
}

E_ComErrorCode CComZR4400MasterProtocol::decodeDeviceTypeResponse(const QByteArray& answer) const
{
    const E_ComErrorCode frame = checkFrame(answer);
    if (!comIsSuccess(frame))
        return frame;
    if (answer.size() != kDeviceTypeAnswerLength)
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    // In this answer the word at the answer code position is the device type itself, not group and
    // command.
    const quint16 code = wordAt(answer, kAnswerCodeOffset);
    E_ComErrorCode result = TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    for (quint16 known : kDeviceTypes) {
        if (code == known)
            result = TOOL_ERROR_COM_NONE;
    }
    // A wrong checksum overrides the verdict on the type, since the code itself may be damaged.
    return checksumMatches(answer) ? result : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
}

E_ComErrorCode CComZR4400MasterProtocol::decodeProcessDataResponse(const QByteArray& answer,
                                                                   S_ZR4400ProcessData* data)
{
    const E_ComErrorCode frame = checkFrame(answer);
    if (!comIsSuccess(frame))
        return frame;
    // Up to here a failure returns early and leaves both *data and m_statusByte unchanged.
    if (answer.size() != kProcessAnswerLength)
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    S_ZR4400ProcessData local;
    // The condensed status below is read back through d, so a target is needed even when the
    // caller passes null.
    S_ZR4400ProcessData* d = data ? data : &local;
    d->actualValue1 = floatAt(answer, kActual1);
    d->actualValue2 = floatAt(answer, kActual2);
    d->actualValue3 = floatAt(answer, kActual3);
    d->statusByte1 = byteAt(answer, kStatusByte1);
    d->statusByte2 = byteAt(answer, kStatusByte2);
    d->statusByte3 = byteAt(answer, kStatusByte3);
    d->actualWord1 = wordAt(answer, kWord1);
    d->actualWord2 = wordAt(answer, kWord2);
    d->actualWord3 = wordAt(answer, kWord3);
    d->actualValue4 = floatAt(answer, kActual4);
    d->actualWord4 = wordAt(answer, kWord4);
    // A mismatch shows only in the return value: *data is filled and m_statusByte is updated
    // either way.
    const E_ComErrorCode result = checksumMatches(answer) ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
    const quint8 s1 = d->statusByte1;
    const quint8 s2 = d->statusByte2;
    // Starts from 0 for each answer, so no bit survives from the previous one. A first status byte
    // of 0xC2 sets all three of its flags.
    quint8 condensed = 0;
    if (s1 & 0x80)
        condensed |= kStatusBit2;
    if (s1 & 0x40)
        condensed |= kControlActiveBit;
    if (s1 & 0x02)
        condensed |= kPowerOnBit;
    // Either of the two top bits sets kStatusBit6, and the upper one also sets kStatusBit7: 0x40
    // gives the first flag alone, 0x80 gives both.
    if (s2 & 0xC0)
        condensed |= kStatusBit6;
    if (s2 & 0x80)
        condensed |= kStatusBit7;
    m_statusByte = condensed;
    return result;
}
