/*
 * Builds the request telegrams of the variable-length protocol and checks and decodes the answers.
 * A write passes through writeData, which fixes range and byte order, before createWriteRequest
 * frames it. Both decoders settle the length through announcedLength before they touch the
 * checksum or data, because the position of the last byte depends on it. The status table is the
 * only state, and decoding merely reads it.
 */
#include "Source_Com/CComVlMasterProtocol.h"

#include "Source_Com/ComVlProtocol.h"

#include <cmath>

using namespace ComVl;

namespace {

quint8 byteAt(const QByteArray& bytes, int i)
{
    // Reads past the end give 0; a negative index is not caught, so callers must pass i >= 0.
    return i < bytes.size() ? static_cast<quint8>(bytes.at(i)) : 0;
}

// Unsigned number of count bytes from offset, big- or little-endian.
quint64 numberOf(const QByteArray& a, int offset, int count, bool bigEndian)
{
    quint64 v = 0;
    for (int i = 0; i < count; ++i) {
        // Little-endian walks the bytes backwards so that the last one ends up on top: 34 12 gives
        // 0x1234, while big-endian gives 0x3412.
        const quint8 b = byteAt(a, offset + (bigEndian ? i : count - 1 - i));
        v = v << 8 | b;
    }
    return v;
}

} // namespace

CComVlMasterProtocol::CComVlMasterProtocol()
{
    if (m_statusTable.isEmpty()) {
        m_statusTable.insert(kStatusPowerOn, TOOL_ERROR_SERIAL_VUVUD_IS_SWITCHED_ON);
        m_statusTable.insert(kStatusOutOfRange, TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE);
        m_statusTable.insert(kStatusImpermissible, TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER);
        m_statusTable.insert(kStatusMessagePending, TOOL_ERROR_SERIAL_AT_LEAST_ONe_err_MESSAGE_IS_PENDING);
        m_statusTable.insert(kStatusDataBytes, TOOL_ERROR_SERIAL_INCORRECT_NUMBER_OF_DATABYTES);
        m_statusTable.insert(kStatusUnknownCommand, TOOL_ERROR_SERIAL_UNKNOWN_COMMAND);
        m_statusTable.insert(kStatusUnknownCommandB, TOOL_ERROR_SERIAL_UNKNOWN_COMMAND);
    }
}

CComVlMasterProtocol::~CComVlMasterProtocol() = default;

quint8 CComVlMasterProtocol::checksum(const QByteArray& telegram, int from, int to)
{
    quint8 x = 0;
    for (int i = from; i < to && i < telegram.size(); ++i)
        x ^= static_cast<quint8>(telegram.at(i));
    return x;
}

bool CComVlMasterProtocol::isIndexedRead(quint8 command, int generatorType)
{
    switch (command) {
    case 0x81: case 0x92: case 0xB5: case 0xB7: case 0xB8: case 0xB9: case 0xBA: case 0xBB:
    case 0xCC: case 0xCD: case 0xDA: case 0xEB:
        return true;
    case 0x8F: case 0xCE: case 0xEC: case 0xED:
        // On this one type these commands make a four-byte request with an index byte; on others
        // the request stays at three bytes.
        return static_cast<quint32>(generatorType) == kType17;
    default:
        return false;
    }
}

QByteArray CComVlMasterProtocol::createReadRequest(const CComParamDef& definition, int generatorType) const
{
    const quint8 command = static_cast<quint8>(definition.getId());
    QByteArray t;
    if (isIndexedRead(command, generatorType)) {
        // The count in the header covers the index byte alone, not the command or the checksum.
        t.append(static_cast<char>(kRequestHeader | 1));
        t.append(static_cast<char>(command));
        t.append(static_cast<char>(static_cast<quint8>(definition.getSubId())));
    } else {
        t.append(static_cast<char>(kRequestHeader));
        t.append(static_cast<char>(command));
    }
    t.append(static_cast<char>(checksum(t, 0, t.size())));
    return t;
}

