/*
 * Brings the generator into a secured state on an alarm or a shutdown request, and out of it once
 * the alarm is gone. Call-backs from the parameter, error and start-up objects queue events; the
 * object's own thread walks from operating through RF off, interlock open and secured to the error
 * reset. Each step changes the control word and waits for the status word to confirm it, and a
 * timeout repeats it. Parameters are write-protected from the start of a shutdown until a reset
 * finds no alarm. Status and state are atomic because other threads use them.
 */
#include "generator/CQR77SafeModeHandler.h"

#include <cstdio>

#include "base/CUtil.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/CQR77SafeModeTester.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77SafeModeDefs.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/startup/CSystemStartup.h"

namespace {

constexpr std::uint32_t kInterlockAlarmValue = 1;

void say(const char* line) {
    std::printf("%s\n", line);
    // Flushed at once, so that the line is out even if the program ends before the buffer is full.
    std::fflush(stdout);
}

template <typename Event>
void queue(CQR77SafeModeHandler* me, Event* event) {
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
}

int readControlMode(CQR77SafeModeHandler* me) {
    // The local value starts as the old copy and is taken over only on success, so after a failed
    // read the caller edits the last known control word, which is 0 from Init on.
    std::uint16_t value = me->controlMode;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamSpiControlMode, 1, &value,
                                                  sizeof value);
    if (result == 0) {
        me->controlMode = value;
    }
    return result;
}

int writeControlMode(CQR77SafeModeHandler* me) {
    const std::uint16_t value = me->controlMode;
    return CParameterManager_setValuePrivileged(me->itsCParameterManager, kParamSpiControlMode, 1, &value,
                                                sizeof value);
}

int readStatus(CQR77SafeModeHandler* me) {
    std::uint16_t value = 0;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamSpiStatus, 1, &value, sizeof value);
    // A failed read leaves me->status at the last value read or observed, and callers that go on
    // test that one.
    if (result == 0) {
        me->status.store(value);
    }
    return result;
}

// The error state first; the status word is read only when it is no alarm.
// A status word that cannot be read counts as an alarm and is reported.
bool alarmPresent(CQR77SafeModeHandler* me) {
    if (CErrorHandler_getErrorState(me->itsCErrorHandler) == ActiveAlarm) {
        return true;
    }
    const int result = readStatus(me);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return true;
    }
    return (me->status.load() & kSpiStatusAlarm) != 0;
}

// Takes back one control bit and sends `confirmed` when the status word
// already shows the bit clear.
template <typename Confirmed>
void requestBitCleared(CQR77SafeModeHandler* me, std::uint16_t controlBit, std::uint16_t statusBit,
                       Confirmed* (*create)(void)) {
    int last = readControlMode(me);
    bool failed = last != 0;
    // A word that has the bit clear already is not written again, so a repeated run after a
    // timeout may do no more than look at the status.
    if ((me->controlMode & controlBit) != 0) {
        me->controlMode = static_cast<std::uint16_t>(me->controlMode & ~controlBit);
        last = writeControlMode(me);
        failed = failed || last != 0;
    }
    last = readStatus(me);
    failed = failed || last != 0;
    // The observer of 5105 queues this event too, but only when 5105 is written. A status that
    // shows the bit clear already may see no further write, and the step would then run into its
    // timeout without need.
    if ((me->status.load() & statusBit) == 0) {
        queue(me, create());
    }
    if (failed) {
        CUtil_reportParameterAccessError(last, me->itsCErrorHandler);
    }
}

void requestMainsOff(CQR77SafeModeHandler* me) {
    requestBitCleared(me, kSpiRfOnRequest, kSpiStatusRfOn, evMainsOff_Create);
}

void requestOpenInterlock(CQR77SafeModeHandler* me) {
    // There is no separate request to open: the interlock is asked to open by taking back the
    // close request.
    requestBitCleared(me, kSpiCloseInterlockRequest, kSpiStatusInterlockClosed, evInterlockOpen_Create);
}

