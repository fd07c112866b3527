// Service-protocol codec: every encoder and decoder against byte tables.
#include "Source_Com/CComAsipMasterProtocol.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using V = CComVariant;
using P = CComAsipMasterProtocol;

// The spaces in the tables are only for the reader. QByteArray::fromHex skips characters that are
// no hex digits instead of failing, so a mistyped table gives other bytes without any error;
// answer() therefore checks the length byte of the tables that carry one.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// An answer as the controller frames it, without its length byte.
QByteArray answer(const char* framed)
{
    // The table must hold at least the length byte, since at(0) needs an element.
    QByteArray bytes = hex(framed);
    // The length byte counts what follows it, not itself: "02 48 02" is three bytes and starts
    // with 2. EXPECT is used because the ASSERT macros return without a value and cannot stand in
    // a function that returns one.
    EXPECT_EQ(quint8(bytes.at(0)), bytes.size() - 1) << framed;
    // The decoders take the answer from its status byte on, so index 0 of what they see is the
    // second byte of the table.
    return bytes.mid(1);
}

// Builds a request list from pairs of id and subindex. Each definition gets the type uint32, which
// has no influence on the expected bytes because a read request carries no type.
CComParamDefList defs(std::initializer_list<std::pair<int, int>> items)
{
    CComParamDefList list;
    for (const auto& item : items)
        list.append(CComParamDef(item.first, item.second, V::uint32));
    return list;
}

CComParamVal item(int id, int subId, const V& value) { return CComParamVal(id, subId, value, 0); }

// The setter fixes the type of the variant along with its value. The encoder takes the type byte
// from it, so uint16(0x1234) goes out as type 06 with two value bytes and sint32(31) as type 04
// with four.
V uint16(quint16 x) { V v; v.setUint16(x); return v; }
V sint32(qint32 x) { V v; v.setSint32(x); return v; }

// A read request is the length byte, 00, the service, then four bytes per item: id with the low
// byte first, subindex, FF. Id 573 is 0x023D and appears as 3D 02. Two items give 2 + 2 x 4 = 10,
// the leading 0A. The limits use the same item layout and differ only in the service, 26 (1A) or
// 27 (1B).
TEST(AsipCodecRequests, ReadRequests)
{
    const struct {
        const char* what;
        CComParamDefList definitions;
        int service;
        const char* bytes;
    } rows[] = {
        {"empty list", CComParamDefList(), 1, "02 00 01"},
        {"one item", defs({{0x0190, 1}}), 1, "06 00 01 90 01 01 FF"},
        {"device type", defs({{105, 1}}), 1, "06 00 01 69 00 01 FF"},
        {"user role", defs({{381, 1}}), 1, "06 00 01 7D 01 01 FF"},
        {"lower limit", defs({{573, 1}}), 26, "06 00 1A 3D 02 01 FF"},
        {"upper limit", defs({{573, 1}}), 27, "06 00 1B 3D 02 01 FF"},
        {"two items", defs({{105, 1}, {396, 2}}), 1, "0A 00 01 69 00 01 FF 8C 01 02 FF"},
    };
    for (const auto& row : rows) {
        // Starts as an error so that the check below proves the builder stores success, not just
        // that it leaves the variable alone.
        E_ComErrorCode result = TOOL_ERROR_COM_UNKNOWN_BACKEND;
        EXPECT_EQ(P::buildReadRequest(row.definitions, row.service, &result), hex(row.bytes)) << row.what;
        EXPECT_EQ(result, TOOL_ERROR_COM_NONE) << row.what;
    }
}

// A write item is id, subindex, 00, type byte and value, with numbers sent low byte first. For
// tim96 the length is 2 header bytes + 4 + 1 type byte + 12 value bytes = 19, the 13 in the table;
// its 8-byte part comes before its 4-byte part, each low byte first. A vector puts its own length
// byte between type 5F and the text.
TEST(AsipCodecRequests, WriteRequestsPerType)
{
    V bit;
    bit.setBit(true);
    V s8;
    // Negative numbers go out in two's complement: -2 is FE in one byte and FE FF in two.
    s8.setSint8(-2);
    V u8;
    u8.setUint8(0xAB);
    V s16;
    s16.setSint16(-2);
    V u32;
    u32.setUint32(0x12345678);
    V f32;
    // The bit pattern is sent, not a rounded number: 1.5f is 0x3FC00000, hence 00 00 C0 3F.
    f32.setFloat32(1.5f);
    V t96;
    t96.setTim96(CComTim96{0x0102030405060708ull, 0x000F423F});
    V text;
    text.setVectorText("ab");
    const struct {
        const char* what;
        CComParamVal value;
        const char* bytes;
    } rows[] = {
        {"uint16", item(5, 2, uint16(0x1234)), "09 00 02 05 00 02 00 06 34 12"},
        {"sint32 save command", item(452, 1, sint32(31)), "0B 00 02 C4 01 01 00 04 1F 00 00 00"},
        {"bit", item(1, 1, bit), "08 00 02 01 00 01 00 01 01"},
        {"sint8", item(1, 1, s8), "08 00 02 01 00 01 00 02 FE"},
        {"uint8", item(1, 1, u8), "08 00 02 01 00 01 00 05 AB"},
        {"sint16", item(1, 1, s16), "09 00 02 01 00 01 00 03 FE FF"},
        {"uint32", item(1, 1, u32), "0B 00 02 01 00 01 00 07 78 56 34 12"},
        {"float32 bits", item(1, 1, f32), "0B 00 02 01 00 01 00 08 00 00 C0 3F"},
        {"tim96", item(2, 3, t96), "13 00 02 02 00 03 00 41 08 07 06 05 04 03 02 01 3F 42 0F 00"},
        {"vector", item(1, 1, text), "0A 00 02 01 00 01 00 5F 02 61 62"},
    };
    for (const auto& row : rows) {
        CComParamValList values;
        values.append(row.value);
        E_ComErrorCode result = TOOL_ERROR_COM_UNKNOWN_BACKEND;
        EXPECT_EQ(P::buildWriteRequest(values, &result), hex(row.bytes)) << row.what;
        EXPECT_EQ(result, TOOL_ERROR_COM_NONE) << row.what;
    }
}