E_ComErrorCode CComVlMasterProtocol::writeData(const CComParamVal& value, QByteArray* data) const
{
    // The subindex of a write is its number of data bytes, not a parameter subindex.
    const int n = value.getSubId();
    if (n < 0 || n > kMaxWriteDataBytes)
        return TOOL_ERROR_SERIAL_INCORRECT_NUMBER_OF_DATABYTES;
    // Cleared only after the count check: a refused count leaves *data as it was, a refused value
    // leaves it empty.
    data->clear();
    if (n == 0)
        return TOOL_ERROR_COM_NONE;
    const CComVariant v = value.getValue();
    const double number = v.getNumericValue();
    if (!CComVariant::isNumericType(v.getType()) || !std::isfinite(number) || number != std::floor(number))
        return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
    const double span = std::ldexp(1.0, 8 * n); // 2^(8n)
    // Only the lower bound depends on signedness. With n = 1 the span is 256, so a signed type may
    // carry -128 to 255 and an unsigned one 0 to 255.
    const double lowest = CComVariant::isSignedType(v.getType()) ? -span / 2 : 0;
    if (number < lowest || number > span - 1)
        return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
    const qint64 whole = static_cast<qint64>(number);
    // Negative numbers become the two's complement of n bytes: -2 with n = 2 is 65536 - 2 =
    // 0xFFFE. The sum is done in 64 bits because the span for n = 4 is 2^32.
    const quint32 u = static_cast<quint32>(whole < 0 ? static_cast<qint64>(span) + whole : whole);
    const quint8 b[4] = {static_cast<quint8>(u), static_cast<quint8>(u >> 8), static_cast<quint8>(u >> 16),
                         static_cast<quint8>(u >> 24)};
    const quint8 command = static_cast<quint8>(value.getId());
    // The byte order depends on count and command; b[0] is the lowest byte. For 0x123456 the
    // three-byte orders below give 56 34 12, then 12 34 56, and by default 12 56 34.
    QVector<quint8> order;
    switch (n) {
    case 1: order = {b[0]}; break;
    case 2:
        if (command == 0x1E || command == 0x1F || command == 0x5F)
            order = {b[1], b[0]};
        else
            order = {b[0], b[1]};
        break;
    case 3:
        if (command == 0x07 || command == 0x08 || command == 0x0C)
            order = {b[0], b[1], b[2]};
        else if (command == 0x2A || (command >= 0x54 && command <= 0x57))
            order = {b[2], b[1], b[0]};
        else
            order = {b[2], b[0], b[1]};
        break;
    // Only n = 4 gets here, as 0 has returned and the range check stops larger counts.
    default: order = {b[0], b[1], b[2], b[3]}; break;
    }
    for (quint8 byte : order)
        data->append(static_cast<char>(byte));
    return TOOL_ERROR_COM_NONE;
}

QByteArray CComVlMasterProtocol::createWriteRequest(const CComParamVal& value, E_ComErrorCode* code) const
{
    QByteArray data;
    const E_ComErrorCode checked = writeData(value, &data);
    // Stored before the check so that the caller learns the reason for an empty telegram.
    if (code)
        *code = checked;
    if (!comIsSuccess(checked))
        return QByteArray();
    QByteArray t;
    // The count is at most 4 and so stays within the low three bits of the header: 0x08 with two
    // data bytes becomes 0x0A.
    t.append(static_cast<char>(kRequestHeader | data.size()));
    t.append(static_cast<char>(static_cast<quint8>(value.getId())));
    t.append(data);
    t.append(static_cast<char>(checksum(t, 0, t.size())));
    return t;
}

int CComVlMasterProtocol::announcedLength(const QByteArray& answer)
{
    if (answer.size() < kShortAnswerBytes)
        return -1;
    const int n = byteAt(answer, kHeaderOffset) & kCountMask;
    if (n != kExtendedCount)
        return n + kShortAnswerBytes;
    if (answer.size() < kExtendedAnswerBytes)
        return -1;
    const int l = byteAt(answer, kDataOffset);
    // Since -1 never equals a real size, callers refuse both undecidable and oversized answers
    // with one comparison.
    return l > kMaxExtendedCount ? -1 : l + kExtendedAnswerBytes;
}

