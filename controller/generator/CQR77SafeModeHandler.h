#ifndef CQR77_SAFE_MODE_HANDLER_H
#define CQR77_SAFE_MODE_HANDLER_H

// The safe-mode handler: brings the generator into a safe state and out of
// it again, talking to the master DSP board only through the control mode
// 5102 it writes and the status word 5105 it watches (the SPI road carries
// both). An alarm (the error handler's overall state 4, or the board's
// alarm bit, or a status word that cannot be read) starts a shutdown: the
// safe-mode write-protect flag is set, the RF-on request is taken back,
// then the close-interlock request, each repeated every 100 ms until the
// status word confirms it, and the system start-up object is told that the
// system is secured. An error reset (automatic once no alarm is present,
// or requested) sets the error-reset bits until the board's alarm bit
// clears, retried every 500 ms, and then clears the flag again.
//
// The RF-off step gives up after three repetitions and opens the interlock
// anyway; both retry counts start from zero with every shutdown and every
// reset sequence. An interlock that has not opened after ten repetitions is
// reported as alarm kErrorSoftwareFault place eSpiPlaceInterlockNotOpen
// (withdrawn once it opens); the request goes on being repeated.
//
// The statechart runs on the handler's own thread; the observer of
// 5105/5111, the safe-state callback and the error handler's callbacks only
// read at level 9, store the status copy or the prevent-interlock flag and
// queue events (the safe-state callback, in the updater's thread, may also
// signal the safe mode, which queues the updater's event). Messages go to standard output, one line each.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"
#include "system/errors/ErrorHandlerTypes.h"

struct CErrorHandler;
struct CParameterManager;
struct CQR77SafeModeTester;
struct CSystemStartup;

enum QR77SafeModeState : std::int32_t {
    eSafeModeNone = 0,
    eSafeModeSecured = 2,
    eSafeModeOperating = 3,
    eSafeModeResettingErrors = 4,
    eSafeModeOpeningInterlock = 5,
    eSafeModeSwitchingMainsOff = 6,
    eSafeModeShutdownInitiated = 7,
    eSafeModeUnlocked = 8
};

// Told, in the handler's thread, after the safe-mode lock was set or
// cleared (the parameter manager's write-protect flag holds the new state).
typedef void (*QR77SafeModeLockObserver)(void* context);

struct CQR77SafeModeHandler {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    CParameterManager* itsCParameterManager;
    CErrorHandler* itsCErrorHandler;
    CSystemStartup* itsCSystemStartup;
    CQR77SafeModeTester* itsCQR77SafeModeTester;  // test switch on only
    std::uint16_t controlMode;                  // last 5102 read (handler's thread)
    std::atomic<std::uint16_t> preventInterlock;  // 5111
    std::atomic<std::uint16_t> status;            // last 5105 read
    std::uint8_t errorResetRetryCount;
    std::int32_t mainsOffRetryCount;
    std::int32_t interlockRetryCount;
    std::uint8_t interlockAlarmReported;
    std::atomic<std::int32_t> rootState;        // QR77SafeModeState
    std::atomic<QR77SafeModeLockObserver> lockObserver;  // null: none
    std::atomic<void*> lockObserverContext;
};

// Allocates (zero-filled) and runs Init; null when out of memory. The fourth
// argument is not used. When the test switch (CUtil_noOperation) answers
// non-zero, Init also creates and starts the safe-mode tester on the main
// task, which then stands in for the DSP board ("SafeModeTesterInitFailed"
// when it cannot be created).
CQR77SafeModeHandler* CQR77SafeModeHandler_Create(CParameterManager* parameterManager, CErrorHandler* errorHandler,
                                                  CSystemStartup* systemStartup, void* unused);
void CQR77SafeModeHandler_Init(CQR77SafeModeHandler* me, CParameterManager* parameterManager,
                               CErrorHandler* errorHandler, CSystemStartup* systemStartup);
// Takes its observers of 5105 and 5111 back, stops the thread and clears
// the relations; the tester stays (it is the creator's to destroy).
void CQR77SafeModeHandler_Cleanup(CQR77SafeModeHandler* me);
// Cleanup, then free; null does nothing. The handler lives as long as the
// program: the error handler keeps its state callback, so it may be
// destroyed only once the error state changes no more (tests).
void CQR77SafeModeHandler_Destroy(CQR77SafeModeHandler* me);
// Default transition (callbacks registered, first completions in the
// caller's thread), then the thread. 1 started.
int CQR77SafeModeHandler_startBehavior(CQR77SafeModeHandler* me);

// The one observer of the lock (null takes it away; the observer is
// called with a null context while it is being taken away). Null handler:
// nothing.
void CQR77SafeModeHandler_setLockObserver(CQR77SafeModeHandler* me, QR77SafeModeLockObserver observer,
                                          void* context);

// Queue evRequestErrorReset / evInitiateSafeShutdown; null does nothing (0).
int CQR77SafeModeHandler_requestErrorReset(CQR77SafeModeHandler* me);
int CQR77SafeModeHandler_requestSafeShutdown(CQR77SafeModeHandler* me);

// Registered on entering the top state.
void CQR77SafeModeHandler_registerCallbacks(CQR77SafeModeHandler* me);
// Post-write observer of 5105 and 5111 (context: the handler).
int CQR77SafeModeHandler_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                   void* value, AccessLevel level, std::uint8_t interfaceId);
// The safe state for the software update, whatever RF does now: when the
// handler holds the generator secured (Secured, ResettingErrors) and the
// status copy shows RF off, signals the safe mode to the system start-up
// object at once; otherwise queues the shutdown (which takes RF off first
// and signals on reaching Secured; a shutdown under way signals the same
// way). 0; 1 (cannot) before the handler has started.
int CQR77SafeModeHandler_safeStateCallback(void* context);
// Drops nothing (0).
int CQR77SafeModeHandler_errorFilterHook(void* context, ErrorClass errorClass, std::uint32_t errorNumber,
                                         std::uint32_t value, std::uint32_t source);
// Queues the shutdown when the overall state is an alarm.
void CQR77SafeModeHandler_errorStateCallback(void* context, ErrorState oldState, ErrorState newState);

// The tester made by Init, or null.
CQR77SafeModeTester* CQR77SafeModeHandler_getItsCQR77SafeModeTester(const CQR77SafeModeHandler* me);

int CQR77SafeModeHandler_isIn(const CQR77SafeModeHandler* me, QR77SafeModeState state);
std::uint16_t CQR77SafeModeHandler_getStatus(const CQR77SafeModeHandler* me);
std::uint16_t CQR77SafeModeHandler_getPreventInterlock(const CQR77SafeModeHandler* me);
std::int32_t CQR77SafeModeHandler_getMainsOffRetryCount(const CQR77SafeModeHandler* me);
std::uint8_t CQR77SafeModeHandler_getErrorResetRetryCount(const CQR77SafeModeHandler* me);

#endif