TEST(AsipCodecRequests, RequestThatCannotBeSentIsRefusedWhole)
{
    // A value type without encoding refuses the whole request.
    V size;
    // A file size has no encoding as a parameter value, although buildSelectWriteRequest sends one
    // as part of its own request.
    size.setFileSize(5);
    CComParamValList values;
    values.append(item(1, 1, uint16(1)));
    // The bad item stands between two good ones, so neither the items already encoded nor those
    // after it may end up in a shortened request.
    values.append(item(2, 1, size));
    values.append(item(3, 1, uint16(3)));
    // Starts as success here, the opposite of the tests above, so the refusal has to overwrite it.
    E_ComErrorCode result = TOOL_ERROR_COM_NONE;
    EXPECT_TRUE(P::buildWriteRequest(values, &result).isEmpty());
    EXPECT_EQ(result, TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE);

    // More than 255 bytes after the length byte.
    CComParamValList big;
    V longText;
    // One character too many: 2 header bytes + 4 for id, subindex and 00 + type + string length +
    // 248 characters = 256, and the length byte can only express 255.
    longText.setVectorText(QString(248, QLatin1Char('x')));
    big.append(item(1, 1, longText));
    EXPECT_TRUE(P::buildWriteRequest(big, &result).isEmpty());
    EXPECT_EQ(result, TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE);
    CComParamDefList many;
    for (int i = 0; i < 64; ++i)
        many.append(CComParamDef(i + 1, 1, V::uint8));
    // 64 items need 2 + 64 x 4 = 258 bytes after the length byte.
    EXPECT_TRUE(P::buildReadRequest(many, 1, &result).isEmpty());
    EXPECT_EQ(result, TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE);
    many.removeLast(); // 63 items: 2 + 252 bytes
    // The returned size includes the length byte: 254 bytes follow it, which makes 255 in all.
    EXPECT_EQ(P::buildReadRequest(many, 1, &result).size(), 255);
    // The same variable held the refusal of the call before, so a success has to reset it.
    EXPECT_EQ(result, TOOL_ERROR_COM_NONE);
    // A name has 8 bytes in front of it after the length byte, so 248 characters make 256 and are
    // refused.
    EXPECT_TRUE(P::buildSelectReadRequest(QString(248, QLatin1Char('n')), &result).isEmpty());
    EXPECT_TRUE(P::buildBlockWriteRequest(QByteArray(248, 'd'), 3, 1, 1, &result).isEmpty());
    // The exact upper limit of a block: 8 + 247 = 255 bytes after the length byte, 256 with it.
    // Code that cuts a file into chunks must not exceed 247 bytes per block.
    EXPECT_EQ(P::buildBlockWriteRequest(QByteArray(247, 'd'), 3, 1, 1, &result).size(), 256);
}

