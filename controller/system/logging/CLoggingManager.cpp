/*
 * Creates the histories for events, errors, parameter changes and cyclic values, and routes calls
 * to them by logger kind. It also keeps the cyclic logging in step with its settings parameters.
 * The pre-write observer judges a write and takes a cleared entry out of the running logging; the
 * post-write observer queues an event, on which the manager's statechart reads the settings back
 * and adds an entry whose parts are complete. Until the first activation of the cyclic history has
 * loaded the settings and set cyclicSettingsLoaded, the observers pass no change on to that
 * history.
 */
#include "system/logging/CLoggingManager.h"

#include <cstdio>
#include <cstring>

#include "framework/FrameworkActiveObject.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "model/CParameter.h"
#include "system/logging/CParameterHistory.h"
#include "model/CParameterManager.h"
#include "system/logging/HistoryDefs.h"
#include "system/logging/HistoryOperations.h"
#include "base/ModelEvents.h"

namespace {

// The logging settings parameters in the order of their observers.
constexpr std::uint16_t kSettingsParameters[] = {kParamLogSetIds,    kParamLogSetSubIds,
                                                 kParamLogSetCycleTime, kParamLogSingleIds,
                                                 kParamLogSingleSubIds, kParamLogSingleCycleTimes};

// Relies on the settings indices being consecutive, with kParamLogSetIds the lowest and
// kParamLogSingleCycleTimes the highest. A parameter given an index in between would count as a
// setting too.
bool isSettingsParameter(std::uint16_t index) {
    return index >= kParamLogSetIds && index <= kParamLogSingleCycleTimes;
}

// Size of one element of a logging settings parameter.
std::uint16_t settingSize(std::uint16_t index) {
    switch (index) {
    case kParamLogSetIds:
    case kParamLogSingleIds:
        return sizeof(std::uint16_t);
    case kParamLogSetSubIds:
    case kParamLogSingleSubIds:
        return sizeof(std::uint8_t);
    // Both cycle time parameters end up here; their elements are 32-bit milliseconds.
    default:
        return sizeof(std::uint32_t);
    }
}

// One element in host order, widened.
std::uint32_t elementValue(std::uint16_t index, const void* element) {
    switch (settingSize(index)) {
    case sizeof(std::uint8_t):
        return *static_cast<const std::uint8_t*>(element);
    case sizeof(std::uint16_t): {
        // Copied instead of dereferenced, because the element may be a plain byte buffer, as in
        // readSetting, with no alignment for a wider type.
        std::uint16_t value = 0;
        std::memcpy(&value, element, sizeof value);
        return value;
    }
    default: {
        std::uint32_t value = 0;
        std::memcpy(&value, element, sizeof value);
        return value;
    }
    }
}

// Element n of a settings parameter at level 9; 0 when it cannot be read.
std::uint32_t readSetting(CLoggingManager* me, std::uint16_t index, std::uint8_t n) {
    // Sized for the widest element, so one buffer serves the 1, 2 and 4 byte settings.
    std::uint8_t element[sizeof(std::uint32_t)] = {};
    if (CParameterManager_getValueInternal(me->itsParameterManager, index, n, element, settingSize(index)) !=
        eParamDone) {
        // Callers can't tell an unreadable part from an unset one: both count as 0, and an entry
        // with such a part is treated as incomplete.
        return 0;
    }
    return elementValue(index, element);
}

// Clears element n of a settings parameter at level 9.
void clearSetting(CLoggingManager* me, std::uint16_t index, std::uint8_t n) {
    // Zero marks a part as unset. The array has the widest element size, and settingSize says how
    // much of it is written.
    const std::uint8_t zero[sizeof(std::uint32_t)] = {};
    CParameterManager_setValueInternal(me->itsParameterManager, index, n, zero, settingSize(index));
}

// May a writer at this level make the parameter of this index a member of
// the cyclic logging? Not a secret, and not one it may not read: every
// session can read the cyclic history out.
bool mayBeLogged(CLoggingManager* me, std::uint32_t parameterIndex, AccessLevel level) {
    // No ID is stored for the entry yet, so there is nothing to judge. The check is only put off:
    // if subindex 1 is written first, it passes here with ID 0, and the later write of ID 100 is
    // judged with index 100.
    if (parameterIndex == 0) {
        return true;
    }
    // The cast loses nothing, since the index comes from a 16-bit ID element in each case.
    const auto index = static_cast<std::uint16_t>(parameterIndex);
    if (history_operations::isSecretParameter(index)) {
        return false;
    }
    CParameter* parameter = CParameterManager_findParameter(me->itsParameterManager, index);
    // An index without a parameter passes, as it has no read level to compare. Otherwise the
    // writer needs at least the read level: with read level 3, a writer at level 3 passes and one
    // at level 2 is refused.
    return parameter == nullptr || CParameter_getReadLevel(parameter) <= level;
}

// The index an element written to 560, 561, 563, 564 or 565 makes a member of.
std::uint32_t memberIndex(CLoggingManager* me, std::uint16_t index, std::uint8_t n, std::uint32_t newValue) {
    // While the pre-write observer runs, a new ID is not stored yet, so it must come from the
    // write itself. For the other parts, the ID already stored for the same entry n tells which
    // parameter they would complete.
    switch (index) {
    case kParamLogSetIds:
    case kParamLogSingleIds:
        return newValue;
    case kParamLogSetSubIds:
        return readSetting(me, kParamLogSetIds, n);
    default:
        return readSetting(me, kParamLogSingleIds, n);
    }
}

// Takes the set member described by entry n out of the running logging. The history finds it by
// index and subindex, which are read from the stored settings, so this must run before either part
// is cleared.
void removeSetMember(CLoggingManager* me, std::uint8_t n) {
    const std::uint32_t index = readSetting(me, kParamLogSetIds, n);
    const std::uint32_t subindex = readSetting(me, kParamLogSetSubIds, n);
    if (me->cyclicSettingsLoaded.load() == 1 &&
        CCyclicParameterHistory_removeSetParam(me->itsCyclicParameterHistory, static_cast<std::uint16_t>(index),
                                               static_cast<std::uint8_t>(subindex)) == eCyclicTableDone) {
        std::printf(
            "\n CLoggingManager: paramObserverCallbackForPreWrite() [removed cyclicParamSet index %lu, subIndex %lu] "
            "\n",
            static_cast<unsigned long>(index), static_cast<unsigned long>(subindex));
    }
}

// Counterpart of removeSetMember for an entry with its own cycle time. The time is not needed to
// find the entry, but the ID and subindex must still be stored when this is called.
void removeSingleParameter(CLoggingManager* me, std::uint8_t n) {
    const std::uint32_t index = readSetting(me, kParamLogSingleIds, n);
    const std::uint32_t subindex = readSetting(me, kParamLogSingleSubIds, n);
    if (me->cyclicSettingsLoaded.load() == 1 &&
        CCyclicParameterHistory_removeSingleParam(me->itsCyclicParameterHistory, static_cast<std::uint16_t>(index),
                                                  static_cast<std::uint8_t>(subindex)) == eCyclicTableDone) {
        std::printf(
            "\n CLoggingManager: paramObserverCallbackForPreWrite() [removed cyclicParam index %lu, subIndex %lu] \n",
            static_cast<unsigned long>(index), static_cast<unsigned long>(subindex));
    }
}

// A configured part of entry n is cleared: when the partner condition holds,
// the entry leaves the running logging and its other parts are cleared.
void clearEntry(CLoggingManager* me, std::uint16_t index, std::uint8_t n) {
    switch (index) {
    case kParamLogSetIds:
    case kParamLogSetSubIds: {
        // The other half of the pair. With ID 100 and subindex 1 stored, writing ID 0 finds the
        // partner 1, removes 100/1 from the logging and clears the subindex. The ID itself is left
        // to the write that is about to happen.
        const std::uint16_t partner = index == kParamLogSetIds ? kParamLogSetSubIds : kParamLogSetIds;
        // With the partner unset the entry was never complete, so it has no member to remove and
        // no other part to clear.
        if (readSetting(me, partner, n) != 0) {
            // Removal comes before clearing because it reads both parts back.
            removeSetMember(me, n);
            clearSetting(me, partner, n);
        }
        break;
    }
    case kParamLogSingleIds:
    case kParamLogSingleSubIds: {
        const std::uint16_t partner = index == kParamLogSingleIds ? kParamLogSingleSubIds : kParamLogSingleIds;
        // The cycle time is not looked at here: an entry still waiting for its time loses its
        // other parts as well, so that no half entry is left behind.
        if (readSetting(me, partner, n) != 0) {
            removeSingleParameter(me, n);
            clearSetting(me, partner, n);
            clearSetting(me, kParamLogSingleCycleTimes, n);
        }
        break;
    }
    case kParamLogSingleCycleTimes:
        // Clearing the time drops the whole entry only if both IDs are set. With ID 100, subindex
        // 0 and time 500, clearing the time leaves ID 100 in place.
        if (readSetting(me, kParamLogSingleIds, n) != 0 && readSetting(me, kParamLogSingleSubIds, n) != 0) {
            removeSingleParameter(me, n);
            clearSetting(me, kParamLogSingleIds, n);
            clearSetting(me, kParamLogSingleSubIds, n);
        }
        break;
    default:
        break;
    }
}

// Handles the one event the manager knows, the notice queued by the post-write observer; other ids
// are reported as not consumed.
int dispatchManager(void* owner, std::int16_t id) {
    auto* me = static_cast<CLoggingManager*>(owner);
    if (id != evCyclicParamSetChanged_id) {
        return eventNotConsumed;
    }
    // The id test above is what allows this cast to the concrete event type.
    auto* event = reinterpret_cast<const evCyclicParamSetChanged*>(frameworkCurrentEvent(&me->ric_reactive));
    CLoggingManager_handleCyclicParamSettings(me, event->index, event->subindex);
    return eventConsumed;
}

void initialManager(void* owner) { static_cast<CLoggingManager*>(owner)->rootState = eLoggingManagerReady; }

const RiCReactiveVtbl kManagerVtbl =
    frameworkReactiveTable<dispatchManager, initialManager, CLoggingManager_Destroy, CLoggingManager_Cleanup>;

// eAllLoggers matches each history, so the separate ifs in activateLogger and clearLogger then run
// one after the other. An else chain there would stop at the first.
bool selects(LoggerKind kind, LoggerKind history) { return kind == history || kind == eAllLoggers; }

}  // namespace

