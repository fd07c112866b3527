/*
 * Fills the two EEPROM files with kSimEepromSize bytes of 0xFF: simEepromPrepare does so only for
 * a missing file, so stored content outlives a restart, while simEepromErase overwrites both.
 */
#include "sim/SimEeprom.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "sim/SimBoard.h"

namespace {

void writeBlankChip(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string blank(kSimEepromSize, '\xFF');
    out.write(blank.data(), static_cast<std::streamsize>(blank.size()));
    // A folder that could not be created makes the open fail, and the stream keeps that state, so
    // this one test reports it too.
    if (!out) {
        std::printf("simEepromPrepare: Error: cannot write %s\n", path.c_str());
    }
}

}  // namespace

void simEepromPrepare() {
    for (const char* board : {kSimEepromBoardPath, kSimEepromExtPath}) {
        std::string path = simBoardPath(board);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            writeBlankChip(path);
        }
    }
}

void simEepromErase() {
    for (const char* board : {kSimEepromBoardPath, kSimEepromExtPath}) {
        writeBlankChip(simBoardPath(board));
    }
}
