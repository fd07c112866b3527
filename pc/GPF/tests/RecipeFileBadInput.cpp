// Bad files and calls, one row each: the code, what the handler then holds,
// and that nothing outside the file's bytes is read (the sanitizer stage).

#include <gtest/gtest.h>

#include <functional>

#include "GPF/GPF_Export.h"
#include "GPF/paramFileHandler.h"
#include "RecipeBytes.h"
#include "TempFolder.h"

using namespace GPF;

namespace {

// Feeds damaged files and wrong calls to the readers and writers and pins the code returned and
// the state left behind. Each file row builds its bytes in a small function; the loop writes them
// to disk and reads them by the handler and again by the exported reader. A file refused as a
// whole leaves no data ready, while one with bad entries gives GPF_ERR_INCOMPLETE_DATA and keeps
// the good ones. The second test uses one handler throughout, so the order of its calls matters.
std::string validCsvHead() {
    return " Orvanta Selbrig GmbH - Parameter file\r\nIndex;SubIndex;DataType;Length;Value;\r\n";
}

struct BadFile {
    const char* what;
    // A function rather than a string, so a row's content exists only while that row runs; two of
    // the rows exceed 16 MB.
    std::function<std::string()> bytes;   // file content
    bool csv;
    int code;
    int entries;        // entries the handler holds afterwards, -1: not checked
    // Also decides whether the exported reader may change the caller's record.
    bool dataReady;
};

// An entry is 11 bytes of header plus its value, so these take 13 and 15 bytes; with the 32-byte
// file header the file has 60. The rows that cut a file rely on these sizes.
RecipeBytes twoEntries() {
    RecipeBytes file;
    file.entries = {{1, 1, 6, be(0x0102, 2)}, {2, 1, 7, be(0x01020304, 4)}};
    return file;
}

TEST(RecipeFileBadInput, FilesAndTheirCodes) {
    // Bad entries are inserted in front of the two good ones, so a count of 2 proves that reading
    // went on behind them. A Length past the end leaves no place to go on from: 60000 in the
    // second entry keeps only the first. The cut at 32 + 13 + 5 ends inside the second entry's
    // header, with the same result. A value shorter than its type is accepted. In the CSV rows,
    // 4294967296 is 2^32, one above the largest UINT32, and a malformed header number is reported
    // although the entry is kept.
    const BadFile rows[] = {
        {"empty binary file", [] { return std::string(); }, false, GPF_ERR_FILE_OPEN_FAILED, 0, false},
        {"wrong magic", [] { RecipeBytes f = twoEntries(); f.magic = 0x3412; return f.bytes(); }, false, GPF_ERR_UNKNOWN_MAGIC_NUMBER, 0, false},
        {"wrong version", [] { RecipeBytes f = twoEntries(); f.version = 2; return f.bytes(); }, false, GPF_ERR_UNKNOWN_FILE_TYPE, 0, false},
        {"magic alone", [] { return std::string("\x12\x34", 2); }, false, GPF_ERR_FILE_READ, 0, false},
        {"one byte", [] { return std::string("\x12", 1); }, false, GPF_ERR_FILE_READ, 0, false},
        {"header cut at 20 bytes", [] { return twoEntries().bytes().substr(0, 20); }, false, GPF_ERR_FILE_READ, 0, false},
        {"header cut at 31 bytes", [] { return twoEntries().bytes().substr(0, 31); }, false, GPF_ERR_FILE_READ, 0, false},
        {"fewer entries than announced", [] { RecipeBytes f = twoEntries(); f.count = 5; return f.bytes(); }, false, GPF_ERR_INCOMPLETE_DATA, 2, true},
        {"last entry cut short", [] { std::string b = twoEntries().bytes(); return b.substr(0, b.size() - 1); }, false, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"entry header cut short", [] { return twoEntries().bytes().substr(0, 32 + 13 + 5); }, false, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"entry of Length 0", [] { RecipeBytes f = twoEntries(); f.entries.insert(f.entries.begin(), {9, 1, 6, ""}); return f.bytes(); }, false, GPF_ERR_INCOMPLETE_DATA, 2, true},
        {"entry of unknown type", [] { RecipeBytes f = twoEntries(); f.entries.insert(f.entries.begin(), {9, 1, 9, be(1, 4)}); return f.bytes(); }, false, GPF_ERR_INCOMPLETE_DATA, 2, true},
        {"entry of FILE_SIZE", [] { RecipeBytes f = twoEntries(); f.entries.insert(f.entries.begin(), {9, 1, 64, be(1, 4)}); return f.bytes(); }, false, GPF_ERR_INCOMPLETE_DATA, 2, true},
        {"Length past the end", [] { RecipeBytes f = twoEntries(); f.entries[1].lengthField = 60000; return f.bytes(); }, false, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"UINT32 with Length 2", [] { RecipeBytes f = twoEntries(); f.entries[1].value = be(7, 2); return f.bytes(); }, false, GPF_NO_ERROR, 2, true},
        {"file above 16 MB", [] { RecipeBytes f = twoEntries(); return f.bytes() + std::string(GPF_MAX_FILE_SIZE, '\0'); }, false, GPF_ERR_FILE_OPEN_FAILED, 0, false},
        {"empty CSV", [] { return std::string(); }, true, GPF_NO_ERROR, 0, false},
        {"CSV of the title alone", [] { return std::string(" Orvanta Selbrig GmbH - Parameter file\r\n"); }, true, GPF_ERR_UNKNOWN_CSV_FORMAT, 0, false},
        {"CSV in another layout", [] { return std::string("index;value\r\n1;2\r\n"); }, true, GPF_ERR_UNKNOWN_CSV_FORMAT, 0, false},
        {"CSV of binary bytes", [] { return twoEntries().bytes(); }, true, GPF_ERR_UNKNOWN_CSV_FORMAT, 0, false},
        {"VECTOR text over its Length", [] { return validCsvHead() + "1;1;VECTOR;4;abcde;\r\n2;1;VECTOR;4;abcd;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"malformed index", [] { return validCsvHead() + "1x;1;UINT8;1;5;\r\n2;1;UINT8;1;5;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"malformed value", [] { return validCsvHead() + "1;1;UINT8;1;12abc;\r\n2;1;UINT8;1;5;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"value beyond 32 bits", [] { return validCsvHead() + "1;1;UINT32;4;4294967296;\r\n2;1;UINT8;1;5;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"float of words", [] { return validCsvHead() + "1;1;FLOAT32;4;one;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 0, true},
        {"TIME96 text without a date", [] { return validCsvHead() + "1;1;TIME96;12;14:02:07: 1: 2;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 0, true},
        {"sub-index above 255", [] { return validCsvHead() + "1;256;UINT8;1;5;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 0, true},
        {"malformed header number", [] { return "Device type; 12abc;;\r\n" + validCsvHead() + "1;1;UINT8;1;5;\r\n"; }, true, GPF_ERR_INCOMPLETE_DATA, 1, true},
        {"CSV above 16 MB", [] { return validCsvHead() + std::string(GPF_MAX_FILE_SIZE, ';'); }, true, GPF_ERR_FILE_OPEN_FAILED, 0, false},
    };
    TempFolder folder;
    for (const BadFile& row : rows) {
        const std::string path = folder.write("bad", row.bytes());
        // A new handler for each row, or data from the row before could pass for this one's.
        paramFileHandler handler;
        const int code = row.csv ? handler.readRcpCsvFile(path.c_str()) : handler.readBinFile(path.c_str());
        EXPECT_EQ(row.code, code) << row.what;
        EXPECT_EQ(row.dataReady, handler.m_dataReady) << row.what;
        if (row.entries >= 0) {
            EXPECT_EQ(static_cast<std::size_t>(row.entries), handler.m_paramFile.m_entries.size()) << row.what;
        }
        // Through the exported reader: the record takes what was read only with data.
        paramFile record;
        // Differs from the device type 18 that RecipeBytes writes. If the file gives no data, 99
        // must still be there; otherwise the record has to show what the handler read.
        record.m_deviceType = 99;
        const int exported = row.csv ? readRcpCsvFile(path.c_str(), &record) : readRcpBinFile(path.c_str(), &record);
        EXPECT_EQ(row.code, exported) << row.what;
        EXPECT_EQ(row.dataReady ? handler.m_paramFile.m_deviceType : 99u, record.m_deviceType) << row.what;
    }
}

TEST(RecipeFileBadInput, CallsAndTheirCodes) {
    TempFolder folder;
    // Nothing is read successfully until good.bin, so up to there the handler has no data of its
    // own to fall back on.
    paramFileHandler handler;
    const paramFile record(GPF_FILE_RECIPE);
    EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, handler.readBinFile(nullptr));
    EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, handler.readCsvFile(nullptr, GPF_FILE_RECIPE));
    // The file type 3 is refused before the path counts; x.csv is never created.
    EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, handler.readCsvFile("x.csv", 3));
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, handler.readBinFile(folder.path("missing").c_str()));
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, handler.readRcpCsvFile(folder.path("missing").c_str()));
    // A folder exists, and on Linux even opens for reading, so a check that the path exists would
    // not be enough.
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, handler.readRcpCsvFile(folder.dir().c_str())) << "a folder";
    EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, handler.writeFile(nullptr, GPF_FORMAT_BINARY, &record));
    // The format is checked before the target is created, as the missing f2 shows.
    EXPECT_EQ(GPF_ERR_UNSUPPORTED_FORMAT, handler.writeFile(folder.path("f2").c_str(), 2, &record));
    EXPECT_FALSE(folder.exists("f2"));
    // Existing content makes a write that truncates first visible: each refusal below has to come
    // before the target is opened.
    folder.write("keep.bin", "old");
    EXPECT_EQ(GPF_ERR_DATA_NOT_READY, handler.writeBinFile(folder.path("keep.bin").c_str(), nullptr));
    EXPECT_EQ(GPF_ERR_DATA_NOT_READY, handler.writeCsvFile(folder.path("keep.bin").c_str(), nullptr));
    EXPECT_EQ("old", folder.read("keep.bin"));
    // The record was never filled by a reader and has no valid magic number, which the binary
    // writer refuses.
    EXPECT_EQ(GPF_ERR_UNKNOWN_MAGIC_NUMBER, handler.writeBinFile(folder.path("keep.bin").c_str(), &record));
    EXPECT_EQ("old", folder.read("keep.bin"));
    EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, handler.openCsvFile(nullptr, &record));
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, handler.openCsvFile(folder.path("no/such").c_str(), &record));

