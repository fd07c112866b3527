// Cells of the CSV recipe and parameter files that hold the separator,
// quotes, line breaks or a formula sign: written quoted (and disarmed), read
// back as they were.

#include <gtest/gtest.h>

#include <vector>

#include "GPF/csvLineReader.h"
#include "GPF/paramFileHandler.h"
#include "TempFolder.h"
#include "TzScope.h"

using namespace GPF;

namespace {

TEST(CsvQuotedCells, CellsAreQuotedAndTextCellsDisarmed) {
    // The cell is the result for a cell that is not text, textCell the one for text, where a
    // leading formula sign gets an apostrophe.
    struct Row {
        const char* text;
        const char* cell;
        const char* textCell;
    };
    // The apostrophe goes in before the quoting, so "@x;y" has it inside the quotes. "-5" stays a
    // number in a plain cell and is disarmed only as text. A text that already starts with '= gets
    // a second apostrophe, so that a reader removing one gives back the original.
    const Row table[] = {
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"-5", "-5", "'-5"},
        {"a;b", "\"a;b\"", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
        {"=1+2", "=1+2", "'=1+2"},
        {"@x;y", "\"@x;y\"", "\"'@x;y\""},
        {"'=kept", "'=kept", "''=kept"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.cell, csvCell(r.text, false));
        EXPECT_EQ(r.textCell, csvCell(r.text, true));
    }
}

TEST(CsvQuotedCells, LinesSplitIntoCellsWithQuotes) {
    struct Row {
        const char* line;
        std::vector<std::string> cells;
    };
    // A separator ends a cell and does not open another: "a;b" and "a;b;" both have two cells, ";"
    // has one empty cell and the empty line none. A quote after leading blanks still opens a
    // quoted part, and the blanks stay in the cell. One apostrophe is removed before a formula
    // sign or before a further apostrophe and sign, but 'plain keeps its own.
    const Row table[] = {
        {"", {}},
        {";", {""}},
        {"a;;b;", {"a", "", "b"}},
        {"a;b", {"a", "b"}},
        {"\"a;b\";c;", {"a;b", "c"}},
        {"\"say \"\"hi\"\"\";", {"say \"hi\""}},
        {"\"\";x", {"", "x"}},
        {"Description; \"x;y\";;", {"Description", " x;y", ""}},
        {"5\" pipe;1;", {"5\" pipe", "1"}},          // a quote inside an unquoted cell is a character
        {"'=1+2;'-5;'plain;''=x;", {"=1+2", "-5", "'plain", "'=x"}},
        {"\"two\nlines\";1;", {"two\nlines", "1"}},
    };
    const csvLineReader reader;
    for (const Row& r : table) {
        SCOPED_TRACE(r.line);
        std::vector<std::string> cells;
        EXPECT_EQ(r.cells.size(), reader.splitLine(r.line, cells, false));
        EXPECT_EQ(r.cells, cells);
    }
}

TEST(CsvQuotedCells, RecordToCsvToRecordKeepsTextsWithSeparatorsQuotesAndLineBreaks) {
    TzScope zone("UTC");
    TempFolder folder;
    paramFile record(GPF_FILE_RECIPE);
    record.m_magicNumber = 0x1234;
    record.m_fileVersion = 1;
    record.m_inputFileName = "=in; \"one\"\r\ntwo";
    const char* const descriptions[] = {"a;b", "say \"hi\"", "two\nlines", "=HYPERLINK(\"x\")", "-minus", "'=quoted",
                                        "@at;\"all\"\r\nof it", "plain"};
    // Each entry gets its own index, the key by which it is found again after reading.
    std::int32_t index = 1;
    for (const char* description : descriptions) {
        paramFileData entry;
        entry.m_index = index++;
        entry.m_subIndex = 1;
        entry.m_dataType = SDT_CODE_VECTOR;
        // Longer than any of the values, so no text is cut by its length.
        entry.m_length = 40;
        // The added character makes the value differ from the description, so a mix-up of the two
        // columns would show.
        const std::string value = std::string(description) + "!";
        entry.setValue(value.data(), static_cast<std::uint32_t>(value.size()));
        entry.m_description = description;
        record.addEntry(entry);
    }
    paramFileHandler handler;
    ASSERT_EQ(GPF_NO_ERROR, handler.writeCsvFile(folder.path("q.csv").c_str(), &record));
    const std::string text = folder.read("q.csv");
    // The blank after the separator stands before the opening quote, and the apostrophe inside it.
    EXPECT_NE(std::string::npos, text.find("Input file name; \"'=in; \"\"one\"\"\r\ntwo\";;\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find(";\"'=HYPERLINK(\"\"x\"\")\";")) << text;

    // A second handler reads the file, so nothing kept by the writing one can make the comparison
    // succeed.
    paramFileHandler reader;
    ASSERT_EQ(GPF_NO_ERROR, reader.readRcpCsvFile(folder.path("q.csv").c_str())) << text;
    ASSERT_EQ(record.m_entries.size(), reader.m_paramFile.m_entries.size()) << text;
    for (const auto& item : record.m_entries) {
        const paramFileData& written = *item.second;
        const paramFileData* read = reader.findEntry(written.m_index, written.m_subIndex);
        ASSERT_NE(nullptr, read) << written.m_index;
        EXPECT_EQ(written.m_description, read->m_description);
        EXPECT_EQ(written.m_value, read->m_value) << written.m_description;
    }
    // The header's value cell begins after the blank that follows its name.
    EXPECT_EQ(" " + record.m_inputFileName, reader.m_paramFile.m_inputFileName);
}

}  // namespace