CLoggingManager* CLoggingManager_Create(RiCTask* /*task*/) {
    return frameworkCreate(CLoggingManager_Init);
}

// Sets up the manager in dependency order: task, statechart, parameter manager, histories and
// finally the observers. The histories are started here, but switching them on is a separate step
// left to activateLogger.
void CLoggingManager_Init(CLoggingManager* me) {
    frameworkTaskInit(&me->ric_task);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kManagerVtbl);
    me->cyclicSettingsLoaded.store(0);
    me->itsCyclicParameterHistory = nullptr;
    me->itsErrorHistory = nullptr;
    me->itsEventHistory = nullptr;
    me->itsParameterHistory = nullptr;
    me->rootState = eLoggingManagerReady;
    me->itsParameterManager = CParameterManager_getInstance();

    me->itsEventHistory = CEventHistory_Create();
    CEventHistory_startBehavior(me->itsEventHistory);
    me->itsErrorHistory = CErrorHistory_Create();
    CErrorHistory_startBehavior(me->itsErrorHistory);
    me->itsParameterHistory = CParameterHistory_Create();
    CParameterHistory_startBehavior(me->itsParameterHistory);
    me->itsCyclicParameterHistory = CCyclicParameterHistory_Create();
    CCyclicParameterHistory_startBehavior(me->itsCyclicParameterHistory);

    // Registered last, because the callbacks use the parameter manager and the cyclic history
    // through me, and a parameter write may call them from now on.
    for (std::uint16_t index : kSettingsParameters) {
        CParameterManager_addPreWriteObserver(me->itsParameterManager, index, me,
                                              CLoggingManager_paramObserverCallbackForPreWrite);
    }
    for (std::uint16_t index : kSettingsParameters) {
        CParameterManager_addPostWriteObserver(me->itsParameterManager, index, me,
                                               CLoggingManager_paramObserverCallbackForPostWrite);
    }
}

