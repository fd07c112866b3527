#ifndef GPF_PARAMFILEHANDLER_H
#define GPF_PARAMFILEHANDLER_H

// Reads and writes recipe and parameter files: binary recipes (32-byte
// big-endian header, entries of index, sub-index, data type, length and
// value) and CSV recipe and parameter files (";" after every cell, CR LF
// line ends; read with CR LF or LF). Every file operation returns an
// e_GPF_ERROR code. A handler is used by one thread at a time.
//
// Writes check their preconditions before the target is touched and write
// into a temporary file beside the target that replaces it only when
// complete; a failed write leaves the old file as it was.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "GPF/paramFile.h"
#include "GPF/readBuffer.h"

namespace GPF {

// File formats of writeFile.
constexpr int GPF_FORMAT_CSV = 0;
constexpr int GPF_FORMAT_BINARY = 1;

// Sizes of the binary recipe layout.
constexpr std::uint32_t GPF_BIN_HEADER_SIZE = 32;
constexpr std::uint32_t GPF_BIN_RESERVED_SIZE = 4;
constexpr std::uint32_t GPF_BIN_ENTRY_HEADER_SIZE = 11;

// Result of the CSV number rule on one cell.
enum class CsvNumber {
    Blank,       // nothing but white space: 0
    Valid,       // a number
    Malformed,   // anything else
};

class paramFileHandler {
public:
    paramFileHandler();
    // Without other: a fresh handler; with one: assigned from it.
    explicit paramFileHandler(const paramFileHandler* other);
    paramFileHandler(const paramFileHandler& other);
    // Takes data-ready flag, buffer, record and file name; the column
    // selection, description texts and open CSV file stay.
    paramFileHandler& operator=(const paramFileHandler& other);
    // Closes a CSV file still open (it then replaces its target).
    ~paramFileHandler();

    // Forgets the last read: no data, no file name, empty buffer and record.
    void reset();

    // Explicit setting of the column; else, with useDefaults 1, the default
    // selection; else true.
    bool getColumnEnabled(std::int32_t id, int useDefaults) const;
    void setColumnEnabled(std::int32_t id, bool enabled);
    // Description texts by address, used for entries written without one.
    void setDescriptionText(std::int32_t index, std::uint8_t subIndex, const std::string& text);
    std::string getDescriptionText(std::int32_t index, std::uint8_t subIndex) const;
    paramFileData* findEntry(std::int32_t index, std::uint8_t subIndex) const;

    // Writes record (none: the record read last, when complete) in the
    // format: 3 no path, 12 unknown format, 1 nothing to write, 10/9 a recipe
    // record with a wrong magic number or version, 5 an entry with Length or
    // DataType 0, 6 the file cannot be created, 8 a write failed.
    int writeFile(const char* path, int format, const paramFile* record);
    int writeBinFile(const char* path, const paramFile* record) { return writeFile(path, GPF_FORMAT_BINARY, record); }
    int writeCsvFile(const char* path, const paramFile* record) { return writeFile(path, GPF_FORMAT_CSV, record); }

    // Reads a binary recipe: 0; 3 no path; 6 missing, empty or larger than
    // GPF_MAX_FILE_SIZE (the earlier record stays); 7 a header field cut
    // short; 10 wrong magic number; 9 wrong version; 5 entries dropped or
    // fewer than announced (the entries read are kept, data ready).
    // m_checksum holds the stored checksum, m_calculatedChecksum the CRC of
    // the entries read.
    int readBinFile(const char* path);
    // Reads a CSV file as recipe (GPF_FILE_RECIPE) or parameter file
    // (GPF_FILE_PARAMETER): 0; 3 no path or file type; 6 missing or too
    // large; 0 without data for a file without lines; 11 no column header
    // line; 5 lines or header values dropped (malformed numbers, VECTOR texts
    // longer than their Length; the rest is kept, data ready).
    int readCsvFile(const char* path, std::int32_t fileType);
    int readRcpCsvFile(const char* path) { return readCsvFile(path, GPF_FILE_RECIPE); }
    int readParamCsvFile(const char* path) { return readCsvFile(path, GPF_FILE_PARAMETER); }

    // Writes the record as CSV into a new file kept open for writeText and
    // appendCsvTable: 3 no path or record, 6 cannot be created. The target is
    // replaced when appendCsvTable closes it.
    int openCsvFile(const char* path, const paramFile* record);
    // Column header (when asked, else an empty line) and entry lines of the
    // record into the open file, then closes it when asked: 4 no open file,
    // 3 no record, 8 a write failed.
    int appendCsvTable(const paramFile* record, bool close, bool withHeader);
    // The text unchanged into the open file: 4 no open file, 0 for no text.
    int writeText(const char* text);

    // The CSV number rule: optional blanks, an optional sign, then "0x" and
    // hexadecimal digits or decimal digits with an optional fraction and
    // exponent, optional blanks. value is 0 for Blank and Malformed.
    static CsvNumber parseNumber(const std::string& text, double& value);
    // The CRC after the entry's binary image.
    static std::uint16_t entryChecksum(std::uint16_t crc, const paramFileData& entry);
    // The binary image of the entry appended to out.
    static void appendEntryImage(std::string& out, const paramFileData& entry);

    std::map<std::uint32_t, std::string> m_descriptions;
    std::map<std::int32_t, bool> m_columnEnabled;
    std::FILE* m_file = nullptr;
    bool m_dataReady = false;
    std::string m_fileName;
    readBuffer m_buffer;
    paramFile m_paramFile;

private:
    int readBinRecipe(readBuffer& buffer);
    int readBinEntry(readBuffer& buffer, paramFileData* entry);
    int writeBinRecipe(std::string& out, const paramFile& record) const;
    int writeCsvRecipe(std::string& out, const paramFile& record) const;
    void writeCsvTable(std::string& out, const paramFile& record, bool withHeader) const;
    // Fills the entry from the cells of one line: 0; 3 no entry or a VECTOR
    // text longer than Length; 2 a malformed cell.
    int parseCsvEntry(const std::vector<std::string>& cells, const std::map<std::size_t, std::uint32_t>& columns,
                      paramFileData* entry, bool strict) const;
    int closeOpenCsvFile();

    std::string m_openTarget;   // target of the open CSV file
    std::string m_openTemp;     // its temporary name
};

// The CRC after count bytes of any length.
std::uint16_t crcOfBytes(std::uint16_t crc, const void* bytes, std::size_t count);

// Writes bytes into a temporary file beside path and renames it over path:
// 0, 6 when the temporary file cannot be created, 8 when a write fails.
int writeFileReplacing(const char* path, const std::string& bytes);

}  // namespace GPF

#endif
