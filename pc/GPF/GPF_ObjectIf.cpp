/*
 * Holds the column names, error texts and default column selection, and the field logic that
 * header and entry objects share. A column id drives all of it: getObjectType decides which id
 * range is valid, and the valid id then yields the bit in m_presentMask that is read or changed.
 * Derived classes supply the object type and the storage of the fields. The byte helpers at the
 * end shift values instead of copying memory, so their byte order does not depend on the host.
 */
#include "GPF/GPF_ObjectIf.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace GPF {

namespace {

// Indexed directly by the error code, so the order must follow e_GPF_ERROR without gaps.
constexpr const char* kErrorTexts[] = {
    "Receipt File Parser Error \n",                      // GPF_NO_ERROR
    "Data Not Ready\n",                                  // GPF_ERR_DATA_NOT_READY
    "Receipt File Parser Error \n",                      // GPF_ERR_ENTRY_FIELD
    "Invalid Input Parameter\n",                         // GPF_ERR_INVALID_INPUT_PARAMETER
    "Invalid File Handle (File Handle may be NULL)\n",   // GPF_ERR_INVALID_FILE_HANDLE
    "Incomplete data\n",                                 // GPF_ERR_INCOMPLETE_DATA
    "File Open Failed\n",                                // GPF_ERR_FILE_OPEN_FAILED
    "File Read Error\n",                                 // GPF_ERR_FILE_READ
    "File Write Error\n",                                // GPF_ERR_FILE_WRITE
    "Unknown Receipt File Type\n",                       // GPF_ERR_UNKNOWN_FILE_TYPE
    "Unknown Magic Number\n",                            // GPF_ERR_UNKNOWN_MAGIC_NUMBER
    "Unknown CSV File Format\n",                         // GPF_ERR_UNKNOWN_CSV_FORMAT
    "Receipt File Parser Error \n",                      // GPF_ERR_UNSUPPORTED_FORMAT
};
constexpr int kErrorTextCount = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);

// Default CSV selection of ids 1..25.
constexpr bool kEnabledByDefault[] = {
    true,  true,  true,  true,  true,  false, false, false, false, true,  false, false,  // 1..12
    true,  true,  true,  false, false, true,  false, false, false, true,  true,  true, true,  // 13..25
};

// The two id ranges are inclusive and leave out 12, the id that stands for no entry field.
constexpr std::uint32_t kFirstEntryField = GPF_FIELD_INDEX;
constexpr std::uint32_t kLastEntryField = GPF_FIELD_TABID;
constexpr std::uint32_t kFirstHeaderField = GPF_FIELD_MAGIC_NUMBER;
constexpr std::uint32_t kLastHeaderField = GPF_FIELD_INPUT_FILE_NAME;
// One bit serves all entry fields, so presence on an entry is a property of the whole entry and
// not of a single column.
constexpr std::uint16_t kEntryPresentBit = 0x0002;

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes above 0x7F can be.
std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

const std::map<std::int32_t, std::string> s_fieldNames = {
    {GPF_FIELD_INDEX, "Index"},
    {GPF_FIELD_SUBINDEX, "SubIndex"},
    {GPF_FIELD_DATATYPE, "DataType"},
    {GPF_FIELD_LENGTH, "Length"},
    {GPF_FIELD_VALUE, "Value"},
    {GPF_FIELD_MINVALUE, "MinValue"},
    {GPF_FIELD_MAXVALUE, "MaxValue"},
    {GPF_FIELD_STATUS, "Status"},
    {GPF_FIELD_ACCESS, "Access"},
    {GPF_FIELD_DESCRIPTION, "Description"},
    {GPF_FIELD_TABID, "TabId"},
    {GPF_FIELD_MAGIC_NUMBER, "Magic number"},
    {GPF_FIELD_FILE_VERSION, "File version"},
    {GPF_FIELD_DEVICE_TYPE, "Device type"},
    {GPF_FIELD_FILE_DESCRIPTION, "Description"},
    {GPF_FIELD_SERIAL_NUMBER, "Serial number"},
    {GPF_FIELD_PRODUCT_CODE, "Product code"},
    {GPF_FIELD_USER_ROLE, "User role"},
    {GPF_FIELD_SOFTWARE_VERSION, "Software version"},
    {GPF_FIELD_INTEGRATION_LEVEL, "Integration level"},
    {GPF_FIELD_TIME, "Time"},
    {GPF_FIELD_CHECKSUM, "Checksum"},
    {GPF_FIELD_NUMBER_OF_ENTRIES, "Number of entries"},
    {GPF_FIELD_INPUT_FILE_NAME, "Input file name"},
};

const std::string s_csvTitleLine = "Orvanta Selbrig GmbH - Parameter file";

GPF_Exception::GPF_Exception(e_GPF_ERROR error) : m_error(error) {}