// Works in the reverse order of Init: the statechart was bound to the task, so it is cleaned up
// before the task.
void CLoggingManager_Cleanup(CLoggingManager* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCyclicParameterHistory = nullptr;
    me->itsErrorHistory = nullptr;
    me->itsEventHistory = nullptr;
    me->itsParameterManager = nullptr;
    me->itsParameterHistory = nullptr;
}

void CLoggingManager_Destroy(CLoggingManager* me) { frameworkDestroy(me, CLoggingManager_Cleanup); }

// The statechart takes its initial state before the thread starts, so no event is dispatched ahead
// of it. If the statechart does not start, the thread is not started either, and the result is 0.
int CLoggingManager_startBehavior(CLoggingManager* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

int CLoggingManager_activateLogger(CLoggingManager* me, LoggerKind kind) {
    if (me == nullptr) {
        return 1;
    }
    // Stays 1 when the kind selects no history, so an unknown kind is reported as a failure.
    int result = 1;
    if (selects(kind, eEventLogger)) {
        result = CEventHistory_activate(me->itsEventHistory);
    }
    if (selects(kind, eErrorHistoryLogger)) {
        result = CErrorHistory_activate(me->itsErrorHistory);
    }
    if (selects(kind, eParameterLogger)) {
        result = CParameterHistory_activate(me->itsParameterHistory);
    }
    if (selects(kind, eCyclicParameterLogger)) {
        if (me->itsCyclicParameterHistory == nullptr) {
            result = 1;
        } else {
            // The settings are read in only once. Later activations keep the members already
            // handed over, which the observers have kept up to date since then; loading again
            // would add each entry a second time.
            if (me->cyclicSettingsLoaded.load() == 0) {
                CLoggingManager_initializeCyclicParam(me);
                // Set after the loading and before the activation: from here on the observers
                // forward changes to the cyclic history.
                me->cyclicSettingsLoaded.store(1);
            }
            result = CCyclicParameterHistory_activate(me->itsCyclicParameterHistory);
        }
    }
    // For all loggers the single results are dropped: the call returns 0 even if one history
    // returned 1. A caller who needs the outcome has to activate the histories one by one.
    return kind == eAllLoggers ? 0 : result;
}

// Hands the mode unchanged to each selected history, which interprets it itself. The result
// follows the rule of activateLogger: 1 for an unknown kind, 0 for all loggers.
// cyclicSettingsLoaded stays as it is, so the next activation does not read the settings in again.
int CLoggingManager_clearLogger(CLoggingManager* me, LoggerKind kind, std::int32_t mode) {
    if (me == nullptr) {
        return 1;
    }
    int result = 1;
    if (selects(kind, eEventLogger)) {
        result = CEventHistory_clear(me->itsEventHistory, mode);
    }
    if (selects(kind, eErrorHistoryLogger)) {
        result = CErrorHistory_clear(me->itsErrorHistory, mode);
    }
    if (selects(kind, eParameterLogger)) {
        result = CParameterHistory_clear(me->itsParameterHistory, mode);
    }
    if (selects(kind, eCyclicParameterLogger)) {
        result = CCyclicParameterHistory_clear(me->itsCyclicParameterHistory, mode);
    }
    return kind == eAllLoggers ? 0 : result;
}

// Reads one history per call; eAllLoggers falls into the default and gives null. The selector
// matters only for the error and the cyclic history. A list of events belongs to the caller, who
// destroys the items and then the list.
RiCList* CLoggingManager_getLogItems(CLoggingManager* me, LoggerKind kind, std::int32_t selector) {
    if (me == nullptr) {
        return nullptr;
    }
    switch (kind) {
    case eEventLogger:
        return CEventHistory_getItems(me->itsEventHistory);
    case eErrorHistoryLogger:
        return CErrorHistory_getItems(me->itsErrorHistory, selector);
    case eParameterLogger:
        return CParameterHistory_getItems(me->itsParameterHistory);
    case eCyclicParameterLogger:
        return CCyclicParameterHistory_getItems(me->itsCyclicParameterHistory, selector);
    default:
        return nullptr;
    }
}

// Without a manager or an event history the event is dropped silently, so components can log
// without checking first. The other log calls below behave the same way.
void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    if (me != nullptr && me->itsEventHistory != nullptr) {
        CEventHistory_logEvent(me->itsEventHistory, code, value1, value2);
    }
}

