// The exported functions: found by dlopen as the library's only symbols,
// each given a null record, records carried from call to call, calls from
// several threads at once, and gpf-tool on top of them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "GPF/GPF_Export.h"
#include "RecipeBytes.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "TzScope.h"

using namespace GPF;

namespace {

// Drives the library's C functions the way a host program does: by symbol lookup, by direct call,
// from several threads and through the command-line tool. The tests build a recipe with
// RecipeBytes, put it in a temporary folder and, where they convert it, compare the resulting file
// byte for byte with the start. A record passes from reader to writer as a plain pointer that the
// caller owns and deletes. This list is both what the first test looks up and the full set of
// symbols it allows.
const char* const kExports[] = {"create_paramFile", "readRcpBinFile", "readRcpCsvFile", "readParamCsvFile",
                                "writeRcpToBin",    "writeRcpToCsv",  "convRcpBinToCsv", "convRcpCsvToBin"};

TEST(ExportedFunctions, DlopenFindsTheEightFunctionsAndNothingElseIsExported) {
    // RTLD_NOW resolves the library's undefined functions at load, so a missing dependency fails
    // here and not in a later call. RTLD_LOCAL keeps its symbols out of the global lookup.
    void* handle = ::dlopen(GPF_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << ::dlerror();
    for (const char* name : kExports) {
        EXPECT_NE(nullptr, ::dlsym(handle, name)) << name;
    }
    // The mangled name of paramFileHandler::readBinFile(const char*), an internal method that must
    // stay hidden.
    EXPECT_EQ(nullptr, ::dlsym(handle, "_ZN3GPF16paramFileHandler11readBinFileEPKc"));
    // dlsym returns an untyped pointer, so the compiler cannot check these casts; they have to be
    // kept equal to the exported signatures by hand.
    auto create = reinterpret_cast<paramFile* (*)()>(::dlsym(handle, "create_paramFile"));
    auto write = reinterpret_cast<std::int32_t (*)(const char*, const paramFile*)>(::dlsym(handle, "writeRcpToBin"));
    auto read = reinterpret_cast<std::int32_t (*)(const char*, paramFile*)>(::dlsym(handle, "readRcpBinFile"));
    // Fatal on purpose: the calls below would otherwise go through a null pointer.
    ASSERT_TRUE(create != nullptr && write != nullptr && read != nullptr);
    TempFolder folder;
    RecipeBytes file;
    file.entries = everyKindOfEntry();
    paramFile* record = create();
    ASSERT_EQ(GPF_NO_ERROR, read(folder.write("in.bin", file.bytes()).c_str(), record));
    EXPECT_EQ(file.entries.size(), record->m_entries.size());
    ASSERT_EQ(GPF_NO_ERROR, write(folder.path("out.bin").c_str(), record));
    // No CSV lies between the two files, so the default 125040 microseconds of the header must
    // survive as well.
    EXPECT_EQ(file.bytes(), folder.read("out.bin"));
    // Deleted before dlclose, so that nothing the library created outlives its mapping.
    delete record;
    ::dlclose(handle);

    // dlsym only answers for names it is asked about; nm lists the dynamic table itself, and
    // --defined-only drops the symbols the library imports.
    const ProgramResult nm = runProgram({"nm", "-D", "--defined-only", GPF_LIBRARY_FILE});
    ASSERT_EQ(0, nm.status) << nm.output;
    std::set<std::string> names;
    std::istringstream lines(nm.output);
    std::string line;
    while (std::getline(lines, line)) {
        // The symbol is the last word of a line. Without a blank, rfind gives npos, and npos + 1
        // wraps to 0, which takes the whole line.
        names.insert(line.substr(line.rfind(' ') + 1));
    }
    // Comparing sets fails in both directions, for a lost export and for an extra one.
    EXPECT_EQ(std::set<std::string>(std::begin(kExports), std::end(kExports)), names) << nm.output;
}

TEST(ExportedFunctions, EachGivenANullRecordOrPath) {
    TempFolder folder;
    RecipeBytes file;
    file.entries = everyKindOfEntry();
    const std::string bin = folder.write("in.bin", file.bytes());
    const std::string csv = folder.path("in.csv");
    // Produces a valid CSV, so that in the reader calls below the null record is the only thing
    // wrong.
    ASSERT_EQ(GPF_NO_ERROR, convRcpBinToCsv(bin.c_str(), csv.c_str()));
    EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, readRcpBinFile(bin.c_str(), nullptr));
    EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, readRcpCsvFile(csv.c_str(), nullptr));
    // Unlike the two recipe readers, this one accepts a null record and reports success.
    EXPECT_EQ(GPF_NO_ERROR, readParamCsvFile(csv.c_str(), nullptr));
    // For the writers a null record counts as data that is not ready, not as an invalid parameter.
    EXPECT_EQ(GPF_ERR_DATA_NOT_READY, writeRcpToBin(folder.path("none.bin").c_str(), nullptr));
    EXPECT_EQ(GPF_ERR_DATA_NOT_READY, writeRcpToCsv(folder.path("none.csv").c_str(), nullptr));
    EXPECT_FALSE(folder.exists("none.bin")) << "nothing to write touches nothing";
    EXPECT_FALSE(folder.exists("none.csv"));
    paramFile record;
    // The three readers have the same signature, so they can share one list of function pointers.
    for (auto* reader : {readRcpBinFile, readRcpCsvFile, readParamCsvFile}) {
        EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, reader(nullptr, &record));
        EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, reader("", &record));
    }
    for (auto* writer : {writeRcpToBin, writeRcpToCsv}) {
        EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, writer(nullptr, &record));
    }
    for (auto* converter : {convRcpBinToCsv, convRcpCsvToBin}) {
        EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, converter(nullptr, "x"));
        EXPECT_EQ(GPF_ERR_INVALID_INPUT_PARAMETER, converter(bin.c_str(), nullptr));
    }
    // None of the refused reads may have put an entry into the record.
    EXPECT_EQ(0u, record.m_entries.size());
}

