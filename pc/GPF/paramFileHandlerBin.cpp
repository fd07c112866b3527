// Binary recipe files: reading and writing.

#include "GPF/CRC16_CCITT.h"
#include "GPF/paramFileHandler.h"

namespace GPF {

namespace {

// The highest byte goes first: putBig(out, 0x1234, 2) appends 12 34. With a value of 0 it also
// serves to write a run of count zero bytes.
void putBig(std::string& out, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A header field of the record in file order, unless its present bit is cleared.
void putHeaderField(std::string& out, const paramFile& record, std::uint32_t id, std::uint64_t value, int count) {
    if (record.isFieldPresent(id)) {
        putBig(out, value, count);
    }
}

}  // namespace

// Magic number and version are checked before the rest is parsed, so a foreign file is refused
// early with its own error code. The codes thrown inside the try block become return values here.
int paramFileHandler::readBinFile(const char* path) {
    if (path == nullptr || *path == '\0') {
        return GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    m_buffer.loadFile(path);
    // loadFile reports nothing itself; an unreadable, oversized or empty file leaves zero bytes,
    // and this test catches it. The earlier record is still untouched at this point.
    if (m_buffer.m_position >= m_buffer.size()) {
        return GPF_ERR_FILE_OPEN_FAILED;
    }
    m_fileName = path;
    m_dataReady = false;
    m_paramFile.clear();
    try {
        if (!m_buffer.readHeaderField(m_paramFile, GPF_FIELD_MAGIC_NUMBER)) {
            throw GPF_Exception(GPF_ERR_FILE_READ);
        }
        if (m_paramFile.m_magicNumber != GPF_MAGIC_NUMBER) {
            throw GPF_Exception(GPF_ERR_UNKNOWN_MAGIC_NUMBER);
        }
        if (!m_buffer.readHeaderField(m_paramFile, GPF_FIELD_FILE_VERSION)) {
            throw GPF_Exception(GPF_ERR_FILE_READ);
        }
        if (m_paramFile.m_fileVersion != GPF_FILE_VERSION) {
            throw GPF_Exception(GPF_ERR_UNKNOWN_FILE_TYPE);
        }
    } catch (const GPF_Exception& error) {
        return error.m_error;
    }
    return readBinRecipe(m_buffer);
}

int paramFileHandler::readBinRecipe(readBuffer& buffer) {
    bool headerComplete = true;
    for (std::uint32_t id : {GPF_FIELD_DEVICE_TYPE, GPF_FIELD_PRODUCT_CODE, GPF_FIELD_TIME}) {
        // The read stands left of && so that it runs even when an earlier field failed; swapped,
        // the short circuit would skip it.
        headerComplete = buffer.readHeaderField(m_paramFile, id) && headerComplete;
    }
    std::string reserved;
    // read may hand back fewer bytes than asked and still return true, hence the size test. The
    // content is discarded.
    headerComplete = buffer.read(GPF_BIN_RESERVED_SIZE, &reserved) && reserved.size() == GPF_BIN_RESERVED_SIZE &&
                     headerComplete;
    for (std::uint32_t id : {GPF_FIELD_CHECKSUM, GPF_FIELD_NUMBER_OF_ENTRIES}) {
        headerComplete = buffer.readHeaderField(m_paramFile, id) && headerComplete;
    }
    m_paramFile.m_fileType = GPF_FILE_RECIPE;
    m_paramFile.m_inputFileName = m_fileName;
    if (!headerComplete) {
        // A file shorter than its header: what was read stays, no data.
        return GPF_ERR_FILE_READ;
    }

    std::uint16_t crc = CRC16_CCITT::initialize_crc();
    std::uint32_t added = 0;
    for (std::uint32_t n = 0; n < m_paramFile.m_numberOfEntries; ++n) {
        // When the count promises more entries than the bytes hold, added stays below it and the
        // result is GPF_ERR_INCOMPLETE_DATA, with the entries read so far kept.
        if (buffer.remaining() == 0) {
            break;
        }
        const std::uint32_t start = buffer.m_position;
        paramFileData entry;
        // The bytes a failed entry consumed stay consumed and are left out of the checksum.
        if (readBinEntry(buffer, &entry) != GPF_NO_ERROR) {
            continue;
        }
        m_paramFile.addEntry(entry);
        crc = crcOfBytes(crc, buffer.m_bytes.data() + start, buffer.m_position - start);
        ++added;
    }
    // Taken over the raw file bytes of the accepted entries. It is stored beside m_checksum and
    // not compared here, so a mismatch does not change the return value.
    m_paramFile.m_calculatedChecksum = CRC16_CCITT::finalize_crc(crc);
    m_dataReady = true;
    return added == m_paramFile.m_numberOfEntries ? GPF_NO_ERROR : GPF_ERR_INCOMPLETE_DATA;
}

int paramFileHandler::readBinEntry(readBuffer& buffer, paramFileData* entry) {
    if (entry == nullptr) {
        return GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    // The order matters: it is the file order, and readEntryField takes the value's width and type
    // from the Length and DataType already stored in entry.
    for (std::uint32_t id : {GPF_FIELD_INDEX, GPF_FIELD_SUBINDEX, GPF_FIELD_DATATYPE, GPF_FIELD_LENGTH, GPF_FIELD_VALUE}) {
        if (!buffer.readEntryField(*entry, id)) {
            return GPF_ERR_ENTRY_FIELD;
        }
    }
    return GPF_NO_ERROR;
}

// Refusals come before the first append to out, so a rejected record leaves out as it was. The
// entries are encoded first because their checksum belongs in the header ahead of them.
int paramFileHandler::writeBinRecipe(std::string& out, const paramFile& record) const {
    if (record.m_fileType == GPF_FILE_RECIPE) {
        if (record.m_magicNumber != GPF_MAGIC_NUMBER) {
            return GPF_ERR_UNKNOWN_MAGIC_NUMBER;
        }
        if (record.m_fileVersion != GPF_FILE_VERSION) {
            return GPF_ERR_UNKNOWN_FILE_TYPE;
        }
    }
    // The count field is two bytes wide, so 65535 entries is the limit.
    if (record.m_entries.size() > UINT16_MAX) {
        return GPF_ERR_INCOMPLETE_DATA;
    }
    std::string entries;
    for (const auto& item : record.m_entries) {
        const paramFileData& entry = *item.second;
        if (entry.m_length == 0 || entry.m_dataType == SDT_CODE_INVALID) {
            return GPF_ERR_INCOMPLETE_DATA;
        }
        appendEntryImage(entries, entry);
    }
    const std::uint16_t crc =
        CRC16_CCITT::finalize_crc(crcOfBytes(CRC16_CCITT::initialize_crc(), entries.data(), entries.size()));

    out.reserve(GPF_BIN_HEADER_SIZE + entries.size());
    // Every record goes out in the recipe form: magic number and version.
    putHeaderField(out, record, GPF_FIELD_MAGIC_NUMBER, GPF_MAGIC_NUMBER, 2);
    putHeaderField(out, record, GPF_FIELD_FILE_VERSION, GPF_FILE_VERSION, 2);
    putHeaderField(out, record, GPF_FIELD_DEVICE_TYPE, record.m_deviceType, 4);
    putHeaderField(out, record, GPF_FIELD_PRODUCT_CODE, record.m_productCode, 4);
    // Seconds and microseconds form one 12-byte field; sharing an id, they are written or left out
    // together.
    putHeaderField(out, record, GPF_FIELD_TIME, static_cast<std::uint64_t>(record.m_time.seconds), 8);
    putHeaderField(out, record, GPF_FIELD_TIME, record.m_time.microseconds, 4);
    putBig(out, 0, GPF_BIN_RESERVED_SIZE);
    putHeaderField(out, record, GPF_FIELD_CHECKSUM, crc, 2);
    putHeaderField(out, record, GPF_FIELD_NUMBER_OF_ENTRIES, record.m_entries.size(), 2);
    out += entries;
    return GPF_NO_ERROR;
}

}  // namespace GPF
