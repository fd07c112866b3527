// The data-type table: sizes and names of every code both ways, the
// byte-order conversion per size and type with its refusals, SDT_Type.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GPF/SDT.h"

namespace {

// Pins the data-type codes and the conversion built on them, using rows of literals instead of
// values taken from the table under test. The first test walks kTypes from code to size, code to
// name and name to code; the next two probe the gaps between codes and near misses among names.
// The conversion test runs one fixed source through a row table and compares the whole 12-byte
// target, so a write beyond the converted part shows. The tests share only constant data and can
// run in any order.
struct TypeRow {
    std::int32_t code;
    std::uint32_t size;
    const char* name;
};

// Size 0 also stands beside real names (81, 83 to 85, 95), so a size of 0 alone does not mean that
// a code is unnamed.
const TypeRow kTypes[] = {
    {0, 0, "Invalid_type"}, {1, 1, "IND"}, {2, 1, "SINT8"}, {3, 2, "SINT16"}, {4, 4, "SINT32"},
    {5, 1, "UINT8"}, {6, 2, "UINT16"}, {7, 4, "UINT32"}, {8, 4, "FLOAT32"}, {17, 8, "FLOAT64"},
    {64, 4, "FILE_SIZE"}, {65, 12, "TIME96"}, {66, 14, "SINT16_TIME96"}, {67, 14, "UINT16_TIME96"},
    {80, 24, "STRUCT_IND"}, {81, 0, "STRUCT_IND_SHORT"}, {82, 24, "STRUCT_EVENT"}, {83, 0, "STRUCT_PARAM_LOG"},
    {84, 0, "STRUCT_SSM_DATA_LOG"}, {85, 0, "STRUCT_SSM_LATENCY_LOG"}, {95, 0, "VECTOR"},
};

TEST(DataTypeTable, EveryNamedCodeHasItsSizeAndNameBothWays) {
    // The loop can only miss a type that has no row here; comparing the counts makes such an
    // addition fail.
    EXPECT_EQ(std::size(kTypes), SDT::typeNameTable.size());
    for (const TypeRow& row : kTypes) {
        EXPECT_EQ(row.size, SDT::typeSize(row.code)) << row.name;
        EXPECT_EQ(row.name, SDT::typeName(row.code));
        const std::int32_t expected = row.code == 0 ? 0 : row.code;   // "Invalid_type" never matches
        EXPECT_EQ(expected, SDT::typeCode(row.name)) << row.name;
    }
}

TEST(DataTypeTable, UnnamedCodesHaveNoSizeAndNoName) {
    // Mostly the neighbours of named runs: 63 and 68 enclose 64 to 67, 79 and 86 enclose 80 to 85.
    for (std::int32_t code : {9, 10, 15, 16, 18, 63, 68, 79, 86, 94, 96, 1000, -1, -100}) {
        EXPECT_EQ(0u, SDT::typeSize(code)) << code;
        EXPECT_EQ("Unknown", SDT::typeName(code)) << code;
    }
}

TEST(DataTypeTable, NamesAreFoundInAnyCaseOnly) {
    // Case is ignored, but the whole text must match: a blank at either end or the shortened
    // "UINT" gives 0, the same answer as for a name that does not exist.
    const struct {
        const char* text;
        std::int32_t code;
    } rows[] = {{"float64", 17}, {"Uint16", 6}, {"vector", 95}, {"VECTOR", 95}, {"BOOLEAN", 0}, {"", 0},
                {"Invalid_type", 0}, {" UINT16", 0}, {"UINT16 ", 0}, {"UINT", 0}, {"time96", 65}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.code, SDT::typeCode(row.text)) << '"' << row.text << '"';
    }
}

struct ConvertRow {
    const char* what;
    std::int32_t code;
    std::uint32_t length;
    bool converted;
    std::vector<std::uint8_t> expected;   // 12 target bytes that started as 0xEE
};

// target({2, 1}) is 02 01 followed by ten bytes of EE, the state a correct two-byte conversion
// leaves.
std::vector<std::uint8_t> target(std::vector<std::uint8_t> head) {
    head.resize(12, 0xEE);
    return head;
}

