/*
 * Holds a whole binary recipe file in memory and hands it out field by field, turning the file's
 * byte order into the PC's. loadFile or assign fills m_bytes, and the field readers then move the
 * shared m_position forward; a failed read does not move it back. readHeaderField and
 * readEntryField choose how a field is converted and pass plain numbers on to readNumberField.
 * Fields must be asked for in file order, an entry's Length and DataType before its Value.
 */
#include "GPF/readBuffer.h"

#include <cstdio>
#include <vector>

namespace GPF {

void readBuffer::clear() {
    m_bytes.clear();
    m_position = 0;
}

void readBuffer::assign(const std::string& bytes) {
    clear();
    // bytes must not be m_bytes itself, which clear() has just emptied.
    if (bytes.size() <= GPF_MAX_FILE_SIZE) {
        m_bytes = bytes;
    }
}

void readBuffer::loadFile(const char* path) {
    clear();
    if (path == nullptr) {
        return;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return;
    }
    char chunk[65536];
    std::size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Tested before appending, so m_bytes stays within the limit; a file of exactly the limit
        // still loads.
        if (m_bytes.size() + got > GPF_MAX_FILE_SIZE) {
            tooLarge = true;
            break;
        }
        m_bytes.append(chunk, got);
    }
    // Must be asked before fclose, after which file is no longer valid.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge || failed) {
        clear();
    }
}

bool readBuffer::read(std::uint32_t count, std::string* out) {
    // The position test also keeps remaining() from wrapping below zero, m_position being public.
    if (out == nullptr || m_position >= m_bytes.size()) {
        return false;
    }
    const std::uint32_t take = count < remaining() ? count : remaining();
    out->assign(m_bytes, m_position, take);
    m_position += take;
    return true;
}

bool readBuffer::readExactly(std::uint32_t count, std::string& out) {
    if (!read(count, &out)) {
        return false;
    }
    return out.size() == count;
}

bool readBuffer::readNumberField(GPF_ObjectIf& object, std::uint32_t id) {
    const std::int32_t size = object.getFieldSize(id);
    // The number array below has four bytes; wider or negative sizes are refused before anything
    // is consumed.
    if (size < 0 || size > 4) {
        return false;
    }
    std::string bytes;
    if (!readExactly(static_cast<std::uint32_t>(size), bytes)) {
        return false;
    }
    std::uint8_t number[4] = {};
    if (!SDT::convertByteOrder(bytes.data(), number, static_cast<std::uint32_t>(size), SDT_CODE_INVALID)) {
        return false;
    }
    return object.setField(number, static_cast<std::uint32_t>(size), id);
}

bool readBuffer::readHeaderField(paramFile& header, std::uint32_t id) {
    const std::int32_t size = header.getFieldSize(id);
    if (header.isTimeField(id)) {
        std::string bytes;
        if (size < 0 || !readExactly(static_cast<std::uint32_t>(size), bytes)) {
            return false;
        }
        std::uint8_t stamp[SDT_TIME96_SIZE] = {};
        if (!SDT::convertByteOrder(bytes.data(), stamp, static_cast<std::uint32_t>(bytes.size()), SDT_CODE_TIME96)) {
            return false;
        }
        return header.setField(stamp, SDT_TIME96_SIZE, id);
    }
    if (header.isStringField(id)) {
        std::string bytes;
        if (size < 0 || !readExactly(static_cast<std::uint32_t>(size), bytes)) {
            return false;
        }
        return header.setField(bytes.data(), static_cast<std::uint32_t>(bytes.size()), id);
    }
    return readNumberField(header, id);
}

bool readBuffer::readEntryField(paramFileData& entry, std::uint32_t id) {
    if (id != GPF_FIELD_VALUE) {
        return readNumberField(entry, id);
    }
    // A Length of 0 at the very end of the buffer fails, because read refuses there even for zero
    // bytes.
    const std::uint32_t length = entry.m_length;
    std::string bytes;
    if (!readExactly(length, bytes)) {
        return false;
    }
    std::vector<std::uint8_t> value(length, 0);
    if (!SDT::convertByteOrder(bytes.data(), value.data(), length, entry.m_dataType)) {
        return false;
    }
    return entry.setValue(value.data(), length);
}

}  // namespace GPF
