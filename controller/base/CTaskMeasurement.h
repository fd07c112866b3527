#ifndef C_TASK_MEASUREMENT_H
#define C_TASK_MEASUREMENT_H

// Measures the work and sleep phases of a cyclic task on the monotonic clock,
// in unsigned 32-bit nanoseconds, with smoothed averages. A record belongs to
// one thread; nothing is locked.

#include <cstdint>
#include <ctime>

struct CTaskMeasurement {
    std::uint32_t averageSleep;   // smoothed, ns
    std::uint32_t averageWork;    // smoothed, ns
    std::uint32_t cycleTime;      // last cycle, start to start, ns
    timespec cycleStart;          // start of the current cycle
    timespec workEnd;             // end of the last work phase
    std::uint32_t lastSleep;      // ns
    std::uint32_t lastWork;       // ns
};

// Sets the five durations to 0.
void CTaskMeasurement_Init(CTaskMeasurement* me);
void CTaskMeasurement_Cleanup(CTaskMeasurement* me);
// Allocated and initialised record; null when out of memory.
CTaskMeasurement* CTaskMeasurement_Create(void);
// Frees the record; null is ignored.
void CTaskMeasurement_Destroy(CTaskMeasurement* me);

// A cycle's work begins: from the second cycle on, accounts the sleep since
// the last work phase and the cycle time.
void CTaskMeasurement_startWork(CTaskMeasurement* me);
// A cycle's work ends: accounts the work time.
void CTaskMeasurement_stopWork(CTaskMeasurement* me);

std::uint32_t CTaskMeasurement_getAverageSleepTime(const CTaskMeasurement* me);
std::uint32_t CTaskMeasurement_getAverageWorkTime(const CTaskMeasurement* me);
std::uint32_t CTaskMeasurement_getCycleTime(const CTaskMeasurement* me);
std::uint32_t CTaskMeasurement_getLastSleepTime(const CTaskMeasurement* me);
std::uint32_t CTaskMeasurement_getLastWorkTime(const CTaskMeasurement* me);

// Prints "CTaskMeasurement avg=... sleep=... || work=... avg=..." with the
// smoothed and last sleep time, the last and smoothed work time, in ns.
void CTaskMeasurement_print(const CTaskMeasurement* me);

#endif
