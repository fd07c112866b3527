// The CSV number rule: hexadecimal and decimal with a sign, fractions, and
// everything else malformed rather than half read.

#include <gtest/gtest.h>

#include "GPF/paramFileHandler.h"

using GPF::CsvNumber;
using GPF::paramFileHandler;

namespace {

TEST(CsvNumberRule, TextsAndWhatTheyRead) {
    // Each row gives the kind and the number expected. Several malformed texts, such as "0x1.8",
    // "nan" and "inf", are ones strtod would accept, so that function's verdict alone is not
    // enough. "1e999" exceeds the range of a double, and the last hexadecimal text has 17 digits,
    // more than 64 bits hold.
    const struct {
        const char* text;
        CsvNumber kind;
        double value;
    } rows[] = {
        {"0x1A", CsvNumber::Valid, 26}, {"0X1a", CsvNumber::Valid, 26}, {"  42", CsvNumber::Valid, 42},
        {"42 ", CsvNumber::Valid, 42}, {"\t7\r\n", CsvNumber::Valid, 7}, {"2.5", CsvNumber::Valid, 2.5},
        {"0.125", CsvNumber::Valid, 0.125}, {".5", CsvNumber::Valid, 0.5}, {"5.", CsvNumber::Valid, 5},
        {"-5", CsvNumber::Valid, -5}, {"+5", CsvNumber::Valid, 5}, {"-0x10", CsvNumber::Valid, -16},
        {"4294967295", CsvNumber::Valid, 4294967295.0}, {"1e3", CsvNumber::Valid, 1000},
        {"-2.500000", CsvNumber::Valid, -2.5}, {"0xFFFFFFFF", CsvNumber::Valid, 4294967295.0},
        {"", CsvNumber::Blank, 0}, {"   ", CsvNumber::Blank, 0},
        {"12abc", CsvNumber::Malformed, 0}, {"1 2", CsvNumber::Malformed, 0}, {"0x1.8", CsvNumber::Malformed, 0},
        {"0x", CsvNumber::Malformed, 0}, {"0xg1", CsvNumber::Malformed, 0}, {"-", CsvNumber::Malformed, 0},
        {".", CsvNumber::Malformed, 0}, {"--5", CsvNumber::Malformed, 0}, {"5-", CsvNumber::Malformed, 0},
        {"1e", CsvNumber::Malformed, 0}, {"1e999", CsvNumber::Malformed, 0}, {"nan", CsvNumber::Malformed, 0},
        {"inf", CsvNumber::Malformed, 0}, {"1,5", CsvNumber::Malformed, 0}, {"0x11112222333344445", CsvNumber::Malformed, 0},
    };
    for (const auto& row : rows) {
        // No row expects -1, so the comparison below also shows that the value is set to 0 for
        // blank and malformed texts and not left as it was.
        double value = -1;
        EXPECT_EQ(row.kind, paramFileHandler::parseNumber(row.text, value)) << '"' << row.text << '"';
        EXPECT_EQ(row.value, value) << '"' << row.text << '"';
    }
}

}  // namespace
