// Data-type codes: sizes, literal parsing, field-wise byte swapping and
// CANopen type names. Expected values are written as the big-endian bytes
// the controller board holds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/CDataType.h"
#include "TestBytes.h"

namespace {

// Pins down what a data-type code means: its size in bytes, how a text becomes a value, which
// bytes form a field when the value is swapped, and which code a CANopen type name stands for. The
// parsing rows share one test body, which converts the parsed value to big-endian before
// comparing, so the expected bytes do not depend on the host. Edge tests cover rules that hold for
// a whole group of codes. Parsing, swapping and the code check answer 0 for success and 1 for
// refusal, while a size or a looked-up code of 0 means there is none.
const int kKnownCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 17, 64, 65, 66, 67, 80, 81, 82, 83, 84, 85, 95};
// Codes whose text form is a number. Their values take at most 12 bytes, so the 16-byte buffers of
// the edge tests are enough. VECTOR is left out because it refuses the empty text that these codes
// read as zero.
const int kNumericCodes[] = {IND, SINT8, SINT16, SINT32, UINT8, UINT16, UINT32, FLOAT32, FLOAT64, FILE_SIZE, TIME96};

TEST(DataTypeCodes, SizeOfEveryCode) {
    struct Case {
        int code;
        int size;
    };
    // Sizes are those of the packed value: SINT16_TIME96 is 2 + 12 = 14 with no gap, and
    // STRUCT_SSM_DATA_LOG has an odd 35. TIME96 counts 12 here although an element in memory takes
    // kTime96ElementSize bytes.
    const Case cases[] = {
        {IND, 1}, {SINT8, 1}, {SINT16, 2}, {SINT32, 4}, {UINT8, 1}, {UINT16, 2}, {UINT32, 4}, {FLOAT32, 4},
        {FLOAT64, 8}, {FILE_SIZE, 4}, {TIME96, 12}, {SINT16_TIME96, 14}, {UINT16_TIME96, 14},
        {STRUCT_IND, 24}, {STRUCT_IND_SHORT, 2}, {STRUCT_EVENT, 24}, {STRUCT_PARAM_LOG, 32},
        {STRUCT_SSM_DATA_LOG, 35}, {STRUCT_SSM_LATENCY_LOG, 48}, {VECTOR, 248},
        // CANopen-only and unknown codes have no size
        {0, 0}, {9, 0}, {10, 0}, {15, 0}, {68, 0}, {79, 0}, {86, 0}, {99, 0}, {-1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.size, CDataType_getSize(c.code)) << "code " << c.code;
        // The check is the reverse of a truth value: 0 for a code that has a size, 1 for one that
        // has none.
        EXPECT_EQ(c.size == 0 ? 1 : 0, CDataType_checkCode(c.code)) << "code " << c.code;
    }
}

// One row of the parsing tables. For a refused text bigEndian is never looked at, so those rows
// leave it empty.
struct LiteralCase {
    int code;
    const char* text;
    bool accepted;
    const char* bigEndian;  // the value as the board holds it
};

// Lets GoogleTest print a failing row as code and text; without it the raw bytes of the struct
// would be shown.
std::ostream& operator<<(std::ostream& out, const LiteralCase& c) {
    return out << "code " << c.code << " \"" << c.text << "\"";
}

class LiteralParsing : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralParsing, ConvertsOrRefuses) {
    const LiteralCase& c = GetParam();
    // Larger than the largest value (248 bytes) and filled with a pattern, so a write made before
    // a refusal shows up anywhere in the buffer.
    std::vector<std::uint8_t> value(256, 0xAA);
    int result = CDataType_parseLiteral(c.code, c.text, value.data());
    ASSERT_EQ(c.accepted ? 0 : 1, result);
    if (!c.accepted) {
        EXPECT_EQ(std::vector<std::uint8_t>(256, 0xAA), value);  // a refused text writes nothing
        return;
    }
    // The parsed value is in host order, so it is converted into a second buffer of exactly the
    // code's size. On a little-endian host the SINT16 text "0x7fff" is held as FF 7F and compared
    // as 7F FF.
    std::vector<std::uint8_t> board(static_cast<std::size_t>(CDataType_getSize(c.code)));
    ASSERT_EQ(0, valueToBigEndian(c.code, value.data(), board.data()));
    EXPECT_EQ(toHex(hex(c.bigEndian)), toHex(board));
}