void resetErrors(CQR77SafeModeHandler* me) {
    int last = readControlMode(me);
    bool failed = last != 0;
    if ((me->controlMode & 0x0001) == 0) {
        me->controlMode = static_cast<std::uint16_t>(me->controlMode | kSpiErrorResetRequest);
        last = writeControlMode(me);
        failed = failed || last != 0;
    }
    last = readStatus(me);
    failed = failed || last != 0;
    // With the alarm still shown, the reset request stays in the control word and the reset
    // timeout runs this function again. Without it, the request is taken back, the close-interlock
    // request is restored if the operating state asks for it, and one write carries both.
    if ((me->status.load() & kSpiStatusAlarm) == 0) {
        me->controlMode = static_cast<std::uint16_t>(me->controlMode & ~kSpiErrorResetRequest);
        std::uint8_t operatingState = 0;  // a failed read leaves the interlock request as it is
        last = CParameterManager_getValue(me->itsCParameterManager, kParamProfibusOperatingState, 1, &operatingState,
                                          sizeof operatingState);
        failed = failed || last != 0;
        if ((operatingState & kProfibusStateCloseInterlock) != 0) {
            me->controlMode = static_cast<std::uint16_t>(me->controlMode | kSpiCloseInterlockRequest);
        }
        last = writeControlMode(me);
        failed = failed || last != 0;
        queue(me, evResetSMH_Create());
    }
    if (failed) {
        CUtil_reportParameterAccessError(last, me->itsCErrorHandler);
    }
}

// Called when the retries are used up; without it the reset request would stay set after the
// return to Secured.
void cancelErrorReset(CQR77SafeModeHandler* me) {
    readControlMode(me);
    me->controlMode = static_cast<std::uint16_t>(me->controlMode & ~kSpiErrorResetRequest);
    const int result = writeControlMode(me);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
}

void tellLockObserver(CQR77SafeModeHandler* me) {
    // The observer is read before its context, the reverse of the order in which setLockObserver
    // stores them, so an observer put into an empty slot is called with its own context.
    const QR77SafeModeLockObserver observer = me->lockObserver.load();
    if (observer != nullptr) {
        observer(me->lockObserverContext.load());
    }
}

void lockParameters(CQR77SafeModeHandler* me) {
    // The flag changes before the observer hears of it. The observer gets no more than its
    // context, here and on unlocking, so it has to look up for itself whether the lock is on.
    CParameterManager_setWriteProtectFlags(me->itsCParameterManager, kSafeModeWriteProtectFlag);
    tellLockObserver(me);
}

void unlockParameters(CQR77SafeModeHandler* me) {
    CParameterManager_clearWriteProtectFlags(me->itsCParameterManager, kSafeModeWriteProtectFlag);
    tellLockObserver(me);
}

void withdrawInterlockAlarm(CQR77SafeModeHandler* me) {
    if (me->interlockAlarmReported != 0) {
        me->interlockAlarmReported = 0;
        CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSoftwareFault, kInterlockAlarmValue,
                                    eSpiPlaceInterlockNotOpen);
    }
}

void schedule(CQR77SafeModeHandler* me, long ms, int id) {
    frameworkScheduleTimeout(&me->ric_task, ms, id, &me->ric_reactive);
}

void cancel(CQR77SafeModeHandler* me, int id) { frameworkCancelTimeout(&me->ric_task, id, &me->ric_reactive); }

// --- states: entry actions, then the completion transitions --------------------------

void enterState(CQR77SafeModeHandler* me, QR77SafeModeState state);

void enterSwitchingMainsOff(CQR77SafeModeHandler* me) {
    me->rootState.store(eSafeModeSwitchingMainsOff);
    me->interlockRetryCount = 0;  // the interlock step that follows counts from zero
    requestMainsOff(me);
    schedule(me, kSafeModeStepPeriodMs, kSafeModeMainsOffTimeoutId);
    // The count is 0 on the first entry and grows by one with each timeout, so with a limit of n
    // the sequence waits n + 1 step periods and then goes on to the interlock without confirmation
    // that RF is off. For n = 3 the counts 0 to 3 wait and 4 moves on.
    if (me->mainsOffRetryCount > kSafeModeMainsOffRetryLimit) {
        cancel(me, kSafeModeMainsOffTimeoutId);
        say("SafeModeHandler: requests Open Interlock");
        enterState(me, eSafeModeOpeningInterlock);
    }
}

// A new shutdown sequence: the RF-off step waits its full time again.
void startShutdown(CQR77SafeModeHandler* me) {
    me->mainsOffRetryCount = 0;
    say("SafeModeHandler: requests Mains Off");
    enterSwitchingMainsOff(me);
}

