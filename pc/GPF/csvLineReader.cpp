#include "GPF/csvLineReader.h"

#include <sys/stat.h>

#include "GPF/readBuffer.h"

namespace GPF {

csvLineReader::csvLineReader() = default;

csvLineReader::csvLineReader(const char* path) : m_fileName(path != nullptr ? path : "") { open(); }

csvLineReader::csvLineReader(const csvLineReader& other)
    : m_fileName(other.m_fileName), m_separator(other.m_separator) {
    if (!m_fileName.empty()) {
        open();
    }
}

csvLineReader::~csvLineReader() {
    m_fileName.clear();
    m_stream.close();
}

void csvLineReader::open() {
    m_failed = true;
    struct stat info {};
    if (m_fileName.empty() || ::stat(m_fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > GPF_MAX_FILE_SIZE) {
        return;
    }
    m_stream.open(m_fileName, std::ios::in | std::ios::binary);
    m_failed = !m_stream.is_open();
}

std::size_t csvLineReader::readLines(std::vector<std::string>& lines, bool append) {
    if (!append) {
        lines.clear();
    }
    if (m_failed) {
        return lines.size();
    }
    std::string line;
    while (std::getline(m_stream, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines.size();
}

std::size_t csvLineReader::splitLine(const std::string& line, std::vector<std::string>& cells, bool append) const {
    if (!append) {
        cells.clear();
    }
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find(m_separator, start);
        if (end == std::string::npos) {
            cells.push_back(line.substr(start));
            break;
        }
        cells.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return cells.size();
}

}  // namespace GPF