void CLoggingManager_logEventAt(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                                std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    if (me != nullptr && me->itsEventHistory != nullptr) {
        CEventHistory_logEventAt(me->itsEventHistory, seconds, microseconds, code, value1, value2);
    }
}

void CLoggingManager_logError(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source) {
    if (me != nullptr && me->itsErrorHistory != nullptr) {
        CErrorHistory_logError(me->itsErrorHistory, seconds, microseconds, errorClass, errorNumber, value, source);
    }
}

void CLoggingManager_logParameterChange(CLoggingManager* me, std::int32_t interfaceId, std::int32_t accessLevel,
                                        std::uint16_t index, std::uint8_t subindex) {
    if (me != nullptr && me->itsParameterHistory != nullptr) {
        // The history takes both numbers unsigned, so a negative one wraps: -1 arrives as
        // 4294967295.
        CParameterHistory_logChange(me->itsParameterHistory, static_cast<std::uint32_t>(interfaceId),
                                    static_cast<std::uint32_t>(accessLevel), index, subindex);
    }
}

// Announces the power failure on the console and then does the same as stopHistoryWrites, which
// can be called directly when no message is wanted.
void CLoggingManager_signalVuvudFail(CLoggingManager* me) {
    if (me == nullptr) {
        return;
    }
    std::printf("\n CLoggingManager: signalVuvudFail() \n");
    CLoggingManager_stopHistoryWrites(me);
}