    // A failed read after a good one: the handler keeps the good record for 6, not for 10.
    RecipeBytes good = twoEntries();
    ASSERT_EQ(GPF_NO_ERROR, handler.readBinFile(folder.write("good.bin", good.bytes()).c_str()));
    // A file that cannot be opened fails before the handler gives up what it holds, so the good
    // record stays ready.
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, handler.readBinFile(folder.path("missing").c_str()));
    EXPECT_TRUE(handler.m_dataReady);
    // A null record makes the writer use the handler's own. The same call returned
    // GPF_ERR_DATA_NOT_READY before good.bin was read.
    EXPECT_EQ(GPF_NO_ERROR, handler.writeCsvFile(folder.path("good.csv").c_str(), nullptr));
    good.magic = 1;
    // This file does open, so the earlier record is already given up when the magic number turns
    // out wrong.
    EXPECT_EQ(GPF_ERR_UNKNOWN_MAGIC_NUMBER, handler.readBinFile(folder.write("bad.bin", good.bytes()).c_str()));
    EXPECT_EQ(GPF_ERR_DATA_NOT_READY, handler.writeCsvFile(folder.path("bad.csv").c_str(), nullptr));
    // The refused number itself stays in the handler's record, although that record is not ready.
    EXPECT_EQ(1, handler.m_paramFile.m_magicNumber);
}

}  // namespace
