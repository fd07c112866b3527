/*
 * Records events with a code and two values, stamped either with the current time or with a time
 * the caller supplies. Both logging functions end in queueEntry, which sends the entry as an event
 * to the history's own statechart; from there CEventHistory_addEntry writes it as bytes towards
 * the circular buffer. The caller's thread therefore does no more than build and send the event.
 * Switching on and off, clearing, power failure and the walk through the buffer are left to the
 * templates in history_operations.
 */
#include "system/logging/CEventHistory.h"

#include <sys/time.h>

#include "framework/FrameworkActiveObject.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/HistoryOperations.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "sim/SimClock.h"

namespace ops = history_operations;

namespace {

int eventHistoryDispatchHistory(void* owner, std::int16_t id) {
    auto* me = static_cast<CEventHistory*>(owner);
    // Any other event is reported as not consumed and leaves the history unchanged.
    if (id != evEventHistoryEntry_id) {
        return eventNotConsumed;
    }
    auto* event = reinterpret_cast<const evEventHistoryEntry*>(frameworkCurrentEvent(&me->ric_reactive));
    CEventHistory_addEntry(me, &event->entry);
    return eventConsumed;
}

void eventHistoryInitialHistory(void* owner) { static_cast<CEventHistory*>(owner)->rootState = eEventHistoryReady; }

// The framework calls these functions with the owner pointer registered in CEventHistory_Init,
// which is why each casts it to CEventHistory.
const RiCReactiveVtbl kEventHistoryHistoryVtbl =
    frameworkReactiveTable<eventHistoryDispatchHistory, eventHistoryInitialHistory, CEventHistory_Destroy,
                           CEventHistory_Cleanup>;

// Does not look at the active flag itself, so its callers must test it first. The entry is copied
// into the event, which lets them pass a temporary; if the event cannot be allocated, the entry is
// lost without notice.
void queueEntry(CEventHistory* me, const EventHistoryEntry& entry) {
    evEventHistoryEntry* event = evEventHistoryEntry_Create(entry);
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
}

}  // namespace

CEventHistory* CEventHistory_Create(void) {
    auto* me = static_cast<CEventHistory*>(frameworkAlloc(sizeof(CEventHistory)));
    if (me != nullptr) {
        CEventHistory_Init(me);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CEventHistory_Init(CEventHistory* me) {
    frameworkTaskInit(&me->ric_task);
    // Needs the task set up above, because the statechart is tied to it here.
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kEventHistoryHistoryVtbl);
    me->active.store(0);
    me->vuvudFailing.store(0);
    me->itsCircularBuffer = nullptr;
    me->rootState = eEventHistoryReady;
    if (RiCOSMutex_init(&me->lock) != 1) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CEventHistory_Init");
    }
    me->itsAdapter = OHardware_getAdapter();
    // The size limit cuts a path that is too long and still ends it with a zero byte, so filePath
    // is always a valid string.
    std::snprintf(me->filePath, sizeof me->filePath, "%s", kEventHistoryPath);
    me->formatVersion = kHistoryFormatVersion;
    me->capacity = kEventHistoryCapacity;
}

// Statechart and task are taken down while the lock still exists, as the thread may need it until
// it stops. The buffer outlives this call, and its reference is lost here.
void CEventHistory_Cleanup(CEventHistory* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    RiCOSMutex_cleanup(&me->lock);
    me->itsCircularBuffer = nullptr;
    me->itsAdapter = nullptr;
}

void CEventHistory_Destroy(CEventHistory* me) { frameworkDestroy(me, CEventHistory_Cleanup); }

int CEventHistory_startBehavior(CEventHistory* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

int CEventHistory_activate(CEventHistory* me) {
    return me == nullptr ? 1 : ops::activate(me, kEventHistoryEntrySize);
}

int CEventHistory_clear(CEventHistory* me, int mode) { return me == nullptr ? 1 : ops::clear(me, mode); }

int CEventHistory_clearFile(CEventHistory* me) { return me == nullptr ? 1 : ops::clearFile(me); }

void CEventHistory_addEntry(CEventHistory* me, const EventHistoryEntry* entry) {
    if (me == nullptr || entry == nullptr) {
        return;
    }
    std::uint8_t stored[kEventHistoryEntrySize];
    // The entry is stored in a byte form of fixed size rather than as the struct, and the same
    // kEventHistoryEntrySize is used for activation, storing and read-out. The three must stay
    // equal, or entries would be read at the wrong offsets.
    EventHistoryEntry_toBytes(entry, stored);
    ops::addStored(me, stored, kEventHistoryEntrySize);
}

void CEventHistory_logEvent(CEventHistory* me, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    if (me == nullptr || me->active.load() == 0) {
        return;
    }
    struct timeval now {};
    // The time is taken in the caller's thread, before queueing, so a busy history thread delays
    // the storing but does not shift the time stamp.
    simClockNow(&now);
    queueEntry(me, EventHistoryEntry{static_cast<std::int32_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_usec),
                                     code, value1, value2});
}

void CEventHistory_logEventAt(CEventHistory* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    // The flag is tested at the moment of the call, whatever time the entry carries: an event from
    // before the activation is accepted if it is reported afterwards.
    if (me == nullptr || me->active.load() == 0) {
        return;
    }
    queueEntry(me, EventHistoryEntry{seconds, microseconds, code, value1, value2});
}

RiCList* CEventHistory_getItems(CEventHistory* me) {
    if (me == nullptr) {
        return nullptr;
    }
    // Events have no classes to choose from, so the filter accepts each stored entry. The copy
    // passed to CEventLogItem_Create is handed over to the item.
    return ops::getItems(
        me, kEventHistoryEntrySize, [](const std::uint8_t*) { return true; },
        [](void* copy) { return CEventLogItem_Create(copy); },
        [](CEventLogItem* item) { CEventLogItem_Destroy(item); });
}

void CEventHistory_signalVuvudFail(CEventHistory* me) {
    if (me != nullptr) {
        ops::signalVuvudFail(me);
    }
}

void CEventHistory_unreportVuvudFail(CEventHistory* me) {
    if (me != nullptr) {
        ops::unreportVuvudFail(me);
    }
}

CCircularBuffer* CEventHistory_getItsCircularBuffer(const CEventHistory* me) {
    return me == nullptr ? nullptr : me->itsCircularBuffer;
}

void CEventHistory_setItsCircularBuffer(CEventHistory* me, CCircularBuffer* buffer) {
    if (me != nullptr) {
        // The previous buffer is not released by this; a caller that replaces it has to deal with
        // the old one.
        me->itsCircularBuffer = buffer;
    }
}

CAdapter* CEventHistory_getItsAdapter(const CEventHistory* me) { return me == nullptr ? nullptr : me->itsAdapter; }

void CEventHistory_setItsAdapter(CEventHistory* me, CAdapter* adapter) {
    if (me != nullptr) {
        me->itsAdapter = adapter;
    }
}
