// Fuzz target: the Intel-HEX line reader and the record check on mutated
// files of a temporary board. Every file is read line by line to its end:
// the reading always ends, no line is longer than 99 characters (and each
// is ended by a zero), the
// position only grows and never passes the size, and a line the record
// check accepts has the form it checks. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer; under clang with libFuzzer, else with the
// driver of FuzzDriver.h.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "adapter/OHardware.h"
#include "sim/SimBoard.h"
#include "update/CIntelHexFileReader.h"
#include "update/UpdateDefs.h"

namespace {

constexpr char kFile[] = "./UpdateFiles/fuzz.hex";

// Names the broken rule before the fuzzer's abort.
[[noreturn]] void broken(const char* rule) {
    std::fprintf(stderr, "update_intelhex_fuzz: %s\n", rule);
    std::abort();
}

std::string& boardDir() {
    static std::string dir;
    return dir;
}

// The board goes when the program ends.
void removeBoard() {
    OHardware_destroyAdapter();
    std::error_code ignored;
    std::filesystem::remove_all(boardDir(), ignored);
}

void ensureBoard() {
    if (!boardDir().empty())
        return;
    char pattern[] = "/tmp/km09-hexfuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || simBoardSetRoot(pattern) != 0)
        std::abort();
    boardDir() = pattern;
    std::atexit(removeBoard);
    for (const char* part : {"/opt", "/opt/ZQ", "/opt/ZQ/prog", "/opt/ZQ/prog/UpdateFiles"}) {
        if (::mkdir(simBoardPath(part).c_str(), 0700) != 0 && errno != EEXIST)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ensureBoard();
    {
        std::ofstream out(simBoardPath(kFile), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CIntelHexFileReader* reader = CIntelHexFileReader_Create(kFile);
    if (reader == nullptr)
        std::abort();
    char line[kIntelHexLineRoom];
    std::int32_t previous = 0;
    std::size_t lines = 0;
    int length = CIntelHexFileReader_readFirstLine(reader, line, sizeof line);
    for (;;) {
        if (++lines > size + 2)
            broken("the reading does not end");
        if (length >= 0) {
            if (length >= kIntelHexLineRoom || line[length] != '\0')
                broken("line longer than its room or not ended");
            const std::int32_t position = CIntelHexFileReader_getPosition(reader);
            if (position <= previous && size > 0 && !CIntelHexFileReader_isAtEnd(reader))
                broken("a line without progress");
            if (position > static_cast<std::int32_t>(size))
                broken("position past the size");
            previous = position;
            if (intelHexRecordIsValid(line, length) == 1 && (line[0] != ':' || length % 2 == 0))
                broken("a record accepted without its form");
        }
        if (length < 0 || CIntelHexFileReader_isAtEnd(reader))
            break;
        length = CIntelHexFileReader_readNextLine(reader, line, sizeof line);
    }
    if (!CIntelHexFileReader_isAtEnd(reader))
        broken("not at the end after the last line");
    CIntelHexFileReader_Destroy(reader);
    return 0;
}

#ifndef KM_LIBFUZZER
#include "FuzzDriver.h"

int main(int argc, char** argv) {
    const std::vector<std::string> corpus = {
        ":10010000214601360121470136007EFE09D2190140\n:100110002146017E17C20001FF5F16002148011928\n"
        ":00000001FF\n",
        ":020000040800F2\r\n:0400000A01020304EA\r\n:00000001FF"};
    const std::vector<std::string> words = {"\r", "\n", "\r\n", ":", "00", "FF", std::string(1100, '0'),
                                            std::string(99, 'A'), std::string(100, 'B')};
    return fuzzDriverMain("update_intelhex_fuzz", argc, argv, corpus, words);
}
#endif
