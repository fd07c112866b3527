#ifndef CQR77_STATUS_LED_H
#define CQR77_STATUS_LED_H

// The controller's status lamp as the generator application drives it
// through the signal outputs (CSignalOutput): blinking on output 1 while the
// system starts, one flash per period on output 1 when it is ready (5110 =
// 3), one flash on output 2 while the safe-mode lock (write-protect flag
// 0x02) is set, blinking on output 2 while an alarm is active (overall error
// state 4).
//
// Reactive object without a thread of its own: its statechart runs on the
// task given to Create, on the framework's main task when none is given.
// Each state has a 100 ms timer (the tick) whose timeout id is the state's
// number. The observer of 5110 runs in the writer's thread and the
// error-state callback in the error handler's; both only store a byte and
// queue an event.
//
// States and transitions (lamp action before the state is entered; every
// transition restarts the tick):
//   Starting   tick, locked: out 2 flash -> Locked; tick, alarm: out 2 blink
//              -> Indicating; evSystemReady with 5110 = 3: out 1 flash ->
//              Ready; evFatalError: out 2 blink -> Indicating
//   Ready      tick, locked -> Locked; tick, alarm or evFatalError or
//              evIndicateBlink -> Indicating; tick, 5110 no longer 3: out 1
//              blink -> Starting
//   Locked     tick, not locked: alarm -> Indicating, 5110 = 3: out 1 flash
//              -> Ready, else out 1 blink -> Starting
//   Indicating tick, locked -> Locked; tick, no alarm: 5110 = 3 -> Ready,
//              else -> Starting
// The lock is shown before the alarm, the alarm before readiness.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/errors/ErrorHandlerTypes.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CSignalOutput;

// The states; each is also the timeout id of its tick.
enum QR77StatusLedState : int {
    eLedNone = 0,
    eLedIndicating = 1,
    eLedLocked = 2,
    eLedReady = 3,
    eLedStarting = 4
};

constexpr long kStatusLedTickMs = 100;

struct CQR77StatusLed {
    RiCReactive ric_reactive;
    std::atomic<std::uint8_t> systemState;  // last value written to 5110; 2 after Init
    CErrorHandler* itsCErrorHandler;
    CParameterManager* itsCParameterManager;
    CLoggingManager* itsCLoggingManager;
    CSignalOutput* itsCSignalOutput;
    std::atomic<int> rootState;  // QR77StatusLedState; written on the statechart's task
};

// Allocates zero-filled memory, runs Init and marks the object for the
// framework; null when out of memory.
CQR77StatusLed* CQR77StatusLed_Create(RiCTask* task);
// Binds the statechart to the task (null: main task), systemState 2, fetches
// the error handler, parameter manager, logging manager and signal outputs,
// logs trace 0x0E000000 (0, 0).
void CQR77StatusLed_Init(CQR77StatusLed* me, RiCTask* task);
// Unbinds the statechart (its ticks cancelled) and clears the relations.
// Call it on the statechart's task or while that task is idle.
void CQR77StatusLed_Cleanup(CQR77StatusLed* me);
// Cleanup, then frees. Null does nothing. The parameter observer and the
// error-state callback stay registered: destroy the LED only after the
// parameter manager and the error handler have gone.
void CQR77StatusLed_Destroy(CQR77StatusLed* me);
// Default transition in the caller's thread: registers the 5110 observer and
// the error-state callback, output 1 blinking, Starting with its tick.
// 1 started; 0 when started before or null.
int CQR77StatusLed_startBehavior(CQR77StatusLed* me);

// Post-write observer of 5110: stores the value's first byte and, for 3,
// queues evSystemReady. Another index: warning 61501 place 30. Always 0.
int CQR77StatusLed_callback_ParameterCatalog(void* led, std::uint16_t index, std::uint8_t subindex, void* value,
                                             int level, std::uint8_t interfaceId);
// Error-state callback: queues evFatalError when the overall error state is
// 4 (active alarm); nothing otherwise (the tick sees the alarm go).
void CQR77StatusLed_errorStateCallback(void* led, ErrorState oldState, ErrorState newState);

// True while the safe-mode lock (write-protect flag 0x02) is set.
bool CQR77StatusLed_isLocked(CQR77StatusLed* me);
// True while the overall error state is 4.
bool CQR77StatusLed_isAlarmActive(CQR77StatusLed* me);
// The present state.
QR77StatusLedState CQR77StatusLed_getState(const CQR77StatusLed* me);

#endif