E_ComErrorCode CComVlMasterProtocol::decodeReadResponse(const QByteArray& answer, CComParamVal* result,
                                                        const CComParamVal& request) const
{
    if (answer.isEmpty() || byteAt(answer, 0) != kAnswerAck)
        return TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
    if (announcedLength(answer) != answer.size())
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    const int n = byteAt(answer, kHeaderOffset) & kCountMask;
    const quint8 cmd = byteAt(answer, kCommandOffset);
    // The echo is compared before the checksum here, so a damaged command byte is reported as 537,
    // not 520. decodeWriteResponse does it the other way round.
    if (static_cast<int>(cmd) != request.getId())
        return TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER;
    if (checksum(answer, kHeaderOffset, answer.size() - 1) != byteAt(answer, answer.size() - 1))
        return TOOL_ERROR_SERIAL_CHECKSUM_ERROR;

    // Built separately and copied at the end, so *result stays untouched on every failure.
    CComParamVal decoded(CComParamDef(request.getId(), request.getSubId(), request.getDataType(),
                                      request.getDescription()));
    decoded.setId(cmd);
    const int dataEnd = answer.size() - 1; // data bytes end before the checksum
    // Only data bytes count; a position beyond them reads 0.
    auto dataByte = [&](int i) { return i < dataEnd ? byteAt(answer, i) : quint8(0); };
    bool isNumber = true;
    quint64 number = 0;
    if (n == kExtendedCount) {
        const int l = byteAt(answer, kDataOffset);
        // Only this count is read as a number; other extended answers are delivered as a byte
        // vector, whatever type was requested.
        if (l == kWideNumberBytes) {
            number = numberOf(answer, kExtendedDataOffset, kWideNumberBytes, true);
        } else {
            CComVariant vector;
            vector.setVectorBytes(answer.mid(kExtendedDataOffset, l));
            decoded.setValue(vector);
            isNumber = false;
        }
    } else if (n == 6) {
        number = numberOf(answer, kDataOffset, 6, true);
    } else if (n == 5 || n == 2) {
        // With five data bytes only the first two count, low byte first.
        number = numberOf(answer, kDataOffset, 2, false);
    } else if ((cmd == kWordAnswerA || cmd == kWordAnswerB) && (n == 0 || n == 3 || n == 4)) {
        // These cases must precede the general ones for n = 4 and n = 3. With n = 0 both positions
        // lie beyond the data, so the number is 0 and the checksum is not mistaken for data.
        number = dataByte(kDataOffset) + 256u * dataByte(kDataOffset + 1);
    } else if ((cmd == kWordAnswerA || cmd == kWordAnswerB) && n == 1) {
        number = dataByte(kDataOffset);
    } else if (n == 4) {
        number = numberOf(answer, kDataOffset, 4, cmd == kBigEndian32);
    } else if (n == 3) {
        number = numberOf(answer, kDataOffset, 3, true);
    } else if (n == 1) {
        number = dataByte(kDataOffset);
    } else {
        // Only n = 0 of the other commands is left: the answer succeeds with a value of type none.
        decoded.setValue(CComVariant(CComVariant::none));
        isNumber = false;
    }
    if (isNumber) {
        CComVariant value;
        const E_ComErrorCode converted =
            CComVariant::fromString(value, request.getDataType(), QString::number(number), 10, 1.0);
        if (!comIsSuccess(converted))
            return converted;
        decoded.setValue(value);
    }
    if (result)
        *result = decoded;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComVlMasterProtocol::statusResult(quint8 status) const
{
    // Status bytes without a table entry fall back to the general refusal.
    return m_statusTable.value(status, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED);
}

E_ComErrorCode CComVlMasterProtocol::decodeWriteResponse(const QByteArray& answer, CComParamVal* result,
                                                         const CComParamVal& request) const
{
    if (answer.isEmpty() || byteAt(answer, 0) != kAnswerAck)
        return TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
    // One status byte, no count byte.
    const int n = byteAt(answer, kHeaderOffset) & kCountMask;
    // A count of 1 to 6 passes, but only the first data byte is read as the status.
    if (announcedLength(answer) != answer.size() || n == 0 || n == kExtendedCount)
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    if (checksum(answer, kHeaderOffset, answer.size() - 1) != byteAt(answer, answer.size() - 1))
        return TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
    const quint8 command = static_cast<quint8>(request.getId());
    if (byteAt(answer, kCommandOffset) != command)
        return TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER;
    const quint8 status = byteAt(answer, kWriteStatusOffset);
    // Filled before the status is judged, so the caller can see the raw byte of a refused write
    // too.
    if (result) {
        *result = CComParamVal(CComParamDef(command, 1, CComVariant::sint32));
        result->setValue(CComVariant(qint32(status), CComVariant::sint32));
    }
    return status == kStatusAccepted ? TOOL_ERROR_COM_NONE : statusResult(status);
}