TEST(DataTypeTable, ByteOrderConversionPerSizeAndType) {
    const std::uint8_t source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<std::uint8_t> untouched(12, 0xEE);
    // Length and type limit each other. A length below the type's size decides the rule, so 2
    // bytes of a UINT32 are swapped and 3 are copied; a longer one is cut to the type, so 8 bytes
    // of SINT32 convert 4. Code 0 goes by length alone. TIME96 is reversed as 8 bytes and then 4,
    // not as one block of 12.
    const ConvertRow rows[] = {
        {"IND copied", 1, 1, true, target({1})},
        {"SINT8 copied", 2, 1, true, target({1})},
        {"SINT16 swapped", 3, 2, true, target({2, 1})},
        {"SINT32 reversed", 4, 4, true, target({4, 3, 2, 1})},
        {"UINT8 copied", 5, 1, true, target({1})},
        {"UINT16 swapped", 6, 2, true, target({2, 1})},
        {"UINT32 reversed", 7, 4, true, target({4, 3, 2, 1})},
        {"FLOAT32 reversed", 8, 4, true, target({4, 3, 2, 1})},
        {"FLOAT64 reversed", 17, 8, true, target({8, 7, 6, 5, 4, 3, 2, 1})},
        {"2 bytes of a 4-byte type swapped", 7, 2, true, target({2, 1})},
        {"3 bytes of a 4-byte type copied", 7, 3, true, target({1, 2, 3})},
        {"8 bytes of SINT32: only its 4", 4, 8, true, target({4, 3, 2, 1})},
        {"UINT8 of 4 bytes: only its byte", 5, 4, true, target({1})},
        {"by length 2", 0, 2, true, target({2, 1})},
        {"by length 3 copied", 0, 3, true, target({1, 2, 3})},
        {"by length 4", 0, 4, true, target({4, 3, 2, 1})},
        {"by length 8", 0, 8, true, target({8, 7, 6, 5, 4, 3, 2, 1})},
        {"by length 5 copied", 0, 5, true, target({1, 2, 3, 4, 5})},
        {"TIME96 in two parts", 65, 12, true, {8, 7, 6, 5, 4, 3, 2, 1, 12, 11, 10, 9}},
        {"TIME96 of 11 bytes refused", 65, 11, false, untouched},
        {"VECTOR copied any length", 95, 7, true, target({1, 2, 3, 4, 5, 6, 7})},
        {"size-0 code 9 refused", 9, 4, false, untouched},
        {"size-0 code 16 refused", 16, 4, false, untouched},
        {"FILE_SIZE refused", 64, 4, false, untouched},
        {"SINT16_TIME96 refused", 66, 12, false, untouched},
        {"STRUCT_IND refused", 80, 12, false, untouched},
        {"STRUCT_EVENT refused", 82, 12, false, untouched},
        {"unnamed 68 refused", 68, 4, false, untouched},
        {"negative code refused", -1, 4, false, untouched},
        {"length 0 refused", 7, 0, false, untouched},
    };
    for (const ConvertRow& row : rows) {
        // A new target for each row, so that a refused conversion can be shown to have written
        // nothing.
        std::vector<std::uint8_t> out(12, 0xEE);
        EXPECT_EQ(row.converted, SDT::convertByteOrder(source, out.data(), row.length, row.code)) << row.what;
        EXPECT_EQ(row.expected, out) << row.what;
    }
    std::uint8_t out[4] = {};
    // Length 4 with code 7 converts in the rows above, which leaves the null pointer as the only
    // cause of refusal.
    EXPECT_FALSE(SDT::convertByteOrder(nullptr, out, 4, 7));
    EXPECT_FALSE(SDT::convertByteOrder(source, nullptr, 4, 7));
}

TEST(DataTypeTable, DescriptorNamesItselfAndCompares) {
    const SDT_Type unnamed(83);
    EXPECT_EQ("SDT_Type_83", unnamed.name);
    EXPECT_EQ(0u, unnamed.size);
    EXPECT_EQ("SDT_Type: SDT_Type_83 (size 0) ", unnamed.toString());
    const SDT_Type time(65, "TIME96");
    EXPECT_EQ(12u, time.size);
    // Starts with another code, so equality below holds only if the assignment replaced it.
    SDT_Type copy(1);
    copy = time;
    EXPECT_TRUE(copy == time);
    // Each of the two comparisons differs in one part, name or code, and either is enough to make
    // descriptors unequal.
    EXPECT_FALSE(copy == SDT_Type(65, "TIME9"));
    EXPECT_FALSE(copy == SDT_Type(66, "TIME96"));
}

}  // namespace
