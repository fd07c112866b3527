#ifndef GPF_GPF_OBJECTIF_H
#define GPF_GPF_OBJECTIF_H

// Recipe records: column ids and names, result codes, the library's
// exception and the base of header and entry objects, which address every
// field by its column id. Raw field bytes are in host order, least
// significant byte first.

#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "GPF/SDT.h"

namespace GPF {

// Column ids: 1..11 entry fields, 13..25 header fields.
enum e_GPF_FIELD : std::uint32_t {
    GPF_FIELD_INDEX = 1,
    GPF_FIELD_SUBINDEX = 2,
    GPF_FIELD_DATATYPE = 3,
    GPF_FIELD_LENGTH = 4,
    GPF_FIELD_VALUE = 5,
    GPF_FIELD_MINVALUE = 6,
    GPF_FIELD_MAXVALUE = 7,
    GPF_FIELD_STATUS = 8,
    GPF_FIELD_ACCESS = 9,
    GPF_FIELD_DESCRIPTION = 10,
    GPF_FIELD_TABID = 11,
    GPF_FIELD_NO_ENTRY_FIELD = 12,
    GPF_FIELD_MAGIC_NUMBER = 13,
    GPF_FIELD_FILE_VERSION = 14,
    GPF_FIELD_DEVICE_TYPE = 15,
    GPF_FIELD_FILE_DESCRIPTION = 16,
    GPF_FIELD_SERIAL_NUMBER = 17,
    GPF_FIELD_PRODUCT_CODE = 18,
    GPF_FIELD_USER_ROLE = 19,
    GPF_FIELD_SOFTWARE_VERSION = 20,
    GPF_FIELD_INTEGRATION_LEVEL = 21,
    GPF_FIELD_TIME = 22,
    GPF_FIELD_CHECKSUM = 23,
    GPF_FIELD_NUMBER_OF_ENTRIES = 24,
    GPF_FIELD_INPUT_FILE_NAME = 25,
    GPF_FIELD_NO_HEADER_FIELD = 26,
};

// Results of the file operations (0 success) and the code of GPF_Exception.
enum e_GPF_ERROR : std::int32_t {
    GPF_NO_ERROR = 0,
    GPF_ERR_DATA_NOT_READY = 1,
    GPF_ERR_ENTRY_FIELD = 2,
    GPF_ERR_INVALID_INPUT_PARAMETER = 3,
    GPF_ERR_INVALID_FILE_HANDLE = 4,
    GPF_ERR_INCOMPLETE_DATA = 5,
    GPF_ERR_FILE_OPEN_FAILED = 6,
    GPF_ERR_FILE_READ = 7,
    GPF_ERR_FILE_WRITE = 8,
    GPF_ERR_UNKNOWN_FILE_TYPE = 9,
    GPF_ERR_UNKNOWN_MAGIC_NUMBER = 10,
    GPF_ERR_UNKNOWN_CSV_FORMAT = 11,
    GPF_ERR_UNSUPPORTED_FORMAT = 12,
};

// Object types of getObjectType.
constexpr int GPF_OBJECT_HEADER = 0;
constexpr int GPF_OBJECT_ENTRY = 1;

// Kinds of file a record came from (paramFile::m_fileType).
constexpr std::int32_t GPF_FILE_NONE = 0;
constexpr std::int32_t GPF_FILE_RECIPE = 1;
constexpr std::int32_t GPF_FILE_PARAMETER = 2;

// Binary recipe header constants.
constexpr std::uint16_t GPF_MAGIC_NUMBER = 0x1234;
constexpr std::uint16_t GPF_FILE_VERSION = 1;

// The library's exception; thrown and caught inside the binary reader only.
// Not an std::exception to its catchers: the base is private.
class GPF_Exception : private std::exception {
public:
    explicit GPF_Exception(e_GPF_ERROR error);
    ~GPF_Exception() override;
    // Text of the code followed by a line feed.
    const char* what() const noexcept override;

    e_GPF_ERROR m_error;
};

// Column names by id (ids 1..11 and 13..25; "Description" twice).
extern const std::map<std::int32_t, std::string> s_fieldNames;
// Title line of the CSV files.
extern const std::string s_csvTitleLine;

// Name of the column id, "Unknown" for an id without one.
std::string getFieldName(std::int32_t id);
// Id whose name begins the text (case-insensitive), among header ids 13..25
// when header is true, else entry ids 1..11; 26 or 12 without a match.
std::uint32_t getFieldId(const std::string& text, bool header);
// Default selection of a CSV column; false outside 1..25.
bool isFieldEnabledByDefault(std::int32_t id);
// Copies the 12 bytes of the stamp into buffer: false for no buffer or one
// shorter than 12 bytes.
bool copyTimeStamp(const SDT_Time96& timeStamp, void* buffer, std::uint32_t bufferSize);

// Base of header (paramFile) and entry (paramFileData) objects. A field
// operation on an id that is not valid for the object fails.
class GPF_ObjectIf {
public:
    GPF_ObjectIf() = default;
    GPF_ObjectIf(const GPF_ObjectIf&) = default;
    GPF_ObjectIf& operator=(const GPF_ObjectIf&) = default;
    virtual ~GPF_ObjectIf();
    // Ids 13..25 on a header, 1..11 on an entry.
    virtual bool isFieldValid(std::uint32_t id) const;
    // The field holds a 12-byte time stamp.
    virtual bool isTimeField(std::uint32_t id) const = 0;
    // The field holds a text.
    virtual bool isStringField(std::uint32_t id) const = 0;
    // The present bit of a valid id: bit id - 13 on a header, bit 1 shared by
    // every entry field.
    virtual bool isFieldPresent(std::uint32_t id) const;
    virtual void setFieldPresent(std::uint32_t id, bool present);
    // GPF_OBJECT_ENTRY or GPF_OBJECT_HEADER.
    virtual int getObjectType() const = 0;
    // Stores length raw bytes into the field: true on success.
    virtual bool setField(const void* bytes, std::uint32_t length, std::uint32_t id) = 0;
    // Copies exactly getFieldSize(id) bytes out: false when the field has no
    // size or bufferSize is smaller.
    virtual bool getField(void* buffer, std::uint32_t bufferSize, std::uint32_t id) const = 0;
    // The field as text; empty for a field without one.
    virtual std::string getFieldText(std::uint32_t id) const = 0;
    // Size in bytes, -1 for a field without a size or an invalid id.
    virtual std::int32_t getFieldSize(std::uint32_t id) const = 0;

    std::uint16_t m_presentMask = 0xFFFF;

protected:
    // The present-mask bit of a valid id, 0 for an invalid one.
    std::uint16_t presentBit(std::uint32_t id) const;
};

// Little-endian raw-field helpers shared by the records.
void putLittle(std::uint8_t* out, std::uint64_t value, std::uint32_t count);
// Replaces the low min(length, width) bytes of value with bytes (least significant first).
std::uint64_t replaceLow(std::uint64_t value, const void* bytes, std::uint32_t length, std::uint32_t width);

}  // namespace GPF

#endif