// Tells each history in turn that its file must be left alone. Logging need not stop for this: the
// event history, for one, goes on taking entries into memory.
void CLoggingManager_stopHistoryWrites(CLoggingManager* me) {
    if (me == nullptr) {
        return;
    }
    CEventHistory_signalVuvudFail(me->itsEventHistory);
    CErrorHistory_signalVuvudFail(me->itsErrorHistory);
    CParameterHistory_signalVuvudFail(me->itsParameterHistory);
    CCyclicParameterHistory_signalVuvudFail(me->itsCyclicParameterHistory);
}

// Ends the state begun by signalVuvudFail or stopHistoryWrites and must follow either of them once
// the power is back. Until then the event history, for example, refuses to delete its file.
void CLoggingManager_unreportVuvudFail(CLoggingManager* me) {
    if (me == nullptr) {
        return;
    }
    std::printf("\n CLoggingManager: unreportVuvudFail() \n");
    CEventHistory_unreportVuvudFail(me->itsEventHistory);
    CErrorHistory_unreportVuvudFail(me->itsErrorHistory);
    CParameterHistory_unreportVuvudFail(me->itsParameterHistory);
    CCyclicParameterHistory_unreportVuvudFail(me->itsCyclicParameterHistory);
}

// Runs before the new value is stored, so the settings read here are still the old ones. Returning
// 0 lets the write go ahead and 1 refuses it. Calls that don't concern the settings, or that carry
// no value, are let through.
int CLoggingManager_paramObserverCallbackForPreWrite(void* context, std::uint16_t index, std::uint8_t subindex,
                                                     void* value, AccessLevel level, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CLoggingManager*>(context);
    if (me == nullptr || value == nullptr || !isSettingsParameter(index)) {
        return 0;
    }
    const std::uint32_t newValue = elementValue(index, value);
    if (index == kParamLogSetCycleTime) {
        // Only stopping is done before the write. A time other than 0 is let through and takes
        // effect afterwards in handleCyclicParamSettings. Unlike the parts of an entry, this time
        // may change from one value to another without being cleared first.
        if (newValue == 0 && me->cyclicSettingsLoaded.load() == 1 &&
            CCyclicParameterHistory_setCycleTime(me->itsCyclicParameterHistory, 0) == eCyclicTableDone) {
            std::printf("\n CLoggingManager: paramObserverCallbackForPreWrite() [stoped cyclicParamSet] \n");
        }
        return 0;
    }
    // The stored and the new value decide together. Stored 0 and new 100: allowed if the parameter
    // may be logged. Stored 100 and new 200, or 100 again: refused. Stored 100 and new 0: the
    // entry is taken apart. Stored 0 and new 0: passes with no effect.
    const std::uint32_t own = readSetting(me, index, subindex);
    if (own == 0) {
        // a part that names or completes a member: only a parameter the
        // writer may read, and never a secret
        if (newValue != 0 && !mayBeLogged(me, memberIndex(me, index, subindex, newValue), level)) {
            return 1;
        }
        return 0;
    }
    if (newValue != 0) {
        return 1;  // a configured part changes only by clearing it first
    }
    // Reached only with a stored part and a new value of 0. It must happen before the write, while
    // the old ID and subindex can still be read to find the member.
    clearEntry(me, index, subindex);
    return 0;
}

