/*
 * Times single intervals between a start and a stop call and folds each into the minimum, maximum
 * and smoothed average of its record. It also supplies the clock reading, interval and smoothing
 * functions that other measurement records share. All time stamps come through one replaceable
 * clock function held in an atomic, so that a change of clock applies to every record at once.
 */
#include "base/CTimeMeasurement.h"

#include <atomic>
#include <cstdio>

#include "framework/FrameworkMemory.h"

namespace {

// The largest 32-bit value, so that the first interval replaces it in the plain less-than test of
// CTimeMeasurement_stop.
constexpr std::uint32_t kNoMinimum = 0xFFFFFFFFu;
constexpr std::uint32_t kNanosecondsPerSecond = 1000000000u;
constexpr std::uint64_t kSmoothingWeight = 99;
constexpr std::uint64_t kSmoothingDivisor = 100;

void readMonotonicClock(timespec* now) { clock_gettime(CLOCK_MONOTONIC, now); }

std::atomic<MonotonicClock> gClock{readMonotonicClock};

}  // namespace

void CTimeMeasurement_setClock(MonotonicClock clock) {
    gClock.store(clock != nullptr ? clock : readMonotonicClock);
}

void CTimeMeasurement_now(timespec* now) { gClock.load()(now); }

std::uint32_t CTimeMeasurement_interval(const timespec* later, const timespec* earlier) {
    const auto seconds = static_cast<std::uint32_t>(later->tv_sec - earlier->tv_sec);
    const auto nanoseconds = static_cast<std::uint32_t>(later->tv_nsec - earlier->tv_nsec);
    // A negative nanosecond difference wraps, and the sum wraps back to the right result. From 1.9
    // s to 2.1 s the parts are 1 and -800000000, which together give 200000000.
    return seconds * kNanosecondsPerSecond + nanoseconds;
}

// Computed in 64 bits: 99 times an average above 43 ms does not fit 32 bits,
// and the result never exceeds the larger of its inputs.
std::uint32_t CTimeMeasurement_smooth(std::uint32_t average, std::uint32_t x) {
    // Truncation makes the average slow to rise: a sample must lie at least 100 ns above it to
    // lift it by 1, while a sample 1 ns below already lowers it by 1.
    return static_cast<std::uint32_t>((x + kSmoothingWeight * average) / kSmoothingDivisor);
}

void CTimeMeasurement_Init(CTimeMeasurement* me) {
    me->count = 0;
    me->average = 0;
    me->maximum = 0;
    me->minimum = kNoMinimum;
    me->last = 0;
    me->startTime = timespec{};
    me->stopTime = timespec{};
}

// This clears startTime as well, so an interval in progress is lost and needs a new start before
// its stop.
void CTimeMeasurement_reset(CTimeMeasurement* me) { CTimeMeasurement_Init(me); }

void CTimeMeasurement_Cleanup(CTimeMeasurement* me) { (void)me; }

CTimeMeasurement* CTimeMeasurement_Create(void) {
    auto* me = static_cast<CTimeMeasurement*>(frameworkAlloc(sizeof(CTimeMeasurement)));
    if (me != nullptr) {
        CTimeMeasurement_Init(me);
    }
    return me;
}

void CTimeMeasurement_Destroy(CTimeMeasurement* me) {
    if (me == nullptr) {
        return;
    }
    CTimeMeasurement_Cleanup(me);
    frameworkFree(me);
}

void CTimeMeasurement_start(CTimeMeasurement* me) {
    me->last = 0;
    CTimeMeasurement_now(&me->startTime);
}

void CTimeMeasurement_stop(CTimeMeasurement* me) {
    CTimeMeasurement_now(&me->stopTime);
    me->last = CTimeMeasurement_interval(&me->stopTime, &me->startTime);
    if (me->last > me->maximum) {
        me->maximum = me->last;
    }
    if (me->last < me->minimum) {
        me->minimum = me->last;
    }
    // The count, not an average of 0, marks the first sample, so it must be raised only after this
    // choice.
    me->average = me->count == 0 ? me->last : CTimeMeasurement_smooth(me->average, me->last);
    ++me->count;
}

std::uint32_t CTimeMeasurement_getLastTime(const CTimeMeasurement* me) { return me->last; }

void CTimeMeasurement_print(const CTimeMeasurement* me) {
    std::printf("CTimeMeasurement min=%10luns avg=%10luns max=%10luns\n", static_cast<unsigned long>(me->minimum),
                static_cast<unsigned long>(me->average), static_cast<unsigned long>(me->maximum));
}
