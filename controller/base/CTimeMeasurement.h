#ifndef C_TIME_MEASUREMENT_H
#define C_TIME_MEASUREMENT_H

// Measures one interval at a time on the monotonic clock and keeps the last,
// minimum, maximum and a smoothed average, all unsigned 32-bit nanoseconds
// (intervals of 2^32 ns, about 4.295 s, or more wrap). A record belongs to
// one thread; nothing is locked.

#include <cstdint>
#include <ctime>

struct CTimeMeasurement {
    std::uint32_t count;       // intervals measured
    std::uint32_t average;     // smoothed, ns
    std::uint32_t maximum;     // ns
    std::uint32_t minimum;     // ns, all bits set before the first interval
    std::uint32_t last;        // ns
    timespec startTime;
    timespec stopTime;
};

// Sets the fields to their initial values.
void CTimeMeasurement_Init(CTimeMeasurement* me);
void CTimeMeasurement_reset(CTimeMeasurement* me);
void CTimeMeasurement_Cleanup(CTimeMeasurement* me);
// Allocated and initialised record; null when out of memory.
CTimeMeasurement* CTimeMeasurement_Create(void);
// Frees the record; null is ignored.
void CTimeMeasurement_Destroy(CTimeMeasurement* me);

// Sets the last interval to 0 and takes the start time.
void CTimeMeasurement_start(CTimeMeasurement* me);
// Takes the stop time and accounts the interval since the start.
void CTimeMeasurement_stop(CTimeMeasurement* me);
// The last interval in ns.
std::uint32_t CTimeMeasurement_getLastTime(const CTimeMeasurement* me);
// Prints "CTimeMeasurement min=... avg=... max=..." with the figures in ns.
void CTimeMeasurement_print(const CTimeMeasurement* me);

// --- shared by the measurement records ---------------------------------------

// Reads the monotonic clock.
typedef void (*MonotonicClock)(timespec* now);
// Test aid: replaces the clock of every measurement; null restores CLOCK_MONOTONIC.
void CTimeMeasurement_setClock(MonotonicClock clock);
void CTimeMeasurement_now(timespec* now);
// Nanoseconds from earlier to later in unsigned 32-bit arithmetic.
std::uint32_t CTimeMeasurement_interval(const timespec* later, const timespec* earlier);
// The smoothed average (x + 99 * average) / 100, truncated.
std::uint32_t CTimeMeasurement_smooth(std::uint32_t average, std::uint32_t x);

#endif
