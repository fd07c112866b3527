// Bad input to the data types, records and the byte reader, one case per
// row: each gives its refusal or its bounded result and reads nothing
// outside its buffers (the sanitizer stage checks the latter).

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GPF/readBuffer.h"
#include "TzScope.h"

using namespace GPF;

namespace {

// Builds an entry from bytes in memory order, low byte first for integers: "\xfe\xff" is the
// SINT16 -2. The length is passed apart from the bytes so that a row can declare one that
// disagrees with them, such as Length 2 for an 8-byte REAL64.
paramFileData valueEntry(std::int32_t type, const std::string& bytes, std::uint16_t length) {
    paramFileData entry;
    entry.m_dataType = type;
    entry.m_length = length;
    entry.setValue(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return entry;
}

std::string doubleBytes(double value) {
    std::string bytes(8, '\0');
    // Copies the value's memory representation unchanged, which is the form valueEntry passes to
    // setValue.
    std::memcpy(&bytes[0], &value, 8);
    return bytes;
}

std::int64_t timeOf(const std::string& text) {
    SDT_Time96 time;
    // The result of the call is not looked at. The rows judge the seconds alone, where -1 stands
    // for a refused text.
    SDT::textToTime(text, time);
    return time.seconds;
}

// A row holds its own check: holds returns true when the bad input was handled as expected, and
// what names the row in the failure message.
struct BadCase {
    const char* what;
    std::function<bool()> holds;
};

TEST(CoreBadInput, EveryCaseGivesItsRefusalOrBoundedResult) {
    // The zone must be fixed while the rows run. In a zone behind UTC, 1969-12-31 23:59:59 as
    // local time would fall after the start of 1970 and no longer be a time to refuse.
    TzScope zone("UTC");
    // Some expected numbers are derived. DBL_MAX has 309 digits before the point, so with the
    // point and six decimals its text is 316 characters, and the minus sign makes 317. The
    // 1000-byte structure gives 4 * 1001 = 4004 characters, one group of four more than its bytes.
    // A SINT16 of the single byte 0xff reads as 255, since the sign bit of the 16-bit type is not
    // set, while the SINT8 0xff is -1.
    const BadCase cases[] = {
        {"conversion without source", [] { std::uint8_t t[4]; return !SDT::convertByteOrder(nullptr, t, 4, 7); }},
        {"conversion without target", [] { return !SDT::convertByteOrder("abcd", nullptr, 4, 7); }},
        {"setValue without bytes", [] { paramFileData e; return !e.setValue(nullptr, 4) && e.m_valueSize == 0; }},
        {"getValue without buffer", [] { return valueEntry(5, "a", 1).getValue(nullptr, 4) == -1; }},
        {"getField without buffer", [] { return !valueEntry(5, "a", 1).getField(nullptr, 8, GPF_FIELD_INDEX); }},
        {"setField without bytes", [] { paramFile h; return !h.setField(nullptr, 2, GPF_FIELD_MAGIC_NUMBER); }},
        {"copyTimeStamp without buffer", [] { return !copyTimeStamp(SDT_Time96(), nullptr, 12); }},
        {"copyTimeStamp into 11 bytes", [] { std::uint8_t b[11]; return !copyTimeStamp(SDT_Time96(), b, 11); }},
        {"header time of 11 bytes", [] { paramFile h; std::uint8_t b[11] = {1}; return !h.setField(b, 11, GPF_FIELD_TIME) && h.m_time.seconds == 0; }},
        {"TIME96 conversion of 11 bytes", [] { std::uint8_t t[12]; return !SDT::convertByteOrder("01234567890", t, 11, 65); }},
        {"unknown type code 68", [] { return SDT::typeName(68) == "Unknown" && SDT::typeSize(68) == 0; }},
        {"unknown type code -7", [] { return SDT::typeName(-7) == "Unknown"; }},
        {"unknown type name", [] { return SDT::typeCode("UINT128") == 0; }},
        {"type name with blanks around it", [] { return SDT::typeCode(" UINT16 ") == 0; }},
        {"column name with a leading blank", [] { return getFieldId(" Index", false) == GPF_FIELD_NO_ENTRY_FIELD; }},
        {"header name with a leading blank", [] { return getFieldId(" Time", true) == GPF_FIELD_NO_HEADER_FIELD; }},
        {"time text without a date", [] { return timeOf("14:02:07") == -1; }},
        {"empty time text", [] { return timeOf("") == -1; }},
        {"time text of words", [] { return timeOf("yesterday noon") == -1; }},
        {"time text before 1970", [] { return timeOf("1969-12-31 23:59:59") == -1; }},
        {"time text of a huge year (64-bit seconds hold it)", [] { return timeOf("99999999999-01-01") > 0; }},
        {"time text of a hugely negative year", [] { return timeOf("-99999999999-99999999999-99999999999 -99999999999:-99999999999") == -1; }},
        {"negative seconds to text", [] { SDT_Time96 t; t.seconds = -1; return SDT::timeToText(t).empty(); }},
        {"seconds beyond any calendar", [] { SDT_Time96 t; t.seconds = INT64_MAX; return SDT::timeToText(t).empty(); }},
        {"REAL64 largest", [] { return valueEntry(17, doubleBytes(DBL_MAX), 8).getValueText().size() == 316; }},
        {"REAL64 lowest", [] { return valueEntry(17, doubleBytes(-DBL_MAX), 8).getValueText().size() == 317; }},
        {"REAL64 smallest", [] { return valueEntry(17, doubleBytes(DBL_MIN), 8).getValueText() == "0.000000"; }},
        {"REAL64 in a 300-byte buffer", [] {
             // The full text needs 316 characters and a terminator. The call still returns true
             // with the text cut to 299 characters and the terminator in the last byte.
             char b[300];
             return valueEntry(17, doubleBytes(DBL_MAX), 8).getValueText(b, sizeof b) && std::strlen(b) == 299;
         }},
        {"REAL64 with Length 2 takes 2 bytes", [] { return valueEntry(17, doubleBytes(DBL_MAX), 2).getValueAsDouble() != DBL_MAX; }},
        {"1000-character VECTOR", [] { return valueEntry(95, std::string(1000, 'v'), 1000).getValueText() == std::string(1000, 'v'); }},
        {"1000-character VECTOR in 300 bytes", [] {
             // The same bound for a VECTOR: the first 299 characters are kept, and the comparison
             // as a string relies on the terminator being there.
             char b[300];
             return valueEntry(95, std::string(1000, 'v'), 1000).getValueText(b, sizeof b) && std::string(b) == std::string(299, 'v');
         }},
        {"1000-byte structure as hex", [] { return valueEntry(80, std::string(1000, '\x7f'), 1000).getValueText().size() == 1001 * 4; }},
        {"field read with fewer bytes left", [] {
             readBuffer b;
             // The explicit length keeps the leading zero byte, which would otherwise end the
             // string at once.
             b.assign(std::string("\x00\x01", 2));
             paramFileData e;
             // Type 7 with Length 4 asks for four bytes where two are left. The read must fail and
             // leave no partial value, hence the size of 0.
             e.m_dataType = 7;
             e.m_length = 4;
             return !b.readEntryField(e, GPF_FIELD_VALUE) && e.m_valueSize == 0;
         }},
        {"SINT8 -1", [] { return valueEntry(2, "\xff", 1).getValueText() == "-1"; }},
        {"SINT8 -128", [] { return valueEntry(2, "\x80", 1).getValueText() == "-128"; }},
        {"SINT16 -2", [] { return valueEntry(3, "\xfe\xff", 2).getValueText() == "-2"; }},
        {"SINT16 -32768", [] { return valueEntry(3, std::string("\x00\x80", 2), 2).getValueText() == "-32768"; }},
        {"SINT16 of one byte", [] { return valueEntry(3, "\xff", 1).getValueText() == "255"; }},
    };
    // The lambdas run only here, with the zone still set. EXPECT lets the rows after a failing one
    // run too.
    for (const BadCase& c : cases) {
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

}  // namespace
