/*
 * Keeps a single shared number, the microseconds between simulated and host time; setting stores
 * that difference and reading adds it to a fresh host reading, so the simulated time keeps
 * advancing.
 */
#include "sim/SimClock.h"

#include <atomic>

namespace {

std::atomic<std::int64_t> g_offsetUs{0};

std::int64_t hostNowUs() {
    timeval host{};
    gettimeofday(&host, nullptr);
    return static_cast<std::int64_t>(host.tv_sec) * 1000000 + host.tv_usec;
}

}  // namespace

void simClockNow(struct timeval* now) {
    if (now == nullptr) {
        return;
    }
    std::int64_t us = hostNowUs() + g_offsetUs.load();
    std::int64_t seconds = us / 1000000;
    std::int64_t micro = us % 1000000;
    // Division truncates toward zero, so -1 us gives 0 s and -1 us; the borrow makes it -1 s and
    // 999999 us.
    if (micro < 0) {
        micro += 1000000;
        seconds -= 1;
    }
    now->tv_sec = static_cast<time_t>(seconds);
    now->tv_usec = static_cast<suseconds_t>(micro);
}

int simClockSet(const struct timeval* time) {
    if (time == nullptr || time->tv_usec < 0 || time->tv_usec >= 1000000) {
        return -1;
    }
    std::int64_t wanted = static_cast<std::int64_t>(time->tv_sec) * 1000000 + time->tv_usec;
    g_offsetUs.store(wanted - hostNowUs());
    return 0;
}

void simClockReset(void) { g_offsetUs.store(0); }

std::int64_t simClockOffsetUs(void) { return g_offsetUs.load(); }
