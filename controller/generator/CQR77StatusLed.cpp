/*
 * Shows the system's condition on two signal outputs with a small state machine that asks for
 * lock, alarm and readiness again on each tick. Two callbacks feed it from other threads: one
 * stores the system state and queues evSystemReady, the other queues evFatalError. Events can
 * change the lamp in Starting and Ready without waiting for the tick; in Locked and Indicating the
 * tick alone decides. Changes of state go through enter, which cancels the old tick and arms the
 * new one. startBehavior registers both callbacks, so nothing reaches the machine from them before
 * that.
 */
#include "generator/CQR77StatusLed.h"

#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/startup/CSignalOutput.h"

namespace {

// The task the statechart runs on (its ticks go there).
RiCTask* ownTask(CQR77StatusLed* me) {
    // Ticks must be cancelled on the task they were armed on, so both go through this one choice.
    return me->ric_reactive.task != nullptr ? me->ric_reactive.task : frameworkMainTask();
}

void setLamp(CQR77StatusLed* me, std::uint8_t output, std::uint8_t mode) {
    // a driver whose outputs are not open answers 1; the lamp then stays as it is
    CSignalOutput_setMode(me->itsCSignalOutput, output, mode);
}

void cancelTick(CQR77StatusLed* me) {
    const int state = me->rootState.load();
    // None, the state before the start, has no tick to cancel.
    if (state != eLedNone) {
        frameworkCancelTimeout(ownTask(me), state, &me->ric_reactive);
    }
}

// Leaves the present state (its tick cancelled) and enters the next with a new tick.
void enter(CQR77StatusLed* me, QR77StatusLedState next) {
    // cancelTick takes the timeout id from rootState, so it must run before the store; afterwards
    // it would aim at the new state's tick and leave the old one running.
    cancelTick(me);
    me->rootState.store(next);
    frameworkScheduleTimeout(ownTask(me), kStatusLedTickMs, next, &me->ric_reactive);
}

void toLocked(CQR77StatusLed* me) {
    setLamp(me, kSignalOutput2, eSignalModeFlash1);
    enter(me, eLedLocked);
}

void toIndicating(CQR77StatusLed* me) {
    setLamp(me, kSignalOutput2, eSignalModeBlink);
    enter(me, eLedIndicating);
}

void toReadyOrStarting(CQR77StatusLed* me) {
    // Goes by the stored byte, not by an event: evSystemReady is not consumed in Locked and
    // Indicating, and the byte makes up for that on the way out.
    if (me->systemState.load() == kSystemStateReady) {
        setLamp(me, kSignalOutput1, eSignalModeFlash1);
        enter(me, eLedReady);
    } else {
        setLamp(me, kSignalOutput1, eSignalModeBlink);
        enter(me, eLedStarting);
    }
}

int onTick(CQR77StatusLed* me, int state) {
    // Both are asked afresh on each tick. alarm can only be true without the lock, so the two
    // never hold together, and the lock wins in all branches below.
    const bool locked = CQR77StatusLed_isLocked(me);
    const bool alarm = !locked && CQR77StatusLed_isAlarmActive(me);
    switch (state) {
    case eLedStarting:
    case eLedReady:
        if (locked) {
            toLocked(me);
        } else if (alarm) {
            toIndicating(me);
        } else if (state == eLedReady && me->systemState.load() != kSystemStateReady) {
            toReadyOrStarting(me);  // the system left ready: starting again
        } else {
            // Nothing has changed, so entering the same state again just arms the next tick; the
            // lamp mode is not sent a second time. Starting does not look at systemState here, as
            // its direct way to Ready is evSystemReady.
            enter(me, static_cast<QR77StatusLedState>(state));
        }
        break;
    case eLedLocked:
        if (locked) {
            enter(me, eLedLocked);
        } else if (alarm) {
            toIndicating(me);
        } else {
            toReadyOrStarting(me);
        }
        break;
    case eLedIndicating:
        if (locked) {
            toLocked(me);
        } else if (alarm) {
            enter(me, eLedIndicating);
        } else {
            toReadyOrStarting(me);
        }
        break;
    default:
        return eventNotConsumed;
    }
    return eventConsumed;
}

int ledDispatch(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77StatusLed*>(owner);
    const int state = me->rootState.load();
    if (id == RiC_TIMEOUT_EVENT_ID) {
        // Drops a tick that outlived its state. If the Starting tick (4) expires while
        // evSystemReady is already moving the lamp to Ready (3), 4 does not match 3 and the tick
        // has no effect.
        if (frameworkCurrentTimeoutId(&me->ric_reactive) != state) {
            return eventNotConsumed;
        }
        return onTick(me, state);
    }
    switch (state) {
    case eLedStarting:
        // The byte is checked again because the system state may have changed between queuing and
        // dispatch; the lamp then goes on blinking.
        if (id == evSystemReady_id && me->systemState.load() == kSystemStateReady) {
            setLamp(me, kSignalOutput1, eSignalModeFlash1);
            enter(me, eLedReady);
            return eventConsumed;
        }
        // While the lock is set the alarm must not show, so the event is left alone and the next
        // tick leads to Locked.
        if (id == evFatalError_id && !CQR77StatusLed_isLocked(me)) {
            toIndicating(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eLedReady:
        // evIndicateBlink is taken without asking for lock or alarm. If no alarm is active, the
        // next tick, 100 ms later, leads out of Indicating again.
        if (id == evIndicateBlink_id || (id == evFatalError_id && !CQR77StatusLed_isLocked(me))) {
            toIndicating(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    // Locked and Indicating consume no events, so a change that happens there waits for the next
    // tick.
    default:
        return eventNotConsumed;
    }
}

void ledInitial(void* owner) {
    auto* me = static_cast<CQR77StatusLed*>(owner);
    // Registered at the start and not in Init, so an LED that was created but not started gets no
    // callbacks.
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamSystemStatus, me,
                                           CQR77StatusLed_callback_ParameterCatalog);
    CErrorHandler_addErrorStateCallback(me->itsCErrorHandler, me, CQR77StatusLed_errorStateCallback);
    setLamp(me, kSignalOutput1, eSignalModeBlink);
    enter(me, eLedStarting);
}

const RiCReactiveVtbl kLedVtbl =
    frameworkReactiveTable<ledDispatch, ledInitial, CQR77StatusLed_Destroy, CQR77StatusLed_Cleanup>;

// Takes any event type with a ric_event member. A null event, left by a failed creation, is
// dropped without a message; the LED is both receiver and sender.
template <typename Event>
void send(CQR77StatusLed* me, Event* event) {
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, me);
    }
}

}  // namespace

CQR77StatusLed* CQR77StatusLed_Create(RiCTask* task) {
    auto* me = static_cast<CQR77StatusLed*>(frameworkAlloc(sizeof(CQR77StatusLed)));
    if (me != nullptr) {
        CQR77StatusLed_Init(me, task);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CQR77StatusLed_Init(CQR77StatusLed* me, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kLedVtbl);
    me->systemState.store(kSystemStateStarting);
    // In None the dispatch consumes neither events nor timeouts; the initial transition ends that.
    me->rootState.store(eLedNone);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCSignalOutput = CSignalOutput_getInstance();
    CLoggingManager_logEvent(me->itsCLoggingManager, kTraceStatusLedCreated, 0, 0);
}

void CQR77StatusLed_Cleanup(CQR77StatusLed* me) {
    // Unbound first, because the dispatch uses the pointers cleared below without a null test.
    frameworkReactiveCleanup(&me->ric_reactive);
    me->itsCErrorHandler = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCSignalOutput = nullptr;
}

void CQR77StatusLed_Destroy(CQR77StatusLed* me) { frameworkDestroy(me, CQR77StatusLed_Cleanup); }

int CQR77StatusLed_startBehavior(CQR77StatusLed* me) { return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive); }

int CQR77StatusLed_callback_ParameterCatalog(void* led, std::uint16_t index, std::uint8_t /*subindex*/, void* value,
                                             int /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77StatusLed*>(led);
    if (me == nullptr) {
        return 0;
    }
    if (index != kParamSystemStatus) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                                  ePlaceStatusLedObserver);
        return 0;
    }
    // A missing value counts as 0, which is not the ready state, so it queues nothing.
    const std::uint8_t state = value == nullptr ? 0 : *static_cast<const std::uint8_t*>(value);
    // Stored before the event is queued: the dispatch compares this byte with ready and would turn
    // the event away if it still held the old state.
    me->systemState.store(state);
    // Other values queue no event; that the system has left ready is found by the next tick in
    // Ready.
    if (state == kSystemStateReady) {
        send(me, evSystemReady_Create());
    }
    return 0;
}

void CQR77StatusLed_errorStateCallback(void* led, ErrorState /*oldState*/, ErrorState /*newState*/) {
    auto* me = static_cast<CQR77StatusLed*>(led);
    // Asks for the overall state as it is now instead of relying on the two states handed over.
    if (me != nullptr && CQR77StatusLed_isAlarmActive(me)) {
        send(me, evFatalError_Create());
    }
}

bool CQR77StatusLed_isLocked(CQR77StatusLed* me) {
    // Only the one flag counts. With 0x02 as the lock flag, flags of 0x06 give 0x02 and so true,
    // while 0x04 gives 0 and false.
    return (CParameterManager_getWriteProtectFlags(me->itsCParameterManager) & kSafeModeLockFlag) != 0;
}

bool CQR77StatusLed_isAlarmActive(CQR77StatusLed* me) {
    return CErrorHandler_getErrorState(me->itsCErrorHandler) == ActiveAlarm;
}

QR77StatusLedState CQR77StatusLed_getState(const CQR77StatusLed* me) {
    // Needs an LED that is not null, unlike startBehavior and the callbacks. Before the start the
    // answer is None, and afterwards a snapshot that the statechart's task may change at once.
    return static_cast<QR77StatusLedState>(me->rootState.load());
}
