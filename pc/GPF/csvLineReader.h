#ifndef GPF_CSVLINEREADER_H
#define GPF_CSVLINEREADER_H

// Reads the lines of a CSV file and cuts them into cells at the separator
// ";" (no quoting). Lines end at LF; a CR before it is dropped.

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
    // Reads every remaining line (emptying lines first unless append):
    // the number of texts in lines afterwards.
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

}  // namespace GPF

#endif
