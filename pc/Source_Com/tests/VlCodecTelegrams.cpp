// The variable-length codec alone: requests (plain, indexed, the write byte
// orders), read answers by the decoding table and write answers by the
// status table, each a table of telegrams built from the protocol's format.
#include "Source_Com/CComVlMasterProtocol.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Takes ints so that values from 0x80 up can stand in a braced list without narrowing casts; the
// cast below keeps the low eight bits of each one.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}

// The answer 06, header, command, data, XOR of the bytes from the header on.
QByteArray answer(int header, int command, const QByteArray& data)
{
    // The header is taken as given and not worked out from the data, so a row can announce a
    // length that its data does not have, such as header 0x0C (four bytes) with two data bytes.
    QByteArray a = bytes({0x06, header, command}) + data;
    quint8 x = 0;
    // Starts at 1 because the leading 06 is not part of the checksum. Header 0x09, command 0x22
    // and data 0x00 give 0x09 ^ 0x22 = 0x2B, so the telegram is 06 09 22 00 2B.
    for (int i = 1; i < a.size(); ++i)
        x ^= static_cast<quint8>(a.at(i));
    a.append(static_cast<char>(x));
    return a;
}

// One request case; the expected bytes are the whole telegram, checksum included, written out by
// hand and not computed by a helper.
struct RequestRow {
    const char* name;
    int command;
    int subindex;
    int generatorType;
    QByteArray expected;
};

TEST(VlCodecTelegrams, ReadRequestsArePlainOrIndexedByCommandAndType)
{
    // Header 08 stands for no index byte and 09 for one, and the last byte is the XOR of all
    // before it: 09 ^ DA ^ 03 = D0. Command 0x8F with subindex 5 stays plain for type 12 and is
    // indexed for type 17. Numbers wider than a byte are cut: 0x181 is sent as 81, and 300 (0x12C)
    // as 2C.
    const RequestRow rows[] = {
        {"Plain", 0x9B, 0, 12, bytes({0x08, 0x9B, 0x93})},
        {"Indexed", 0xDA, 3, 12, bytes({0x09, 0xDA, 0x03, 0xD0})},
        {"TypeSeventeenOnlyPlain", 0x8F, 5, 12, bytes({0x08, 0x8F, 0x87})},
        {"TypeSeventeenIndexed", 0x8F, 5, 17, bytes({0x09, 0x8F, 0x05, 0x83})},
        {"IndexByteIsTheLowByte", 0xB5, 0x181, 12, bytes({0x09, 0xB5, 0x81, 0x3D})},
        {"CommandIsTheLowByte", 300, 0, 12, bytes({0x08, 0x2C, 0x24})},
    };
    CComVlMasterProtocol codec;
    for (const RequestRow& row : rows)
        EXPECT_EQ(codec.createReadRequest(CComParamDef(row.command, row.subindex, CComVariant::uint32),
                                          row.generatorType),
                  row.expected)
            << row.name;
}

// One write case; the data stay empty both for a refused row and for the bare command, so the code
// tells the two apart.
struct WriteRow {
    const char* name;
    int command;
    // Number of data bytes to send. It is handed to the record in the place where a read has its
    // sub id.
    int count;
    CComVariant value;
    E_ComErrorCode code;
    QByteArray data; // data bytes in telegram order
};