// Most rows stand at a limit: the last text that fits next to the first that does not, as 32767 in
// hex and 32768 for SINT16. The base follows the prefix as in C, so "010" is 8. A TIME96 number
// goes into the leading 8-byte field but may not exceed 32 bits, and the last four bytes become
// zero.
INSTANTIATE_TEST_SUITE_P(
    Integers, LiteralParsing,
    ::testing::Values(
        // IND takes any byte; the range check of the parameter keeps it to 0/1
        LiteralCase{IND, "0", true, "00"}, LiteralCase{IND, "255", true, "FF"},
        LiteralCase{IND, "256", false, ""}, LiteralCase{IND, "-1", false, ""},
        LiteralCase{SINT8, "0x7F", true, "7F"}, LiteralCase{SINT8, "-128", true, "80"},
        LiteralCase{SINT8, "-0x80", true, "80"}, LiteralCase{SINT8, "+5", true, "05"},
        LiteralCase{SINT8, "-129", false, ""}, LiteralCase{SINT8, "128", false, ""},
        LiteralCase{SINT16, "-32768", true, "80 00"}, LiteralCase{SINT16, "0x7fff", true, "7F FF"},
        LiteralCase{SINT16, "32768", false, ""}, LiteralCase{SINT16, "-32769", false, ""},
        LiteralCase{SINT32, "-2147483648", true, "80 00 00 00"},
        LiteralCase{SINT32, "2147483647", true, "7F FF FF FF"},
        LiteralCase{SINT32, "2147483648", false, ""}, LiteralCase{SINT32, "-2147483649", false, ""},
        LiteralCase{SINT32, "99999999999999999999", false, ""},   // saturated by strtoll
        LiteralCase{SINT32, "-99999999999999999999", false, ""},
        LiteralCase{SINT32, "010", true, "00 00 00 08"},           // octal
        LiteralCase{UINT8, "255", true, "FF"}, LiteralCase{UINT8, "256", false, ""},
        LiteralCase{UINT8, "-0", true, "00"}, LiteralCase{UINT8, "-1", false, ""},
        LiteralCase{UINT16, "65535", true, "FF FF"}, LiteralCase{UINT16, "0xFFFF", true, "FF FF"},
        LiteralCase{UINT16, "0x10000", false, ""}, LiteralCase{UINT16, "65536", false, ""},
        LiteralCase{UINT32, "4294967295", true, "FF FF FF FF"},
        LiteralCase{UINT32, "0xDEADBEEF", true, "DE AD BE EF"},
        LiteralCase{UINT32, "4294967296", false, ""}, LiteralCase{UINT32, "-1", false, ""},
        LiteralCase{UINT32, "18446744073709551616", false, ""},   // saturated by strtoull
        // strtoull negates this one into 1; a minus sign is refused
        LiteralCase{UINT32, "-18446744073709551615", false, ""},
        LiteralCase{UINT32, " 12", true, "00 00 00 0C"},           // leading blank
        LiteralCase{UINT32, "1a", false, ""}, LiteralCase{UINT32, "0x", false, ""},
        LiteralCase{FILE_SIZE, "4294967295", true, "FF FF FF FF"},
        LiteralCase{FILE_SIZE, "4294967296", false, ""},
        LiteralCase{TIME96, "3600", true, "00 00 00 00 00 00 0E 10 00 00 00 00"},
        LiteralCase{TIME96, "4294967295", true, "00 00 00 00 FF FF FF FF 00 00 00 00"},
        LiteralCase{TIME96, "4294967296", false, ""}, LiteralCase{TIME96, "-1", false, ""}));

// Unlike an integer, a real that is too large is accepted and becomes infinity: 1e40 gives 7F 80
// 00 00 as a single, 1e400 gives 7F F0 and zeros as a double. The switch lies halfway between the
// largest single and 2^128, near 3.40282356780e38, which the two long literals enclose.
// Hexadecimal reals are accepted too: 0x1p-1 is 0.5.
INSTANTIATE_TEST_SUITE_P(
    Reals, LiteralParsing,
    ::testing::Values(
        LiteralCase{FLOAT32, "1.5", true, "3F C0 00 00"}, LiteralCase{FLOAT32, "-2", true, "C0 00 00 00"},
        LiteralCase{FLOAT32, "3.4028235e38", true, "7F 7F FF FF"},   // the largest single
        LiteralCase{FLOAT32, "3.4028235677e38", true, "7F 7F FF FF"},  // rounds down to it
        LiteralCase{FLOAT32, "3.4028235678e38", true, "7F 80 00 00"},  // rounds up to infinity
        LiteralCase{FLOAT32, "1e40", true, "7F 80 00 00"}, LiteralCase{FLOAT32, "-1e40", true, "FF 80 00 00"},
        LiteralCase{FLOAT32, "0x1p-1", true, "3F 00 00 00"}, LiteralCase{FLOAT32, "1.5x", false, ""},
        LiteralCase{FLOAT64, "1.5", true, "3F F8 00 00 00 00 00 00"},
        LiteralCase{FLOAT64, "1e400", true, "7F F0 00 00 00 00 00 00"},
        LiteralCase{FLOAT64, "-2", true, "C0 00 00 00 00 00 00 00"}, LiteralCase{FLOAT64, "e5", false, ""}));

