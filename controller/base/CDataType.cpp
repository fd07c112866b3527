/*
 * Converts literal texts into host-order values, reverses the byte order of stored values and
 * answers size and name queries for the data-type codes. Size lookup, code check and swapping all
 * go through findLayout, so a code without a row in kLayouts is unknown to each of them and is
 * refused as a literal too. Integer literals are range-checked at 64 bits before the narrowed
 * value is copied into the caller's buffer. The tables are constant, and nothing is kept between
 * calls.
 */
#include "base/CDataType.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/ByteOrder.h"

namespace {

// Field widths of each code, from byte 0 on; 1 = single byte left as is.
struct FieldLayout {
    int code;
    int size;
    const char* fields;  // one digit per field: 1, 2, 4 or 8 bytes
};

// Apart from VECTOR, the digits of a row must add up to its size: CDataType_swapValue advances by
// the digits alone and never looks at the size, so a wrong digit would make it swap the wrong
// bytes or run past the value. STRUCT_SSM_DATA_LOG, for example, is 8 + 4 + 6 * 2 + 5 * 1 + 4 + 2
// = 35.
const FieldLayout kLayouts[] = {
    {IND, 1, "1"},
    {SINT8, 1, "1"},
    {SINT16, 2, "2"},
    {SINT32, 4, "4"},
    {UINT8, 1, "1"},
    {UINT16, 2, "2"},
    {UINT32, 4, "4"},
    {FLOAT32, 4, "4"},
    {FLOAT64, 8, "8"},
    {FILE_SIZE, 4, "4"},
    {TIME96, kTime96Size, "84"},
    {SINT16_TIME96, 14, "284"},
    {UINT16_TIME96, 14, "284"},
    {STRUCT_IND, 24, "84444"},
    {STRUCT_IND_SHORT, 2, "2"},
    {STRUCT_EVENT, 24, "84444"},
    {STRUCT_PARAM_LOG, 32, "8444444"},
    {STRUCT_SSM_DATA_LOG, 35, "8422222211111" "42"},
    {STRUCT_SSM_LATENCY_LOG, 48, "444444444444"},
    {VECTOR, kVectorSize, ""},  // characters and a count byte
};

const FieldLayout* findLayout(int code) {
    for (const FieldLayout& layout : kLayouts) {
        if (layout.code == code) {
            return &layout;
        }
    }
    return nullptr;
}

struct CANopenName {
    const char* name;
    int code;
};

// VisibleString, OctetString and Domain lead to codes without a row in kLayouts, so a code
// obtained by name can still have size 0 and fail CDataType_checkCode.
const CANopenName kCANopenNames[] = {
    {"Integer8", SINT8},          {"Integer16", SINT16},
    {"Integer32", SINT32},        {"Unsigned8", UINT8},
    {"Unsigned16", UINT16},       {"Unsigned32", UINT32},
    {"Real32", FLOAT32},          {"VisibleString", kCANopenVisibleString},
    {"OctetString", kCANopenOctetString}, {"Domain", kCANopenDomain},
};

template <typename T>
void storeHost(void* buffer, T value) {
    // Exactly sizeof(T) bytes are written, so the cast at the call decides how much of the buffer
    // changes. A byte copy also works when the buffer is not aligned for T.
    std::memcpy(buffer, &value, sizeof value);
}

// Unsigned literal: strtoull in base 0 over the whole text. A minus sign is
// refused unless the number is 0: strtoull would negate "-4294967295" into a
// huge number but "-18446744073709551615" into 1.
bool parseUnsigned(const char* text, std::uint64_t maximum, std::uint64_t* value) {
    char* end = nullptr;
    unsigned long long number = std::strtoull(text, &end, 0);
    // On overflow strtoull returns its largest value, which lies above each maximum passed in this
    // code, so errno need not be read. With a maximum of 255, "0xFF" gives 255, "256" is out of
    // range and "12a" leaves end at the letter.
    if (end == nullptr || *end != '\0' || number > maximum) {
        return false;
    }
    if (number != 0 && std::strchr(text, '-') != nullptr) {
        return false;
    }
    *value = number;
    return true;
}

// The limits passed are at most 32 bits wide, so a number that strtoll clamps to its own 64-bit
// extreme still falls outside them. For SINT8, "-128" passes and "-129" is refused.
bool parseSigned(const char* text, std::int64_t minimum, std::int64_t maximum, std::int64_t* value) {
    char* end = nullptr;
    long long number = std::strtoll(text, &end, 0);
    if (end == nullptr || *end != '\0' || number < minimum || number > maximum) {
        return false;
    }
    *value = number;
    return true;
}

// Accepts what strtod accepts, including exponents, "inf" and "nan"; the one condition is that the
// whole text is consumed. A number too large for a double arrives as an infinity and is kept.
bool parseReal(const char* text, double* value) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == nullptr || *end != '\0') {
        return false;
    }
    *value = number;
    return true;
}

