/*
 * Reads quoted CSV text in two passes and formats single cells so that those passes can undo the
 * formatting. readLines joins physical lines into records, using endsInsideQuotes to see whether a
 * quoted cell is still open; splitLine then walks a finished record again to cut and decode its
 * cells. Both scans must agree on where a quoted cell starts and ends, and both use m_separator,
 * so a different separator has to be set before the first readLines. The stream is consumed as it
 * is read, so a second readLines finds no further records.
 */
#include "GPF/csvLineReader.h"

#include <sys/stat.h>

#include "GPF/readBuffer.h"

namespace GPF {

csvLineReader::csvLineReader() = default;

csvLineReader::csvLineReader(const char* path) : m_fileName(path != nullptr ? path : "") { open(); }

// A stream cannot be copied, so the copy opens the file again by name and starts at its beginning,
// wherever the source had got to. Its failed state comes from its own attempt to open.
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
    // Set first, so that each early return leaves the reader failed. Checking with stat before
    // opening turns away folders and pipes; opening a pipe could block.
    m_failed = true;
    struct stat info {};
    if (m_fileName.empty() || ::stat(m_fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > GPF_MAX_FILE_SIZE) {
        return;
    }
    // Binary mode leaves the bytes untranslated; readLines deals with the CR itself.
    m_stream.open(m_fileName, std::ios::in | std::ios::binary);
    m_failed = !m_stream.is_open();
}

namespace {

bool formulaSign(char c) { return c == '=' || c == '+' || c == '-' || c == '@'; }

// Whether a text (after any apostrophes) begins with a formula sign.
bool looksLikeFormula(const std::string& text, std::size_t from) {
    while (from < text.size() && text[from] == '\'') {
        ++from;
    }
    return from < text.size() && formulaSign(text[from]);
}

// Whether a line, begun inside a quoted cell or not, ends inside one.
bool endsInsideQuotes(const std::string& line, bool inside, char separator) {
    // A line that continues a quoted cell does not begin a new one. Blanks keep cellStart set, as
    // in splitLine: a;"b ends inside quotes, while a"b does not, because its quote comes after
    // other text.
    bool cellStart = !inside;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inside) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    ++i;
                } else {
                    inside = false;
                }
            }
        } else if (c == separator) {
            cellStart = true;
        } else if (c == '"' && cellStart) {
            inside = true;
            cellStart = false;
        } else if (c != ' ') {
            cellStart = false;
        }
    }
    return inside;
}

// The writer's apostrophe before a formula sign taken off (after blanks).
std::string unguarded(std::string cell) {
    const std::size_t first = cell.find_first_not_of(' ');
    if (first != std::string::npos && cell[first] == '\'' && looksLikeFormula(cell, first)) {
        cell.erase(first, 1);
    }
    return cell;
}

}  // namespace

std::string csvCell(const std::string& text, bool textCell, char separator) {
    std::string cell;
    // The apostrophe goes on before the quoting, so it ends up inside the quotes: =a;b is written
    // as "'=a;b". splitLine undoes the two steps in reverse order. Counting apostrophes already
    // there as a prefix lets a text such as '=A1 survive the round trip.
    if (textCell && looksLikeFormula(text, 0)) {
        cell += '\'';
    }
    cell += text;
    if (cell.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::size_t csvLineReader::readLines(std::vector<std::string>& lines, bool append) {
    if (!append) {
        lines.clear();
    }
    if (m_failed) {
        return lines.size();
    }
    std::string line;
    std::string record;
    bool inside = false;
    while (std::getline(m_stream, line)) {
        if (inside) {
            // getline has removed the LF, which belongs to the quoted cell here and is put back.
            record += '\n';
            record += line;
        } else {
            record = line;
        }
        // Scans the new line alone and carries the state over, so a long quoted cell is not
        // scanned again from its start.
        inside = endsInsideQuotes(line, inside, m_separator);
        if (inside) {
            continue;
        }
        // Done after the record is complete, so a CR before a line break within a quoted cell is
        // kept.
        if (!record.empty() && record.back() == '\r') {
            record.pop_back();
        }
        lines.push_back(record);
    }
    if (inside) {
        lines.push_back(record);   // a quote never closed: the rest as it is
    }
    return lines.size();
}

std::size_t csvLineReader::splitLine(const std::string& line, std::vector<std::string>& cells, bool append) const {
    if (!append) {
        cells.clear();
    }
    std::string cell;
    // Tells a last cell from a trailing separator: a;b; gives two cells and ;; gives two empty
    // ones. An opening quote sets it as well, so a line holding just "" gives one empty cell.
    bool pending = false;     // characters read after the last separator
    bool cellStart = true;    // only blanks so far in this cell
    bool inside = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inside) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                // Text after the closing quote is appended to the same cell, so "a"b reads as ab;
                // cellStart stays false, which makes a later quote in that cell an ordinary
                // character.
                inside = false;
            } else {
                cell += c;
            }
            continue;
        }
        if (c == m_separator) {
            cells.push_back(unguarded(cell));
            cell.clear();
            pending = false;
            cellStart = true;
            continue;
        }
        pending = true;
        if (c == '"' && cellStart) {
            inside = true;
            cellStart = false;
            continue;
        }
        if (c != ' ') {
            cellStart = false;
        }
        cell += c;
    }
    if (pending) {
        cells.push_back(unguarded(cell));
    }
    return cells.size();
}

}  // namespace GPF