TEST(LiteralParsingEdges, TrailingCharactersAreRefusedForEveryNumericCode) {
    std::uint8_t value[16];
    for (int code : kNumericCodes) {
        // A blank is refused behind the number, while the integer table accepts one in front of
        // it.
        for (const char* text : {"12 ", "12\n", "12x", "1 2"}) {
            EXPECT_EQ(1, CDataType_parseLiteral(code, text, value)) << "code " << code << " \"" << text << "\"";
        }
    }
}

// A text without characters counts as 0, whereas "0x" is refused. A caller that must tell a blank
// entry from a zero has to look at the text itself.
TEST(LiteralParsingEdges, EmptyTextIsZeroForEveryNumericCode) {
    for (int code : kNumericCodes) {
        std::vector<std::uint8_t> value(16, 0xAA);
        ASSERT_EQ(0, CDataType_parseLiteral(code, "", value.data())) << "code " << code;
        std::vector<std::uint8_t> zero(static_cast<std::size_t>(CDataType_getSize(code)), 0);
        // Only the bytes of the value are compared, for TIME96 the first 12 of the 16.
        EXPECT_EQ(zero, std::vector<std::uint8_t>(value.begin(), value.begin() + CDataType_getSize(code)))
            << "code " << code;
    }
}

TEST(LiteralParsingEdges, CodesWithoutLiteralFormAndBadArgumentsAreRefused) {
    std::uint8_t value[256];
    // The first eight codes are also in kKnownCodes: they can be swapped but have no text form.
    // The rest have no size at all.
    for (int code : {66, 67, 80, 81, 82, 83, 84, 85, 0, 9, 10, 15, 68, 99, -3}) {
        EXPECT_EQ(1, CDataType_parseLiteral(code, "0", value)) << "code " << code;
    }
    EXPECT_EQ(1, CDataType_parseLiteral(UINT8, nullptr, value));
    EXPECT_EQ(1, CDataType_parseLiteral(UINT8, "1", nullptr));
}

TEST(LiteralParsingEdges, VectorHoldsOneTo247CharactersWithItsCount) {
    std::uint8_t value[kVectorSize];
    std::memset(value, 0xAA, sizeof value);
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, "empty", value));
    EXPECT_EQ(0, std::memcmp(value, "empty", 5));
    // The bytes between the text and the count must be cleared, not left at the 0xAA of the fill.
    // Otherwise two equal texts could differ when whole values are compared with memcmp.
    for (int i = 5; i < kVectorLengthByte; ++i) {
        ASSERT_EQ(0, value[i]) << "byte " << i;
    }
    EXPECT_EQ(5, value[kVectorLengthByte]);

    // 247 characters fill the space up to the count byte, so the length has to come from that
    // byte; reading the value as a C string would run past the text.
    const std::string longest(247, 'x');
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, longest.c_str(), value));
    EXPECT_EQ(0, std::memcmp(value, longest.data(), 247));  // no terminating zero
    EXPECT_EQ(247, value[kVectorLengthByte]);

    std::memset(value, 0x55, sizeof value);
    // Refused at both ends: 248 characters would need the place of the count, and an empty text is
    // no VECTOR value.
    EXPECT_EQ(1, CDataType_parseLiteral(VECTOR, std::string(248, 'x').c_str(), value));
    EXPECT_EQ(1, CDataType_parseLiteral(VECTOR, "", value));
}

