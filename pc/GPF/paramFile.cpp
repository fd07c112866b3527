/*
 * Holds the header values of a recipe or parameter file and owns its entries in a map. Generic
 * callers reach the header through numeric field ids: setField takes raw bytes in, getField gives
 * them out after getFieldSize has set the required size, and getFieldText formats them for people.
 * Each of these has its own switch over the ids, so a new field must be added to each one that
 * should know it. Entries are reached by index and sub-index, which makeEntryKey packs into the
 * map key. Pointers handed out by findEntry and getEntries remain owned by the map and last as
 * long as the entry does.
 */
#include "GPF/paramFile.h"

#include <cstdio>

namespace GPF {

namespace {

// Pads to eight digits whatever the width of the field, so a 16-bit 0x1234 prints as 0x00001234.
// That is 10 characters and a terminator, within the 16 bytes.
std::string hexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace

paramFile::paramFile(std::int32_t fileType) : m_fileType(fileType) {}

// Starts from the default member values and then assigns, so members that operator= leaves alone
// have their defaults in the copy, not the source's values.
paramFile::paramFile(const paramFile& other) : GPF_ObjectIf() { *this = other; }

paramFile& paramFile::operator=(const paramFile& other) {
    // Without this check, assigning a record to itself would destroy its entries in clear() before
    // they could be copied.
    if (this == &other) {
        return *this;
    }
    clear();
    m_magicNumber = other.m_magicNumber;
    m_fileVersion = other.m_fileVersion;
    m_productCode = other.m_productCode;
    m_deviceType = other.m_deviceType;
    m_checksum = other.m_checksum;
    m_calculatedChecksum = other.m_calculatedChecksum;
    m_numberOfEntries = other.m_numberOfEntries;
    m_time = other.m_time;
    m_inputFileName = other.m_inputFileName;
    for (const auto& entry : other.m_entries) {
        // Each entry is duplicated, so the two records share none, and changing an entry through
        // one leaves the other as it was.
        m_entries[entry.first] = std::make_unique<paramFileData>(*entry.second);
    }
    m_fileType = other.m_fileType;
    return *this;
}

paramFile::~paramFile() { clear(); }

bool paramFile::isTimeField(std::uint32_t id) const { return id == GPF_FIELD_TIME; }

bool paramFile::isStringField(std::uint32_t id) const { return id == GPF_FIELD_INPUT_FILE_NAME; }

int paramFile::getObjectType() const { return GPF_OBJECT_HEADER; }

bool paramFile::setField(const void* bytes, std::uint32_t length, std::uint32_t id) {
    // A null pointer is refused as soon as a length claims that there are bytes behind it.
    if (bytes == nullptr && length > 0) {
        return false;
    }
    switch (id) {
    case GPF_FIELD_MAGIC_NUMBER:
        m_magicNumber = static_cast<std::uint16_t>(replaceLow(m_magicNumber, bytes, length, 2));
        return true;
    case GPF_FIELD_FILE_VERSION:
        m_fileVersion = static_cast<std::uint16_t>(replaceLow(m_fileVersion, bytes, length, 2));
        return true;
    case GPF_FIELD_CHECKSUM:
        m_checksum = static_cast<std::uint16_t>(replaceLow(m_checksum, bytes, length, 2));
        return true;
    case GPF_FIELD_NUMBER_OF_ENTRIES:
        m_numberOfEntries = static_cast<std::uint16_t>(replaceLow(m_numberOfEntries, bytes, length, 2));
        return true;
    case GPF_FIELD_DEVICE_TYPE:
        m_deviceType = static_cast<std::uint32_t>(replaceLow(m_deviceType, bytes, length, 4));
        return true;
    case GPF_FIELD_PRODUCT_CODE:
        m_productCode = static_cast<std::uint32_t>(replaceLow(m_productCode, bytes, length, 4));
        return true;
    case GPF_FIELD_SOFTWARE_VERSION:
        m_softwareVersion = static_cast<std::uint32_t>(replaceLow(m_softwareVersion, bytes, length, 4));
        return true;
    case GPF_FIELD_INTEGRATION_LEVEL:
        m_integrationLevel = static_cast<std::uint32_t>(replaceLow(m_integrationLevel, bytes, length, 4));
        return true;
    case GPF_FIELD_TIME: {
        // Short input is refused before either part is changed, so seconds and microseconds come
        // from the same stamp. The layout is 8 bytes of seconds, then 4 bytes of microseconds at
        // offset 8; bytes beyond these are ignored.
        if (length < SDT_TIME96_SIZE) {
            return false;
        }
        const auto* in = static_cast<const std::uint8_t*>(bytes);
        m_time.seconds = static_cast<std::int64_t>(replaceLow(0, in, 8, 8));
        m_time.microseconds = static_cast<std::uint32_t>(replaceLow(0, in + 8, 4, 4));
        return true;
    }
    case GPF_FIELD_FILE_DESCRIPTION:
        // Takes exactly length bytes, so the text needs no terminator and zero bytes within it are
        // kept.
        m_fileDescription.assign(static_cast<const char*>(bytes), length);
        return true;
    case GPF_FIELD_INPUT_FILE_NAME:
        m_inputFileName.assign(static_cast<const char*>(bytes), length);
        return true;
    default:
        return false;
    }
}

// A size of 0 is valid and means an empty input file name; -1 means that getField does not serve
// the id. Software version, integration level and file description are among those, although
// setField accepts them.
std::int32_t paramFile::getFieldSize(std::uint32_t id) const {
    switch (id) {
    case GPF_FIELD_MAGIC_NUMBER:
    case GPF_FIELD_FILE_VERSION:
    case GPF_FIELD_CHECKSUM:
    case GPF_FIELD_NUMBER_OF_ENTRIES:
        return 2;
    case GPF_FIELD_DEVICE_TYPE:
    case GPF_FIELD_PRODUCT_CODE:
        return 4;
    case GPF_FIELD_TIME:
        return static_cast<std::int32_t>(SDT_TIME96_SIZE);
    case GPF_FIELD_INPUT_FILE_NAME:
        return static_cast<std::int32_t>(m_inputFileName.size());
    default:
        return -1;
    }
}

bool paramFile::getField(void* buffer, std::uint32_t bufferSize, std::uint32_t id) const {
    const std::int32_t size = getFieldSize(id);
    // The negative size is ruled out before the cast to unsigned, which would turn -1 into
    // 4294967295. A null buffer passes when there is nothing to copy, as with an empty input file
    // name.
    if (size < 0 || static_cast<std::uint32_t>(size) > bufferSize || (buffer == nullptr && size > 0)) {
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    switch (id) {
    case GPF_FIELD_MAGIC_NUMBER:
        putLittle(out, m_magicNumber, 2);
        break;
    case GPF_FIELD_FILE_VERSION:
        putLittle(out, m_fileVersion, 2);
        break;
    case GPF_FIELD_CHECKSUM:
        putLittle(out, m_checksum, 2);
        break;
    case GPF_FIELD_NUMBER_OF_ENTRIES:
        putLittle(out, m_numberOfEntries, 2);
        break;
    case GPF_FIELD_DEVICE_TYPE:
        putLittle(out, m_deviceType, 4);
        break;
    case GPF_FIELD_PRODUCT_CODE:
        putLittle(out, m_productCode, 4);
        break;
    case GPF_FIELD_TIME:
        return copyTimeStamp(m_time, out, bufferSize);
    case GPF_FIELD_INPUT_FILE_NAME:
        // out may be null when the name is empty, and memcpy must not be given a null pointer even
        // for zero bytes. The text is copied without a terminator, so the caller needs
        // getFieldSize to know its length.
        if (size > 0) {
            std::memcpy(out, m_inputFileName.data(), m_inputFileName.size());
        }
        break;
    default:
        return false;
    }
    return true;
}

// The entry count is the one number shown in decimal. An id without a text gives an empty string,
// which gpf-tool's dump uses to leave the line out.
std::string paramFile::getFieldText(std::uint32_t id) const {
    switch (id) {
    case GPF_FIELD_MAGIC_NUMBER:
        return hexText(m_magicNumber);
    case GPF_FIELD_FILE_VERSION:
        return hexText(m_fileVersion);
    case GPF_FIELD_DEVICE_TYPE:
        return hexText(m_deviceType);
    case GPF_FIELD_PRODUCT_CODE:
        return hexText(m_productCode);
    case GPF_FIELD_CHECKSUM:
        return hexText(m_checksum);
    case GPF_FIELD_NUMBER_OF_ENTRIES:
        return std::to_string(m_numberOfEntries);
    case GPF_FIELD_TIME:
        return SDT::timeToText(m_time);
    case GPF_FIELD_INPUT_FILE_NAME:
        return m_inputFileName;
    default:
        return std::string();
    }
}

void paramFile::clear() {
    m_magicNumber = 0;
    m_fileVersion = 0;
    m_productCode = 0;
    m_deviceType = 0;
    m_checksum = 0;
    m_calculatedChecksum = 0;
    m_numberOfEntries = 0;
    m_time = SDT_Time96();
    deleteEntries();
}

// Makes pointers from findEntry and getEntries invalid. m_numberOfEntries is a header value of its
// own: neither this nor addEntry adjusts it, so whoever changes the entries must set it.
void paramFile::deleteEntries() { m_entries.clear(); }

void paramFile::addEntry(const paramFileData& entry) {
    // Replacing an entry destroys the old object, so a pointer obtained earlier for this address
    // must be fetched again.
    m_entries[makeEntryKey(entry.m_index, entry.m_subIndex)] = std::make_unique<paramFileData>(entry);
}

paramFileData* paramFile::findEntry(std::int32_t index, std::uint8_t subIndex) const {
    auto found = m_entries.find(makeEntryKey(index, subIndex));
    return found == m_entries.end() ? nullptr : found->second.get();
}

std::uint32_t paramFile::makeEntryKey(std::int32_t index, std::uint8_t subIndex) {
    // Index 100 with sub-index 3 gives 25600 + 3 = 25603, and 101 with 1 gives 25857, so ascending
    // keys run by index first. The index is cast before the shift so that the shift is done on an
    // unsigned value. Its top 8 bits are shifted out: indexes 1 and 16777217 give the same key, so
    // distinct entries need indexes that differ in the low 24 bits.
    return static_cast<std::uint32_t>(subIndex) | (static_cast<std::uint32_t>(index) << 8);
}

// The result is 0 whether or not the entry exists; a caller who needs to know must ask findEntry.
std::int32_t paramFile::setEntryDescription(std::int32_t index, std::uint8_t subIndex, const std::string& text) {
    if (paramFileData* entry = findEntry(index, subIndex)) {
        entry->m_description = text;
    }
    return 0;
}

std::string paramFile::getEntryDescription(std::int32_t index, std::uint8_t subIndex) const {
    const paramFileData* entry = findEntry(index, subIndex);
    if (entry == nullptr) {
        return std::string();
    }
    // Lets sub-index 1 describe the whole index: if 100.3 has no description, that of 100.1 is
    // returned, and if that is empty or missing too, the result is empty. Sub-indexes 0 and 1 have
    // no fallback.
    if (entry->m_description.empty() && subIndex > 1) {
        const paramFileData* first = findEntry(index, 1);
        return first != nullptr ? first->m_description : std::string();
    }
    return entry->m_description;
}

void paramFile::getEntries(std::vector<paramFileData*>& list, bool append) const {
    if (!append) {
        list.clear();
    }
    for (const auto& entry : m_entries) {
        // The list borrows the entries and must not delete them; changes made through these
        // pointers alter the record itself.
        list.push_back(entry.second.get());
    }
}

}  // namespace GPF
