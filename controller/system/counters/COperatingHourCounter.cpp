/*
 * Counts running minutes in an active object and keeps them in a parameter with a backup. Starting
 * the behaviour restores the count and arms the first timeout; each timeout then adds a minute,
 * stores it and arms the next. A reset command arrives through the parameter observer, which only
 * queues an event, so after start-up the count changes in event dispatch alone. The timer runs in
 * the counting state, which is entered once and not left again.
 */
#include "system/counters/COperatingHourCounter.h"

#include "framework/FrameworkActiveObject.h"
#include "model/CParameterManager.h"
#include "base/ModelEvents.h"
#include "system/counters/OperatingCounterValues.h"
#include "system/counters/OperatingTimeCounterDefs.h"
#include "system/services/SystemEventQueue.h"

namespace {

void startTimer(COperatingHourCounter* me) {
    operatingCounterStartTimer(&me->ric_task, &me->ric_reactive, kOperatingHourTickMs);
}

void cancelTimer(COperatingHourCounter* me) { operatingCounterCancelTimer(&me->ric_task, &me->ric_reactive); }

// The new total goes out on every tick, so a restart loses no more than the unfinished minute,
// provided the store succeeded.
void tick(COperatingHourCounter* me) {
    ++me->minutes;
    operatingCounterStoreMinutes(me->itsCParameterManager, kParamOperatingHours, kParamOperatingHoursBackup,
                                 me->minutes);
}

void resetHours(COperatingHourCounter* me) {
    me->minutes = 0;
    operatingCounterClear(me->itsCParameterManager, kParamOperatingHours, kParamOperatingHoursBackup);
}

// The saved minutes are loaded before the timer starts, so the first tick adds to the old total:
// 120 restored becomes 121. Without a manager the count stays at the 0 set by Init, and the timer
// and state are still set.
void operatingHourCounterInitialTransition(void* owner) {
    auto* me = static_cast<COperatingHourCounter*>(owner);
    me->itsCParameterManager = CParameterManager_getInstance();
    if (me->itsCParameterManager != nullptr) {
        CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamOperatingHourReset, me,
                                               COperatingHourCounter_onResetCommand);
        me->minutes =
            operatingCounterRestore(me->itsCParameterManager, kParamOperatingHours, kParamOperatingHoursBackup);
    }
    startTimer(me);
    me->rootState.store(eOperatingHourCounting);
}

int operatingHourCounterDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<COperatingHourCounter*>(owner);
    // Init leaves the state at none, so a reset or timeout that comes before the initial
    // transition is not consumed.
    if (me->rootState.load() != eOperatingHourCounting) {
        return eventNotConsumed;
    }
    switch (id) {
    case evOperatingHourReset_id:
        // Restarting the timer gives the first minute after a reset its full length. If the old
        // timer ran on, a reset 40 seconds into a minute would be followed by a tick after only
        // 20.
        cancelTimer(me);
        resetHours(me);
        startTimer(me);
        return eventConsumed;
    case RiC_TIMEOUT_EVENT_ID:
        // Timeouts with another id are not this counter's tick and must not add a minute.
        if (frameworkCurrentTimeoutId(&me->ric_reactive) != kCounterTimerId) {
            return eventNotConsumed;
        }
        tick(me);
        startTimer(me);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

const RiCReactiveVtbl kOperatingHourCounterVtbl =
    frameworkReactiveTable<operatingHourCounterDispatchEvent, operatingHourCounterInitialTransition,
                           COperatingHourCounter_Destroy, COperatingHourCounter_Cleanup>;

}  // namespace

COperatingHourCounter* COperatingHourCounter_Create(RiCTask* task) {
    auto* me = static_cast<COperatingHourCounter*>(frameworkAlloc(sizeof(COperatingHourCounter)));
    if (me != nullptr) {
        COperatingHourCounter_Init(me, task);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void COperatingHourCounter_Init(COperatingHourCounter* me, RiCTask* /*task*/) {
    frameworkTaskInitEx(&me->ric_task, "COperatingHourCounter", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kOperatingHourCounterVtbl);
    me->minutes = 0;
    me->itsCParameterManager = nullptr;
    me->rootState.store(eOperatingHourNone);
}

void COperatingHourCounter_Cleanup(COperatingHourCounter* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCParameterManager = nullptr;
}

void COperatingHourCounter_Destroy(COperatingHourCounter* me) { frameworkDestroy(me, COperatingHourCounter_Cleanup); }

int COperatingHourCounter_startBehavior(COperatingHourCounter* me) {
    return me == nullptr ? 0 : operatingCounterStartBehavior(&me->ric_reactive, &me->ric_task);
}

// The event is created even for a null counter; the queue function then gets a null target.
int COperatingHourCounter_reset(COperatingHourCounter* me) {
    return systemQueueEvent(me == nullptr ? nullptr : &me->ric_reactive, evOperatingHourReset_Create());
}

int COperatingHourCounter_onResetCommand(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                         AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<COperatingHourCounter*>(context);
    // The reset is queued and not done here, because the observer may run in the writing thread
    // while the minutes belong to the counter's thread. The command parameter may therefore be
    // back at 0 before the count is cleared.
    if (operatingCounterResetAsked(value)) {
        COperatingHourCounter_reset(me);
    }
    return operatingCounterCommandDone(me->itsCParameterManager, index, subindex);
}

CParameterManager* COperatingHourCounter_getItsCParameterManager(const COperatingHourCounter* me) {
    return me == nullptr ? nullptr : me->itsCParameterManager;
}

// The state is atomic, so other threads may ask for it while the counter runs.
OperatingHourCounterState COperatingHourCounter_getState(const COperatingHourCounter* me) {
    return me == nullptr ? eOperatingHourNone : static_cast<OperatingHourCounterState>(me->rootState.load());
}