TEST(VlCodecTelegrams, WritesPlaceTheBytesByCountAndCommandAndRefuseWhatTheWireCannotCarry)
{
    // The byte order depends on command and count together. With two bytes 0x1E sends the high
    // byte first and 0x40 the low byte; with three, 0x10 sends the high byte and then the lower
    // two in little-endian order, so 0x123456 becomes 12 56 34. The bare row drops its value 99.
    // The refused rows lie just outside what fits: 256 and -129 for one byte, 2.5 because it is
    // not whole, and counts of 5 and -1.
    const WriteRow rows[] = {
        {"Bare", 0x02, 0, CComVariant(quint32(99), CComVariant::uint32), TOOL_ERROR_COM_NONE, QByteArray()},
        {"OneByte", 0x22, 1, CComVariant(quint32(1), CComVariant::uint8), TOOL_ERROR_COM_NONE, bytes({0x01})},
        {"TwoBigEndian", 0x1E, 2, CComVariant(quint32(0x1234), CComVariant::uint16), TOOL_ERROR_COM_NONE,
         bytes({0x12, 0x34})},
        {"TwoLittleEndian", 0x40, 2, CComVariant(quint32(0x1234), CComVariant::uint16), TOOL_ERROR_COM_NONE,
         bytes({0x34, 0x12})},
        {"ThreeLittleEndian", 0x07, 3, CComVariant(quint32(0x123456), CComVariant::uint32), TOOL_ERROR_COM_NONE,
         bytes({0x56, 0x34, 0x12})},
        {"ThreeBigEndian", 0x55, 3, CComVariant(quint32(0x123456), CComVariant::uint32), TOOL_ERROR_COM_NONE,
         bytes({0x12, 0x34, 0x56})},
        {"ThreeHighThenLittle", 0x10, 3, CComVariant(quint32(0x123456), CComVariant::uint32), TOOL_ERROR_COM_NONE,
         bytes({0x12, 0x56, 0x34})},
        {"FourLittleEndian", 0x30, 4, CComVariant(quint32(0x12345678), CComVariant::uint32), TOOL_ERROR_COM_NONE,
         bytes({0x78, 0x56, 0x34, 0x12})},
        {"NegativeSignedTwosComplement", 0x40, 2, CComVariant(qint32(-2), CComVariant::sint16), TOOL_ERROR_COM_NONE,
         bytes({0xFE, 0xFF})},
        {"TooLargeForOneByte", 0x22, 1, CComVariant(quint32(256), CComVariant::uint16),
         TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, QByteArray()},
        {"NegativeUnsignedNeverHappensButSignedBeyond", 0x22, 1, CComVariant(qint32(-129), CComVariant::sint16),
         TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, QByteArray()},
        {"Fraction", 0x40, 2, CComVariant(2.5, CComVariant::float32), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE,
         QByteArray()},
        {"NotANumber", 0x40, 2, CComVariant(QByteArray("ab")), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, QByteArray()},
        {"FiveDataBytes", 0x40, 5, CComVariant(quint32(1), CComVariant::uint32),
         TOOL_ERROR_SERIAL_INCORRECT_NUMBER_OF_DATABYTES, QByteArray()},
        {"NegativeCount", 0x40, -1, CComVariant(quint32(1), CComVariant::uint32),
         TOOL_ERROR_SERIAL_INCORRECT_NUMBER_OF_DATABYTES, QByteArray()},
    };
    CComVlMasterProtocol codec;
    for (const WriteRow& row : rows) {
        // Set to success beforehand, so a refused row passes only if the codec itself writes the
        // error code.
        E_ComErrorCode code = TOOL_ERROR_COM_NONE;
        const QByteArray request = codec.createWriteRequest(CComParamVal(row.command, row.count, row.value, 0), &code);
        EXPECT_EQ(code, row.code) << row.name;
        // A refusal has to come with an empty telegram, so that a caller cannot send a partly
        // built one; there is then nothing left to compare.
        if (row.code != TOOL_ERROR_COM_NONE) {
            EXPECT_TRUE(request.isEmpty()) << row.name;
            continue;
        }
        // The low three bits of the header hold the data length, which is enough for the 0 to 4
        // bytes used here. Two bytes give 0x0A, so 0x1234 for command 0x1E is sent as 0A 1E 12 34
        // with checksum 32.
        QByteArray expected = bytes({0x08 | row.data.size(), row.command}) + row.data;
        // A request has no leading 06, so unlike in an answer the XOR covers it from its first
        // byte.
        quint8 x = 0;
        for (char c : expected)
            x ^= static_cast<quint8>(c);
        expected.append(static_cast<char>(x));
        EXPECT_EQ(request, expected) << row.name;
    }
}

// One answer case: the raw telegram, the command and type that were asked for, and the expected
// outcome. The last two fields matter only where the code is success.
struct ReadRow {
    const char* name;
    QByteArray answer;
    int command;
    CComVariant::E_Type type;
    E_ComErrorCode code;
    // Stays empty for vectors, which are compared byte by byte, and for answers that give no
    // value.
    QString value; // text of the decoded value
    CComVariant::E_Type valueType;
};