// Does no logging work itself; it only queues which setting changed, and the manager's statechart
// reads the values later. A clearing write queues an event too, but the handler then finds a part
// at 0 and adds nothing.
int CLoggingManager_paramObserverCallbackForPostWrite(void* context, std::uint16_t index, std::uint8_t subindex,
                                                      void* /*value*/, AccessLevel /*level*/,
                                                      std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CLoggingManager*>(context);
    if (me == nullptr || !isSettingsParameter(index)) {
        return 1;
    }
    // Before the first load there is nothing to update: initializeCyclicParam will read the stored
    // settings anyway.
    if (me->cyclicSettingsLoaded.load() == 1) {
        evCyclicParamSetChanged* event = evCyclicParamSetChanged_Create(index, subindex);
        if (event != nullptr) {
            frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
        }
    }
    return 0;
}

// Applies a changed setting to the running cyclic logging. It works from the values stored now,
// not from those of the write that queued the event, so events handled late see the latest state.
void CLoggingManager_handleCyclicParamSettings(CLoggingManager* me, std::uint16_t index, std::uint8_t subindex) {
    if (me == nullptr) {
        return;
    }
    const bool loaded = me->cyclicSettingsLoaded.load() == 1;
    switch (index) {
    case kParamLogSetIds:
    case kParamLogSetSubIds: {
        const std::uint32_t member = readSetting(me, kParamLogSetIds, subindex);
        const std::uint32_t memberSub = readSetting(me, kParamLogSetSubIds, subindex);
        // Only a complete pair is added, whichever half came last. After ID 100 alone the subindex
        // reads 0 and nothing happens; after subindex 1 follows, 100/1 is added. If both were
        // written before the first event is handled, both events try to add it, and the message
        // appears only when the history reports success.
        if (member != 0 && memberSub != 0 && loaded &&
            CCyclicParameterHistory_addSetParam(me->itsCyclicParameterHistory, static_cast<std::uint16_t>(member),
                                                static_cast<std::uint8_t>(memberSub)) == eCyclicTableDone) {
            std::printf(
                "\n CLoggingManager: handleCyclicParamSettings() [added new cylicParamSet, index %lu, subIndex %lu] "
                "\n",
                static_cast<unsigned long>(member), static_cast<unsigned long>(memberSub));
        }
        break;
    }
    case kParamLogSetCycleTime: {
        // The set shares one cycle time, kept in element 1, so the event's subindex is not used.
        const std::uint32_t time = readSetting(me, kParamLogSetCycleTime, 1);
        // A time of 0 needs no action here, because the pre-write observer has already stopped the
        // set.
        if (time != 0 && CCyclicParameterHistory_setCycleTime(me->itsCyclicParameterHistory, time) ==
                             eCyclicTableDone) {
            std::printf("\n CLoggingManager: handleCyclicParamSettings() [cylicParamSet started, time %lu ms] \n",
                        static_cast<unsigned long>(time));
        }
        break;
    }
    case kParamLogSingleIds:
    case kParamLogSingleSubIds:
    case kParamLogSingleCycleTimes: {
        const std::uint32_t single = readSetting(me, kParamLogSingleIds, subindex);
        const std::uint32_t singleSub = readSetting(me, kParamLogSingleSubIds, subindex);
        const std::uint32_t time = readSetting(me, kParamLogSingleCycleTimes, subindex);
        // A single entry needs its own time as well, so the last of the three writes adds it: ID
        // 100, subindex 1 and then time 500 starts 100/1 at 500 ms.
        if (single != 0 && singleSub != 0 && time != 0 && loaded &&
            CCyclicParameterHistory_addSingleParam(me->itsCyclicParameterHistory, static_cast<std::uint16_t>(single),
                                                   static_cast<std::uint8_t>(singleSub), time) == eCyclicTableDone) {
            std::printf(
                "\n CLoggingManager: handleCyclicParamSettings() [added new cylicParam, index %lu, subIndex %lu, time "
                "%lu ms] \n",
                static_cast<unsigned long>(single), static_cast<unsigned long>(singleSub),
                static_cast<unsigned long>(time));
        }
        break;
    }
    default:
        break;
    }
}

