// CSV recipe and parameter files: writing and reading.

#include <cmath>
#include <cstring>

#include "GPF/CRC16_CCITT.h"
#include "GPF/csvLineReader.h"
#include "GPF/paramFileHandler.h"

namespace GPF {

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kSeparator = ';';
constexpr char kCountLine[] = "Real Number of Entries; ";
constexpr char kColumnHeaderMark[] = "Index";
// One range admits both spellings of a 32-bit number: -1 and 4294967295 end up as the same four
// bytes FF FF FF FF.
constexpr std::int64_t kLowestNumber = INT32_MIN;
constexpr std::int64_t kHighestNumber = UINT32_MAX;

// A cell as an integer within [low, high], truncated toward zero.
CsvNumber integerCell(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // value is 0 unless the result is Valid, and parseCsvEntry counts on that for blank cells.
    // Truncation comes before the range test: 12.9 gives 12, and -0.5 gives 0, which passes a low
    // of 0.
    double number = 0;
    value = 0;
    const CsvNumber kind = paramFileHandler::parseNumber(text, number);
    if (kind != CsvNumber::Valid) {
        return kind;
    }
    const double whole = std::trunc(number);
    if (whole < static_cast<double>(low) || whole > static_cast<double>(high)) {
        return CsvNumber::Malformed;
    }
    value = static_cast<std::int64_t>(whole);
    return CsvNumber::Valid;
}

// "0x12" pairs one after the other, as the value text writes raw bytes.
bool hexBytes(const std::string& text, std::string& bytes) {
    // Four characters make one byte: "0x120x34" has eight and gives 12 34. On false, bytes may
    // hold a partial result, so use it only after true.
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    bytes.clear();
    for (std::size_t at = 0; at < text.size(); at += 4) {
        if (text[at] != '0' || (text[at + 1] != 'x' && text[at + 1] != 'X')) {
            return false;
        }
        int value = 0;
        for (std::size_t i = at + 2; i < at + 4; ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                return false;
            }
            // For "0x1f" value goes from 0 to 1, then to 1 * 16 + 15 = 31.
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return true;
}

// The stamp of a TIME96 value text "<date time>: <ms>: <us>" (or a bare
// time text).
SDT_Time96 stampOf(const std::string& text) {
    // The text is cut at its last two ": " marks, searched from the end so that the date part
    // stays whole. A text ending in ": 125: 40" gives 125 * 1000 + 40 = 125040 microseconds. With
    // fewer than two marks the whole text goes to textToTime.
    SDT_Time96 stamp;
    const std::size_t last = text.rfind(": ");
    // last == 0 needs its own case: last - 1 would wrap to npos and make rfind search the whole
    // text again.
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : text.rfind(": ", last - 1);
    if (before == std::string::npos) {
        SDT::textToTime(text, stamp);
        return stamp;
    }
    SDT::textToTime(text.substr(0, before), stamp);
    std::int64_t milli = 0;
    std::int64_t micro = 0;
    // Both parts must be valid; otherwise microseconds keeps what textToTime left.
    if (integerCell(text.substr(before + 2, last - before - 2), 0, 999, milli) == CsvNumber::Valid &&
        integerCell(text.substr(last + 2), 0, 999, micro) == CsvNumber::Valid) {
        stamp.microseconds = static_cast<std::uint32_t>(milli * 1000 + micro);
    }
    return stamp;
}

}  // namespace

int paramFileHandler::writeCsvRecipe(std::string& out, const paramFile& record) const {
    out += ' ';
    out += s_csvTitleLine;
    out += kLineEnd;
    for (std::uint32_t id = GPF_FIELD_MAGIC_NUMBER; id <= GPF_FIELD_INPUT_FILE_NAME; ++id) {
        if (!getColumnEnabled(static_cast<std::int32_t>(id), 0)) {
            continue;
        }
        const std::string text =
            csvCell(record.getFieldText(id), id == GPF_FIELD_FILE_DESCRIPTION || id == GPF_FIELD_INPUT_FILE_NAME);
        out += getFieldName(static_cast<std::int32_t>(id));
        out += "; ";
        // A field with text gives "Name; text;;", an empty one "Name; ;".
        if (!text.empty()) {
            out += text;
            out += kSeparator;
        }
        out += kSeparator;
        out += kLineEnd;
    }
    // The extra line appears when the header's count disagrees with the entries held: a count of
    // 10 with 9 entries adds "Real Number of Entries; 9 ".
    if (record.m_entries.size() != record.m_numberOfEntries) {
        out += kCountLine;
        out += std::to_string(record.m_entries.size());
        out += ' ';
        out += kLineEnd;
    }
    writeCsvTable(out, record, true);
    return GPF_NO_ERROR;
}

void paramFileHandler::writeCsvTable(std::string& out, const paramFile& record, bool withHeader) const {
    // Collected once so that heading and rows use the same columns in the same order.
    std::vector<std::uint32_t> columns;
    for (std::uint32_t id = GPF_FIELD_INDEX; id <= GPF_FIELD_TABID; ++id) {
        if (getColumnEnabled(static_cast<std::int32_t>(id), 0)) {
            columns.push_back(id);
        }
    }
    if (withHeader) {
        for (std::uint32_t id : columns) {
            out += getFieldName(static_cast<std::int32_t>(id));
            out += kSeparator;
        }
    }
    // Written without a heading too, so the table then starts with an empty line.
    out += kLineEnd;
    for (const auto& item : record.m_entries) {
        const paramFileData& entry = *item.second;
        for (std::uint32_t id : columns) {
            // An entry without a description of its own gets the text looked up by index and
            // subindex.
            if (id == GPF_FIELD_DESCRIPTION) {
                out += csvCell(entry.m_description.empty() ? getDescriptionText(entry.m_index, entry.m_subIndex)
                                                           : entry.getFieldText(id),
                               true);
            } else {
                out += csvCell(entry.getFieldText(id), id == GPF_FIELD_VALUE && entry.m_dataType == SDT_CODE_VECTOR);
            }
            out += kSeparator;
        }
        out += kLineEnd;
    }
}

// Two loops over lines share one counter: the first takes header fields up to the column heading,
// the second turns the rows after it into entries. Bad cells and rows are skipped and remembered
// in dropped, so the rest is still loaded and the result is GPF_ERR_INCOMPLETE_DATA. m_dataReady
// turns true only at the end.
int paramFileHandler::readCsvFile(const char* path, std::int32_t fileType) {
    if (path == nullptr || *path == '\0' || (fileType != GPF_FILE_RECIPE && fileType != GPF_FILE_PARAMETER)) {
        return GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    csvLineReader reader(path);
    if (reader.failed()) {
        return GPF_ERR_FILE_OPEN_FAILED;
    }
    std::vector<std::string> lines;
    // This return comes before the clear, so the earlier record and its m_dataReady stay.
    if (reader.readLines(lines, false) == 0) {
        return GPF_NO_ERROR;
    }
    m_paramFile.clear();
    m_dataReady = false;
    m_paramFile.m_inputFileName = path;
    m_paramFile.m_fileType = fileType;

    bool dropped = false;
    std::size_t line = 0;
    std::vector<std::string> cells;
    bool columnHeader = false;
    for (; line < lines.size(); ++line) {
        // Skipping lines that split into nothing is what makes cells[0] below valid.
        if (reader.splitLine(lines[line], cells, false) == 0) {
            continue;
        }
        const std::uint32_t id = getFieldId(cells[0], true);
        if (id == GPF_FIELD_NO_HEADER_FIELD) {
            // The search covers the raw line. After the break, line still points at the heading
            // and cells still holds its parts, from which the column map below is built.
            if (lines[line].find(kColumnHeaderMark) != std::string::npos) {
                columnHeader = true;
                break;
            }
            continue;
        }
        if (cells.size() < 2) {
            continue;
        }
        const std::string& value = cells[1];
        if (id == GPF_FIELD_TIME) {
            SDT::textToTime(value, m_paramFile.m_time);
        } else if (id == GPF_FIELD_INPUT_FILE_NAME) {
            m_paramFile.m_inputFileName = value;
        } else if (id == GPF_FIELD_FILE_DESCRIPTION) {
            m_paramFile.m_fileDescription = value;
        } else if (id != GPF_FIELD_SERIAL_NUMBER && id != GPF_FIELD_USER_ROLE) {
            std::int64_t number = 0;
            const CsvNumber kind = integerCell(value, kLowestNumber, kHighestNumber, number);
            // A malformed number leaves the field untouched, and so does a blank one, but a blank
            // is not counted as dropped.
            if (kind == CsvNumber::Malformed) {
                dropped = true;
            } else if (kind == CsvNumber::Valid) {
                std::uint8_t bytes[4];
                putLittle(bytes, static_cast<std::uint64_t>(number), 4);
                m_paramFile.setField(bytes, 4, id);
            }
        }
    }
    // Header fields read so far stay in m_paramFile, but m_dataReady remains false.
    if (!columnHeader) {
        return GPF_ERR_UNKNOWN_CSV_FORMAT;
    }

    // Maps a cell's position to its field, so columns may stand in any order and unknown headings
    // are ignored.
    std::map<std::size_t, std::uint32_t> columns;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint32_t id = getFieldId(cells[i], false);
        if (id != GPF_FIELD_NO_ENTRY_FIELD) {
            columns[i] = id;
        }
    }
    for (++line; line < lines.size(); ++line) {
        if (reader.splitLine(lines[line], cells, false) == 0) {
            continue;
        }
        paramFileData entry;
        if (parseCsvEntry(cells, columns, &entry, false) == GPF_NO_ERROR) {
            m_paramFile.addEntry(entry);
        } else {
            dropped = true;
        }
    }
    // A recipe's magic number, version and checksum are set here whatever the header lines said,
    // so that the record passes the magic and version checks in writeBinRecipe.
    if (fileType == GPF_FILE_RECIPE) {
        m_paramFile.m_magicNumber = GPF_MAGIC_NUMBER;
        m_paramFile.m_fileVersion = GPF_FILE_VERSION;
        // Over the entries in key order, as the binary writer writes them.
        std::uint16_t crc = CRC16_CCITT::initialize_crc();
        for (const auto& item : m_paramFile.m_entries) {
            crc = entryChecksum(crc, *item.second);
        }
        m_paramFile.m_checksum = CRC16_CCITT::finalize_crc(crc);
    }
    m_dataReady = true;
    return dropped ? GPF_ERR_INCOMPLETE_DATA : GPF_NO_ERROR;
}

// Numbers go into entry during the loop; the value text waits until after it, because decoding
// needs the DataType and Length, which may stand in later columns. On an error entry can be partly
// filled, and readCsvFile then discards it.
int paramFileHandler::parseCsvEntry(const std::vector<std::string>& cells,
                                    const std::map<std::size_t, std::uint32_t>& columns, paramFileData* entry,
                                    bool /*strict*/) const {
    if (entry == nullptr) {
        return GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    const std::string* valueText = nullptr;
    for (const auto& column : columns) {
        // columns is sorted by position, so once one lies past the end of a short row, the later
        // ones do too.
        if (column.first >= cells.size()) {
            break;
        }
        const std::string& cell = cells[column.first];
        std::int64_t number = 0;
        CsvNumber kind = CsvNumber::Blank;
        switch (column.second) {
        case GPF_FIELD_DATATYPE:
            entry->m_dataType = SDT::typeCode(cell);
            continue;
        case GPF_FIELD_VALUE:
            valueText = &cell;
            continue;
        case GPF_FIELD_DESCRIPTION:
            entry->m_description = cell;
            continue;
        case GPF_FIELD_INDEX:
            kind = integerCell(cell, kLowestNumber, kHighestNumber, number);
            break;
        case GPF_FIELD_SUBINDEX:
            kind = integerCell(cell, 0, UINT8_MAX, number);
            break;
        case GPF_FIELD_LENGTH:
            kind = integerCell(cell, 0, UINT16_MAX, number);
            break;
        case GPF_FIELD_STATUS:
            // Accepts the signed and the unsigned spelling: -1 and 65535 agree in their low two
            // bytes.
            kind = integerCell(cell, INT16_MIN, UINT16_MAX, number);
            break;
        default:   // MinValue, MaxValue, Access, TabId are not kept
            continue;
        }
        if (kind == CsvNumber::Malformed) {
            return GPF_ERR_ENTRY_FIELD;
        }
        std::uint8_t bytes[4];
        // A blank cell arrives here with number 0, so it stores 0.
        putLittle(bytes, static_cast<std::uint64_t>(number), 4);
        entry->setField(bytes, 4, column.second);
    }

    std::string text = valueText != nullptr ? *valueText : std::string();
    double probe = 0;
    // A missing type or value text still makes a good entry, just without a value. For a VECTOR,
    // text that parseNumber calls blank counts as content.
    if (entry->m_dataType == SDT_CODE_INVALID || text.empty() ||
        (entry->m_dataType != SDT_CODE_VECTOR && parseNumber(text, probe) == CsvNumber::Blank)) {
        return GPF_NO_ERROR;
    }
    const std::uint32_t length = entry->m_length;
    std::uint8_t bytes[8] = {};
    switch (entry->m_dataType) {
    case SDT_CODE_SINT8:
    case SDT_CODE_SINT16:
    case SDT_CODE_SINT32:
    case SDT_CODE_UINT8:
    case SDT_CODE_UINT16:
    case SDT_CODE_UINT32: {
        std::int64_t number = 0;
        if (integerCell(text, kLowestNumber, kHighestNumber, number) != CsvNumber::Valid) {
            return GPF_ERR_ENTRY_FIELD;
        }
        putLittle(bytes, static_cast<std::uint64_t>(number), 4);
        // The low byte comes first, so cutting at Length keeps the low end: 4660 with Length 2
        // stores 34 12.
        entry->setValue(bytes, length < 4 ? length : 4);
        return GPF_NO_ERROR;
    }
    case SDT_CODE_FLOAT32:
    case SDT_CODE_FLOAT64: {
        double number = 0;
        if (parseNumber(text, number) != CsvNumber::Valid) {
            return GPF_ERR_ENTRY_FIELD;
        }
        if (entry->m_dataType == SDT_CODE_FLOAT32) {
            const float single = static_cast<float>(number);
            std::uint32_t bits = 0;
            // memcpy copies the bit pattern rather than converting the number: 1.0 becomes
            // 0x3F800000, stored as 00 00 80 3F.
            std::memcpy(&bits, &single, sizeof bits);
            putLittle(bytes, bits, 4);
            entry->setValue(bytes, length < 4 ? length : 4);
        } else {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            putLittle(bytes, bits, 8);
            entry->setValue(bytes, length < 8 ? length : 8);
        }
        return GPF_NO_ERROR;
    }
    case SDT_CODE_VECTOR:
        if (length == SDT_CONTROLLER_VECTOR_SIZE) {
            // The controller's layout: the text, zeros, its length in the
            // last byte.
            if (text.size() >= length) {
                return GPF_ERR_INVALID_INPUT_PARAMETER;
            }
            std::string image(length, '\0');
            image.replace(0, text.size(), text);
            image.back() = static_cast<char>(text.size());
            entry->setValue(image.data(), length);
            return GPF_NO_ERROR;
        }
        if (text.size() > length) {
            return GPF_ERR_INVALID_INPUT_PARAMETER;
        }
        entry->setValue(text.data(), static_cast<std::uint32_t>(text.size()));
        return GPF_NO_ERROR;
    case SDT_CODE_TIME96: {
        const SDT_Time96 stamp = stampOf(text);
        if (stamp.seconds < 0) {
            return GPF_ERR_ENTRY_FIELD;   // no date in the text
        }
        std::uint8_t image[SDT_TIME96_SIZE];
        copyTimeStamp(stamp, image, sizeof image);
        // The image has the fixed TIME96 size, so the Length cell plays no part here.
        entry->setValue(image, sizeof image);
        return GPF_NO_ERROR;
    }
    default: {
        // Raw bytes come back from the "0x.." text the value text writes
        // (the value's closing zero byte dropped again); any other text is
        // kept as its characters.
        std::string raw;
        if (hexBytes(text, raw)) {
            // With Length 2, "0x120x340x00" decodes to three bytes and loses the last; "0x120x00"
            // decodes to two and keeps its zero.
            if (raw.size() == length + 1u && raw.back() == '\0') {
                raw.pop_back();
            }
            entry->setValue(raw.data(), static_cast<std::uint32_t>(raw.size()));
        } else {
            entry->setValue(text.data(), static_cast<std::uint32_t>(text.size()));
        }
        return GPF_NO_ERROR;
    }
    }
}

}  // namespace GPF
