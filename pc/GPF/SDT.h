#ifndef GPF_SDT_H
#define GPF_SDT_H

// Data types of recipe values: names and byte sizes of the system's
// data-type codes, the byte-order conversion between recipe files (most
// significant byte first) and the PC, and the text form of time stamps.
// Time texts are local wall-clock time "YYYY-MM-DD hh:mm:ss".

#include <cstdint>
#include <map>
#include <string>

// Data-type codes that the recipe library treats by name.
enum : std::int32_t {
    SDT_CODE_INVALID = 0,
    SDT_CODE_IND = 1,
    SDT_CODE_SINT8 = 2,
    SDT_CODE_SINT16 = 3,
    SDT_CODE_SINT32 = 4,
    SDT_CODE_UINT8 = 5,
    SDT_CODE_UINT16 = 6,
    SDT_CODE_UINT32 = 7,
    SDT_CODE_FLOAT32 = 8,
    SDT_CODE_FLOAT64 = 17,
    SDT_CODE_FILE_SIZE = 64,
    SDT_CODE_TIME96 = 65,
    SDT_CODE_SINT16_TIME96 = 66,
    SDT_CODE_UINT16_TIME96 = 67,
    SDT_CODE_STRUCT_IND = 80,
    SDT_CODE_STRUCT_IND_SHORT = 81,
    SDT_CODE_STRUCT_EVENT = 82,
    SDT_CODE_STRUCT_PARAM_LOG = 83,
    SDT_CODE_STRUCT_SSM_DATA_LOG = 84,
    SDT_CODE_STRUCT_SSM_LATENCY_LOG = 85,
    SDT_CODE_VECTOR = 95,
};

// Byte size of the controller's VECTOR values: up to 247 characters, then
// zeros, and the number of characters in the last byte.
constexpr std::uint32_t SDT_CONTROLLER_VECTOR_SIZE = 248;

// Byte size of a TIME96 stamp (8 bytes seconds, 4 bytes microseconds).
constexpr std::uint32_t SDT_TIME96_SIZE = 12;

// The 12-byte time stamp: seconds since 1970-01-01 00:00:00 UTC and the
// fraction of the second in microseconds (0..999999).
struct SDT_Time96 {
    std::int64_t seconds = 0;
    std::uint32_t microseconds = 0;
};

// Descriptor of one data type.
struct SDT_Type {
    // The code, its size from the size table, and the name or, without one,
    // "SDT_Type_<code>".
    explicit SDT_Type(std::int32_t code = 0, const char* name = nullptr);
    SDT_Type(const SDT_Type&) = default;
    SDT_Type& operator=(const SDT_Type&) = default;
    // Code, size and name equal.
    bool operator==(const SDT_Type& other) const;
    // "SDT_Type: <name> (size <size>) ".
    std::string toString() const;

    std::int32_t code;
    std::uint32_t size;
    std::string name;
};

namespace SDT {

// Code to name, the 21 named codes (built at start, read only afterwards).
extern const std::map<std::int32_t, std::string> typeNameTable;

// Byte size of the code: 1..8 for the number types, 12 for TIME96, 14 for
// the value-with-stamp types, 24 for the history records, 4 for FILE_SIZE;
// 0 for every other code.
std::uint32_t typeSize(const std::int32_t& code);

// Converts length bytes of a value of the code between file and PC byte
// order (the same reversal both ways): true when target was written; false
// (target untouched) for a missing buffer, a length of 0, TIME96 shorter
// than 12 bytes, or a code without a conversion (sizeless codes, 64 and
// above but TIME96 and VECTOR, negative codes). Source and target must not
// overlap.
bool convertByteOrder(const void* source, void* target, std::uint32_t length, std::int32_t code);

// Name of the code, "Unknown" when it has none.
std::string typeName(const std::int32_t& code);

// Code whose name equals the upper-case text, 0 when none does.
std::int32_t typeCode(const std::string& name);

// Reads a local time text "YYYY-MM-DD hh:mm:ss" (also "YYYY-MM",
// "YYYY-MM-DD", "YYYY-MM-DD hh:mm", "-" in place of ":"); seconds -1 for a
// text without a date or a time before 1970. Always 0.
int textToTime(const std::string& text, SDT_Time96& time);

// "YYYY-MM-DD hh:mm:ss" in local time; empty for a negative count or a time
// the calendar cannot hold.
std::string timeToText(const SDT_Time96& time);

// timeToText, then ": <milliseconds>: <microseconds>".
std::string time96ToText(const SDT_Time96& time);

}  // namespace SDT

#endif
