/*
 * Measures on-time in minutes and counts switch-on cycles between start and stop events. The
 * public functions and the parameter observer only queue events; dispatch then changes the counts,
 * runs the timer and moves between idle and counting. A start adds a cycle and arms the tick, and
 * a stop cancels it. Ticks gather seconds, and a full minute is stored together with the cycle
 * backup. Both totals are restored in the initial transition, which ends in idle, so nothing is
 * timed until a start event comes.
 */
#include "system/counters/COperatingTimeCounter.h"

#include "framework/FrameworkActiveObject.h"
#include "model/CParameterManager.h"
#include "base/ModelEvents.h"
#include "system/counters/OperatingCounterValues.h"
#include "system/counters/OperatingTimeCounterDefs.h"
#include "system/services/SystemEventQueue.h"

namespace {

// Takes the already created event of any type and sends it to the counter; a null counter becomes
// a null target for the queue function.
template <typename Event>
int queue(COperatingTimeCounter* me, Event* event) {
    return systemQueueEvent(me == nullptr ? nullptr : &me->ric_reactive, event);
}

void startTimer(COperatingTimeCounter* me) {
    operatingCounterStartTimer(&me->ric_task, &me->ric_reactive, kOperatingTimeTickMs);
}

void cancelTimer(COperatingTimeCounter* me) { operatingCounterCancelTimer(&me->ric_task, &me->ric_reactive); }

// A cycle counts when it starts, not when it ends. Only the main parameter is written here; the
// backup follows with the next stored minute, so a run that completes no minute leaves the backup
// behind.
void countCycle(COperatingTimeCounter* me) {
    ++me->cycles;
    operatingCounterWrite(me->itsCParameterManager, kParamVuvudCycleCount, me->cycles);
}

// Seconds stay below a full minute between ticks: at 59 the next tick makes 60, which adds a
// minute and returns seconds to 0. They survive a stop, so a run of 40 ticks and a later one of 20
// together make one minute.
void tick(COperatingTimeCounter* me) {
    ++me->seconds;
    if (me->seconds < kSecondsPerMinute) {
        return;
    }
    ++me->minutes;
    me->seconds = 0;
    // The cycle backup is written only if the minute store answers true, which ties it to the
    // rhythm of the on-time backup.
    if (operatingCounterStoreMinutes(me->itsCParameterManager, kParamVuvudOnTime, kParamVuvudOnTimeBackup,
                                     me->minutes)) {
        operatingCounterWrite(me->itsCParameterManager, kParamVuvudCycleCountBackup, me->cycles);
    }
}

// Clearing the seconds as well makes the first minute after a reset a whole one; otherwise up to
// 59 old seconds would count towards it.
void resetOnTime(COperatingTimeCounter* me) {
    me->seconds = 0;
    me->minutes = 0;
    operatingCounterClear(me->itsCParameterManager, kParamVuvudOnTime, kParamVuvudOnTimeBackup);
}

void resetCycles(COperatingTimeCounter* me) {
    me->cycles = 0;
    operatingCounterClear(me->itsCParameterManager, kParamVuvudCycleCount, kParamVuvudCycleCountBackup);
}

// Seconds are never stored, so they begin at 0 and a part minute from before the restart is lost.
// If there is no manager, all counts keep the zeros from Init. No timer is started here, since
// idle needs none.
void initialTransition(void* owner) {
    auto* me = static_cast<COperatingTimeCounter*>(owner);
    me->itsCParameterManager = CParameterManager_getInstance();
    if (me->itsCParameterManager != nullptr) {
        CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamVuvudOnTimeReset, me,
                                               COperatingTimeCounter_onResetCommand);
        CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamVuvudCycleCountReset, me,
                                               COperatingTimeCounter_onResetCommand);
        me->seconds = 0;
        me->minutes = operatingCounterRestore(me->itsCParameterManager, kParamVuvudOnTime, kParamVuvudOnTimeBackup);
        me->cycles =
            operatingCounterRestore(me->itsCParameterManager, kParamVuvudCycleCount, kParamVuvudCycleCountBackup);
    }
    me->rootState.store(eOperatingTimeIdle);
}