TEST(AsipCodecRequests, TransferMessageAndControlRequests)
{
    // The length 13 (19) is 8 bytes up to and including the string length, plus the 11 characters
    // of the name.
    EXPECT_EQ(P::buildSelectReadRequest("Histo.Event"), hex("13 00 03 01 00 00 00 5F 0B 48 69 73 74 6F 2E 45 76 65 6E 74"));
    EXPECT_EQ(P::buildSelectReadRequest("SoftOszi"), hex("10 00 03 01 00 00 00 5F 08") + QByteArray("SoftOszi"));
    // Selecting for writing announces the file size behind the name: 00, type 40 and four bytes
    // with the low byte first. The total is 8 + 15 + 6 = 29, the leading 1D.
    EXPECT_EQ(P::buildSelectWriteRequest("Bin.Application", 0x01020304),
              hex("1D 00 03 02 00 00 00 5F 0F") + QByteArray("Bin.Application") + hex("00 40 04 03 02 01"));
    EXPECT_EQ(P::buildBlockReadRequest(3, 11), hex("06 00 03 03 00 0B FF"));
    // The handle has one byte on the wire, so 0x10B is sent as 0B. The first argument becomes the
    // byte behind the service, here 05 instead of 03.
    EXPECT_EQ(P::buildBlockReadRequest(5, 0x10B), hex("06 00 03 05 00 0B FF"));
    // The arguments after the data appear in the order kind, flag, handle. Handle 0x81 lies above
    // 127 and must still come out as the single byte 81.
    EXPECT_EQ(P::buildBlockWriteRequest("abc", 4, 2, 0x81), hex("0B 00 03 04 02 81 00 5F 03 61 62 63"));
    EXPECT_EQ(P::buildCloseRequest(11), hex("06 00 03 06 00 0B FF"));
    // The arguments are crossed on the wire: the second one follows the service, the first one
    // stands just before the closing FF. The next line changes only the second argument and so
    // only that byte.
    EXPECT_EQ(P::buildMessageListRequest(4, 3), hex("06 00 04 03 00 04 FF"));
    EXPECT_EQ(P::buildMessageListRequest(4, 4), hex("06 00 04 04 00 04 FF"));
    // Requesting and releasing control differ in one byte behind the service: 01 for true, 02 for
    // false.
    EXPECT_EQ(P::buildControlAccessRequest(true), hex("06 00 05 01 00 00 FF"));
    EXPECT_EQ(P::buildControlAccessRequest(false), hex("06 00 05 02 00 00 FF"));
}

// Each item of an answer has a result byte behind id and subindex: 00 announces a type and a
// value, FF accepts without a value and adds no entry, another code is an error and adds an entry
// without a value. An error standing alone becomes the overall code; next to a good value the
// overall code only says that some parameter failed, and the entry tells which. A malformed answer
// in these rows yields no entries.
TEST(AsipCodecAnswers, ParameterAnswers)
{
    struct Row {
        const char* what;
        const char* framed;
        E_ComErrorCode code;
        int entries;
    } rows[] = {
        {"device type", "0B 48 01 69 00 01 00 04 02 00 00 00", TOOL_ERROR_COM_NONE, 1},
        {"write answer only", "02 48 02", TOOL_ERROR_COM_NONE, 0},
        {"writes accepted", "06 48 02 C4 01 01 FF", TOOL_ERROR_COM_NONE, 0},
        {"unknown id alone", "06 48 01 6A 00 01 05", TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID, 1},
        {"no control access", "06 48 02 C4 01 01 16", TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION, 1},
        {"value and error", "0F 48 01 69 00 01 00 04 02 00 00 00 6A 00 01 05", TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED, 2},
        {"lower limit", "0B 48 1A 3D 02 01 00 07 E8 03 00 00", TOOL_ERROR_COM_NONE, 1},
        {"upper limit", "0B 48 1B 3D 02 01 00 07 A0 86 01 00", TOOL_ERROR_COM_NONE, 1},
        {"user role uint8", "08 48 01 7D 01 01 00 05 00", TOOL_ERROR_COM_NONE, 1},
        {"string", "0A 48 01 08 00 01 00 5F 02 4B 4D", TOOL_ERROR_COM_NONE, 1},
        {"empty string", "08 48 01 08 00 01 00 5F 00", TOOL_ERROR_COM_NONE, 1},
        {"service FE", "06 48 FE 01 00 00 FF", TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER, 0},
        {"type 0", "07 48 01 69 00 01 00 00", TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE, 0},
        {"value cut short", "09 48 01 69 00 01 00 04 02 00", TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER, 0},
        {"item cut short", "04 48 01 69 00", TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER, 0},
        {"string cut short", "09 48 01 08 00 01 00 5F 05 4B", TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER, 0},
        {"one byte", "01 48", TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER, 0},
    };
    for (const Row& row : rows) {
        // A new codec for each row, so the status byte checked below cannot be left over from the
        // row before.
        P codec;
        CComParamValList values;
        EXPECT_EQ(codec.parseParameterResponse(answer(row.framed), &values), row.code) << row.what;
        EXPECT_EQ(values.size(), row.entries) << row.what;
        // Holds for the failing rows too: even the one-byte answer delivers its status byte, which
        // is stored before the rest is judged.
        EXPECT_EQ(codec.getStatusByte(), 0x48) << row.what;
    }
    P codec;
    CComParamValList values;
    // Mixed answer in detail: id 105 brings a sint32 of 2, id 106 (6A 00) brings result 05 and
    // nothing more. Entries keep the order of the answer.
    ASSERT_EQ(codec.parseParameterResponse(answer("0F 48 01 69 00 01 00 04 02 00 00 00 6A 00 01 05"), &values),
              TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED);
    EXPECT_EQ(values.at(0).getId(), 105);
    EXPECT_EQ(values.at(0).getDataType(), V::sint32);
    EXPECT_EQ(values.at(0).getValue().toSint32(), 2);
    EXPECT_EQ(values.at(0).getErrorCode(), TOOL_ERROR_PARAM_VALUE_NONE);
    EXPECT_EQ(values.at(1).getId(), 106);
    EXPECT_EQ(values.at(1).getErrorCode(), TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID);
    // The failed item has no type byte in the answer, so this type does not come from its own
    // bytes and says nothing about the parameter.
    EXPECT_EQ(values.at(1).getDataType(), V::sint32);

    values.clear();
    codec.parseParameterResponse(answer("0A 48 01 08 00 01 00 5F 02 4B 4D"), &values);
    // The string's length byte 02 is consumed while decoding and is not part of the value.
    EXPECT_EQ(values.at(0).getValue().toByteArray(), QByteArray("KM"));
    values.clear();
    codec.parseParameterResponse(answer("0B 48 1B 3D 02 01 00 07 A0 86 01 00"), &values);
    // A0 86 01 00 is read low byte first: 0x000186A0 = 100000.
    EXPECT_EQ(values.at(0).getValue().toUint32(), 100000u);
    // The answer is empty and the list pointer null at the same time; the null pointer is what
    // gets reported.
    EXPECT_EQ(codec.parseParameterResponse(QByteArray(), nullptr), TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER);
}

