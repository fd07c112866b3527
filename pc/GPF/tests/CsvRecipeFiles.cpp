// CSV recipe and parameter files: the layout as written (CR LF), readers
// that take CR LF and LF, round trips binary -> CSV -> binary and record ->
// CSV -> record for every data type, column selection and description texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "GPF/paramFileHandler.h"
#include "RecipeBytes.h"
#include "TempFolder.h"
#include "TzScope.h"

using namespace GPF;

namespace {

// Builds an entry whose value is in memory order, low byte first. A length of 0 means the size of
// the value; a larger one declares a field that the value does not fill, as with "text" in 20
// bytes.
paramFileData makeEntry(std::int32_t index, std::uint8_t sub, std::int32_t type, const std::string& value,
                        std::uint16_t length = 0) {
    paramFileData entry;
    entry.m_index = index;
    entry.m_subIndex = sub;
    entry.m_dataType = type;
    entry.m_length = length != 0 ? length : static_cast<std::uint16_t>(value.size());
    entry.setValue(value.data(), static_cast<std::uint32_t>(value.size()));
    return entry;
}

// The record behind kOneEntryFile; the two must be changed together. Device type 18 appears there
// as 0x12, product code 4711 as 0x1267, and the value bytes 34 12 as 4660, which is 0x1234.
paramFile oneEntryRecipe() {
    paramFile record(GPF_FILE_RECIPE);
    record.m_magicNumber = 0x1234;
    record.m_fileVersion = 1;
    record.m_deviceType = 18;
    record.m_productCode = 4711;
    record.m_checksum = 0xABCD;
    record.m_numberOfEntries = 1;
    record.m_inputFileName = "in.bin";
    record.addEntry(makeEntry(5, 1, 6, std::string("\x34\x12", 2)));
    return record;
}

// The expected file, byte for byte. Header numbers are written as eight hexadecimal digits except
// the entry count, and fields not set keep their line with a blank value. An entry row has a cell
// for each of the 11 columns, empty ones included, and ends with a separator. The time line holds
// only with the zone set to UTC.
const char kOneEntryFile[] =
    " Orvanta Selbrig GmbH - Parameter file\r\n"
    "Magic number; 0x00001234;;\r\n"
    "File version; 0x00000001;;\r\n"
    "Device type; 0x00000012;;\r\n"
    "Description; ;\r\n"
    "Serial number; ;\r\n"
    "Product code; 0x00001267;;\r\n"
    "User role; ;\r\n"
    "Software version; ;\r\n"
    "Integration level; ;\r\n"
    "Time; 1970-01-01 00:00:00;;\r\n"
    "Checksum; 0x0000abcd;;\r\n"
    "Number of entries; 1;;\r\n"
    "Input file name; in.bin;;\r\n"
    "Index;SubIndex;DataType;Length;Value;MinValue;MaxValue;Status;Access;Description;TabId;\r\n"
    "5;1;UINT16;2;4660;;;0;;;;\r\n";

// Turns the CR LF file into its LF form by dropping each CR, so both reader inputs come from one
// text.
std::string withoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST(CsvRecipeFiles, LayoutAsWrittenWithCrLf) {
    TzScope zone("UTC");
    TempFolder folder;
    paramFileHandler handler;
    const paramFile record = oneEntryRecipe();
    // The checksum is written as the record holds it: 0xABCD reaches the file without being
    // computed from the entry.
    ASSERT_EQ(GPF_NO_ERROR, handler.writeCsvFile(folder.path("one.csv").c_str(), &record));
    EXPECT_EQ(kOneEntryFile, folder.read("one.csv"));

    paramFile more = record;
    // The record now claims three entries and holds one. The writer keeps the claimed count and
    // adds a line with the real one, which is absent when the two agree.
    more.m_numberOfEntries = 3;
    ASSERT_EQ(GPF_NO_ERROR, handler.writeCsvFile(folder.path("count.csv").c_str(), &more));
    EXPECT_NE(std::string::npos, folder.read("count.csv").find("Number of entries; 3;;\r\nInput file name; in.bin;;\r\n"
                                                               "Real Number of Entries; 1 \r\nIndex;"));
}

TEST(CsvRecipeFiles, ReadersTakeCrLfAndLfAlike) {
    TzScope zone("UTC");
    TempFolder folder;
    // Both line endings are read as both kinds of file, four runs in all, each with a new handler.
    for (const std::string& text : {std::string(kOneEntryFile), withoutCr(kOneEntryFile)}) {
        for (std::int32_t kind : {GPF_FILE_RECIPE, GPF_FILE_PARAMETER}) {
            paramFileHandler handler;
            ASSERT_EQ(GPF_NO_ERROR, handler.readCsvFile(folder.write("in.csv", text).c_str(), kind));
            const paramFile& read = handler.m_paramFile;
            ASSERT_EQ(1u, read.m_entries.size());
            const paramFileData* entry = read.findEntry(5, 1);
            ASSERT_NE(nullptr, entry);
            EXPECT_EQ(6, entry->m_dataType);
            EXPECT_EQ(4660u, entry->getValueAsUInt());
            // The stored size is one more than the two bytes of the UINT16.
            EXPECT_EQ(3u, entry->m_valueSize);
            EXPECT_EQ("", entry->m_description);
            EXPECT_EQ(18u, read.m_deviceType);
            EXPECT_EQ(4711u, read.m_productCode);
            EXPECT_EQ(0, read.m_time.seconds);
            EXPECT_EQ(kind, read.m_fileType);
            // The blank after the separator belongs to the cell and is kept in a text field.
            EXPECT_EQ(" in.bin", read.m_inputFileName);
            EXPECT_EQ(0x1234, read.m_magicNumber);
            // A recipe gets a checksum computed over its entries in their binary form, here 13
            // bytes: index, subindex, type, length and value, high byte first. A parameter file
            // keeps the 0xABCD it was read with.
            if (kind == GPF_FILE_RECIPE) {
                EXPECT_EQ(bitwiseCrc(std::string("\x00\x00\x00\x05\x01\x00\x00\x00\x06\x00\x02\x12\x34", 13)),
                          read.m_checksum);
            } else {
                EXPECT_EQ(0xABCD, read.m_checksum);
            }
        }
    }
}

TEST(CsvRecipeFiles, BinaryToCsvToBinaryGivesTheSameBytes) {
    // Times pass through the CSV as text, so the same bytes must come back whether or not the zone
    // is offset from UTC.
    for (const char* zoneName : {"UTC", "Europe/Berlin"}) {
        TzScope zone(zoneName);
        TempFolder folder;
        RecipeBytes file;
        // The two VECTOR values added below fill 248 bytes each: 3 + 244 + 1 for the short text,
        // and 247 + 1 for the long one, where 0xf7 is 247.
        file.entries = everyKindOfEntry();
        // A controller's VECTOR: the text, zeros, its length in the last byte
        // (before the last entry, in key order).
        file.entries.insert(file.entries.end() - 1, {{507, 1, 95, std::string("abc") + std::string(244, '\0') + "\x03"},
                                                     {508, 1, 95, std::string(247, 'w') + "\xf7"}});
        file.microseconds = 0;   // the header's time text has whole seconds
        const std::string bytes = file.bytes();
        paramFileHandler toCsv;
        ASSERT_EQ(GPF_NO_ERROR, toCsv.readBinFile(folder.write("in.bin", bytes).c_str()));
        // A null record means the handler's own m_paramFile, filled by the read before.
        ASSERT_EQ(GPF_NO_ERROR, toCsv.writeCsvFile(folder.path("mid.csv").c_str(), nullptr));
        paramFileHandler toBin;
        ASSERT_EQ(GPF_NO_ERROR, toBin.readRcpCsvFile(folder.path("mid.csv").c_str())) << folder.read("mid.csv");
        // The checksum calculated while reading the binary must match the one the recipe reader
        // derives from the CSV; otherwise the binary written next would differ.
        EXPECT_EQ(toCsv.m_paramFile.m_calculatedChecksum, toBin.m_paramFile.m_checksum);
        ASSERT_EQ(GPF_NO_ERROR, toBin.writeBinFile(folder.path("out.bin").c_str(), nullptr));
        EXPECT_EQ(bytes, folder.read("out.bin")) << zoneName;
    }
}

TEST(CsvRecipeFiles, RecordToCsvToRecordKeepsEveryValue) {
    TzScope zone("Europe/Berlin");
    TempFolder folder;
    // A TIME96 in memory order: 8 bytes of seconds, then 4 of microseconds. 4102444800 is the
    // start of 2100 in UTC, beyond the 2147483647 of a signed 32-bit count. The microseconds of an
    // entry value must survive, unlike those of the header time.
    std::uint8_t stamp[12] = {};
    putLittle(stamp, 4102444800ull, 8);
    putLittle(stamp + 8, 123456, 4);
    // The table mixes types written as numbers, as time text, as hexadecimal and as plain text.
    // The first structure is 4 + 20 = 24 bytes and ends in zeros, which must not be lost on the
    // way through the text.
    const paramFileData entries[] = {
        makeEntry(1, 1, 1, "\x01"),                                    // IND
        makeEntry(2, 1, 2, "\xff"),                                    // SINT8 -1
        makeEntry(3, 1, 3, "\xfe\xff"),                                // SINT16 -2
        makeEntry(4, 1, 4, "\xf9\xff\xff\xff"),                        // SINT32 -7
        makeEntry(5, 1, 7, std::string("\x00\x00\x00\x80", 4)),        // UINT32 2^31
        makeEntry(6, 1, 64, "\x04\x03\x02\x01"),                       // FILE_SIZE
        makeEntry(7, 1, 65, std::string(reinterpret_cast<const char*>(stamp), 12)),   // TIME96 after 2038
        makeEntry(8, 1, 80, std::string("\x00\x01\x02\x00", 4) + std::string(20, '\x00'), 24),   // structure ending in zeros
        makeEntry(9, 1, 82, std::string(24, '\x7f')),
        makeEntry(10, 1, 66, std::string(14, '\x10')),
        makeEntry(11, 1, 95, "text", 20),
        makeEntry(12, 1, 8, "\x00\x00\xc0\x3f"),                       // FLOAT32 1.5
    };
    paramFile record(GPF_FILE_RECIPE);
    record.m_magicNumber = 0x1234;
    record.m_fileVersion = 1;
    // The loop takes a copy because the table is const and the status is still to be set.
    for (paramFileData entry : entries) {
        // A different status for each entry, 3 for index 1 up to 36 for index 12, shows a value
        // that lands in the wrong row.
        entry.m_status = static_cast<std::uint16_t>(entry.m_index * 3);
        record.addEntry(entry);
    }
    paramFileHandler handler;
    ASSERT_EQ(GPF_NO_ERROR, handler.writeCsvFile(folder.path("all.csv").c_str(), &record));
    // Reading replaces the handler's m_paramFile, while the local record stays as it was and
    // serves as the reference.
    ASSERT_EQ(GPF_NO_ERROR, handler.readRcpCsvFile(folder.path("all.csv").c_str())) << folder.read("all.csv");
    ASSERT_EQ(record.m_entries.size(), handler.m_paramFile.m_entries.size());
    for (const auto& item : record.m_entries) {
        const paramFileData& written = *item.second;
        const paramFileData* read = handler.findEntry(written.m_index, written.m_subIndex);
        ASSERT_NE(nullptr, read) << written.m_index;
        EXPECT_EQ(written.m_dataType, read->m_dataType) << written.m_index;
        // The declared length is compared apart from the value: the four characters of "text" must
        // come back with Length 20, not 4.
        EXPECT_EQ(written.m_length, read->m_length) << written.m_index;
        EXPECT_EQ(written.m_status, read->m_status) << written.m_index;
        EXPECT_EQ(written.m_value, read->m_value) << written.m_index << " " << written.getValueText();
    }
}

TEST(CsvRecipeFiles, ColumnSelectionAndDescriptionTexts) {
    TzScope zone("UTC");
    TempFolder folder;
    paramFile record = oneEntryRecipe();
    paramFileData described = makeEntry(6, 1, 5, "\x07");
    // One entry has a description of its own and one has none, to show which source the writer
    // takes.
    described.m_description = "own text";
    record.addEntry(described);
    paramFileHandler handler;
    // The same call switches off entry columns and header lines: the data type and tab columns go,
    // and so does the whole magic number line.
    handler.setColumnEnabled(GPF_FIELD_DATATYPE, false);
    handler.setColumnEnabled(GPF_FIELD_MAGIC_NUMBER, false);
    handler.setColumnEnabled(GPF_FIELD_TABID, false);
    // The handler's text fills in only where the entry has no description. Entry 6 has "own text",
    // so the text set for it below is not written.
    handler.setDescriptionText(5, 1, "from the handler");
    handler.setDescriptionText(6, 1, "not used");
    EXPECT_FALSE(handler.getColumnEnabled(GPF_FIELD_DATATYPE, 1));
    EXPECT_TRUE(handler.getColumnEnabled(GPF_FIELD_STATUS, 0));
    EXPECT_FALSE(handler.getColumnEnabled(GPF_FIELD_STATUS, 1));
    ASSERT_EQ(GPF_NO_ERROR, handler.writeCsvFile(folder.path("sel.csv").c_str(), &record));
    const std::string text = folder.read("sel.csv");
    EXPECT_EQ(std::string::npos, text.find("Magic number"));
    EXPECT_EQ(std::string::npos, text.find("DataType"));
    // A column switched off is missing from both the title row and the entries, so the cells after
    // it move up and the reader has to rely on the titles.
    EXPECT_NE(std::string::npos, text.find("\r\nIndex;SubIndex;Length;Value;MinValue;MaxValue;Status;Access;Description;\r\n"
                                           "5;1;2;4660;;;0;;from the handler;\r\n6;1;1;7;;;0;;own text;\r\n"));
    // Read as a parameter file the columns left out stay 0.
    paramFileHandler reader;
    ASSERT_EQ(GPF_NO_ERROR, reader.readParamCsvFile(folder.path("sel.csv").c_str()));
    EXPECT_EQ(0, reader.m_paramFile.m_magicNumber);
    EXPECT_EQ(0, reader.findEntry(5, 1)->m_dataType);
    // Without a data type the value text cannot be converted, so no value is stored although the
    // cell holds 4660.
    EXPECT_EQ(0u, reader.findEntry(5, 1)->m_valueSize);
    EXPECT_EQ("from the handler", reader.findEntry(5, 1)->m_description);
    // Without data types, the binary writer refuses the entries.
    EXPECT_EQ(GPF_ERR_INCOMPLETE_DATA, reader.writeBinFile(folder.path("sel.bin").c_str(), nullptr));
    // The refusal must not leave a partly written or empty file behind.
    EXPECT_FALSE(folder.exists("sel.bin"));
}

TEST(CsvRecipeFiles, ColumnsByNameInAnyOrderAndHeaderNamesInAnyCase) {
    TempFolder folder;
    // The columns are shuffled, "comment" is a title the reader does not know and passes over, and
    // header names match in any case and with a suffix such as "(hex)". The lines end in LF, and
    // the short entry rows simply leave the remaining fields unset.
    const std::string text =
        "MAGIC NUMBER (hex); 0x10\n"
        "device TYPE; 77;;\n"
        "Value;Length;comment;SubIndex;DataType;Index\n"
        "0x10;1;anything;1;UINT8;3\n"
        "300;1;;2;uint8;3\n"
        "1.5;4;;3;FLOAT32;3\n"
        "-5;4;;4;SINT32;3\n"
        "4294967295;4;;5;UINT32;3\n"
        ";;;\n";
    paramFileHandler handler;
    ASSERT_EQ(GPF_NO_ERROR, handler.readParamCsvFile(folder.write("p.csv", text).c_str()));
    EXPECT_EQ(16, handler.m_paramFile.m_magicNumber);
    EXPECT_EQ(77u, handler.m_paramFile.m_deviceType);
    EXPECT_EQ(16u, handler.findEntry(3, 1)->getValueAsUInt());
    // 300 is 0x12C and does not fit a UINT8; the low byte 0x2C is kept and the entry is not
    // refused.
    EXPECT_EQ(0x2Cu, handler.findEntry(3, 2)->getValueAsUInt());
    EXPECT_EQ(1.5, handler.findEntry(3, 3)->getValueAsDouble());
    EXPECT_EQ("-5", handler.findEntry(3, 4)->getValueText());
    EXPECT_EQ("4294967295", handler.findEntry(3, 5)->getValueText());
    ASSERT_NE(nullptr, handler.findEntry(0, 0)) << "a line of separators is an entry at address 0";
    // Five rows at index 3, told apart by subindex, plus the one at address 0.
    EXPECT_EQ(6u, handler.m_paramFile.m_entries.size());
}

TEST(CsvRecipeFiles, OpenAppendAndWriteText) {
    TzScope zone("UTC");
    TempFolder folder;
    paramFileHandler handler;
    // Both calls need a file opened by openCsvFile, and without one they report an invalid handle.
    EXPECT_EQ(GPF_ERR_INVALID_FILE_HANDLE, handler.writeText("x"));
    EXPECT_EQ(GPF_ERR_INVALID_FILE_HANDLE, handler.appendCsvTable(nullptr, true, true));
    const paramFile record = oneEntryRecipe();
    // An older file at the target path makes it visible when the new content replaces it.
    folder.write("open.csv", "old");
    ASSERT_EQ(GPF_NO_ERROR, handler.openCsvFile(folder.path("open.csv").c_str(), &record));
    EXPECT_EQ("old", folder.read("open.csv")) << "replaced only when complete";
    EXPECT_EQ(GPF_NO_ERROR, handler.writeText("note\r\n"));
    // A null text is accepted and adds nothing, as the expected content below shows.
    EXPECT_EQ(GPF_NO_ERROR, handler.writeText(nullptr));
    // This call completes the file: the target now has the new content, with an empty line and the
    // entry row after the note but no second header or title row.
    ASSERT_EQ(GPF_NO_ERROR, handler.appendCsvTable(&record, true, false));
    EXPECT_EQ(std::string(kOneEntryFile) + "note\r\n\r\n5;1;UINT16;2;4660;;;0;;;;\r\n", folder.read("open.csv"));
    // The file is closed by now, so writing is refused as it was before opening.
    EXPECT_EQ(GPF_ERR_INVALID_FILE_HANDLE, handler.writeText("x"));
}

}  // namespace
