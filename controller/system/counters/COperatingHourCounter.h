#ifndef C_OPERATING_HOUR_COUNTER_H
#define C_OPERATING_HOUR_COUNTER_H

// The operating-hour counter: counts the minutes the controller runs from
// start-up on (parameter 611, backup 612), one tick a minute. Writing 1 to
// parameter 610 resets it. An active object on its own thread; the system
// start-up object creates and starts it (OperatingTimeCounterDefs.h).

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CParameterManager;

enum OperatingHourCounterState : int { eOperatingHourNone = 0, eOperatingHourCounting = 1 };

struct COperatingHourCounter {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint32_t minutes;  // counter thread only
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState;  // OperatingHourCounterState
};

// A new counter, not started (the task argument is not used: it runs its
// own thread). Null when out of memory.
COperatingHourCounter* COperatingHourCounter_Create(RiCTask* task);
void COperatingHourCounter_Init(COperatingHourCounter* me, RiCTask* task);
// Stops the thread and cancels its timer. Not from the counter's own thread.
void COperatingHourCounter_Cleanup(COperatingHourCounter* me);
// Cleanup, then frees. Null does nothing.
void COperatingHourCounter_Destroy(COperatingHourCounter* me);
// Takes the default transition (in the caller's thread: takes the
// parameter manager, registers the reset observer of 610, loads the
// minutes, starts the one-minute tick) and starts the thread. 1 started.
int COperatingHourCounter_startBehavior(COperatingHourCounter* me);

// Queues evOperatingHourReset to the counter. 0 queued, 1 not.
int COperatingHourCounter_reset(COperatingHourCounter* me);

// Post-write observer of 610 (context: the counter): a first byte of 1
// queues the reset; in every case 0 is written back to 610 internally, and
// that write's result is answered.
int COperatingHourCounter_onResetCommand(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                         AccessLevel level, std::uint8_t interfaceId);

CParameterManager* COperatingHourCounter_getItsCParameterManager(const COperatingHourCounter* me);
OperatingHourCounterState COperatingHourCounter_getState(const COperatingHourCounter* me);

#endif