TEST(ExportedFunctions, RecordsCarryTheContentsFromCallToCall) {
    TzScope zone("UTC");
    TempFolder folder;
    RecipeBytes file;
    file.entries = everyKindOfEntry();
    // The header's time text stops at whole seconds, so any other value would be lost on the way
    // through CSV and the byte comparison of b.bin would fail.
    file.microseconds = 0;
    const std::string bin = folder.write("in.bin", file.bytes());
    paramFile* record = create_paramFile();
    record->m_fileDescription = "mine";
    paramFileData stray;
    // An entry the file does not have shows whether a read replaces the entries or merges into
    // them. The description stays, since the binary layout has no field for it.
    stray.m_index = 999;
    record->addEntry(stray);
    ASSERT_EQ(GPF_NO_ERROR, readRcpBinFile(bin.c_str(), record));
    EXPECT_EQ(nullptr, record->findEntry(999, 0));
    EXPECT_EQ("mine", record->m_fileDescription);
    ASSERT_EQ(GPF_NO_ERROR, writeRcpToCsv(folder.path("a.csv").c_str(), record));
    // Written after the CSV from the same record, so the match below also shows that the CSV
    // writer left the record's data alone.
    ASSERT_EQ(GPF_NO_ERROR, writeRcpToBin(folder.path("a.bin").c_str(), record));
    EXPECT_EQ(file.bytes(), folder.read("a.bin"));
    ASSERT_EQ(GPF_NO_ERROR, convRcpCsvToBin(folder.path("a.csv").c_str(), folder.path("b.bin").c_str()));
    EXPECT_EQ(file.bytes(), folder.read("b.bin"));
    // A failed read keeps the earlier contents.
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, readRcpBinFile(folder.path("missing.bin").c_str(), record));
    EXPECT_EQ(file.entries.size(), record->m_entries.size());
    // A CSV recipe without lines leaves it as it was; so does an empty parameter file, which is an error.
    folder.write("empty.csv", "");
    EXPECT_EQ(GPF_NO_ERROR, readRcpCsvFile(folder.path("empty.csv").c_str(), record));
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, readParamCsvFile(folder.path("empty.csv").c_str(), record));
    EXPECT_EQ(file.entries.size(), record->m_entries.size());
    ASSERT_EQ(GPF_NO_ERROR, readParamCsvFile(folder.path("a.csv").c_str(), record));
    // a.csv was written as a recipe; the file type follows the reader that was called.
    EXPECT_EQ(GPF_FILE_PARAMETER, record->m_fileType);
    EXPECT_EQ(GPF_ERR_FILE_OPEN_FAILED, convRcpBinToCsv(folder.path("missing.bin").c_str(), folder.path("c.csv").c_str()));
    // The source is read before the target is created, so a failed read leaves no empty CSV
    // behind.
    EXPECT_FALSE(folder.exists("c.csv"));
    delete record;
}