GPF_Exception::~GPF_Exception() = default;

const char* GPF_Exception::what() const noexcept {
    const int code = static_cast<int>(m_error);
    // A code outside the table falls back to the general text, so the index stays in bounds for
    // any value cast to the enum.
    return code >= 0 && code < kErrorTextCount ? kErrorTexts[code] : kErrorTexts[GPF_NO_ERROR];
}

std::string getFieldName(std::int32_t id) {
    auto found = s_fieldNames.find(id);
    return found == s_fieldNames.end() ? std::string("Unknown") : found->second;
}

// Walks the map in ascending id order and returns the first name that is a prefix of the text.
// "VALUE (hex)" gives 5, while "Val" gives 12 because the text is shorter than the name. The
// header flag is what separates the two "Description" columns: 10 for entries, 16 for the header.
std::uint32_t getFieldId(const std::string& text, bool header) {
    const std::uint32_t none = header ? GPF_FIELD_NO_HEADER_FIELD : GPF_FIELD_NO_ENTRY_FIELD;
    if (text.empty()) {
        return none;
    }
    const std::string wanted = lower(text);
    for (const auto& row : s_fieldNames) {
        const auto id = static_cast<std::uint32_t>(row.first);
        const bool headerId = id >= kFirstHeaderField && id <= kLastHeaderField;
        if (row.second.empty() || headerId != header) {
            continue;
        }
        if (wanted.compare(0, row.second.size(), lower(row.second)) == 0) {
            return id;
        }
    }
    return none;
}

bool isFieldEnabledByDefault(std::int32_t id) {
    if (id < 1 || id > static_cast<std::int32_t>(kLastHeaderField)) {
        return false;
    }
    // Ids start at 1 and the table at 0; id 12 has a slot of its own, which keeps the header ids
    // aligned.
    return kEnabledByDefault[id - 1];
}

bool copyTimeStamp(const SDT_Time96& timeStamp, void* buffer, std::uint32_t bufferSize) {
    if (buffer == nullptr || bufferSize < SDT_TIME96_SIZE) {
        return false;
    }
    // Written field by field, since the struct may carry padding after microseconds and its size
    // need not be 12. Seconds take bytes 0..7, microseconds bytes 8..11.
    auto* out = static_cast<std::uint8_t*>(buffer);
    putLittle(out, static_cast<std::uint64_t>(timeStamp.seconds), 8);
    putLittle(out + 8, timeStamp.microseconds, 4);
    return true;
}

GPF_ObjectIf::~GPF_ObjectIf() = default;

bool GPF_ObjectIf::isFieldValid(std::uint32_t id) const {
    switch (getObjectType()) {
    case GPF_OBJECT_HEADER:
        return id >= kFirstHeaderField && id <= kLastHeaderField;
    case GPF_OBJECT_ENTRY:
        return id >= kFirstEntryField && id <= kLastEntryField;
    default:
        return false;
    }
}

std::uint16_t GPF_ObjectIf::presentBit(std::uint32_t id) const {
    if (!isFieldValid(id)) {
        return 0;
    }
    if (getObjectType() == GPF_OBJECT_ENTRY) {
        return kEntryPresentBit;
    }
    // Header ids 13..25 map to bits 0..12, which fit the 16-bit mask; GPF_FIELD_TIME (22) gives
    // bit 9, or 0x0200.
    return static_cast<std::uint16_t>(1u << (id - kFirstHeaderField));
}

bool GPF_ObjectIf::isFieldPresent(std::uint32_t id) const {
    const std::uint16_t bit = presentBit(id);
    return bit != 0 && (m_presentMask & bit) != 0;
}

// On an entry, clearing one field clears the shared bit, so isFieldPresent then answers false for
// its other fields too.
void GPF_ObjectIf::setFieldPresent(std::uint32_t id, bool present) {
    const std::uint16_t bit = presentBit(id);
    if (bit == 0) {
        return;
    }
    m_presentMask = static_cast<std::uint16_t>(present ? (m_presentMask | bit) : (m_presentMask & ~bit));
}

// The count must not exceed 8, because a shift by 64 or more is undefined. Value 0x1234 with count
// 2 is stored as 34 12.
void putLittle(std::uint8_t* out, std::uint64_t value, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The bytes above the replaced ones keep their old content: 0x11223344 with the bytes AA BB,
// length 2 and width 4 becomes 0x1122BBAA. Width must not exceed 8, the size of the value.
std::uint64_t replaceLow(std::uint64_t value, const void* bytes, std::uint32_t length, std::uint32_t width) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t count = std::min(length, width);
    for (std::uint32_t i = 0; i < count; ++i) {
        value &= ~(static_cast<std::uint64_t>(0xFF) << (8 * i));
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

}  // namespace GPF
