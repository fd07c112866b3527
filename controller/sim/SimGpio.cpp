/*
 * Keeps the GPIO tree as plain files and holds no copy in memory, so each read returns what was
 * last written by either side. Every path is a board path that simBoardPath turns into a host path
 * just before use. simGpioPrepare and simGpioReset go through the same files, the one filling gaps
 * and the other overwriting.
 */
#include "sim/SimGpio.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "sim/SimBoard.h"

namespace {

const char kExportFile[] = "/sys/class/gpio/export";
const char kUnexportFile[] = "/sys/class/gpio/unexport";
const char kStartDirection[] = "in\n";
const char kStartValue[] = "0\n";

void writeText(const std::string& boardPath, const std::string& text) {
    std::string path = simBoardPath(boardPath);
    std::error_code ec;
    // Creating the folders first lets simGpioReset bring back a line that simGpioRemoveLine
    // deleted.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::printf("simGpio: Error: cannot write %s\n", path.c_str());
    }
}

void writeIfAbsent(const std::string& boardPath, const std::string& text) {
    std::error_code ec;
    if (!std::filesystem::exists(simBoardPath(boardPath), ec)) {
        writeText(boardPath, text);
    }
}

std::string readText(const std::string& boardPath) {
    std::ifstream in(simBoardPath(boardPath), std::ios::binary);
    // A missing file gives an empty string, which simGpioLevel turns into -1.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string simGpioLinePath(int line, const char* attribute) {
    return std::string(kSimGpioFolder) + "/gpio" + std::to_string(line) + "/" + attribute;
}

void simGpioPrepare(void) {
    writeIfAbsent(kExportFile, "");
    writeIfAbsent(kUnexportFile, "");
    for (int line : kSimGpioLines) {
        writeIfAbsent(simGpioLinePath(line, "direction"), kStartDirection);
        writeIfAbsent(simGpioLinePath(line, "value"), kStartValue);
    }
}

void simGpioReset(void) {
    writeText(kExportFile, "");
    writeText(kUnexportFile, "");
    for (int line : kSimGpioLines) {
        writeText(simGpioLinePath(line, "direction"), kStartDirection);
        writeText(simGpioLinePath(line, "value"), kStartValue);
    }
}

std::string simGpioDirection(int line) { return readText(simGpioLinePath(line, "direction")); }

int simGpioLevel(int line) {
    std::string value = readText(simGpioLinePath(line, "value"));
    // Only the first character counts: "1\n" gives 1, while "in\n" and an empty file give -1.
    if (value.empty() || (value[0] != '0' && value[0] != '1')) {
        return -1;
    }
    return value[0] - '0';
}

void simGpioSetLevel(int line, int level) {
    // Any level but 0 drives the line high, so 5 writes "1\n".
    writeText(simGpioLinePath(line, "value"), level != 0 ? "1\n" : "0\n");
}

std::string simGpioExportText(void) { return readText(kExportFile); }

std::string simGpioUnexportText(void) { return readText(kUnexportFile); }

void simGpioRemoveLine(int line) {
    std::error_code ec;
    // Removing a folder that is already gone is no error, and ec keeps other failures from
    // throwing.
    std::filesystem::remove_all(simBoardPath(std::string(kSimGpioFolder) + "/gpio" + std::to_string(line)), ec);
}
