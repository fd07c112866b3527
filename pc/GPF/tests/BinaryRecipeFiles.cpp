// Binary recipe files: the entry layout, files read and written back byte
// for byte, the computed checksum beside the stored one, every record
// written in the recipe form, and failed writes that keep the old file.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <functional>

#include "GPF/paramFileHandler.h"
#include "RecipeBytes.h"
#include "TempFolder.h"
#include "TzScope.h"

using namespace GPF;

namespace {

TEST(BinaryRecipeFiles, TheWorkedExampleEntry) {
    TempFolder folder;
    RecipeBytes file;
    file.entries = {{5, 1, 6, be(0x1234, 2)}};
    // Four bytes of index 5, one of subindex 1, four of DataType 6, two of Length 2, then the
    // value 12 34: 13 bytes. The length is passed because the literal contains zero bytes.
    EXPECT_EQ(std::string("\x00\x00\x00\x05\x01\x00\x00\x00\x06\x00\x02\x12\x34", 13), file.body());
    paramFileHandler handler;
    ASSERT_EQ(GPF_NO_ERROR, handler.readBinFile(folder.write("one.bin", file.bytes()).c_str()));
    const paramFileData* entry = handler.findEntry(5, 1);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(6, entry->m_dataType);
    EXPECT_EQ(2, entry->m_length);
    EXPECT_EQ(0x1234u, entry->getValueAsUInt());
    EXPECT_EQ(bitwiseCrc(file.body()), handler.m_paramFile.m_calculatedChecksum);
    EXPECT_EQ(handler.m_paramFile.m_checksum, handler.m_paramFile.m_calculatedChecksum);
    // Device type, product code and time were not set above; they are the defaults of RecipeBytes.
    EXPECT_EQ(18u, handler.m_paramFile.m_deviceType);
    EXPECT_EQ(4711u, handler.m_paramFile.m_productCode);
    EXPECT_EQ(1336053727, handler.m_paramFile.m_time.seconds);
    EXPECT_EQ(125040u, handler.m_paramFile.m_time.microseconds);
    EXPECT_EQ(GPF_FILE_RECIPE, handler.m_paramFile.m_fileType);
    EXPECT_EQ(folder.path("one.bin"), handler.m_paramFile.m_inputFileName);
}

struct IdenticalRow {
    const char* what;
    std::vector<EntryBytes> entries;
    std::int64_t seconds;
};

// Equality of whole files covers header, entry order and checksum at once. Passing null as the
// record writes the one the handler has just read.
TEST(BinaryRecipeFiles, ReadAndWrittenBackByteForByte) {
    TempFolder folder;
    // 4102444800 is above 2147483647, so that row fails if seconds are cut to 32 signed bits. The
    // 248-byte row is 3 text bytes, 244 zeros and a last byte of 3.
    const IdenticalRow rows[] = {
        {"every data type", everyKindOfEntry(), 1336053727},
        {"no entries", {}, 0},
        {"time after 2038", {{1, 1, 65, be(4102444800ull, 8) + be(999999, 4)}}, 4102444800LL},
        {"a long VECTOR", {{3, 1, 95, std::string(1000, 'v')}}, 1},
        {"controller-style VECTOR of 248 bytes", {{507, 1, 95, std::string("abc") + std::string(244, '\0') + "\x03"}}, 2},
    };
    for (const IdenticalRow& row : rows) {
        RecipeBytes file;
        file.entries = row.entries;
        file.seconds = row.seconds;
        const std::string bytes = file.bytes();
        paramFileHandler handler;
        ASSERT_EQ(GPF_NO_ERROR, handler.readBinFile(folder.write("in.bin", bytes).c_str())) << row.what;
        // A lower count would mean that an entry was dropped or replaced by another with the same
        // key.
        EXPECT_EQ(row.entries.size(), handler.m_paramFile.m_entries.size()) << row.what;
        ASSERT_EQ(GPF_NO_ERROR, handler.writeBinFile(folder.path("out.bin").c_str(), nullptr)) << row.what;
        EXPECT_EQ(bytes, folder.read("out.bin")) << row.what;
    }
    RecipeBytes empty;
    paramFileHandler handler;
    ASSERT_EQ(GPF_NO_ERROR, handler.readBinFile(folder.write("empty.bin", empty.bytes()).c_str()));
    ASSERT_EQ(GPF_NO_ERROR, handler.writeBinFile(folder.path("empty-out.bin").c_str(), nullptr));
    const std::string out = folder.read("empty-out.bin");
    // The header widths add up: 2 + 2 + 4 + 4 + 12 + 4 reserved + 2 + 2 = 32; the last two, from
    // offset 30, are the entry count.
    ASSERT_EQ(32u, out.size());
    EXPECT_EQ(std::string(2, '\0'), out.substr(30));
}

// A wrong stored checksum does not fail the read: the record keeps the stored value and the
// computed one side by side, and the writer ignores the stored one.
TEST(BinaryRecipeFiles, TheWriterComputesTheChecksumTheReaderKeepsBoth) {
    TempFolder folder;
    RecipeBytes file;
    file.entries = everyKindOfEntry();
    file.checksum = 0xDEAD;   // stale
    paramFileHandler handler;
    ASSERT_EQ(GPF_NO_ERROR, handler.readBinFile(folder.write("stale.bin", file.bytes()).c_str()));
    EXPECT_EQ(0xDEAD, handler.m_paramFile.m_checksum);
    EXPECT_EQ(bitwiseCrc(file.body()), handler.m_paramFile.m_calculatedChecksum);

    // An edited record is written with the checksum of what it now holds.
    paramFileData extra;
    extra.m_index = 99;
    extra.m_subIndex = 1;
    extra.m_dataType = 5;
    extra.m_length = 1;
    const std::uint8_t value = 42;
    extra.setValue(&value, 1);
    // The record is changed directly, so the checksums it holds belong to the entries before the
    // edit; the writer has to compute a new one.
    handler.m_paramFile.addEntry(extra);
    ASSERT_EQ(GPF_NO_ERROR, handler.writeBinFile(folder.path("edited.bin").c_str(), nullptr));
    paramFileHandler again;
    ASSERT_EQ(GPF_NO_ERROR, again.readBinFile(folder.path("edited.bin").c_str()));
    EXPECT_EQ(again.m_paramFile.m_checksum, again.m_paramFile.m_calculatedChecksum);
    // Offset 32 skips the header, as the checksum covers the entries alone.
    EXPECT_EQ(bitwiseCrc(folder.read("edited.bin").substr(32)), again.m_paramFile.m_checksum);
}

TEST(BinaryRecipeFiles, EveryRecordIsWrittenInTheRecipeForm) {
    TempFolder folder;
    // Neither type is GPF_FILE_RECIPE, so writeBinRecipe skips its magic and version checks and
    // writes the constants.
    for (std::int32_t fileType : {GPF_FILE_NONE, GPF_FILE_PARAMETER}) {
        paramFile record(fileType);
        record.m_deviceType = 3;
        paramFileData entry;
        entry.m_index = 1;
        entry.m_subIndex = 1;
        entry.m_dataType = 6;
        entry.m_length = 2;
        // Low byte first in memory, high byte first in the file; both mean 0x1234.
        const std::uint8_t value[] = {0x34, 0x12};
        entry.setValue(value, 2);
        record.addEntry(entry);
        paramFileHandler writer;
        ASSERT_EQ(GPF_NO_ERROR, writer.writeBinFile(folder.path("form.bin").c_str(), &record)) << fileType;
        const std::string bytes = folder.read("form.bin");
        ASSERT_EQ(32u + 13u, bytes.size()) << fileType;
        EXPECT_EQ(std::string("\x12\x34\x00\x01", 4), bytes.substr(0, 4));
        paramFileHandler reader;
        ASSERT_EQ(GPF_NO_ERROR, reader.readBinFile(folder.path("form.bin").c_str())) << fileType;
        EXPECT_EQ(0x1234u, reader.findEntry(1, 1)->getValueAsUInt());
        EXPECT_EQ(3u, reader.m_paramFile.m_deviceType);
    }
}

// spoil breaks one thing in a good record, and expected is the code that this must give.
struct RefusedWriteRow {
    const char* what;
    int expected;
    std::function<void(paramFile&)> spoil;
};

TEST(BinaryRecipeFiles, ARefusedOrFailedWriteKeepsTheOldFile) {
    TempFolder folder;
    // The two entry rows spoil the last entry, so the entries before it have already been encoded
    // when the refusal comes.
    const RefusedWriteRow rows[] = {
        {"recipe with magic 0", GPF_ERR_UNKNOWN_MAGIC_NUMBER, [](paramFile& r) { r.m_magicNumber = 0; }},
        {"recipe with version 2", GPF_ERR_UNKNOWN_FILE_TYPE, [](paramFile& r) { r.m_fileVersion = 2; }},
        {"entry of Length 0", GPF_ERR_INCOMPLETE_DATA, [](paramFile& r) { r.m_entries.rbegin()->second->m_length = 0; }},
        {"entry of DataType 0", GPF_ERR_INCOMPLETE_DATA, [](paramFile& r) { r.m_entries.rbegin()->second->m_dataType = 0; }},
    };
    RecipeBytes file;
    file.entries = everyKindOfEntry();
    const std::string old = "the old file";
    for (const RefusedWriteRow& row : rows) {
        // A fresh handler reads in.bin for each row, so one row's damage does not reach the next.
        paramFileHandler handler;
        ASSERT_EQ(GPF_NO_ERROR, handler.readBinFile(folder.write("in.bin", file.bytes()).c_str()));
        paramFile record = handler.m_paramFile;
        row.spoil(record);
        folder.write("target.bin", old);
        EXPECT_EQ(row.expected, handler.writeBinFile(folder.path("target.bin").c_str(), &record)) << row.what;
        EXPECT_EQ(old, folder.read("target.bin")) << row.what;
    }
    // A write that falls short (the file size limit of a full medium).
    {
        paramFileHandler writer;
        ASSERT_EQ(GPF_NO_ERROR, writer.readBinFile(folder.path("in.bin").c_str()));
        folder.write("target.bin", old);
        rlimit previous {};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        // 40 bytes admit the 32-byte header and 8 bytes more, so the write starts and then fails.
        // Only the soft limit is lowered, which lets it be raised again afterwards.
        limit.rlim_cur = 40;
        // By default SIGXFSZ ends the process; ignored, the write fails with an error that the
        // writer can report.
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The result is held until limit and signal handler are restored, so that a failing check
        // can print without the limit.
        const int result = writer.writeBinFile(folder.path("target.bin").c_str(), nullptr);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);
        EXPECT_EQ(GPF_ERR_FILE_WRITE, result);
        EXPECT_EQ(old, folder.read("target.bin"));
    }
    // A target whose folder is missing cannot be created.
    paramFileHandler handler;
    ASSERT_EQ(GPF_NO_ERROR, handler.readBinFile(folder.path("in.bin").c_str()));
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, handler.writeBinFile(folder.path("no/such/folder.bin").c_str(), nullptr));
    // Nothing is left beside the target.
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder.dir())) {
        (void)item;
        ++files;
    }
    // in.bin and target.bin are expected; a third file would be a leftover of a failed write.
    EXPECT_EQ(2u, files);
}

}  // namespace
