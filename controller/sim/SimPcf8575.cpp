/*
 * Holds the expander's port as two text files: the read file carries the port value towards the
 * firmware, and the write file gives back what the firmware wrote.
 */
#include "sim/SimPcf8575.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "sim/SimBoard.h"

namespace {

void writePort(const std::string& path, unsigned value) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << value << "\n";
    if (!out) {
        std::printf("simPcf8575: Error: cannot write %s\n", path.c_str());
    }
}

}  // namespace

void simPcf8575Prepare(void) {
    std::string readPath = simBoardPath(kSimPcf8575ReadPath);
    std::string writePath = simBoardPath(kSimPcf8575WritePath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(readPath).parent_path(), ec);
    if (!std::filesystem::exists(readPath, ec)) {
        writePort(readPath, kSimPcf8575DefaultPort);
    }
    if (!std::filesystem::exists(writePath, ec)) {
        std::ofstream create(writePath, std::ios::binary);
    }
}

// Bits above 15 are cut off: 0x10001 is written as 1.
void simPcf8575SetPort(unsigned value) { writePort(simBoardPath(kSimPcf8575ReadPath), value & 0xFFFFu); }

unsigned simPcf8575PortForSwitches(unsigned modules, unsigned profibusAddress, unsigned canSelector) {
    // One module with both other switches at 0 gives word 0x100, whose complement within 12 bits
    // is 0xEFF, the default port.
    unsigned word = ((modules & 0xFu) << 8) | ((profibusAddress & 0xFu) << 4) | (canSelector & 0xFu);
    return ~word & 0x0FFFu;
}

std::string simPcf8575Written(void) {
    std::ifstream in(simBoardPath(kSimPcf8575WritePath), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without a zero byte find gives npos, and substr then returns the whole content.
    return content.substr(0, content.find('\0'));
}