// Hands the stored settings to the cyclic history at its first activation, first the set and then
// the single entries. Incomplete entries are skipped without a message. One that the history
// refuses is reported, but the rest are still tried.
void CLoggingManager_initializeCyclicParam(CLoggingManager* me) {
    if (me == nullptr) {
        return;
    }
    unsigned long added = 0;
    // Elements count from 1. The counter is an int and is narrowed on each pass, because an 8-bit
    // counter would wrap from 255 to 0 and the loop could not end with a slot count of 255.
    for (int n = 1; n <= kCyclicSlotCount; ++n) {
        const auto slot = static_cast<std::uint8_t>(n);
        const std::uint32_t member = readSetting(me, kParamLogSetIds, slot);
        const std::uint32_t memberSub = readSetting(me, kParamLogSetSubIds, slot);
        // 0 means unset for the subindex too, so subindex 0 of a parameter can't be logged.
        if (member == 0 || memberSub == 0) {
            continue;
        }
        if (CCyclicParameterHistory_addSetParam(me->itsCyclicParameterHistory, static_cast<std::uint16_t>(member),
                                                static_cast<std::uint8_t>(memberSub)) == eCyclicTableDone) {
            ++added;
        } else {
            std::printf("\n CLoggingManager: initializeCyclicParam() ERROR [trouble to add] ");
        }
    }
    // The set is started only after its members are in place, and not at all when none was added,
    // even if a cycle time is stored.
    if (added > 0) {
        std::printf("\n CLoggingManager: initializeCyclicParam() [%lu params activated for set logging] \n", added);
        const std::uint32_t time = readSetting(me, kParamLogSetCycleTime, 1);
        if (time != 0) {
            CCyclicParameterHistory_setCycleTime(me->itsCyclicParameterHistory, time);
        }
    }
    // The counter starts again, so that the second message counts the single entries alone.
    added = 0;
    for (int n = 1; n <= kCyclicSlotCount; ++n) {
        const auto slot = static_cast<std::uint8_t>(n);
        const std::uint32_t single = readSetting(me, kParamLogSingleIds, slot);
        const std::uint32_t singleSub = readSetting(me, kParamLogSingleSubIds, slot);
        const std::uint32_t time = readSetting(me, kParamLogSingleCycleTimes, slot);
        // An entry without a time is left out for now; once its time is written,
        // handleCyclicParamSettings adds it.
        if (single == 0 || singleSub == 0 || time == 0) {
            continue;
        }
        if (CCyclicParameterHistory_addSingleParam(me->itsCyclicParameterHistory, static_cast<std::uint16_t>(single),
                                                   static_cast<std::uint8_t>(singleSub), time) == eCyclicTableDone) {
            ++added;
        } else {
            std::printf("\n CLoggingManager: initializeCyclicParam() ERROR [trouble to add] ");
        }
    }
    if (added > 0) {
        std::printf("\n CLoggingManager: initializeCyclicParam() [%lu params activated for single logging] \n",
                    added);
    }
}

// Lends the pointer without giving it away, as do the getters below. The result is null without a
// manager and also after Cleanup, which resets the references.
CEventHistory* CLoggingManager_getItsEventHistory(const CLoggingManager* me) {
    return me == nullptr ? nullptr : me->itsEventHistory;
}

CErrorHistory* CLoggingManager_getItsErrorHistory(const CLoggingManager* me) {
    return me == nullptr ? nullptr : me->itsErrorHistory;
}

CParameterHistory* CLoggingManager_getItsParameterHistory(const CLoggingManager* me) {
    return me == nullptr ? nullptr : me->itsParameterHistory;
}

CCyclicParameterHistory* CLoggingManager_getItsCyclicParameterHistory(const CLoggingManager* me) {
    return me == nullptr ? nullptr : me->itsCyclicParameterHistory;
}

// This is the shared instance that Init fetched, not an object created by the logging manager.
CParameterManager* CLoggingManager_getItsParameterManager(const CLoggingManager* me) {
    return me == nullptr ? nullptr : me->itsParameterManager;
}