TEST(VlCodecTelegrams, ReadAnswersDecodeByTheTableAndRefuseWhatDoesNotFit)
{
    // Only the part from the third byte on is used: mid(2) leaves the count byte 08 and the eight
    // data bytes 1 to 8.
    QByteArray wide = bytes({0x07, 0x9B, 0x08});
    for (int i = 1; i <= 8; ++i)
        wide.append(static_cast<char>(i));
    // The low three bits of the header choose the layout. 0x0A is a little-endian pair, so 34 12
    // gives 4660; 0x0D has five bytes of which only the first two count. 0x0E is a 48-bit
    // big-endian number. 0x0F puts a count byte before the data: count 8 is a 64-bit number,
    // counts 5 and 127 give a vector, and 128 is refused. A single 0x80 is read as 128, which fits
    // sint16 but not sint8. A wrong first byte is reported as a checksum error even where the XOR,
    // 92, is right.
    const ReadRow rows[] = {
        {"SixteenLittle", answer(0x0A, 0x9B, bytes({0x34, 0x12})), 0x9B, CComVariant::uint32, TOOL_ERROR_COM_NONE,
         "4660", CComVariant::uint32},
        {"FiveIsSixteenLittle", answer(0x0D, 0x9B, bytes({0x34, 0x12, 9, 9, 9})), 0x9B, CComVariant::uint32,
         TOOL_ERROR_COM_NONE, "4660", CComVariant::uint32},
        {"Vector", answer(0x0F, 0x9B, bytes({0x05, 1, 2, 3, 4, 5})), 0x9B, CComVariant::uint32, TOOL_ERROR_COM_NONE,
         "", CComVariant::vector},
        {"SixtyFourBigIntoReal", answer(0x0F, 0x9B, bytes({0x08, 0, 0, 0, 0, 0, 0, 1, 0})), 0x9B,
         CComVariant::float64, TOOL_ERROR_COM_NONE, "256", CComVariant::float64},
        {"SixtyFourIntoNarrower", answer(0x0F, 0x9B, wide.mid(2)), 0x9B, CComVariant::uint32,
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, "", CComVariant::none},
        {"FortyEightIntoNarrower", answer(0x0E, 0x9B, bytes({1, 0, 0, 0, 0, 0})), 0x9B, CComVariant::uint32,
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, "", CComVariant::none},
        {"FortyEightFits", answer(0x0E, 0x9B, bytes({0, 0, 1, 0, 0, 2})), 0x9B, CComVariant::uint32,
         TOOL_ERROR_COM_NONE, "16777218", CComVariant::uint32},
        {"StatusWordOneByte", answer(0x09, 0xA2, bytes({0x7F})), 0xA2, CComVariant::uint32, TOOL_ERROR_COM_NONE,
         "127", CComVariant::uint32},
        {"StatusWordFourBytesSixteenBits", answer(0x0C, 0xA3, bytes({0x34, 0x12, 9, 9})), 0xA3, CComVariant::uint32,
         TOOL_ERROR_COM_NONE, "4660", CComVariant::uint32},
        {"ThirtyTwoBigFor0x82", answer(0x0C, 0x82, bytes({0x12, 0x34, 0x56, 0x78})), 0x82, CComVariant::uint32,
         TOOL_ERROR_COM_NONE, "305419896", CComVariant::uint32},
        {"ThirtyTwoLittle", answer(0x0C, 0x83, bytes({0x78, 0x56, 0x34, 0x12})), 0x83, CComVariant::uint32,
         TOOL_ERROR_COM_NONE, "305419896", CComVariant::uint32},
        {"TwentyFourBig", answer(0x0B, 0x83, bytes({0x12, 0x34, 0x56})), 0x83, CComVariant::uint32,
         TOOL_ERROR_COM_NONE, "1193046", CComVariant::uint32},
        {"OneByteIntoSigned", answer(0x09, 0x83, bytes({0x80})), 0x83, CComVariant::sint16, TOOL_ERROR_COM_NONE,
         "128", CComVariant::sint16},
        {"OneByteIntoTooNarrowSigned", answer(0x09, 0x83, bytes({0x80})), 0x83, CComVariant::sint8,
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, "", CComVariant::none},
        {"NoData", answer(0x08, 0x83, QByteArray()), 0x83, CComVariant::uint32, TOOL_ERROR_COM_NONE, "",
         CComVariant::none},
        {"WrongEcho", answer(0x0A, 0x9C, bytes({1, 2})), 0x9B, CComVariant::uint32,
         TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER, "", CComVariant::none},
        {"EchoCannotReach300", answer(0x0A, 0x2C, bytes({1, 2})), 300, CComVariant::uint32,
         TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER, "", CComVariant::none},
        {"WrongChecksum", answer(0x0A, 0x9B, bytes({1, 2})).left(5) + bytes({0x00}), 0x9B, CComVariant::uint32,
         TOOL_ERROR_SERIAL_CHECKSUM_ERROR, "", CComVariant::none},
        {"NoAcknowledgeInFront", bytes({0x15, 0x0A, 0x9B, 1, 2, 0x92}), 0x9B, CComVariant::uint32,
         TOOL_ERROR_SERIAL_CHECKSUM_ERROR, "", CComVariant::none},
        {"Empty", QByteArray(), 0x9B, CComVariant::uint32, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, "", CComVariant::none},
        {"ShorterThanAnnounced", answer(0x0C, 0x9B, bytes({1, 2})), 0x9B, CComVariant::uint32,
         TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, "", CComVariant::none},
        {"LongerThanAnnounced", answer(0x09, 0x9B, bytes({1, 2})), 0x9B, CComVariant::uint32,
         TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, "", CComVariant::none},
        {"ExtendedCountAtTheBound", answer(0x0F, 0x9B, bytes({127}) + QByteArray(127, '\1')), 0x9B,
         CComVariant::uint32, TOOL_ERROR_COM_NONE, "", CComVariant::vector},
        {"ExtendedCountBeyondTheBound", answer(0x0F, 0x9B, bytes({128}) + QByteArray(128, '\1')), 0x9B,
         CComVariant::uint32, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, "", CComVariant::none},
    };
    CComVlMasterProtocol codec;
    for (const ReadRow& row : rows) {
        CComParamVal result;
        // A mark that no row uses as its command, so any write to the record by a refused answer
        // shows.
        result.setId(-7);
        // The requested record supplies what the telegram lacks: the sub id 4, the wanted type,
        // and the full command number. That is why an echo of 0x2C does not pass for command 300,
        // although the low bytes agree.
        const E_ComErrorCode code =
            codec.decodeReadResponse(row.answer, &result, CComParamVal(CComParamDef(row.command, 4, row.type)));
        EXPECT_EQ(code, row.code) << row.name;
        if (row.code != TOOL_ERROR_COM_NONE) {
            EXPECT_EQ(result.getId(), -7) << row.name << ": a refused answer leaves the record alone";
            continue;
        }
        EXPECT_EQ(result.getId(), row.command) << row.name;
        EXPECT_EQ(result.getSubId(), 4) << row.name;
        EXPECT_EQ(result.getValue().getType(), row.valueType) << row.name;
        // Skips 06, header, command and count, and leaves out the checksum: a ten-byte answer with
        // count 5 gives the five bytes from offset 4.
        if (row.valueType == CComVariant::vector) {
            EXPECT_EQ(result.getValue().toByteArray(), row.answer.mid(4, row.answer.size() - 5)) << row.name;
        } else if (row.valueType != CComVariant::none) {
            // The expected numbers are whole and small enough for a double to hold exactly, so
            // text without decimals compares them without rounding.
            EXPECT_EQ(QString::number(result.getValue().toFloat64(), 'f', 0), row.value) << row.name;
        }
    }
}