// A good answer carries handle, result 00, type 40 and a four-byte size, so 30 00 00 00 is 48.
// Result FF is no success here because the size is missing: with handle 0 it means an empty file,
// with handle 11 that no data follows. The handle is stored as soon as the header fits, the size
// only when the whole answer is good.
TEST(AsipCodecAnswers, SelectReadAnswers)
{
    struct Row {
        const char* what;
        const char* framed;
        E_ComErrorCode code;
        int handle;
        int size;
    } rows[] = {
        {"history", "0B 40 03 01 00 0B 00 40 30 00 00 00", TOOL_ERROR_COM_NONE, 11, 48},
        {"empty history", "06 40 03 01 00 00 FF", TOOL_ERROR_PARAM_VALUE_EMPTY_FILE, 0, -1},
        {"no data", "06 40 03 01 00 0B FF", TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS, 11, -1},
        {"unknown name", "06 40 03 01 00 00 36", TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_NAME, 0, -1},
        {"no size type", "07 40 03 01 00 0B 00 07", TOOL_ERROR_PROTOCOL_EXPECTED_FILE_SIZE, 11, -1},
        {"size cut short", "09 40 03 01 00 0B 00 40 30 00", TOOL_ERROR_PROTOCOL_EXPECTED_FILE_SIZE, 11, -1},
        {"no result", "05 40 03 01 00 0B", TOOL_ERROR_PROTOCOL_EXPECTED_FILE_SIZE, 11, -1},
        {"wrong kind", "0B 40 03 02 00 0B 00 40 30 00 00 00", TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER, -1, -1},
        {"header only", "02 40 03", TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER, -1, -1},
        {"error reply", "06 40 FE 01 00 00 FF", TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER, -1, -1},
    };
    for (const Row& row : rows) {
        P codec;
        // Both outputs start with values that no row expects from the decoder, so an untouched
        // output can be told from a written one. A handle of -1 in a row stands for "still 0xEE".
        quint8 handle = 0xEE;
        int size = -1;
        EXPECT_EQ(codec.parseSelectReadResponse(answer(row.framed), &handle, &size), row.code) << row.what;
        EXPECT_EQ(int(handle), row.handle < 0 ? 0xEE : row.handle) << row.what;
        EXPECT_EQ(size, row.size) << row.what;
    }
}

