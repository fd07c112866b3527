/*
 * Reads one text line from a board file into a fixed-size buffer and puts a UIO record into its
 * closed state.
 */
#include "adapter/core/UioInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/core/AdapterPrint.h"
#include "sim/SimBoard.h"

int uioLineFromFile(const char* boardPath, char* buffer) {
    std::memset(buffer, 0, kUioTextSize);
    std::FILE* file = std::fopen(simBoardPath(boardPath).c_str(), "re");
    if (file == nullptr) {
        adapterPrint("%s: Error: fopen() failed\n", "lineFromFile");
        return -1;
    }
    int result = 0;
    // A line longer than 63 characters is cut, and then there is no newline to strip below.
    if (std::fgets(buffer, kUioTextSize, file) == nullptr) {
        adapterPrint("%s: Error: fgets() failed\n", "lineFromFile");
        result = -2;
    }
    std::fclose(file);
    char* newline = std::strchr(buffer, '\n');
    if (newline != nullptr) {
        *newline = '\0';
    }
    return result;
}

void uioInfoClear(UioInfo* info) {
    std::memset(info, 0, sizeof *info);
    // 0 is a valid descriptor, so zero-filling alone would not mark the record as closed.
    info->fd = -1;
}
