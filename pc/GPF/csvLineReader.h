#ifndef GPF_CSVLINEREADER_H
#define GPF_CSVLINEREADER_H

// Reads the records of a CSV file and cuts them into cells at the separator
// ";". Records end at LF; a CR before it is dropped. A cell whose first
// character other than blanks is a double quote is quoted: it runs to the
// next single double quote and may hold separators, line breaks and doubled
// quotes (one quote each). A leading apostrophe that the writer put before
// a text beginning with "=", "+", "-" or "@" is taken off again.

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace GPF {

class csvLineReader {
public:
    csvLineReader();
    // Opens the path for reading; a file that cannot be opened or is larger
    // than GPF_MAX_FILE_SIZE leaves the reader failed (see failed).
    explicit csvLineReader(const char* path);
    csvLineReader(const csvLineReader& other);
    csvLineReader& operator=(const csvLineReader&) = delete;
    ~csvLineReader();

    bool failed() const { return m_failed; }
    // Reads every remaining record (emptying lines first unless append),
    // a quoted cell's line breaks inside its record: the number of texts in
    // lines afterwards.
    std::size_t readLines(std::vector<std::string>& lines, bool append);
    // Cuts the line at every separator (emptying cells first unless append):
    // the number of texts in cells afterwards. A separator at the end adds no
    // empty cell; an empty line gives none.
    std::size_t splitLine(const std::string& line, std::vector<std::string>& cells, bool append) const;

    std::string m_fileName;
    char m_separator = ';';
    std::ifstream m_stream;

private:
    void open();
    bool m_failed = true;
};

// A cell as the CSV writers write it: in double quotes, its quotes doubled,
// when it holds the separator, a quote or a line break; a text cell
// (descriptions, names, text values) that begins with "=", "+", "-" or "@"
// (after any apostrophes) also gets a leading apostrophe, so that no
// spreadsheet takes it for a formula. csvLineReader reads both back.
std::string csvCell(const std::string& text, bool textCell, char separator = ';');

}  // namespace GPF

#endif