TEST(ExportedFunctions, CallsFromSeveralThreadsAtOnce) {
    // A zone with summer time, in force on the recipe's date of 2012-05-03; converting the time to
    // text and back with different offsets would change the header bytes.
    TzScope zone("Europe/Berlin");
    TempFolder folder;
    RecipeBytes file;
    file.entries = everyKindOfEntry();
    file.microseconds = 0;
    const std::string bin = folder.write("in.bin", file.bytes());
    const std::string expected = file.bytes();
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive, as the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Outputs are named by thread, so threads share only the input file, and that is
                // just read.
                const std::string csv = folder.path("t" + std::to_string(t) + ".csv");
                const std::string out = folder.path("t" + std::to_string(t) + ".bin");
                paramFile record;
                // Stops at the first failing step and counts the round once. folder.read takes a
                // name inside the folder, so the folder and its separator are cut off the path.
                if (readRcpBinFile(bin.c_str(), &record) != GPF_NO_ERROR ||
                    writeRcpToCsv(csv.c_str(), &record) != GPF_NO_ERROR ||
                    convRcpCsvToBin(csv.c_str(), out.c_str()) != GPF_NO_ERROR || folder.read(out.substr(folder.dir().size() + 1)) != expected) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, wrong.load());
}

TEST(ExportedFunctions, ToolConvertsListsAndReportsAChecksumMismatch) {
    TzScope zone("UTC");
    TempFolder folder;
    RecipeBytes file;
    file.entries = everyKindOfEntry();
    file.microseconds = 0;
    const std::string bin = folder.write("in.bin", file.bytes());
    ProgramResult run = runProgram({GPF_TOOL_FILE, "bin2csv", bin, folder.path("out.csv")});
    EXPECT_EQ(0, run.status) << run.output;
    // Without a second path the tool derives the target from the source: out.csv becomes out.bin
    // beside it.
    run = runProgram({GPF_TOOL_FILE, "csv2bin", folder.path("out.csv")});
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(file.bytes(), folder.read("out.bin"));
    run = runProgram({GPF_TOOL_FILE, "dump", bin});
    EXPECT_EQ(0, run.status) << run.output;
    // Entry 5.2 holds 0x1234, which is 4660. The line end in the search text rules out a longer
    // number with the same start.
    EXPECT_NE(std::string::npos, run.output.find("5.2 UINT16 2 4660\n")) << run.output;
    // 125040 microseconds print as 125 milliseconds and 40 microseconds.
    EXPECT_NE(std::string::npos, run.output.find("11.1 TIME96 12 2012-05-03 14:02:07: 125: 40\n")) << run.output;

    // Only the stored checksum changes; the entries stay readable, which lets the tool report
    // status 3 and still write the CSV.
    file.checksum = 0x1111;
    const std::string stale = folder.write("stale.bin", file.bytes());
    run = runProgram({GPF_TOOL_FILE, "dump", stale});
    EXPECT_EQ(3, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("checksum mismatch")) << run.output;
    run = runProgram({GPF_TOOL_FILE, "bin2csv", stale, folder.path("stale.csv")});
    EXPECT_EQ(3, run.status) << run.output;
    EXPECT_TRUE(folder.exists("stale.csv"));

    // The remaining statuses: 2 for a failed read, with the library's error code in the output,
    // and 1 for an unknown command.
    run = runProgram({GPF_TOOL_FILE, "bin2csv", folder.path("missing.bin"), folder.path("m.csv")});
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("code 6")) << run.output;
    run = runProgram({GPF_TOOL_FILE, "frobnicate", bin});
    EXPECT_EQ(1, run.status) << run.output;
}

}  // namespace
