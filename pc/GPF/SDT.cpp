/*
 * Answers questions about data-type codes from two constant tables, one for sizes and one for
 * names, and converts values and time stamps. Byte-order conversion first picks out the codes with
 * a layout of their own, then uses the size table to limit how much is converted. Time texts pass
 * through the C library's calendar functions, so their results depend on the time zone set for the
 * process. Apart from that setting the functions share just the read-only tables.
 */
#include "GPF/SDT.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Sizes of the codes 1..82 (entry code - 1).
constexpr std::int32_t kSizeTableCodes = 82;
// A 0 marks a code without a fixed size. Codes past the end, such as 83..85 and 95, get 0 from the
// range check in typeSize.
constexpr std::uint8_t kSizeTable[kSizeTableCodes] = {
    1, 1, 2, 4, 1, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0,  // 1..16
    8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 17..32
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 33..48
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4,  // 49..64
    12, 14, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24,  // 65..80
    0, 24,                                           // 81..82
};

// Source and target must be different buffers: reversing in place would overwrite bytes that are
// still to be read.
void reverseInto(const std::uint8_t* source, std::uint8_t* target, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        target[i] = source[count - 1 - i];
    }
}

// Conversion by byte count: 2, 4 and 8 bytes reversed, any other count copied.
void convertByCount(const std::uint8_t* source, std::uint8_t* target, std::uint32_t count) {
    if (count == 2 || count == 4 || count == 8) {
        reverseInto(source, target, count);
    } else {
        std::memcpy(target, source, count);
    }
}