// A block answer has five header bytes (status, service, kind, flag, handle), then for each value
// a result byte, a type byte and the value. The decoder joins the values and drops the result and
// type bytes between them.
TEST(AsipCodecAnswers, BlockReadAnswers)
{
    const QByteArray record1 = hex("0A 00 00 00 00 00 00 00 10 00 00 00 04 00 01 00 00 00 00 00 07 00 00 00");
    const QByteArray record2 = hex("0B 00 00 00 00 00 00 00 20 00 00 00 05 00 01 00 01 00 00 00 08 00 00 00");
    const QByteArray two = hex("40 03 03 01 0B 00 52") + record1 + hex("00 52") + record2;
    P codec;
    quint8 handle = 0;
    int flag = 0;
    V data;
    // 5 header bytes + 2 + 24 + 2 + 24 = 57. The second result byte is therefore at index 31 and
    // the second type byte at 32, the two places altered below.
    ASSERT_EQ(two.size(), 57);
    EXPECT_EQ(codec.parseBlockReadResponse(two, &handle, &flag, &data), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(handle, 11);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(data.toByteArray(), record1 + record2);

    QByteArray mixed = two;
    // A record type may not change within the block: 52 is followed by 50.
    mixed[32] = char(0x50);
    EXPECT_EQ(codec.parseBlockReadResponse(mixed, &handle, &flag, &data), TOOL_ERROR_PROTOCOL_EXPECTED_MESSAGE_STRUCTURE);
    QByteArray refused = two;
    // A result byte other than 00 between two records ends the block with the error it stands for,
    // although the first record was complete.
    refused[31] = char(0x35);
    EXPECT_EQ(codec.parseBlockReadResponse(refused, &handle, &flag, &data), TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_HANDLE);
    // A record cut short is a short answer, never zero-filled.
    EXPECT_EQ(codec.parseBlockReadResponse(two.left(50), &handle, &flag, &data),
              TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER);

    struct Row {
        const char* what;
        QByteArray bytes;
        E_ComErrorCode code;
        QByteArray data;
    } rows[] = {
        {"file chunk", hex("40 03 04 02 0B 00 5F 03 61 62 63"), TOOL_ERROR_COM_NONE, "abc"},
        {"chunk cut short", hex("40 03 04 02 0B 00 5F 05 61 62 63"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER, ""},
        {"numbers", hex("40 03 03 01 0B 00 07 01 00 00 00 00 07 02 00 00 00"), TOOL_ERROR_COM_NONE,
         hex("01 00 00 00 02 00 00 00")},
        {"separator cut", hex("40 03 03 01 0B 00 07 01 00 00 00 00"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER, ""},
        {"type change in run refused", hex("40 03 03 01 0B 00 07 01 00 00 00 16 07"), TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION, ""},
        {"unknown type", hex("40 03 03 01 0B 00 09 01"), TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE, ""},
        {"no type", hex("40 03 03 01 0B 00"), TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE, ""},
        {"handle 0", hex("40 03 03 01 00 00 5F 01 61"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER, ""},
        {"wrong kind", hex("40 03 06 01 0B 00 5F 01 61"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER, ""},
        {"item error", hex("40 03 03 01 0B 35"), TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_HANDLE, ""},
    };
    for (const Row& row : rows) {
        // A new variant for each row, so data of an earlier row cannot satisfy a later one.
        V out;
        EXPECT_EQ(codec.parseBlockReadResponse(row.bytes, &handle, &flag, &out), row.code) << row.what;
        // The data is compared for good answers only; callers should not rely on what the variant
        // holds after an error.
        if (row.code == TOOL_ERROR_COM_NONE) {
            EXPECT_EQ(out.toByteArray(), row.data) << row.what;
        }
    }
    EXPECT_EQ(codec.parseBlockReadResponse(two, nullptr, &flag, &data), TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER);
}

// In a log the string's length byte has to survive, because parseParamLog later needs it to find
// where the next record starts. Going from type 53 to another type is allowed here, unlike a
// change between message records.
TEST(AsipCodecAnswers, StringsInLogBlocksKeepTheirLengthByte)
{
    // A log header (type 83, 32 bytes) followed by its string value.
    const QByteArray logHeader(32, char(0x11));
    const QByteArray log = hex("40 03 03 01 0B 00 53") + logHeader + hex("00 5F 02 4B 4D");
    P codec;
    quint8 handle = 0;
    int flag = 0;
    V data;
    ASSERT_EQ(codec.parseBlockReadResponse(log, &handle, &flag, &data), TOOL_ERROR_COM_NONE);
    // 32 header bytes and 3 string bytes remain; the bytes 00 5F between them are gone.
    EXPECT_EQ(data.toByteArray(), logHeader + hex("02 4B 4D"));
    // A file chunk (first value a string) keeps dropping it.
    ASSERT_EQ(codec.parseBlockReadResponse(hex("40 03 04 01 0B 00 5F 02 4B 4D"), &handle, &flag, &data),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(data.toByteArray(), QByteArray("KM"));
}

TEST(AsipCodecAnswers, WriteCloseAndControlAnswers)
{
    P codec;
    quint8 handle = 0;
    // Result FF is the success of a write, as no value is expected back, whereas the select-read
    // decoder treats the same byte as an error.
    EXPECT_EQ(codec.parseSelectWriteResponse(answer("06 08 03 02 00 0C FF"), &handle), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(handle, 12);
    // The refusal comes with handle 0, and its code is reported rather than the missing handle.
    EXPECT_EQ(codec.parseSelectWriteResponse(answer("06 08 03 02 00 00 16"), &handle),
              TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION);
    // A short answer is no success.
    EXPECT_EQ(codec.parseSelectWriteResponse(answer("05 08 03 02 00 0C"), &handle),
              TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER);
    // Kind 01 belongs to selecting for reading, so an otherwise good answer to the wrong request
    // is rejected.
    EXPECT_EQ(codec.parseSelectWriteResponse(answer("06 08 03 01 00 0C FF"), &handle),
              TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER);

    EXPECT_EQ(codec.parseBlockWriteResponse(answer("06 08 03 03 01 0C FF"), &handle), TOOL_ERROR_COM_NONE);
    // A positive result does not help if the handle is 0.
    EXPECT_EQ(codec.parseBlockWriteResponse(answer("06 08 03 03 01 00 FF"), &handle),
              TOOL_ERROR_PROTOCOL_INVALID_FILE_HANDLE);
    // Kind 04 is accepted as well as 03; the decoder gets as far as the result byte 42.
    EXPECT_EQ(codec.parseBlockWriteResponse(answer("06 08 03 04 01 0C 42"), &handle), TOOL_ERROR_PARAM_VALUE_EMPTY_FILE);
    EXPECT_EQ(codec.parseBlockWriteResponse(answer("05 08 03 04 01 0C"), &handle),
              TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER);

    EXPECT_EQ(codec.parseCloseResponse(answer("06 08 03 06 00 0B FF"), 11), TOOL_ERROR_COM_NONE);
    // Only the low byte of the expected handle is compared, in line with its single byte on the
    // wire: 0x10B matches 0B.
    EXPECT_EQ(codec.parseCloseResponse(answer("06 08 03 06 00 0B FF"), 0x10B), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(codec.parseCloseResponse(answer("06 08 03 06 00 0C FF"), 11), TOOL_ERROR_PROTOCOL_INVALID_FILE_HANDLE);
    EXPECT_EQ(codec.parseCloseResponse(answer("06 08 03 06 00 0B 35"), 11), TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_HANDLE);
    EXPECT_EQ(codec.parseCloseResponse(answer("05 08 03 06 00 0B"), 11), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER);

    EXPECT_EQ(codec.parseControlAccessResponse(answer("06 08 05 01 00 00 FF")), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(codec.getStatusByte(), 0x08);
    EXPECT_EQ(codec.parseControlAccessResponse(answer("06 00 05 01 00 00 40")),
              TOOL_ERROR_PARAM_VALUE_ACTIVATE_INTERFACE_NOT_POSSIBLE);
    // The first refusal is reported, not masked by a later 0xFF.
    EXPECT_EQ(codec.parseControlAccessResponse(answer("07 00 05 01 00 00 16 FF")),
              TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION);
    // Status and service alone count as success, but an item that has been started must be
    // complete, as the next check shows.
    EXPECT_EQ(codec.parseControlAccessResponse(answer("02 00 05")), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(codec.parseControlAccessResponse(answer("04 00 05 01 00")), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER);
    EXPECT_EQ(codec.parseControlAccessResponse(answer("06 00 04 01 00 00 FF")),
              TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER);
    // Plants a status byte that the other answers here do not use, so that the check after the
    // empty answer is conclusive.
    codec.parseControlAccessResponse(answer("02 99 05"));
    EXPECT_EQ(codec.parseControlAccessResponse(QByteArray()), TOOL_ERROR_PROTOCOL_EMPTY_BYTE_ARRAY_AS_INPUT);
    EXPECT_EQ(codec.getStatusByte(), 0x99); // the empty answer leaves it
}

// Builds the 24-byte record: time in bytes 0 to 7, zero in 8 to 11, then code at 12, module at 16
// and info at 20. The event and parameter-log tests reuse the layout and put their own fields into
// these slots.
QByteArray messageRecord(quint64 seconds, quint32 code, quint32 module, quint32 info)
{
    QByteArray r;
    // Shifting writes the low byte first on any host, which copying the integer's memory would not
    // guarantee.
    for (int i = 0; i < 8; ++i)
        r.append(char((seconds >> (8 * i)) & 0xFF));
    for (quint32 v : {quint32(0), code, module, info})
        for (int i = 0; i < 4; ++i)
            r.append(char((v >> (8 * i)) & 0xFF));
    return r;
}

TEST(AsipCodecAnswers, MessageListAnswers)
{
    P codec;
    CComMessageList list;
    int continuation = 0;
    // Pending numbers with separators: alarm, separator, warning.
    const QByteArray pending = hex("48 04 03 01 04 00 51 07 00 00 51 FF FF 00 51 09 00");
    // Numbers before the separator FF FF get type 2, those after it type 1. The separator itself
    // stays in the list as a message with id 0 and type 3, hence three entries for two pending
    // numbers.
    ASSERT_EQ(codec.parseMessageListResponse(pending, &list, &continuation), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(continuation, 1);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.getMessage(0).getMessageId(), 7);
    EXPECT_EQ(list.getMessage(0).getMessageType(), 2);
    EXPECT_EQ(list.getMessage(1).getMessageId(), 0);
    EXPECT_EQ(list.getMessage(1).getMessageType(), 3);
    EXPECT_EQ(list.getMessage(2).getMessageId(), 9);
    EXPECT_EQ(list.getMessage(2).getMessageType(), 1);
    // After a complete list the codec is back at type 2, with which the next list starts, although
    // the last number was read as type 1.
    EXPECT_EQ(codec.getPendingMessageType(), 2);

    // Full records of the controller: code 12000000 + 100000 x class + id.
    const QByteArray records = hex("48 04 03 02 04 00 50") + messageRecord(100, 12100512, 3, 9) + hex("00 50") +
                               messageRecord(101, 12300007, 0, 0);
    ASSERT_EQ(codec.parseMessageListResponse(records, &list, &continuation), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(continuation, 2);
    // The list held three messages from the call before, so a good answer replaces the content
    // instead of appending to it.
    ASSERT_EQ(list.count(), 2);
    // 12100512 splits into group 12, class 1 and id 512. Class 1 becomes message type 2, class 3
    // of the second record becomes type 3, and class 0 becomes type 1 in the record test below.
    EXPECT_EQ(list.getMessage(0).getCodeGroup(), 12);
    EXPECT_EQ(list.getMessage(0).getMessageType(), 2);
    EXPECT_EQ(list.getMessage(0).getMessageId(), 512);
    EXPECT_EQ(list.getMessage(0).getModuleId(), 3);
    EXPECT_EQ(list.getMessage(0).getAdditionalInfo(), 9);
    EXPECT_EQ(list.getMessage(0).getTimeStamp().seconds, 100u);
    EXPECT_EQ(list.getMessage(1).getMessageType(), 3);

    const struct {
        const char* what;
        QByteArray bytes;
        E_ComErrorCode code;
    } failures[] = {
        {"empty list", answer("06 48 04 03 00 04 FF"), TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS},
        {"continuation 0", hex("48 04 03 00 04 00 51 07 00"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER},
        {"continuation 3", hex("48 04 03 03 04 00 51 07 00"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER},
        {"kind 6", hex("48 04 06 01 04 00 51 07 00"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER},
        {"other record type", hex("48 04 03 01 04 00 52 07 00"), TOOL_ERROR_PROTOCOL_EXPECTED_MESSAGE_STRUCTURE},
        {"record cut short", hex("48 04 03 01 04 00 50 07 00"), TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT},
        {"number cut short", hex("48 04 03 01 04 00 51 07"), TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT},
        {"refused record", hex("48 04 03 01 04 00 51 07 00 25 51 08 00"), TOOL_ERROR_PARAM_VALUE_FALSE_PARAM_CHECK},
        {"header only", hex("48 04 03"), TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER},
    };
    for (const auto& row : failures) {
        CComMessageList kept;
        // One message is put in beforehand. In the "refused record" row number 7 is read before
        // result 25 stops the decoder, so messages must be collected apart and handed over only
        // after the last one is good.
        kept.addMessage(CComMessage());
        EXPECT_EQ(codec.parseMessageListResponse(row.bytes, &kept, &continuation), row.code) << row.what;
        EXPECT_EQ(kept.count(), 1) << row.what; // the caller's list stays as it was
    }
    // A list that fails after a separator keeps the message type it reached.
    P partial;
    // FF FF switches to type 1, then record type 52 breaks the list off. The type is state of the
    // codec that outlives the call, so a new codec is used here.
    EXPECT_EQ(partial.parseMessageListResponse(hex("48 04 03 01 04 00 51 FF FF 00 52"), &list, &continuation),
              TOOL_ERROR_PROTOCOL_EXPECTED_MESSAGE_STRUCTURE);
    EXPECT_EQ(partial.getPendingMessageType(), 1);
}

TEST(AsipCodecRecords, RecordDecoders)
{
    P codec;
    CComMessage message;
    // Filled first, to show that a record which is too short resets the message to id 0 and type
    // 3.
    message.setMessageId(5);
    EXPECT_EQ(codec.parseMessageRecord(QByteArray(23, 0), &message), TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT);
    EXPECT_EQ(message.getMessageId(), 0);
    EXPECT_EQ(message.getMessageType(), 3);
    EXPECT_EQ(codec.parseMessageRecord(messageRecord(7, 12000007, 1, 2), &message), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(message.getMessageType(), 1);
    EXPECT_EQ(message.getMessageId(), 7);

    CComEvent event;
    // The code slot carries the event id and the info slot the function id.
    const QByteArray eventRecord = messageRecord(60, 0x10004, 0, 42);
    EXPECT_EQ(codec.parseEventRecord(eventRecord, &event), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(event.getEventId(), 0x10004u);
    EXPECT_EQ(event.getModuleId(), 0u);
    EXPECT_EQ(event.getFunctionId(), 42u);
    EXPECT_EQ(event.getTimeStamp().seconds, 60u);
    EXPECT_EQ(codec.parseEventRecord(eventRecord.left(20), &event), TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT);
    // A failed event record is cleared as well, unlike the logged parameter further down.
    EXPECT_EQ(event.getEventId(), 0u);

    QByteArray header = messageRecord(9, 2, 3, 381); // time, interface 2, level 3, index 381
    header.append(hex("01 00 00 00 05 00 00 00")); // subindex 1, type 5
    CComLoggedParameter entry;
    // The header is 24 + 8 = 32 bytes; one byte less is refused below.
    ASSERT_EQ(codec.parseParamLogRecord(header, &entry), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(entry.getTimeStamp().seconds, 9u);
    EXPECT_EQ(entry.getInterfaceId(), 2u);
    EXPECT_EQ(entry.getAccessLevel(), 3u);
    const CComParamVal value = entry.getParamVal();
    EXPECT_EQ(value.getId(), 381);
    EXPECT_EQ(value.getSubId(), 1);
    // The qualified call asks the definition part for its type, uint8 from the 05 in the header.
    // The value itself still has type none, because the header brings no value bytes.
    EXPECT_EQ(value.CComParamDef::getDataType(), V::uint8);
    EXPECT_EQ(value.getValue().getType(), V::none);
    EXPECT_EQ(value.getErrorCode(), 0);
    entry.setInterfaceId(77);
    EXPECT_EQ(codec.parseParamLogRecord(header.left(31), &entry), TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT);
    EXPECT_EQ(entry.getInterfaceId(), 77u); // not cleared

    EXPECT_EQ(codec.parsePendingMessageRecord(hex("07"), &message), TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT);
    // Success is reported here with the variant's own code, not with TOOL_ERROR_COM_NONE like the
    // other record decoders. The number gets the type the codec currently holds, 2 in one that has
    // met no separator.
    EXPECT_EQ(codec.parsePendingMessageRecord(hex("07 00"), &message), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(message.getMessageType(), 2);
}

// A parameter-log record: header (time and index both the index, interface
// 2, level 3, subindex 1, the data type) and the value bytes behind it.
QByteArray paramLogRecord(quint32 index, quint32 type, const QByteArray& value)
{
    // The index doubles as the time, so the test can check both fields of an entry against one
    // number.
    QByteArray r = messageRecord(index, 2, 3, index);
    for (quint32 v : {quint32(1), type})
        for (int i = 0; i < 4; ++i)
            r.append(char((v >> (8 * i)) & 0xFF));
    return r + value;
}

// The records have no fixed length: a 32-byte header is followed by a value whose size comes from
// its type or, for a string, from its length byte. One wrong step would shift all later records.
// The first row has records of 36 and 233 bytes, so the third starts at offset 269.
TEST(AsipCodecRecords, ParamLogIsWalkedRecordByRecord)
{
    // 200 is C8, which as a signed char would be -56 and send the walk backwards.
    const QByteArray text(200, 'x'); // a length byte above 127
    const QByteArray first = paramLogRecord(10, V::uint32, hex("2B 00 00 00"));
    const struct {
        const char* what;
        QByteArray bytes;
        E_ComErrorCode result;
        int count;
        bool lastMarked;
    } rows[] = {
        {"a long string between two records",
         first + paramLogRecord(11, V::vector, char(text.size()) + text) + paramLogRecord(12, V::uint32, hex("07 01 00 00")),
         TOOL_ERROR_COM_NONE, 3, false},
        {"a value cut short at the end", first + paramLogRecord(11, V::uint32, hex("07 01")),
         TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT, 2, true},
        {"a string without its length byte at the end", first + paramLogRecord(11, V::vector, QByteArray()),
         TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT, 2, true},
        {"a string longer than the rest", first + paramLogRecord(11, V::vector, hex("05 41 42")),
         TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT, 2, true},
    };
    P codec;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CComLoggedParameterList entries;
        EXPECT_EQ(codec.parseParamLog(row.bytes, &entries), row.result);
        // The record that was cut short stays in the list as its last entry, next to the complete
        // one before it.
        ASSERT_EQ(entries.count(), row.count);
        EXPECT_EQ(entries.getLoggedParameter(0).getParamVal().getValue().toUint32(), 43u);
        const CComLoggedParameter last = entries.getLoggedParameter(unsigned(row.count - 1));
        // Indexes count up from 10, so the last one is 9 + count: 12 for three records, 11 for
        // two.
        EXPECT_EQ(last.getParamVal().getId(), 9 + row.count);
        EXPECT_EQ(last.getTimeStamp().seconds, quint64(9 + row.count));
        if (row.lastMarked) {
            // The entry carries its own error besides the overall result, so a caller can show the
            // good entries and still recognise the bad one.
            EXPECT_EQ(last.getParamVal().getErrorCode(), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY);
            // The record before holds 43, which would appear here if a value were carried over.
            EXPECT_EQ(last.getParamVal().getValue().toUint32(), 0u) << "never the value of another record";
        } else {
            EXPECT_EQ(last.getParamVal().getErrorCode(), 0);
            // 07 01 00 00 is 0x0107 = 263, which comes out only if the walk stepped over exactly 1
            // + 200 string bytes.
            EXPECT_EQ(last.getParamVal().getValue().toUint32(), 263u) << "read in step after the string";
        }
    }
    CComLoggedParameterList entries;
    ASSERT_EQ(codec.parseParamLog(rows[0].bytes, &entries), TOOL_ERROR_COM_NONE);
    bool ok = false;
    const CComVector vector = entries.getLoggedParameter(1).getParamVal().getValue().toVector(&ok);
    ASSERT_TRUE(ok);
    // The comparison passes the vector's length explicitly, so all 200 characters count and the
    // length byte must not be among them.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(vector.bytes), vector.length), text);
    EXPECT_EQ(codec.parseParamLog(rows[0].bytes, nullptr), TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER);
}

} // namespace
