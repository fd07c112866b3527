#include "framework/RepeatedLines.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct Kind {
    std::uint64_t lastPrintedMs = 0;
    unsigned long heldBack = 0;
};

std::mutex gMutex;  // guards kinds()
std::map<const void*, Kind>& kinds() {
    static auto* instance = new std::map<const void*, Kind>();
    return *instance;
}

std::uint64_t steadyNowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

int repeatedLineAllowed(const void* key, std::uint64_t nowMs, unsigned long* heldBack) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto found = kinds().find(key);
    if (found == kinds().end()) {
        kinds()[key].lastPrintedMs = nowMs;
        *heldBack = 0;
        return 1;
    }
    Kind& kind = found->second;
    if (nowMs - kind.lastPrintedMs < static_cast<std::uint64_t>(kRepeatedLineIntervalMs)) {
        ++kind.heldBack;
        return 0;
    }
    *heldBack = kind.heldBack;
    kind.heldBack = 0;
    kind.lastPrintedMs = nowMs;
    return 1;
}

void printLimitedText(const void* key, const char* text) {
    unsigned long heldBack = 0;
    if (repeatedLineAllowed(key, steadyNowMs(), &heldBack) == 0) {
        return;
    }
    std::fputs(text, stdout);
    if (heldBack > 0) {
        std::printf("(%lu more like this held back)\n", heldBack);
    }
    std::fflush(stdout);
}

void printLimited(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printLimitedText(format, line);
}

void repeatedLinesReset(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    kinds().clear();
}
