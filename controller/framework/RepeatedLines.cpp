/*
 * Limits repeated diagnostic lines by reducing each one to a kind and remembering when that kind
 * was last printed. Printing formats the text, derives the kind, asks for a decision under the
 * mutex and writes to standard output after the lock is released. The table of kinds is shared by
 * all threads and bounded in size.
 */
#include "framework/RepeatedLines.h"

#include <cctype>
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

// Kinds kept at most; beyond it the oldest printed kinds are forgotten.
constexpr std::size_t kMaxKinds = 256;

std::mutex gMutex;  // guards kinds()
std::map<std::string, Kind>& kinds() {
    // Never deleted, so lines can still be printed while static objects are being destroyed at
    // exit.
    static auto* instance = new std::map<std::string, Kind>();
    return *instance;
}

// The caller holds gMutex and the table must not be empty, since erasing end() is undefined. A
// linear scan finds the smallest print time; the count held back for that kind is lost with it.
void forgetOldestLocked() {
    auto oldest = kinds().begin();
    for (auto it = kinds().begin(); it != kinds().end(); ++it) {
        if (it->second.lastPrintedMs < oldest->second.lastPrintedMs) {
            oldest = it;
        }
    }
    kinds().erase(oldest);
}

std::uint64_t steadyNowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

std::string repeatedLineKind(const char* text) {
    std::string kind;
    for (const char* p = text; *p != '\0'; ++p) {
        // Each branch leaves p on the last digit, because the loop's own ++p steps past it. "send
        // 0x1F failed 12" becomes "send # failed #".
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
            p += 2;
            while (std::isxdigit(static_cast<unsigned char>(p[1]))) {
                ++p;
            }
            kind += '#';
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            while (std::isdigit(static_cast<unsigned char>(p[1]))) {
                ++p;
            }
            kind += '#';
        } else {
            kind += *p;
        }
    }
    return kind;
}

int repeatedLineAllowed(const std::string& kind, std::uint64_t nowMs, unsigned long* heldBack) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto found = kinds().find(kind);
    if (found == kinds().end()) {
        if (kinds().size() >= kMaxKinds) {
            forgetOldestLocked();
        }
        kinds()[kind].lastPrintedMs = nowMs;
        *heldBack = 0;
        return 1;
    }
    Kind& entry = found->second;
    // The subtraction is unsigned, so nowMs must not run backwards. For a kind printed at 0, lines
    // at 300 and 900 are held back, and one at 1000 is printed with a count of 2.
    if (nowMs - entry.lastPrintedMs < static_cast<std::uint64_t>(kRepeatedLineIntervalMs)) {
        ++entry.heldBack;
        return 0;
    }
    *heldBack = entry.heldBack;
    entry.heldBack = 0;
    entry.lastPrintedMs = nowMs;
    return 1;
}

void printLimitedText(const char* text) {
    unsigned long heldBack = 0;
    if (repeatedLineAllowed(repeatedLineKind(text), steadyNowMs(), &heldBack) == 0) {
        return;
    }
    std::fputs(text, stdout);
    // The lock is no longer held here, so another thread's output may fall between the line and
    // its count.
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
    printLimitedText(line);
}

void repeatedLinesReset(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    kinds().clear();
}
