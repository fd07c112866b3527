/*
 * Writes recipe and parameter records to disk and keeps the last record read, together with column
 * settings and description texts. writeFile builds the whole content in memory and puts it in
 * place in one go. openCsvFile instead starts a session that writeText and appendCsvTable extend
 * and closeOpenCsvFile ends by renaming the temporary file. While m_file is non-null, m_openTemp
 * and m_openTarget name the two files of that session. The number parser and the entry image
 * functions are static and touch none of this state.
 */
#include "GPF/paramFileHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GPF/CRC16_CCITT.h"

namespace GPF {

namespace {

// Owner may write, everyone may read. It is set with fchmod, so the process umask does not narrow
// it.
constexpr mode_t kNewFileMode = 0644;

// A temporary file beside path, with the mode of the file it will replace
// (kNewFileMode for a new one): its name, or empty when none could be made.
std::string makeTemp(const std::string& path, int& fd) {
    // mkstemp overwrites the six X in place and so needs a writable string. Staying in the
    // target's directory matters because rename cannot cross file systems.
    std::string name = path + ".XXXXXX";
    fd = ::mkstemp(&name[0]);
    if (fd < 0) {
        return std::string();
    }
    // mkstemp creates files for the owner alone, so without this step a replaced file would lose
    // its permissions. The mask strips the file type bits: 0100664 becomes 0664.
    struct stat target {};
    ::fchmod(fd, ::stat(path.c_str(), &target) == 0 ? (target.st_mode & 07777) : kNewFileMode);
    return name;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives -1 for other characters, which callers must test before casting to unsigned.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::uint16_t crcOfBytes(std::uint16_t crc, const void* bytes, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t at = 0; at < count; at += UINT16_MAX) {
        // update_crc_range is handed a 16-bit count, so long input goes in pieces, each continuing
        // from the previous CRC: 70000 bytes are 65535 and then 4465. A count of 0 returns crc
        // unchanged.
        const std::size_t chunk = count - at < UINT16_MAX ? count - at : UINT16_MAX;
        crc = CRC16_CCITT::update_crc_range(crc, in + at, static_cast<std::uint16_t>(chunk));
    }
    return crc;
}

int writeFileReplacing(const char* path, const std::string& bytes) {
    int fd = -1;
    // path becomes a std::string here, so it must not be null; writeFile checks that beforehand.
    const std::string temp = makeTemp(path, fd);
    if (temp.empty()) {
        return GPF_ERR_FILE_OPEN_FAILED;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may accept fewer bytes than offered, so each round continues where the last one
        // ended.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupting signal is no failure; this must be tested before the general error test,
        // which gives up.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Closed before the result is judged, so the descriptor is released after a short write too,
    // and an error reported only at close still counts.
    const bool closed = ::close(fd) == 0;
    // The order matters: rename runs only once all bytes are written and the close succeeded.
    if (written != bytes.size() || !closed || std::rename(temp.c_str(), path) != 0) {
        ::unlink(temp.c_str());
        return GPF_ERR_FILE_WRITE;
    }
    return GPF_NO_ERROR;
}

paramFileHandler::paramFileHandler() = default;

paramFileHandler::paramFileHandler(const paramFileHandler* other) {
    if (other != nullptr) {
        *this = *other;
    }
}

paramFileHandler::paramFileHandler(const paramFileHandler& other) { *this = other; }

paramFileHandler& paramFileHandler::operator=(const paramFileHandler& other) {
    if (this != &other) {
        // m_file and its two names are left out, so two handlers never share, close or rename the
        // same open file. A handler made by copying starts without column settings and
        // descriptions.
        m_dataReady = other.m_dataReady;
        m_buffer = other.m_buffer;
        m_paramFile = other.m_paramFile;
        m_fileName = other.m_fileName;
    }
    return *this;
}

paramFileHandler::~paramFileHandler() {
    // The result is lost here; a caller who must know whether the file was put in place has to
    // close it through appendCsvTable.
    closeOpenCsvFile();
    m_paramFile.clear();
    m_buffer.clear();
}

// Column settings, descriptions and an open CSV file survive a reset.
void paramFileHandler::reset() {
    m_dataReady = false;
    m_fileName.clear();
    m_buffer.clear();
    m_paramFile.clear();
}

bool paramFileHandler::getColumnEnabled(std::int32_t id, int useDefaults) const {
    auto found = m_columnEnabled.find(id);
    // A stored false is an explicit choice, distinct from a column that was never set.
    if (found != m_columnEnabled.end()) {
        return found->second;
    }
    if (useDefaults == 1) {
        return isFieldEnabledByDefault(id);
    }
    return true;
}

void paramFileHandler::setColumnEnabled(std::int32_t id, bool enabled) { m_columnEnabled[id] = enabled; }

void paramFileHandler::setDescriptionText(std::int32_t index, std::uint8_t subIndex, const std::string& text) {
    // A later text for the same address replaces the earlier one. An empty text is stored as well,
    // but reads back like a missing one.
    m_descriptions[paramFile::makeEntryKey(index, subIndex)] = text;
}

std::string paramFileHandler::getDescriptionText(std::int32_t index, std::uint8_t subIndex) const {
    auto found = m_descriptions.find(paramFile::makeEntryKey(index, subIndex));
    return found == m_descriptions.end() ? std::string() : found->second;
}

paramFileData* paramFileHandler::findEntry(std::int32_t index, std::uint8_t subIndex) const {
    // Searches the handler's own record whether or not m_dataReady is set.
    return m_paramFile.findEntry(index, subIndex);
}

int paramFileHandler::writeFile(const char* path, int format, const paramFile* record) {
    if (path == nullptr || *path == '\0') {
        return GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    if (format != GPF_FORMAT_CSV && format != GPF_FORMAT_BINARY) {
        return GPF_ERR_UNSUPPORTED_FORMAT;
    }
    // A record passed in wins and does not need m_dataReady; the flag guards just the handler's
    // own record.
    const paramFile* source = record != nullptr ? record : (m_dataReady ? &m_paramFile : nullptr);
    if (source == nullptr) {
        return GPF_ERR_DATA_NOT_READY;
    }
    std::string bytes;
    const int result = format == GPF_FORMAT_BINARY ? writeBinRecipe(bytes, *source) : writeCsvRecipe(bytes, *source);
    // Returning here means a refused record never causes a temporary file to be made.
    if (result != GPF_NO_ERROR) {
        return result;
    }
    return writeFileReplacing(path, bytes);
}

int paramFileHandler::openCsvFile(const char* path, const paramFile* record) {
    if (path == nullptr || *path == '\0' || record == nullptr) {
        return GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    // An earlier session is finished first, which puts its file in place. Since the arguments were
    // checked before this, a bad call leaves that session open.
    closeOpenCsvFile();
    int fd = -1;
    const std::string temp = makeTemp(path, fd);
    if (temp.empty()) {
        return GPF_ERR_FILE_OPEN_FAILED;
    }
    // From here the stream owns fd and fclose closes it. If fdopen fails, fd still belongs to this
    // method and must be closed by hand.
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
        return GPF_ERR_FILE_OPEN_FAILED;
    }
    // closeOpenCsvFile renames by these names, so they are set as soon as the stream exists.
    m_openTarget = path;
    m_openTemp = temp;
    std::string bytes;
    const int result = writeCsvRecipe(bytes, *record);
    if (result == GPF_NO_ERROR && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        return GPF_ERR_FILE_WRITE;
    }
    return result;
}

int paramFileHandler::appendCsvTable(const paramFile* record, bool close, bool withHeader) {
    if (m_file == nullptr) {
        return GPF_ERR_INVALID_FILE_HANDLE;
    }
    if (record == nullptr) {
        return GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    std::string bytes;
    writeCsvTable(bytes, *record, withHeader);
    int result = GPF_NO_ERROR;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        result = GPF_ERR_FILE_WRITE;
    }
    // The close takes place even after a failed write, and the earlier error is the one returned.
    if (close) {
        const int closed = closeOpenCsvFile();
        if (result == GPF_NO_ERROR) {
            result = closed;
        }
    }
    return result;
}

int paramFileHandler::writeText(const char* text) {
    if (m_file == nullptr) {
        return GPF_ERR_INVALID_FILE_HANDLE;
    }
    if (text == nullptr) {
        return GPF_NO_ERROR;
    }
    const std::size_t length = std::strlen(text);
    // The stream buffers, so success means the text was accepted; a disk error may show up only at
    // the close.
    return std::fwrite(text, 1, length, m_file) == length ? GPF_NO_ERROR : GPF_ERR_FILE_WRITE;
}

int paramFileHandler::closeOpenCsvFile() {
    // Having nothing open counts as success, which lets the destructor and openCsvFile call this
    // unconditionally.
    if (m_file == nullptr) {
        return GPF_NO_ERROR;
    }
    // Read before fclose, after which the stream no longer exists. The error flag persists, so a
    // write that failed in an earlier call also prevents the rename.
    const bool good = std::ferror(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
    // fclose ends the stream even when it fails, so the pointer must go in either case.
    m_file = nullptr;
    int result = GPF_NO_ERROR;
    if (!good || !closed || std::rename(m_openTemp.c_str(), m_openTarget.c_str()) != 0) {
        ::unlink(m_openTemp.c_str());
        result = GPF_ERR_FILE_WRITE;
    }
    m_openTemp.clear();
    m_openTarget.clear();
    return result;
}

// Checks the syntax by hand and calls strtod on accepted text alone, because strtod would also
// take "inf" or "nan" and quietly stop at trailing characters.
CsvNumber paramFileHandler::parseNumber(const std::string& text, double& value) {
    value = 0;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    if (begin == end) {
        return CsvNumber::Blank;
    }
    std::size_t at = begin;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    // Requires a character after the prefix. A bare "0x" falls through to the decimal rule, which
    // reads the 0, stops at the x and reports Malformed.
    if (end - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        at += 2;
        // Sixteen hexadecimal digits fill 64 bits, so the sum below cannot overflow. Leading zeros
        // count towards the limit.
        if (end - at > 16) {
            return CsvNumber::Malformed;
        }
        std::uint64_t number = 0;
        for (; at < end; ++at) {
            const int digit = hexDigit(text[at]);
            if (digit < 0) {
                return CsvNumber::Malformed;
            }
            number = number * 16 + static_cast<std::uint64_t>(digit);
        }
        // Negated after the conversion, as an unsigned number would wrap: "-0x10" gives -16. Above
        // 2^53 the double may round.
        value = negative ? -static_cast<double>(number) : static_cast<double>(number);
        return CsvNumber::Valid;
    }
    // Decimal: digits, an optional fraction, an optional exponent.
    std::size_t digits = 0;
    std::size_t scan = at;
    while (scan < end && std::isdigit(static_cast<unsigned char>(text[scan]))) {
        ++scan;
        ++digits;
    }
    // Digits on both sides of the point add to one count, so "5." and ".5" pass while "." or a
    // lone sign fails below.
    if (scan < end && text[scan] == '.') {
        ++scan;
        while (scan < end && std::isdigit(static_cast<unsigned char>(text[scan]))) {
            ++scan;
            ++digits;
        }
    }
    if (digits == 0) {
        return CsvNumber::Malformed;
    }
    if (scan < end && (text[scan] == 'e' || text[scan] == 'E')) {
        ++scan;
        if (scan < end && (text[scan] == '+' || text[scan] == '-')) {
            ++scan;
        }
        std::size_t exponentDigits = 0;
        while (scan < end && std::isdigit(static_cast<unsigned char>(text[scan]))) {
            ++scan;
            ++exponentDigits;
        }
        // Rejects "1e" and "1e+".
        if (exponentDigits == 0) {
            return CsvNumber::Malformed;
        }
    }
    // Something is left over, as in "12abc" or "1 2".
    if (scan != end) {
        return CsvNumber::Malformed;
    }
    const std::string number = text.substr(begin, end - begin);
    value = std::strtod(number.c_str(), nullptr);
    // Well-formed text can still exceed a double: "1e999" becomes infinity and is rejected, with
    // value set back to 0.
    if (!std::isfinite(value)) {
        value = 0;
        return CsvNumber::Malformed;
    }
    return CsvNumber::Valid;
}

void paramFileHandler::appendEntryImage(std::string& out, const paramFileData& entry) {
    auto put = [&out](std::uint64_t value, int count) {
        // Highest byte first: put(0x1234, 2) appends 12 34.
        for (int i = count - 1; i >= 0; --i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    // Without a present index the image consists of the value bytes alone, which also changes the
    // checksum.
    if (entry.isFieldPresent(GPF_FIELD_INDEX)) {
        put(static_cast<std::uint32_t>(entry.m_index), 4);
        put(entry.m_subIndex, 1);
        put(static_cast<std::uint32_t>(entry.m_dataType), 4);
        put(entry.m_length, 2);
    }
    // The Length value bytes as the record holds them, zeros added.
    const std::uint32_t length = entry.m_length;
    // Leaves out the zero byte that setValue added.
    const std::uint32_t held = entry.m_valueSize > 0 ? entry.m_valueSize - 1 : 0;
    auto byteAt = [&entry, held](std::uint32_t i) -> char {
        return static_cast<char>(i < held ? entry.m_value[i] : 0);
    };
    if (entry.m_dataType == SDT_CODE_VECTOR) {
        // A VECTOR is a byte sequence, not a number, so its order is kept.
        for (std::uint32_t i = 0; i < length; ++i) {
            out.push_back(byteAt(i));
        }
    } else if (entry.m_dataType == SDT_CODE_TIME96 && length >= SDT_TIME96_SIZE) {
        // Seconds and microseconds are two numbers, each reversed on its own; reversing all twelve
        // bytes at once would put the microseconds first.
        for (std::uint32_t i = 8; i > 0; --i) {
            out.push_back(byteAt(i - 1));
        }
        for (std::uint32_t i = 12; i > 8; --i) {
            out.push_back(byteAt(i - 1));
        }
        // Bytes beyond the time stamp follow in stored order.
        for (std::uint32_t i = SDT_TIME96_SIZE; i < length; ++i) {
            out.push_back(byteAt(i));
        }
    } else {
        // The lowest byte is stored first, so going backwards gives big-endian with the padding in
        // front: bytes 34 12 with Length 4 become 00 00 12 34.
        for (std::uint32_t i = length; i > 0; --i) {
            out.push_back(byteAt(i - 1));
        }
    }
}

std::uint16_t paramFileHandler::entryChecksum(std::uint16_t crc, const paramFileData& entry) {
    std::string image;
    appendEntryImage(image, entry);
    // Passing one entry's result as crc for the next covers several entries in sequence. Padding
    // zeros are part of the image and count too.
    return crcOfBytes(crc, image.data(), image.size());
}

}  // namespace GPF