// One status byte of a write answer and the error code it has to become.
struct StatusRow {
    int status;
    E_ComErrorCode code;
};

TEST(VlCodecTelegrams, EveryNonZeroWriteStatusIsAFailure)
{
    // 0x22 and 0x99 share one code, while 0x01, 0x03 and 0xFF stand for statuses without a code of
    // their own, which must still count as failures.
    const StatusRow rows[] = {
        {0x00, TOOL_ERROR_COM_NONE},
        {0x02, TOOL_ERROR_SERIAL_VUVUD_IS_SWITCHED_ON},
        {0x04, TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE},
        {0x05, TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER},
        {0x07, TOOL_ERROR_SERIAL_AT_LEAST_ONe_err_MESSAGE_IS_PENDING},
        {0x09, TOOL_ERROR_SERIAL_INCORRECT_NUMBER_OF_DATABYTES},
        {0x22, TOOL_ERROR_SERIAL_UNKNOWN_COMMAND},
        {0x99, TOOL_ERROR_SERIAL_UNKNOWN_COMMAND},
        {0x01, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED},
        {0x03, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED},
        {0xFF, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED},
    };
    CComVlMasterProtocol codec;
    // The record of the write being answered; its command is checked against the echo, and its
    // count 1 comes back as the sub id of the result.
    const CComParamVal written(0x22, 1, CComVariant(quint32(1), CComVariant::uint8), 0);
    for (const StatusRow& row : rows) {
        CComParamVal result;
        EXPECT_EQ(codec.decodeWriteResponse(answer(0x09, 0x22, bytes({row.status})), &result, written), row.code)
            << row.status;
        // The result is filled in for failures too, with the status as an unsigned number: 0xFF
        // arrives as 255, not -1.
        EXPECT_EQ(result.getId(), 0x22);
        EXPECT_EQ(result.getSubId(), 1);
        EXPECT_EQ(result.getValue().toSint32(), row.status);
    }
    // The frame is checked whatever the status says.
    EXPECT_EQ(codec.decodeWriteResponse(bytes({0x06, 0x09, 0x22, 0x02, 0x00}), nullptr, written),
              TOOL_ERROR_SERIAL_CHECKSUM_ERROR);
    // The echo 0x23 differs from the written command 0x22, so the answer is refused although its
    // status is 0. No result record is needed for these calls.
    EXPECT_EQ(codec.decodeWriteResponse(answer(0x09, 0x23, bytes({0})), nullptr, written),
              TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER);
    // Two ways to lack the status byte: here the header announces no data and none follows, while
    // in the next case it announces one byte that is not there.
    EXPECT_EQ(codec.decodeWriteResponse(answer(0x08, 0x22, QByteArray()), nullptr, written),
              TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR);
    EXPECT_EQ(codec.decodeWriteResponse(answer(0x09, 0x22, QByteArray()), nullptr, written),
              TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR);
}

} // namespace