void enterSecured(CQR77SafeModeHandler* me) {
    me->rootState.store(eSafeModeSecured);
    if (me->preventInterlock.load() == 1) {
        say("SafeModeHandler: Interlock opening prevented by service user");
    }
    schedule(me, kSafeModeStepPeriodMs, kSafeModeSecuredTimeoutId);
    // Secured polls: while an alarm is present, the timeout enters this state again and repeats
    // the test. Once none is found, the reset starts without a request from outside.
    if (!alarmPresent(me)) {
        cancel(me, kSafeModeSecuredTimeoutId);
        say("SafeModeHandler: Automatic Request Error Reset After Safemode");
        me->errorResetRetryCount = 0;  // a new reset sequence gets all its runs
        enterState(me, eSafeModeResettingErrors);
    }
}

// Sets the state, runs its entry actions and follows the transitions that need no event, so one
// call can pass several states. Unlocked with an alarm goes through ShutdownInitiated to
// SwitchingMainsOff and waits there; without an alarm it ends in Operating. A caller must not
// assume that the requested state still holds on return.
void enterState(CQR77SafeModeHandler* me, QR77SafeModeState state) {
    switch (state) {
    case eSafeModeUnlocked:
        me->rootState.store(eSafeModeUnlocked);
        // An alarm that came up during the reset had its evInitiateSafeShutdown ignored there, so
        // this test is what catches it.
        if (alarmPresent(me)) {
            lockParameters(me);
            enterState(me, eSafeModeShutdownInitiated);
        } else {
            me->rootState.store(eSafeModeOperating);
        }
        break;
    case eSafeModeShutdownInitiated:
        me->rootState.store(eSafeModeShutdownInitiated);
        startShutdown(me);
        break;
    case eSafeModeSwitchingMainsOff:
        enterSwitchingMainsOff(me);
        break;
    case eSafeModeOpeningInterlock:
        me->rootState.store(eSafeModeOpeningInterlock);
        // Each timeout enters this case anew and repeats the request; the number of runs has no
        // limit.
        requestOpenInterlock(me);
        schedule(me, kSafeModeStepPeriodMs, kSafeModeInterlockTimeoutId);
        break;
    case eSafeModeSecured:
        enterSecured(me);
        break;
    case eSafeModeResettingErrors:
        me->rootState.store(eSafeModeResettingErrors);
        resetErrors(me);
        schedule(me, kSafeModeResetPeriodMs, kSafeModeResetTimeoutId);
        break;
    default:
        me->rootState.store(state);
        break;
    }
}

void secure(CQR77SafeModeHandler* me) {
    // Both ways to finish a shutdown end here: RF off with the interlock kept closed by the user's
    // setting, and the interlock shown open. The start-up object is told before Secured is
    // entered, as that entry may move straight on to the error reset.
    CSystemStartup_signalSafeMode(me->itsCSystemStartup);
    say("SafeModeHandler: System stopped and secured.");
    enterState(me, eSafeModeSecured);
}