TEST(ValueSwap, ReversesEveryFieldOfEachCode) {
    struct Case {
        int code;
        const char* swapped;  // of the value 00 01 02 03 ...
    };
    // Each byte starts out holding its own offset, so a row shows directly which bytes form a
    // field. STRUCT_SSM_DATA_LOG is 8, 4, six times 2, five single bytes, 4 and 2, together 35.
    // Its last 4-byte field starts at offset 29, so fields cannot be assumed to be aligned.
    const Case cases[] = {
        {IND, "00"},
        {SINT8, "00"},
        {UINT8, "00"},
        {SINT16, "01 00"},
        {UINT16, "01 00"},
        {STRUCT_IND_SHORT, "01 00"},
        {SINT32, "03 02 01 00"},
        {UINT32, "03 02 01 00"},
        {FLOAT32, "03 02 01 00"},
        {FILE_SIZE, "03 02 01 00"},
        {FLOAT64, "07 06 05 04 03 02 01 00"},
        {TIME96, "07 06 05 04 03 02 01 00  0B 0A 09 08"},
        {SINT16_TIME96, "01 00  09 08 07 06 05 04 03 02  0D 0C 0B 0A"},
        {UINT16_TIME96, "01 00  09 08 07 06 05 04 03 02  0D 0C 0B 0A"},
        {STRUCT_IND, "07 06 05 04 03 02 01 00  0B 0A 09 08  0F 0E 0D 0C  13 12 11 10  17 16 15 14"},
        {STRUCT_EVENT, "07 06 05 04 03 02 01 00  0B 0A 09 08  0F 0E 0D 0C  13 12 11 10  17 16 15 14"},
        {STRUCT_PARAM_LOG,
         "07 06 05 04 03 02 01 00  0B 0A 09 08  0F 0E 0D 0C  13 12 11 10  17 16 15 14  1B 1A 19 18  1F 1E 1D 1C"},
        {STRUCT_SSM_DATA_LOG,
         "07 06 05 04 03 02 01 00  0B 0A 09 08  0D 0C  0F 0E  11 10  13 12  15 14  17 16"
         "  18 19 1A 1B 1C  20 1F 1E 1D  22 21"},
        {STRUCT_SSM_LATENCY_LOG,
         "03 02 01 00  07 06 05 04  0B 0A 09 08  0F 0E 0D 0C  13 12 11 10  17 16 15 14"
         "  1B 1A 19 18  1F 1E 1D 1C  23 22 21 20  27 26 25 24  2B 2A 29 28  2F 2E 2D 2C"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> value(static_cast<std::size_t>(CDataType_getSize(c.code)));
        for (std::size_t i = 0; i < value.size(); ++i) {
            value[i] = static_cast<std::uint8_t>(i);
        }
        ASSERT_EQ(0, CDataType_swapValue(c.code, value.data())) << "code " << c.code;
        EXPECT_EQ(toHex(hex(c.swapped)), toHex(value)) << "code " << c.code;
    }
}

// Characters and a one-byte count have no byte order. The code is still a known one, so the swap
// reports success.
TEST(ValueSwap, VectorIsLeftAsItIs) {
    std::uint8_t value[kVectorSize];
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, "abc", value));
    std::uint8_t before[kVectorSize];
    std::memcpy(before, value, sizeof value);
    EXPECT_EQ(0, CDataType_swapValue(VECTOR, value));
    EXPECT_EQ(0, std::memcmp(before, value, sizeof value));
}

TEST(ValueSwap, TwiceRestoresAndUnknownCodesAreUntouched) {
    for (int code : kKnownCodes) {
        std::vector<std::uint8_t> value(static_cast<std::size_t>(CDataType_getSize(code)));
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Multiplying by 7 keeps all bytes of a value different even for the 248 of a VECTOR
            // (3, 10, 17 and so on), so a byte that lands in the wrong place is noticed.
            value[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        const std::vector<std::uint8_t> original = value;
        // The swap is its own inverse, so one function serves both directions, from host to board
        // and back. Which fields it reverses is settled by the table above.
        CDataType_swapValue(code, value.data());
        CDataType_swapValue(code, value.data());
        EXPECT_EQ(original, value) << "code " << code;
    }
    // The array is not refilled between the codes, so a change made by one of them would still be
    // seen at the next.
    std::uint8_t value[4] = {0x12, 0x34, 0x56, 0x78};
    for (int code : {0, 9, 68, 99}) {
        EXPECT_EQ(1, CDataType_swapValue(code, value)) << "code " << code;
        EXPECT_EQ(toHex(hex("12 34 56 78")), toHex(std::vector<std::uint8_t>(value, value + 4)));
    }
}

TEST(CANopenTypeNames, MapOntoCodes) {
    struct Case {
        const char* name;
        int code;
    };
    // A name can map onto a code without a size: VisibleString, OctetString and Domain give 9, 10
    // and 15, which the size test lists with 0. Finding the name therefore does not yet mean that
    // a value can be stored.
    const Case cases[] = {
        {"Integer8", 2}, {"Integer16", 3}, {"Integer32", 4}, {"Unsigned8", 5}, {"Unsigned16", 6},
        {"Unsigned32", 7}, {"Real32", 8}, {"VisibleString", 9}, {"OctetString", 10}, {"Domain", 15},
        // no names for IND and FLOAT64; names are case-sensitive and whole
        {"Boolean", 0}, {"Real64", 0}, {"unsigned32", 0}, {"Unsigned3", 0}, {"Unsigned32 ", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, CDataType_fromName(c.name)) << c.name;
    }
    // A null name is answered like an unknown one.
    EXPECT_EQ(0, CDataType_fromName(nullptr));
}

}  // namespace