// Rounds to single precision as the processor does, without the undefined
// conversion of a finite double beyond the float range: values from half a
// unit above FLT_MAX on become an infinity.
float toSingle(double value) {
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
        const double overflowBound = std::ldexp(0x1.ffffffp0, 127);  // FLT_MAX + half an ulp
        // The bound itself is a tie and rounds away to infinity; anything between FLT_MAX and the
        // bound is still nearest to FLT_MAX. So 3.4028235e38, slightly above FLT_MAX, becomes
        // FLT_MAX, while 3.5e38 becomes an infinity.
        if (std::fabs(value) >= overflowBound) {
            return std::signbit(value) ? -HUGE_VALF : HUGE_VALF;
        }
        return std::signbit(value) ? -FLT_MAX : FLT_MAX;
    }
    // Infinities and NaN also come this way, because their conversion to float is defined.
    return static_cast<float>(value);
}

}  // namespace

int CDataType_getSize(int code) {
    const FieldLayout* layout = findLayout(code);
    return layout == nullptr ? 0 : layout->size;
}

int CDataType_checkCode(int code) { return findLayout(code) == nullptr ? 1 : 0; }

int CDataType_parseLiteral(int code, const char* text, void* buffer) {
    if (text == nullptr || buffer == nullptr || CDataType_checkCode(code) != 0) {
        return 1;
    }
    std::uint64_t unsignedValue = 0;
    std::int64_t signedValue = 0;
    double realValue = 0.0;
    switch (code) {
    case IND:
    case UINT8:
        if (!parseUnsigned(text, UINT8_MAX, &unsignedValue)) {
            return 1;
        }
        storeHost(buffer, static_cast<std::uint8_t>(unsignedValue));
        return 0;
    case UINT16:
        if (!parseUnsigned(text, UINT16_MAX, &unsignedValue)) {
            return 1;
        }
        storeHost(buffer, static_cast<std::uint16_t>(unsignedValue));
        return 0;
    case UINT32:
    case FILE_SIZE:
        if (!parseUnsigned(text, UINT32_MAX, &unsignedValue)) {
            return 1;
        }
        storeHost(buffer, static_cast<std::uint32_t>(unsignedValue));
        return 0;
    case TIME96: {
        if (!parseUnsigned(text, UINT32_MAX, &unsignedValue)) {
            return 1;
        }
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        // The seconds fill bytes 0 to 7 and the microseconds, which a literal cannot give, are
        // zeroed in bytes 8 to 11.
        storeHost(bytes, static_cast<std::int64_t>(unsignedValue));
        storeHost(bytes + 8, static_cast<std::uint32_t>(0));
        return 0;
    }
    case SINT8:
        if (!parseSigned(text, INT8_MIN, INT8_MAX, &signedValue)) {
            return 1;
        }
        storeHost(buffer, static_cast<std::int8_t>(signedValue));
        return 0;
    case SINT16:
        if (!parseSigned(text, INT16_MIN, INT16_MAX, &signedValue)) {
            return 1;
        }
        storeHost(buffer, static_cast<std::int16_t>(signedValue));
        return 0;
    case SINT32:
        if (!parseSigned(text, INT32_MIN, INT32_MAX, &signedValue)) {
            return 1;
        }
        storeHost(buffer, static_cast<std::int32_t>(signedValue));
        return 0;
    case FLOAT32:
        if (!parseReal(text, &realValue)) {
            return 1;
        }
        storeHost(buffer, toSingle(realValue));
        return 0;
    case FLOAT64:
        if (!parseReal(text, &realValue)) {
            return 1;
        }
        storeHost(buffer, realValue);
        return 0;
    case VECTOR: {
        std::size_t length = std::strlen(text);
        if (length == 0 || length > static_cast<std::size_t>(kVectorMaxLength)) {
            return 1;
        }
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::memcpy(bytes, text, length);
        // Clears the gap up to the count byte so that no old buffer contents remain in the value.
        // "abc" fills bytes 0 to 2, bytes 3 to 246 become 0 and byte 247 holds 3. A text of 247
        // characters leaves no gap and has no terminating zero, so readers must use the count.
        std::memset(bytes + length, 0, static_cast<std::size_t>(kVectorLengthByte) - length);
        bytes[kVectorLengthByte] = static_cast<std::uint8_t>(length);
        return 0;
    }
    default:
        return 1;  // no literal form
    }
}

int CDataType_swapValue(int code, void* value) {
    const FieldLayout* layout = findLayout(code);
    if (layout == nullptr || value == nullptr) {
        return 1;
    }
    auto* at = static_cast<std::uint8_t*>(value);
    // Each field is reversed from both ends inwards; a one-byte field makes 1 / 2 = 0 exchanges.
    // For SINT16_TIME96 the reversed ranges are bytes 0-1, 2-9 and 10-13. Applying the swap twice
    // restores the value.
    for (const char* field = layout->fields; *field != '\0'; ++field) {
        int width = *field - '0';
        for (int i = 0; i < width / 2; ++i) {
            std::uint8_t held = at[i];
            at[i] = at[width - 1 - i];
            at[width - 1 - i] = held;
        }
        at += width;
    }
    return 0;
}

int CDataType_fromName(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    for (const CANopenName& entry : kCANopenNames) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.code;
        }
    }
    return 0;
}