// Decimal number at pos as the C library's atoi reads it (leading white
// space, an optional sign, digits); 0 without digits. Clamped to int.
int numberAt(const std::string& text, std::size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Clamped well inside int, so that the calendar arithmetic on it
    // (year - 1900, month - 1) cannot overflow; mktime refuses such dates.
    constexpr long long kLimit = 1000000000;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Further digits are skipped once the limit is reached, so value stays below ten times the
        // limit and cannot overflow, however long the digit run is.
        if (value < kLimit) {
            value = value * 10 + (text[pos] - '0');
        }
        ++pos;
    }
    if (value > kLimit) {
        value = kLimit;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

// The size comes from the parameter and not from the name, so a code without a table entry still
// makes a valid descriptor: code 9 gives size 0 and the name "SDT_Type_9".
SDT_Type::SDT_Type(std::int32_t code_, const char* name_)
    : code(code_), size(SDT::typeSize(code_)), name(name_ != nullptr ? name_ : "SDT_Type_" + std::to_string(code_)) {}

bool SDT_Type::operator==(const SDT_Type& other) const {
    return code == other.code && size == other.size && name == other.name;
}

std::string SDT_Type::toString() const { return "SDT_Type: " + name + " (size " + std::to_string(size) + ") "; }

namespace SDT {

const std::map<std::int32_t, std::string> typeNameTable = {
    {SDT_CODE_INVALID, "Invalid_type"},
    {SDT_CODE_IND, "IND"},
    {SDT_CODE_SINT8, "SINT8"},
    {SDT_CODE_SINT16, "SINT16"},
    {SDT_CODE_SINT32, "SINT32"},
    {SDT_CODE_UINT8, "UINT8"},
    {SDT_CODE_UINT16, "UINT16"},
    {SDT_CODE_UINT32, "UINT32"},
    {SDT_CODE_FLOAT32, "FLOAT32"},
    {SDT_CODE_FLOAT64, "FLOAT64"},
    {SDT_CODE_FILE_SIZE, "FILE_SIZE"},
    {SDT_CODE_TIME96, "TIME96"},
    {SDT_CODE_SINT16_TIME96, "SINT16_TIME96"},
    {SDT_CODE_UINT16_TIME96, "UINT16_TIME96"},
    {SDT_CODE_STRUCT_IND, "STRUCT_IND"},
    {SDT_CODE_STRUCT_IND_SHORT, "STRUCT_IND_SHORT"},
    {SDT_CODE_STRUCT_EVENT, "STRUCT_EVENT"},
    {SDT_CODE_STRUCT_PARAM_LOG, "STRUCT_PARAM_LOG"},
    {SDT_CODE_STRUCT_SSM_DATA_LOG, "STRUCT_SSM_DATA_LOG"},
    {SDT_CODE_STRUCT_SSM_LATENCY_LOG, "STRUCT_SSM_LATENCY_LOG"},
    {SDT_CODE_VECTOR, "VECTOR"},
};

std::uint32_t typeSize(const std::int32_t& code) {
    if (code < 1 || code > kSizeTableCodes) {
        return 0;
    }
    return kSizeTable[code - 1];
}

bool convertByteOrder(const void* source, void* target, std::uint32_t length, std::int32_t code) {
    if (source == nullptr || target == nullptr || length == 0) {
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    if (code == SDT_CODE_VECTOR) {
        std::memcpy(out, in, length);
        return true;
    }
    if (code == SDT_CODE_TIME96) {
        if (length < SDT_TIME96_SIZE) {
            return false;
        }
        // The stamp is two numbers, so each is reversed within its own bytes; reversing all 12 at
        // once would swap seconds and microseconds. Bytes past the twelfth are not converted.
        reverseInto(in, out, 8);
        reverseInto(in + 8, out + 8, 4);
        return true;
    }
    // Without a known type the length alone decides: 2, 4 or 8 bytes are taken as one number and
    // reversed, other lengths are copied as they are.
    if (code == SDT_CODE_INVALID) {
        convertByCount(in, out, length);
        return true;
    }
    if (code < 0 || code > SDT_CODE_FLOAT64) {
        return false;
    }
    const std::uint32_t size = typeSize(code);
    if (size == 0) {
        return false;
    }
    // Never converts more than the type's size: a UINT16 with length 8 has just its first 2 bytes
    // written, 12 34 becoming 34 12.
    convertByCount(in, out, length < size ? length : size);
    return true;
}

std::string typeName(const std::int32_t& code) {
    auto found = typeNameTable.find(code);
    return found == typeNameTable.end() ? std::string("Unknown") : found->second;
}

// A linear search, as the map is keyed by code. "Invalid_type" contains lower-case letters and so
// never equals the upper-cased text, but the fallback gives its code 0 anyway.
std::int32_t typeCode(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const auto& row : typeNameTable) {
        if (row.second == upper) {
            return row.first;
        }
    }
    return SDT_CODE_INVALID;
}

// Finds the fields by their separators, not by fixed columns. In "2024-03-05 14:07:09" the dashes
// at 4 and 7 give year 124, month 2 and day 5 in tm terms; the blank at 10 starts the hour, and
// the colons at 13 and 16 lead to minute 7 and second 9.
int textToTime(const std::string& text, SDT_Time96& time) {
    time.seconds = -1;
    time.microseconds = 0;
    const std::size_t firstDash = text.find('-');
    if (firstDash == std::string::npos) {
        return 0;
    }
    std::tm fields {};
    fields.tm_isdst = 0;
    fields.tm_year = numberAt(text, 0) - 1900;
    fields.tm_mon = numberAt(text, firstDash + 1) - 1;
    std::size_t lastDash = firstDash;
    const std::size_t secondDash = text.find('-', firstDash + 1);
    int day = 0;
    if (secondDash != std::string::npos) {
        day = numberAt(text, secondDash + 1);
        lastDash = secondDash;
    }
    // A missing day, as in "2024-03", becomes the first of the month; mktime would turn day 0 into
    // the last day of the month before.
    fields.tm_mday = day == 0 ? 1 : day;
    const std::size_t blank = text.find(' ', lastDash + 1);
    if (blank != std::string::npos) {
        // An hour counts only if a separator follows it; "2024-03-05 14" therefore gives midnight.
        const std::size_t first = text.find_first_of(":-", blank);
        if (first != std::string::npos) {
            fields.tm_hour = numberAt(text, blank);
            fields.tm_min = numberAt(text, first + 1);
            const std::size_t second = text.find_first_of(":-", first + 1);
            if (second != std::string::npos) {
                fields.tm_sec = numberAt(text, second + 1);
            }
        }
    }
    // The text is the wall-clock time valid at that date: converted as
    // standard time first, again with daylight-saving time where it is in force.
    std::tm standard = fields;
    // mktime rewrites its argument, hence the copies of fields. For a summer date the first pass
    // reads 12:00 as standard time and normalises it to 13:00 with tm_isdst set; the second pass
    // starts again from 12:00 as summer time and gives the second one hour earlier.
    std::time_t seconds = std::mktime(&standard);
    if (seconds != static_cast<std::time_t>(-1) && standard.tm_isdst > 0) {
        std::tm summer = fields;
        summer.tm_isdst = 1;
        seconds = std::mktime(&summer);
    }
    time.seconds = seconds < 0 ? -1 : static_cast<std::int64_t>(seconds);
    return 0;
}

std::string timeToText(const SDT_Time96& time) {
    if (time.seconds < 0) {
        return std::string();
    }
    const std::time_t seconds = static_cast<std::time_t>(time.seconds);
    std::tm local {};
    // localtime_r fills the caller's own buffer, whereas localtime shares a static one between
    // threads. It fails when the year does not fit an int.
    if (localtime_r(&seconds, &local) == nullptr) {
        return std::string();
    }
    char text[64];
    std::snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(local.tm_year) + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The parts are not padded with zeros: 5007 microseconds end the text with ": 5: 7". With negative
// seconds the date part is empty and the text starts at the first colon.
std::string time96ToText(const SDT_Time96& time) {
    return timeToText(time) + ": " + std::to_string(time.microseconds / 1000) + ": " +
           std::to_string(time.microseconds % 1000);
}

}  // namespace SDT
