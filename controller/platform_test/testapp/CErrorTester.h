#ifndef C_ERROR_TESTER_H
#define C_ERROR_TESTER_H

// The error tester of ctrl_platform: makes the error handler's work visible
// on standard output and resets every error through parameter 77.
//
// Its start installs it as the error handler's filter hook (which drops the
// test error 4 and lets every other report through) and registers an
// error-state and an error-report call-back; from then on every report that
// reaches the handler, every report or withdrawal the handler accepts and
// every change of the overall state is printed, classes and states by name.
// Its post-write observer of parameter 77 (registered at Init) asks for an
// error reset when 170 is written and writes 0 back after every write.
//
// The statechart rests in Idle after its start. It also holds a scripted
// test sequence (reports, withdrawals, resets, state checks and a power
// failure, about two minutes long) that no transition enters; a test
// enters it through CErrorTester_enterSequence.
//
// Threads: an active object with its own thread. The hook and the two
// call-backs run on the error handler's thread while it holds its lock and
// only print; the observer runs in the writer's thread. Cleanup withdraws
// the hook (when it is this tester's), both call-backs and the observer, so
// that nothing calls a tester that is gone.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CParameterManager;

enum ErrorTesterState : int {
    eErrorTesterNone = 0,
    eErrorTesterIdle = 1,
    eErrorTesterSequence = 2,     // a step of the scripted sequence waits (sequenceStep)
    eErrorTesterSequenceEnd = 3   // the sequence is over
};

// The parameter whose writes the tester observes, and the value that resets.
constexpr std::uint16_t kErrorTesterResetParameter = 77;  // KM09_RESET_ALL_ERRORS, INTEGER32
constexpr std::int32_t kErrorTesterResetValue = 170;
// The one test error that the filter hook drops, the test errors it
// accepts by name, and the watchdog's time-out alarm.
constexpr std::uint32_t kErrorTesterRefusedError = 4;
constexpr std::uint32_t kErrorTesterAcceptedErrors[] = {1, 2, 3, 5};

struct CErrorTester {
    RiCTask ric_task;  // own thread
    RiCReactive ric_reactive;
    std::uint8_t vuvudFailReportCounter;  // the sequence's alarm counter
    std::atomic<CErrorHandler*> itsCErrorHandler;  // read by the observer in the writer's thread
    CParameterManager* itsCParameterManager;
    std::uint8_t hookInstalled;           // 1 while the installed filter hook is this tester's
    std::uint8_t stateCallbackAdded;
    std::uint8_t reportCallbackAdded;
    std::uint8_t observerAdded;
    std::atomic<int> rootState;           // ErrorTesterState
    std::atomic<int> sequenceStep;        // the step that waits for its time-out (1..23), 0 none
};

// --- life cycle ------------------------------------------------------------------

// A zero-filled tester, Init run (the task is not used: the tester runs on
// its own). Null when out of memory or when its task cannot be made.
CErrorTester* CErrorTester_Create(RiCTask* task);
// Own task and statechart; takes the parameter manager and registers the
// observer of parameter 77 (its result not examined). 1 ok, 0 no task.
int CErrorTester_Init(CErrorTester* me, RiCTask* task);
// Stops the thread; removes the hook (only when it is this tester's), both
// call-backs and the observer; clears the relations. Not from the tester's
// own thread nor from inside one of its call-backs.
void CErrorTester_Cleanup(CErrorTester* me);
// Cleanup, then free. Null does nothing.
void CErrorTester_Destroy(CErrorTester* me);
// Takes the default transition in the caller's thread (prints the start
// line, enters Idle, registers hook and call-backs); when the framework
// reports it done (1), starts the thread. The framework's result; 0 for null.
int CErrorTester_startBehavior(CErrorTester* me);

void CErrorTester_setItsCErrorHandler(CErrorTester* me, CErrorHandler* handler);
CErrorHandler* CErrorTester_getItsCErrorHandler(const CErrorTester* me);
void CErrorTester_setItsCParameterManager(CErrorTester* me, CParameterManager* manager);
CParameterManager* CErrorTester_getItsCParameterManager(const CErrorTester* me);

// --- statechart --------------------------------------------------------------------

void CErrorTester_initialTransition(CErrorTester* me);
// Takes the sequence's own time-outs; 1 consumed, 0 for every other event.
int CErrorTester_dispatchEvent(CErrorTester* me, std::int16_t id);
// Test aid: enters the scripted sequence and runs its first steps (a reset
// and a state check) at once; the rest follows on the tester's time-outs.
// Call it from the tester's thread or while the tester is idle.
void CErrorTester_enterSequence(CErrorTester* me);
int CErrorTester_isIn(const CErrorTester* me, ErrorTesterState state);

// --- call-backs ----------------------------------------------------------------------

// The filter hook: 1 (drop) for the refused test error, 0 for every other
// report; prints one text by the number.
int CErrorTester_filterHookCallback(void* context, ErrorClass errorClass, std::uint32_t errorNumber,
                                    std::uint32_t value, std::uint32_t source);
// Prints the change of the overall state by name.
void CErrorTester_errorCallback(void* context, ErrorState oldState, ErrorState newState);
// Prints the accepted report or withdrawal: class name and error number.
void CErrorTester_errorReportCallback(void* context, ErrorClass errorClass, std::uint32_t errorNumber,
                                      std::uint32_t value, std::uint32_t source);
// Post-write observer of parameter 77: 170 requests an error reset (when an
// error handler is linked); every write is answered by writing 0 back at
// the internal level. The write-back's result.
int CErrorTester_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                           AccessLevel level, std::uint8_t interfaceId);

// Names printed for a class (0 "Warning", 1 "Alarm", 3 "Information",
// else "ERROR") and an overall state (1 "NoActiveReport" .. 4
// "ActiveAlarm", else "ERROR").
const char* CErrorTester_className(ErrorClass errorClass);
const char* CErrorTester_stateName(int state);

#endif