int qr77SafeModeHandlerDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SafeModeHandler*>(owner);
    // Timeouts share one event id, so the timeout's own id tells which one ran out; -1 stands for
    // other events and must not be used as a timeout id.
    const int timeoutId = id == RiC_TIMEOUT_EVENT_ID ? frameworkCurrentTimeoutId(&me->ric_reactive) : -1;
    switch (me->rootState.load()) {
    case eSafeModeOperating:
        // This event has an effect in Operating alone. During a shutdown it is not consumed, so
        // repeated alarms do not start the sequence afresh.
        if (id == evInitiateSafeShutdown_id) {
            say("SafeModeHandler: initiated safe shutdown!");
            lockParameters(me);
            enterState(me, eSafeModeShutdownInitiated);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSafeModeSwitchingMainsOff:
        if (id == evMainsOff_id) {
            cancel(me, kSafeModeMainsOffTimeoutId);
            if (me->preventInterlock.load() == 1) {
                secure(me);
            } else {
                say("SafeModeHandler: requests Open Interlock");
                enterState(me, eSafeModeOpeningInterlock);
            }
            return eventConsumed;
        }
        if (timeoutId == kSafeModeMainsOffTimeoutId) {
            cancel(me, kSafeModeMainsOffTimeoutId);
            ++me->mainsOffRetryCount;
            say("SafeModeHandler: requests Mains Off");
            enterSwitchingMainsOff(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSafeModeOpeningInterlock:
        if (timeoutId == kSafeModeInterlockTimeoutId) {
            cancel(me, kSafeModeInterlockTimeoutId);
            // The test for equality makes the alarm come once per shutdown: with a limit of n the
            // nth timeout reports it, and later ones go on counting and requesting without a
            // second report.
            if (++me->interlockRetryCount == kSafeModeInterlockRetryLimit) {
                say("SafeModeHandler: Interlock does not open!");
                me->interlockAlarmReported = 1;
                CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSoftwareFault,
                                          kInterlockAlarmValue, eSpiPlaceInterlockNotOpen);
            }
            say("SafeModeHandler: requests Open Interlock");
            enterState(me, eSafeModeOpeningInterlock);
            return eventConsumed;
        }
        if (id == evInterlockOpen_id) {
            cancel(me, kSafeModeInterlockTimeoutId);
            // Taken back before Secured is entered, since that entry asks for the error state and
            // should not meet this handler's own alarm.
            withdrawInterlockAlarm(me);
            secure(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSafeModeSecured:
        // A request from outside cuts the waiting period short and tries the reset even while an
        // alarm is present; the automatic path in enterSecured waits until there is none.
        if (id == evRequestErrorReset_id) {
            cancel(me, kSafeModeSecuredTimeoutId);
            me->errorResetRetryCount = 0;
            say("SafeModeHandler: Requests Error Reset After Safemode");
            enterState(me, eSafeModeResettingErrors);
            return eventConsumed;
        }
        if (timeoutId == kSafeModeSecuredTimeoutId) {
            cancel(me, kSafeModeSecuredTimeoutId);
            enterState(me, eSafeModeSecured);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSafeModeResettingErrors:
        if (timeoutId == kSafeModeResetTimeoutId) {
            cancel(me, kSafeModeResetTimeoutId);
            // The count is 0 at the first run, so with a limit of n the reset runs n + 2 times
            // before it is given up. For n = 2 the counts 0, 1 and 2 each allow a repeat, and the
            // timeout at 3 withdraws the request.
            if (me->errorResetRetryCount <= kSafeModeResetRetryLimit) {
                ++me->errorResetRetryCount;
                enterState(me, eSafeModeResettingErrors);
            } else {
                cancelErrorReset(me);
                enterState(me, eSafeModeSecured);
            }
            return eventConsumed;
        }
        if (id == evResetSMH_id) {
            cancel(me, kSafeModeResetTimeoutId);
            say("SafeModeHandler: evResetSMH received");
            // resetErrors looked at the status word alone; this test takes in the error state too.
            // With an alarm there, the parameters stay locked and the shutdown starts from the
            // beginning.
            if (alarmPresent(me)) {
                say("SafeModeHandler: SPI or MPC  alarm is still present!");
                startShutdown(me);
            } else {
                // Unlocks before the Unlocked state is entered, as that entry sets the lock again
                // if it finds an alarm; the reverse order would remove the new lock.
                unlockParameters(me);
                say("SafeModeHandler: SafeMode unlocked!");
                enterState(me, eSafeModeUnlocked);
            }
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

void qr77SafeModeHandlerInitialTransition(void* owner) {
    auto* me = static_cast<CQR77SafeModeHandler*>(owner);
    // Registered before the first alarm test: an earlier alarm is found by the test, and a later
    // one queues an event. The reverse order would leave a gap between the two.
    CQR77SafeModeHandler_registerCallbacks(me);
    enterState(me, eSafeModeUnlocked);
}

const RiCReactiveVtbl kQR77SafeModeHandlerVtbl =
    frameworkReactiveTable<qr77SafeModeHandlerDispatchEvent, qr77SafeModeHandlerInitialTransition,
                           CQR77SafeModeHandler_Destroy, CQR77SafeModeHandler_Cleanup>;

}  // namespace

CQR77SafeModeHandler* CQR77SafeModeHandler_Create(CParameterManager* parameterManager, CErrorHandler* errorHandler,
                                                  CSystemStartup* systemStartup, void* /*unused*/) {
    return frameworkCreate(CQR77SafeModeHandler_Init, parameterManager, errorHandler, systemStartup);
}

void CQR77SafeModeHandler_setLockObserver(CQR77SafeModeHandler* me, QR77SafeModeLockObserver observer,
                                          void* context) {
    if (me != nullptr) {
        if (observer == nullptr) {
            me->lockObserver.store(nullptr);
            me->lockObserverContext.store(nullptr);
        } else {
            me->lockObserverContext.store(context);
            me->lockObserver.store(observer);
        }
    }
}

void CQR77SafeModeHandler_Init(CQR77SafeModeHandler* me, CParameterManager* parameterManager,
                               CErrorHandler* errorHandler, CSystemStartup* systemStartup) {
    frameworkTaskInitEx(&me->ric_task, "CQR77SafeModeHandler", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77SafeModeHandlerVtbl);
    me->itsCParameterManager = parameterManager;
    me->itsCErrorHandler = errorHandler;
    me->itsCSystemStartup = systemStartup;
    me->controlMode = 0;
    me->preventInterlock.store(0);
    me->status.store(kSafeModeInitialStatus);
    me->errorResetRetryCount = 0;
    me->mainsOffRetryCount = 0;
    me->interlockRetryCount = 0;
    me->interlockAlarmReported = 0;
    me->rootState.store(eSafeModeNone);
    me->lockObserver.store(nullptr);
    me->lockObserverContext.store(nullptr);
    me->itsCQR77SafeModeTester = nullptr;
    // Comes last, since the tester is handed this object and must find its members set. When
    // CUtil_noOperation answers 0, no tester is made and its pointer stays null.
    if (CUtil_noOperation(0, 0) != 0) {
        me->itsCQR77SafeModeTester = CQR77SafeModeTester_Create(me, errorHandler, parameterManager, nullptr);
        if (me->itsCQR77SafeModeTester == nullptr) {
            say("SafeModeTesterInitFailed");
        }
        CQR77SafeModeTester_startBehavior(me->itsCQR77SafeModeTester);
        say("");
        say("/************************************************/");
        say("/* SafeModeTester is ready                      */");
        say("/************************************************/");
        say("");
    }
}

void CQR77SafeModeHandler_Cleanup(CQR77SafeModeHandler* me) {
    // The two observers go first, as they queue events into the reactive that is cleaned up next.
    if (me->itsCParameterManager != nullptr) {
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamSpiStatus, me,
                                                  CQR77SafeModeHandler_callback_ParameterCatalog);
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamPreventInterlockInSafeMode, me,
                                                  CQR77SafeModeHandler_callback_ParameterCatalog);
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCParameterManager = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCSystemStartup = nullptr;
}

void CQR77SafeModeHandler_Destroy(CQR77SafeModeHandler* me) {
    if (me == nullptr) {
        return;
    }
    // The call-back has this object as its context, so it is taken back before the memory is
    // freed, and before Cleanup clears the pointer needed for that.
    if (me->itsCSystemStartup != nullptr) {
        CSystemStartup_setSafeStateCallback(me->itsCSystemStartup, nullptr, nullptr);
    }
    CQR77SafeModeHandler_Cleanup(me);
    frameworkFree(me);
}

int CQR77SafeModeHandler_startBehavior(CQR77SafeModeHandler* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

int CQR77SafeModeHandler_requestErrorReset(CQR77SafeModeHandler* me) {
    if (me == nullptr) {
        return 0;
    }
    // Takes effect only if the event meets the Secured state. The answer 0 says nothing about
    // that, as it is given for null too.
    queue(me, evRequestErrorReset_Create());
    return 0;
}

int CQR77SafeModeHandler_requestSafeShutdown(CQR77SafeModeHandler* me) {
    if (me == nullptr) {
        return 0;
    }
    queue(me, evInitiateSafeShutdown_Create());
    return 0;
}

void CQR77SafeModeHandler_registerCallbacks(CQR77SafeModeHandler* me) {
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamSpiStatus, me,
                                           CQR77SafeModeHandler_callback_ParameterCatalog);
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamPreventInterlockInSafeMode, me,
                                           CQR77SafeModeHandler_callback_ParameterCatalog);
    if (me->itsCSystemStartup != nullptr) {
        CSystemStartup_setSafeStateCallback(me->itsCSystemStartup, CQR77SafeModeHandler_safeStateCallback, me);
    }
    CErrorHandler_setFilterHook(me->itsCErrorHandler, me, CQR77SafeModeHandler_errorFilterHook);
    CErrorHandler_addErrorStateCallback(me->itsCErrorHandler, me, CQR77SafeModeHandler_errorStateCallback);
}

int CQR77SafeModeHandler_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                   void* /*value*/, AccessLevel /*level*/,
                                                   std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77SafeModeHandler*>(context);
    if (index == kParamSpiStatus) {
        std::uint16_t value = 0;
        // The value is read back from the manager instead of taken from the pointer; if that
        // fails, the events below are made from the last known status.
        if (CParameterManager_getValueInternal(me->itsCParameterManager, kParamSpiStatus, 1, &value, sizeof value) ==
            0) {
            me->status.store(value);
        }
        const std::uint16_t status = me->status.load();
        // Each write gives two events, RF first and interlock second. With both bits clear in
        // SwitchingMainsOff and opening not prevented, evMainsOff leads to OpeningInterlock, and
        // the evInterlockOpen behind it can finish the shutdown without waiting for a timeout.
        if ((status & kSpiStatusRfOn) != 0) {
            queue(me, evMainsOn_Create());
        } else {
            queue(me, evMainsOff_Create());
        }
        if ((status & kSpiStatusInterlockClosed) != 0) {
            queue(me, evInterlockClosed_Create());
        } else {
            queue(me, evInterlockOpen_Create());
        }
        return 0;
    }
    if (index == kParamPreventInterlockInSafeMode) {
        std::uint16_t value = 0;
        const int result = CParameterManager_getValueInternal(me->itsCParameterManager,
                                                              kParamPreventInterlockInSafeMode, 1, &value,
                                                              sizeof value);
        // After a failed read the earlier setting stays in force, and the 1 goes back to the
        // caller.
        if (result != 0) {
            CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
            return 1;
        }
        me->preventInterlock.store(value);
        return 0;
    }
    std::printf("%s(%d)%s:\n\tUnknown parameter Id: %lu\n", "CQR77SafeModeHandler", __LINE__,
                "CQR77SafeModeHandler_callback_ParameterCatalog", static_cast<unsigned long>(index));
    std::fflush(stdout);
    return 0;
}

int CQR77SafeModeHandler_safeStateCallback(void* context) {
    auto* me = static_cast<CQR77SafeModeHandler*>(context);
    const std::int32_t state = me->rootState.load();
    if (state == eSafeModeNone) {
        return 1;  // not started: no one could take RF off
    }
    // Both states lie behind secure(), whose signal was given before this request. With RF off it
    // is given again here, in the caller's thread, because no further pass through secure() has to
    // follow.
    const bool held = state == eSafeModeSecured || state == eSafeModeResettingErrors;
    if (held && (me->status.load() & kSpiStatusRfOn) == 0) {
        // secured already and RF off: nothing to wait for
        CSystemStartup_signalSafeMode(me->itsCSystemStartup);
        return 0;
    }
    // from operation a new shutdown; a shutdown under way signals once it is secured
    queue(me, evInitiateSafeShutdown_Create());
    return 0;
}

int CQR77SafeModeHandler_errorFilterHook(void* /*context*/, ErrorClass /*errorClass*/, std::uint32_t /*errorNumber*/,
                                         std::uint32_t /*value*/, std::uint32_t /*source*/) {
    return 0;
}

void CQR77SafeModeHandler_errorStateCallback(void* context, ErrorState /*oldState*/, ErrorState /*newState*/) {
    auto* me = static_cast<CQR77SafeModeHandler*>(context);
    // Asks for the state as it is now instead of using the one passed, so a notice overtaken by a
    // newer change does not start a shutdown.
    if (CErrorHandler_getErrorState(me->itsCErrorHandler) == ActiveAlarm) {
        queue(me, evInitiateSafeShutdown_Create());
    }
}

CQR77SafeModeTester* CQR77SafeModeHandler_getItsCQR77SafeModeTester(const CQR77SafeModeHandler* me) {
    return me == nullptr ? nullptr : me->itsCQR77SafeModeTester;
}

int CQR77SafeModeHandler_isIn(const CQR77SafeModeHandler* me, QR77SafeModeState state) {
    // ShutdownInitiated and Unlocked are passed within one enterState call, so a poll from another
    // thread may miss them.
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}
std::uint16_t CQR77SafeModeHandler_getStatus(const CQR77SafeModeHandler* me) {
    return me == nullptr ? 0 : me->status.load();
}
std::uint16_t CQR77SafeModeHandler_getPreventInterlock(const CQR77SafeModeHandler* me) {
    return me == nullptr ? 0 : me->preventInterlock.load();
}
std::int32_t CQR77SafeModeHandler_getMainsOffRetryCount(const CQR77SafeModeHandler* me) {
    return me == nullptr ? 0 : me->mainsOffRetryCount;
}
std::uint8_t CQR77SafeModeHandler_getErrorResetRetryCount(const CQR77SafeModeHandler* me) {
    return me == nullptr ? 0 : me->errorResetRetryCount;
}
