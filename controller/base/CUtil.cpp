/*
 * Small checks, byte-wise compare and copy, a host byte-order probe and a relative sleep. The
 * check functions share one convention, 0 for accepted and 1 for refused, whereas CUtil_copyBytes
 * returns a byte count and 0 means nothing was copied. The only shared state is the atomic test
 * answer.
 */
#include "base/CUtil.h"

#include <atomic>
#include <ctime>


// The answer of the test switch: 0 unless a test turned it on
// (CUtilTestSwitch.cpp, an object of its own that only tests link).
std::atomic<int> gCUtilTestSwitchAnswer{0};

namespace {

constexpr int kLowestLevel = 1;
constexpr int kHighestLevel = 9;
constexpr int kLowestKind = 1;
constexpr int kHighestKind = 6;
constexpr int kLowestResetCommand = 1;
constexpr int kHighestResetCommand = 4;

}  // namespace

int CUtil_compareBytes(const void* first, const void* second, std::uint16_t count) {
    // An empty range counts as different, so a caller cannot take a count of 0 for a match.
    if (first == nullptr || second == nullptr || count == 0) {
        return 1;
    }
    const auto* a = static_cast<const std::uint8_t*>(first);
    const auto* b = static_cast<const std::uint8_t*>(second);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return 1;
        }
    }
    return 0;
}

int CUtil_copyBytes(void* destination, const void* source, std::uint16_t count) {
    if (destination == nullptr || source == nullptr || count == 0) {
        return 0;
    }
    auto* to = static_cast<std::uint8_t*>(destination);
    const auto* from = static_cast<const std::uint8_t*>(source);
    for (std::uint16_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
    return count;
}

int CUtil_checkAccessLevel(int requiredLevel, int givenLevel) {
    // Both levels are validated first; otherwise a given level of 10 would pass every requirement.
    // With valid levels, 5 satisfies a required 3.
    if (CUtil_checkLevel(requiredLevel) != 0 || CUtil_checkLevel(givenLevel) != 0) {
        return 1;
    }
    return givenLevel >= requiredLevel ? 0 : 1;
}

int CUtil_checkLevel(int level) { return (level >= kLowestLevel && level <= kHighestLevel) ? 0 : 1; }

int CUtil_checkKind(int kind) { return (kind >= kLowestKind && kind <= kHighestKind) ? 0 : 1; }

int CUtil_checkResetCommand(int command) {
    return (command >= kLowestResetCommand && command <= kHighestResetCommand) ? 0 : 1;
}

int CUtil_isBigEndianHost(void) {
    const std::uint8_t probe[2] = {1, 0};
    std::uint16_t value = 0;
    CUtil_copyBytes(&value, probe, sizeof value);
    // The bytes 1, 0 read as 0x0100 when the high byte comes first and as 0x0001 otherwise.
    return value == 0x0100 ? 1 : 0;
}

int CUtil_sleepNanoseconds(std::uint32_t nanoseconds) {
    timespec delay{};
    delay.tv_sec = 0;
    delay.tv_nsec = static_cast<long>(nanoseconds);
    if (delay.tv_nsec >= 1000000000L) {  // clock_nanosleep refuses a field of a second or more
        // The seconds must be taken before the remainder overwrites tv_nsec: 1500000000 becomes 1
        // s and 500000000 ns.
        delay.tv_sec = delay.tv_nsec / 1000000000L;
        delay.tv_nsec %= 1000000000L;
    }
    // Flag 0 makes the delay relative. With no place given for the remaining time, a signal ends
    // the sleep early and the error number is returned directly, not through errno.
    return clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, nullptr);
}

int CUtil_noOperation(int first, int second) {
    (void)first;
    (void)second;
    // Both arguments are ignored; the answer depends on the switch alone.
    return gCUtilTestSwitchAnswer.load();
}
