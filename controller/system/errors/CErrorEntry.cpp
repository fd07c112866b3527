/*
 * Runs the life cycle of one error as a small state machine. Each public call such as
 * CErrorEntry_report builds an event on the stack and hands it to the framework, which is given
 * dispatchEntry through the table; that picks the take function for the event id. The take
 * function changes state, class and times, and the answer travels back inside the event. An entry
 * is created, started and then given events; CErrorEntry_delete ends it, after which the pointer
 * must not be used.
 */
#include "system/errors/CErrorEntry.h"

#include "framework/FrameworkActiveObject.h"

namespace {

int dispatchEntry(void* owner, std::int16_t id);
void initialEntry(void* owner);

const RiCReactiveVtbl kEntryVtbl =
    frameworkReactiveTable<dispatchEntry, initialEntry, CErrorEntry_Destroy, CErrorEntry_Cleanup>;

void clearTimes(CErrorEntry* me) {
    me->reportSeconds = 0;
    me->reportMicroseconds = 0;
    me->unreportSeconds = 0;
    me->unreportMicroseconds = 0;
    me->resetSeconds = 0;
    me->resetMicroseconds = 0;
}

void initialEntry(void* owner) {
    auto* me = static_cast<CErrorEntry*>(owner);
    // Touches the times and the state alone; the key, the class, needsUnreport and present set
    // before the start stay as they are.
    clearTimes(me);
    me->state = eErrorEntryInactive;
}

// A report: the answer is the notify byte.
std::uint8_t takeReport(CErrorEntry* me, const evEntryReport* ev) {
    // Worked out before the switch, because the cases below overwrite the held class it is
    // compared with.
    const bool escalating = CErrorEntry_escalates(me->errorClass, ev->errorClass) != 0;
    switch (me->state) {
    case eErrorEntryInactive:
        me->present = 1;
        // An entry that was cleared and is reported again still holds the withdrawal and reset
        // times of its last round; they are wiped before the new one begins.
        me->unreportSeconds = 0;
        me->unreportMicroseconds = 0;
        me->resetSeconds = 0;
        me->resetMicroseconds = 0;
        me->errorClass = ev->errorClass;
        me->reportSeconds = ev->seconds;
        me->reportMicroseconds = ev->microseconds;
        // Waiting for a withdrawal makes sense just for a warning or alarm whose flag is 1. With
        // flag 1 an alarm goes to Present, while an information goes straight to AwaitingReset,
        // where one reset clears it.
        me->state = (ev->errorClass != kErrorClassInformation && me->needsUnreport == 1)
                        ? eErrorEntryPresent
                        : eErrorEntryAwaitingReset;
        return 1;
    case eErrorEntryPresent:
        me->present = 1;
        // A repeat that does not escalate keeps the old report time and class, so the time shows
        // when the error reached its present class.
        if (escalating) {
            me->errorClass = ev->errorClass;
            me->reportSeconds = ev->seconds;
            me->reportMicroseconds = ev->microseconds;
            return 1;
        }
        return 0;
    case eErrorEntryAwaitingReset:
        me->present = 1;
        me->resetSeconds = 0;
        me->resetMicroseconds = 0;
        if (escalating) {
            me->errorClass = ev->errorClass;
            me->reportSeconds = ev->seconds;
            me->reportMicroseconds = ev->microseconds;
            // An escalating report is a warning or an alarm by definition, so the flag alone
            // decides here.
            me->state = me->needsUnreport == 0 ? eErrorEntryAwaitingReset : eErrorEntryPresent;
            return 1;
        }
        // The class of this report counts, not the held one. An alarm with flag 1 that was
        // withdrawn goes back to Present when reported again as an alarm, but stays in
        // AwaitingReset when the repeat is an information; the held class remains alarm in both
        // cases.
        me->state = (ev->errorClass == kErrorClassInformation || me->needsUnreport == 0)
                        ? eErrorEntryAwaitingReset
                        : eErrorEntryPresent;
        return 0;
    case eErrorEntryResetRequested:
        me->present = 1;
        me->resetSeconds = 0;
        me->resetMicroseconds = 0;
        // The new report cancels the pending reset, so a later withdrawal leads to AwaitingReset
        // and another reset is needed. The flag needs no test, since this state is entered from
        // Present alone.
        me->state = eErrorEntryPresent;
        if (escalating) {
            me->errorClass = ev->errorClass;
            me->reportSeconds = ev->seconds;
            me->reportMicroseconds = ev->microseconds;
            return 1;
        }
        return 0;
    }
    return 0;
}

// A withdrawal is half of what clears a held error. From Present the reset is still to come; from
// ResetRequested it has already come, so the entry becomes Inactive at once. In the other two
// states the event changes nothing, not even the times.
void takeUnreport(CErrorEntry* me, const evEntryUnreport* ev) {
    if (me->state == eErrorEntryPresent || me->state == eErrorEntryResetRequested) {
        me->present = 0;
        me->unreportSeconds = ev->seconds;
        me->unreportMicroseconds = ev->microseconds;
        me->state = me->state == eErrorEntryPresent ? eErrorEntryAwaitingReset : eErrorEntryInactive;
    }
}

// The counterpart of takeUnreport. While the error is still present, the reset is merely noted
// with its time; in AwaitingReset it clears the error. A second reset during ResetRequested is
// ignored, so the time of the first one stands.
void takeReset(CErrorEntry* me, const evEntryReset* ev) {
    if (me->state == eErrorEntryPresent) {
        me->resetSeconds = ev->seconds;
        me->resetMicroseconds = ev->microseconds;
        me->state = eErrorEntryResetRequested;
    } else if (me->state == eErrorEntryAwaitingReset) {
        me->present = 0;
        me->resetSeconds = ev->seconds;
        me->resetMicroseconds = ev->microseconds;
        me->state = eErrorEntryInactive;
    }
}

// No withdrawal came in time, so the reset is dropped with its time and the error needs a new one.
// If the entry has left ResetRequested meanwhile, a late window end has no effect.
void takeResetWindowEnd(CErrorEntry* me) {
    if (me->state == eErrorEntryResetRequested) {
        me->resetSeconds = 0;
        me->resetMicroseconds = 0;
        me->state = eErrorEntryPresent;
    }
}

int dispatchEntry(void* owner, std::int16_t id) {
    auto* me = static_cast<CErrorEntry*>(owner);
    CModelEvent* event = frameworkCurrentEvent(&me->ric_reactive);
    if (event == nullptr) {
        return eventNotConsumed;
    }
    switch (id) {
    case evEntryReport_id: {
        auto* ev = reinterpret_cast<evEntryReport*>(event);
        // The id tells the real event type, and the cast relies on ric_event being the first
        // member of each event struct. Keep it first when adding fields.
        ev->answer = takeReport(me, ev);
        return eventConsumed;
    }
    case evEntryUnreport_id: {
        auto* ev = reinterpret_cast<evEntryUnreport*>(event);
        takeUnreport(me, ev);
        ev->answer = 0;
        return eventConsumed;
    }
    case evEntryReset_id: {
        auto* ev = reinterpret_cast<evEntryReset*>(event);
        takeReset(me, ev);
        ev->answer = 0;
        return eventConsumed;
    }
    case evEntryResetWindowEnd_id:
        takeResetWindowEnd(me);
        reinterpret_cast<evEntryResetWindowEnd*>(event)->answer = 0;
        return eventConsumed;
    case evEntryDelete_id:
        // Just marks the entry; it is still in use by the running dispatch, so CErrorEntry_delete
        // frees it after the dispatch returns.
        frameworkSetTerminate(&me->ric_reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

// Class-local events live on the dispatcher's stack; nothing destroys them.
template <typename Event>
void initLocalEvent(Event* me, std::int16_t id) {
    frameworkEventInit(&me->ric_event, id, nullptr);
    me->ric_event.deleteAfterDispatch = 0;
}

}  // namespace

void evEntryReport_Init(evEntryReport* me, ErrorClass errorClass, std::int32_t seconds,
                        std::uint32_t microseconds) {
    initLocalEvent(me, evEntryReport_id);
    me->errorClass = errorClass;
    me->seconds = seconds;
    me->microseconds = microseconds;
    me->answer = 0;
}

void evEntryUnreport_Init(evEntryUnreport* me, std::int32_t seconds, std::uint32_t microseconds) {
    initLocalEvent(me, evEntryUnreport_id);
    me->seconds = seconds;
    me->microseconds = microseconds;
    me->answer = 0;
}

void evEntryReset_Init(evEntryReset* me, std::int32_t seconds, std::uint32_t microseconds) {
    initLocalEvent(me, evEntryReset_id);
    me->seconds = seconds;
    me->microseconds = microseconds;
    me->answer = 0;
}

void evEntryResetWindowEnd_Init(evEntryResetWindowEnd* me) {
    initLocalEvent(me, evEntryResetWindowEnd_id);
    me->answer = 0;
}

void evEntryDelete_Init(evEntryDelete* me) { initLocalEvent(me, evEntryDelete_id); }

// Compares by named class, not by numeric order. A warning followed by an alarm gives 1; an alarm
// followed by a warning, or a repeat of the same class, gives 0.
int CErrorEntry_escalates(ErrorClass held, ErrorClass reported) {
    if (held == kErrorClassInformation) {
        return (reported == kErrorClassWarning || reported == kErrorClassAlarm) ? 1 : 0;
    }
    if (held == kErrorClassWarning) {
        return reported == kErrorClassAlarm ? 1 : 0;
    }
    return 0;
}

CErrorEntry* CErrorEntry_Create(ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
                                std::uint32_t source, RiCTask* task) {
    auto* me = static_cast<CErrorEntry*>(frameworkAlloc(sizeof(CErrorEntry)));
    if (me != nullptr) {
        CErrorEntry_Init(me, errorClass, errorNumber, value, source, task);
        // CErrorEntry_delete frees a terminated entry on condition of its status flag, so the flag
        // is set here, where the memory is allocated.
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CErrorEntry_Init(CErrorEntry* me, ErrorClass errorClass, std::uint32_t errorNumber,
                      std::uint32_t value, std::uint32_t source, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kEntryVtbl);
    me->errorClass = errorClass;
    me->errorNumber = errorNumber;
    me->value = value;
    me->source = source;
    clearTimes(me);
    // The default until CErrorEntry_setNeedsUnreport is called. That call belongs before the first
    // report, which already picks the state by this flag.
    me->needsUnreport = 1;
    // Set although the state is Inactive, so CErrorEntry_needsMove compares classes for a fresh
    // entry instead of answering 1 for every report.
    me->present = 1;
    me->enteredOnFullList = 0;
    me->state = eErrorEntryInactive;
}

void CErrorEntry_Cleanup(CErrorEntry* me) { frameworkReactiveCleanup(&me->ric_reactive); }

void CErrorEntry_Destroy(CErrorEntry* me) { frameworkDestroy(me, CErrorEntry_Cleanup); }

int CErrorEntry_startBehavior(CErrorEntry* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

void CErrorEntry_setNeedsUnreport(CErrorEntry* me, std::uint32_t /*errorNumber*/, std::uint8_t flag) {
    if (me != nullptr) {
        me->needsUnreport = flag;
    }
}

std::uint8_t CErrorEntry_report(CErrorEntry* me, ErrorClass errorClass, std::int32_t seconds,
                                std::uint32_t microseconds) {
    evEntryReport ev;
    evEntryReport_Init(&ev, errorClass, seconds, microseconds);
    frameworkTakeTrigger(&me->ric_reactive, &ev.ric_event);
    // The answer was preset to 0 by the init function, so an event that dispatchEntry does not
    // handle reads as no notification.
    return ev.answer;
}

std::uint8_t CErrorEntry_unreport(CErrorEntry* me, std::int32_t seconds, std::uint32_t microseconds) {
    evEntryUnreport ev;
    evEntryUnreport_Init(&ev, seconds, microseconds);
    frameworkTakeTrigger(&me->ric_reactive, &ev.ric_event);
    return ev.answer;
}

std::uint8_t CErrorEntry_reset(CErrorEntry* me, std::int32_t seconds, std::uint32_t microseconds) {
    evEntryReset ev;
    evEntryReset_Init(&ev, seconds, microseconds);
    frameworkTakeTrigger(&me->ric_reactive, &ev.ric_event);
    return ev.answer;
}

std::uint8_t CErrorEntry_endResetWindow(CErrorEntry* me) {
    evEntryResetWindowEnd ev;
    evEntryResetWindowEnd_Init(&ev);
    frameworkTakeTrigger(&me->ric_reactive, &ev.ric_event);
    return ev.answer;
}

void CErrorEntry_delete(CErrorEntry* me) {
    if (me == nullptr) {
        return;
    }
    evEntryDelete ev;
    evEntryDelete_Init(&ev);
    frameworkTakeTrigger(&me->ric_reactive, &ev.ric_event);
    // A synchronous dispatch does not pass the framework's end-of-dispatch
    // step, so the terminated entry is destroyed here, as the framework would.
    if (me->ric_reactive.terminated && me->ric_reactive.statusFlag) {
        CErrorEntry_Destroy(me);
    }
}

// Looks at the entry without changing it. The answer for a report can differ from the notify byte:
// an alarm withdrawn and then reported again as an alarm gives 1 here, but CErrorEntry_report
// answers 0.
int CErrorEntry_needsMove(const CErrorEntry* me, ErrorReportKind kind, ErrorClass errorClass) {
    if (kind == eErrorReport) {
        if (!me->present) {
            return 1;
        }
        return CErrorEntry_escalates(me->errorClass, errorClass);
    }
    // An error in AwaitingReset can still be present, for example one with flag 0; takeUnreport
    // ignores a withdrawal there, hence 0.
    return (me->present && me->state != eErrorEntryAwaitingReset) ? 1 : 0;
}

int CErrorEntry_isInactive(const CErrorEntry* me) { return me->state == eErrorEntryInactive ? 1 : 0; }

ErrorEntryState CErrorEntry_getState(const CErrorEntry* me) { return me->state; }
