#ifndef C_OPERATING_TIME_COUNTER_H
#define C_OPERATING_TIME_COUNTER_H

// The RF-on time counter: counts the minutes during which RF power is on
// (parameter 601, backup 602) and the RF power-on cycles (603, backup 604).
// RF on (evCounterStart) counts a cycle and starts a one-second tick; RF off
// (evCounterStop) stops it. Seconds survive a stop, so the partial minutes
// of several RF-on periods add up; a restart loses them. Writing 1 to
// parameter 600 (605) resets the RF-on time (the cycle count). An active
// object on its own thread; created and started on first use by
// COperatingTimeCounter_getInstance (OperatingTimeCounterDefs.h).

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CParameterManager;

enum OperatingTimeCounterState : int { eOperatingTimeNone = 0, eOperatingTimeIdle = 1, eOperatingTimeCounting = 2 };

struct COperatingTimeCounter {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint32_t minutes;  // RF-on time; counter thread only
    std::uint32_t seconds;  // 0..59, not stored
    std::uint32_t cycles;
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState;  // OperatingTimeCounterState
};

// A new counter, not started (the task argument is not used: it runs its
// own thread). Null when out of memory.
COperatingTimeCounter* COperatingTimeCounter_Create(RiCTask* task);
void COperatingTimeCounter_Init(COperatingTimeCounter* me, RiCTask* task);
// Stops the thread and cancels its timer. Not from the counter's own thread.
void COperatingTimeCounter_Cleanup(COperatingTimeCounter* me);
// Cleanup, then frees. Null does nothing.
void COperatingTimeCounter_Destroy(COperatingTimeCounter* me);
// Takes the default transition (in the caller's thread: takes the
// parameter manager, registers the reset observers of 600 and 605, loads
// minutes and cycles) and starts the thread. 1 started.
int COperatingTimeCounter_startBehavior(COperatingTimeCounter* me);

// The counter, created and started on first use; null when out of memory.
COperatingTimeCounter* COperatingTimeCounter_getInstance(void);

// Queue evCounterStart, evCounterStop, evVuvudOnTimeReset and
// evVuvudCycleCountReset to the counter. 0 queued, 1 not.
int COperatingTimeCounter_start(COperatingTimeCounter* me);
int COperatingTimeCounter_stop(COperatingTimeCounter* me);
int COperatingTimeCounter_resetVuvudOnTime(COperatingTimeCounter* me);
int COperatingTimeCounter_resetVuvudCycles(COperatingTimeCounter* me);

// Post-write observer of 600 and 605 (context: the counter): a first byte
// of 1 queues the counter's reset event; in every case 0 is written back to
// the command parameter internally, and that write's result is answered.
int COperatingTimeCounter_onResetCommand(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                         AccessLevel level, std::uint8_t interfaceId);

CParameterManager* COperatingTimeCounter_getItsCParameterManager(const COperatingTimeCounter* me);
OperatingTimeCounterState COperatingTimeCounter_getState(const COperatingTimeCounter* me);

#endif