int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<COperatingTimeCounter*>(owner);
    const bool counting = me->rootState.load() == eOperatingTimeCounting;
    switch (id) {
    case evCounterStart_id:
        // A second start during a run is refused, so it neither adds a cycle nor arms another
        // timer.
        if (counting) {
            return eventNotConsumed;
        }
        countCycle(me);
        startTimer(me);
        me->rootState.store(eOperatingTimeCounting);
        return eventConsumed;
    case evCounterStop_id:
        if (!counting) {
            return eventNotConsumed;
        }
        // The part of a second since the last tick is dropped; the whole seconds gathered so far
        // are kept for the next run.
        cancelTimer(me);
        me->rootState.store(eOperatingTimeIdle);
        return eventConsumed;
    case evVuvudOnTimeReset_id:
        // A reset is taken while idle too and leaves the state as it was. The timer is touched
        // only during a run, where the restart lets the first second begin at the reset.
        if (counting) {
            cancelTimer(me);
        }
        resetOnTime(me);
        if (counting) {
            startTimer(me);
        }
        return eventConsumed;
    case evVuvudCycleCountReset_id:
        if (counting) {
            cancelTimer(me);
        }
        // The run in progress is not counted again: after a reset during counting the total is 0,
        // and the next start after a stop makes it 1. The seconds and minutes are kept, though the
        // current second starts over.
        resetCycles(me);
        if (counting) {
            startTimer(me);
        }
        return eventConsumed;
    case RiC_TIMEOUT_EVENT_ID:
        // A timeout that still arrives after a stop is ignored here, so it can't add a second or
        // rearm the timer in idle.
        if (!counting || frameworkCurrentTimeoutId(&me->ric_reactive) != kCounterTimerId) {
            return eventNotConsumed;
        }
        tick(me);
        startTimer(me);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

const RiCReactiveVtbl kVtbl =
    frameworkReactiveTable<dispatchEvent, initialTransition, COperatingTimeCounter_Destroy,
                           COperatingTimeCounter_Cleanup>;

}  // namespace

COperatingTimeCounter* COperatingTimeCounter_Create(RiCTask* task) {
    auto* me = static_cast<COperatingTimeCounter*>(frameworkAlloc(sizeof(COperatingTimeCounter)));
    if (me != nullptr) {
        COperatingTimeCounter_Init(me, task);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void COperatingTimeCounter_Init(COperatingTimeCounter* me, RiCTask* /*task*/) {
    frameworkTaskInitEx(&me->ric_task, "COperatingTimeCounter", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kVtbl);
    me->minutes = 0;
    me->seconds = 0;
    me->cycles = 0;
    me->itsCParameterManager = nullptr;
    // This state is not counting, so dispatch treats it like idle.
    me->rootState.store(eOperatingTimeNone);
}

void COperatingTimeCounter_Cleanup(COperatingTimeCounter* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCParameterManager = nullptr;
}

void COperatingTimeCounter_Destroy(COperatingTimeCounter* me) { frameworkDestroy(me, COperatingTimeCounter_Cleanup); }

int COperatingTimeCounter_startBehavior(COperatingTimeCounter* me) {
    return me == nullptr ? 0 : operatingCounterStartBehavior(&me->ric_reactive, &me->ric_task);
}

int COperatingTimeCounter_start(COperatingTimeCounter* me) { return queue(me, evCounterStart_Create()); }

int COperatingTimeCounter_stop(COperatingTimeCounter* me) { return queue(me, evCounterStop_Create()); }

int COperatingTimeCounter_resetVuvudOnTime(COperatingTimeCounter* me) { return queue(me, evVuvudOnTimeReset_Create()); }

int COperatingTimeCounter_resetVuvudCycles(COperatingTimeCounter* me) {
    return queue(me, evVuvudCycleCountReset_Create());
}

int COperatingTimeCounter_onResetCommand(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                         AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<COperatingTimeCounter*>(context);
    if (operatingCounterResetAsked(value)) {
        // One observer serves both reset parameters, and the index written tells which total to
        // clear. The clearing itself happens later, when the queued event is dispatched.
        if (index == kParamVuvudOnTimeReset) {
            COperatingTimeCounter_resetVuvudOnTime(me);
        } else if (index == kParamVuvudCycleCountReset) {
            COperatingTimeCounter_resetVuvudCycles(me);
        }
    }
    // The context is dereferenced here whatever the value was, so the observer must be registered
    // with a valid counter.
    return operatingCounterCommandDone(me->itsCParameterManager, index, subindex);
}

CParameterManager* COperatingTimeCounter_getItsCParameterManager(const COperatingTimeCounter* me) {
    return me == nullptr ? nullptr : me->itsCParameterManager;
}

// Queued commands show up here only after dispatch, so a call right after start may still see
// idle.
OperatingTimeCounterState COperatingTimeCounter_getState(const COperatingTimeCounter* me) {
    return me == nullptr ? eOperatingTimeNone : static_cast<OperatingTimeCounterState>(me->rootState.load());
}
