/*
 * Takes error reports from callers in other threads and keeps them through a circular buffer.
 * CErrorHistory_logError packs a report into an event and sends it to the history's own
 * statechart; the dispatch function then passes the entry to CErrorHistory_addEntry, which turns
 * it into bytes for the buffer. Read-out runs the other way: CErrorHistory_getItems filters the
 * stored bytes and turns each chosen entry into a CErrorLogItem. Activation, clearing and power
 * failure go to the shared templates in history_operations, which work directly on this struct.
 */
#include "system/logging/CErrorHistory.h"

#include "framework/FrameworkActiveObject.h"
#include "system/logging/CErrorLogItem.h"
#include "model/ModelServices.h"
#include "system/logging/HistoryOperations.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"

namespace ops = history_operations;

namespace {

int errorHistoryDispatchHistory(void* owner, std::int16_t id) {
    auto* me = static_cast<CErrorHistory*>(owner);
    if (id != evErrorHistoryEntry_id) {
        return eventNotConsumed;
    }
    // The id checked above tells which event this is. The cast back from the framework's event
    // pointer needs ric_event to be at the start of evErrorHistoryEntry.
    auto* event = reinterpret_cast<const evErrorHistoryEntry*>(frameworkCurrentEvent(&me->ric_reactive));
    CErrorHistory_addEntry(me, &event->entry);
    return eventConsumed;
}

void errorHistoryInitialHistory(void* owner) { static_cast<CErrorHistory*>(owner)->rootState = eErrorHistoryReady; }

const RiCReactiveVtbl kErrorHistoryHistoryVtbl =
    frameworkReactiveTable<errorHistoryDispatchHistory, errorHistoryInitialHistory, CErrorHistory_Destroy,
                           CErrorHistory_Cleanup>;

// Does the selector take an entry of this class?
bool errorHistorySelects(int selector, std::int32_t errorClass) {
    // An entry of a class other than these three shows up only under eErrorHistoryAll. An unknown
    // selector matches nothing, so the read-out ends as null instead of falling back to all
    // entries.
    switch (selector) {
    case eErrorHistoryAll:
        return true;
    case eErrorHistoryAlarms:
        return errorClass == kErrorClassAlarm;
    case eErrorHistoryWarnings:
        return errorClass == kErrorClassWarning;
    case eErrorHistoryInformation:
        return errorClass == kErrorClassInformation;
    default:
        return false;
    }
}

}  // namespace

CErrorHistory* CErrorHistory_Create(void) {
    auto* me = static_cast<CErrorHistory*>(frameworkAlloc(sizeof(CErrorHistory)));
    if (me != nullptr) {
        CErrorHistory_Init(me);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CErrorHistory_Init(CErrorHistory* me) {
    // The task comes first because the statechart is given its address and gets its events through
    // it.
    frameworkTaskInit(&me->ric_task);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kErrorHistoryHistoryVtbl);
    // With active at 0, CErrorHistory_logError returns before it creates an event, so a new
    // history queues nothing until CErrorHistory_activate.
    me->active.store(0);
    me->vuvudFailing.store(0);
    me->itsCircularBuffer = nullptr;
    me->rootState = eErrorHistoryReady;
    if (RiCOSMutex_init(&me->lock) != 1) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CErrorHistory_Init");
    }
    me->itsAdapter = OHardware_getAdapter();
    std::snprintf(me->filePath, sizeof me->filePath, "%s", kErrorHistoryPath);
    me->formatVersion = kHistoryFormatVersion;
    me->capacity = kErrorHistoryCapacity;
}

// The lock goes after the task, since the history's thread works under it. The buffer pointer is
// only dropped: whoever has to destroy the buffer must fetch it before this call.
void CErrorHistory_Cleanup(CErrorHistory* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    RiCOSMutex_cleanup(&me->lock);
    me->itsCircularBuffer = nullptr;
    me->itsAdapter = nullptr;
}

void CErrorHistory_Destroy(CErrorHistory* me) { frameworkDestroy(me, CErrorHistory_Cleanup); }

int CErrorHistory_startBehavior(CErrorHistory* me) {
    // When the statechart does not start, the thread is not started either.
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

int CErrorHistory_activate(CErrorHistory* me) {
    return me == nullptr ? 1 : ops::activate(me, kErrorHistoryEntrySize);
}

int CErrorHistory_clear(CErrorHistory* me, int mode) { return me == nullptr ? 1 : ops::clear(me, mode); }

int CErrorHistory_clearFile(CErrorHistory* me) { return me == nullptr ? 1 : ops::clearFile(me); }

void CErrorHistory_addEntry(CErrorHistory* me, const ErrorHistoryEntry* entry) {
    if (me == nullptr || entry == nullptr) {
        return;
    }
    // The bytes live on this stack frame only, so nothing may keep a pointer to them after
    // addStored returns.
    std::uint8_t stored[kErrorHistoryEntrySize];
    ErrorHistoryEntry_toBytes(entry, stored);
    ops::addStored(me, stored, kErrorHistoryEntrySize);
}

void CErrorHistory_logError(CErrorHistory* me, std::int32_t seconds, std::uint32_t microseconds,
                            std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                            std::uint32_t source) {
    // This early test spares the caller the allocation. It does not settle the matter: an entry
    // queued just before a switch-off is judged again when the history's thread reaches it.
    if (me == nullptr || me->active.load() == 0) {
        return;
    }
    // The unsigned arguments are kept as signed fields of the same width without losing bits: a
    // value of 0xFFFFFFFF is held as -1, and CErrorLogItem_Init casts it back to 4294967295.
    ErrorHistoryEntry entry{seconds,
                            microseconds,
                            errorClass,
                            static_cast<std::int32_t>(errorNumber),
                            static_cast<std::int32_t>(value),
                            static_cast<std::int32_t>(source)};
    evErrorHistoryEntry* event = evErrorHistoryEntry_Create(entry);
    // Without memory for the event the report is dropped, and the caller is not told.
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
}

RiCList* CErrorHistory_getItems(CErrorHistory* me, int selector) {
    if (me == nullptr) {
        return nullptr;
    }
    // The first callback decodes the stored bytes just to learn the class. The second hands the
    // copy over to the item, which frees it even when it cannot be created, so the copy must not
    // be freed again. The third lets the template destroy items without knowing their type.
    return ops::getItems(
        me, kErrorHistoryEntrySize,
        [selector](const std::uint8_t* stored) {
            ErrorHistoryEntry entry{};
            ErrorHistoryEntry_fromBytes(stored, &entry);
            return errorHistorySelects(selector, entry.errorClass);
        },
        [](void* copy) { return CErrorLogItem_Create(copy); },
        [](CErrorLogItem* item) { CErrorLogItem_Destroy(item); });
}

void CErrorHistory_signalVuvudFail(CErrorHistory* me) {
    if (me != nullptr) {
        ops::signalVuvudFail(me);
    }
}

void CErrorHistory_unreportVuvudFail(CErrorHistory* me) {
    if (me != nullptr) {
        ops::unreportVuvudFail(me);
    }
}

CCircularBuffer* CErrorHistory_getItsCircularBuffer(const CErrorHistory* me) {
    return me == nullptr ? nullptr : me->itsCircularBuffer;
}

void CErrorHistory_setItsCircularBuffer(CErrorHistory* me, CCircularBuffer* buffer) {
    if (me != nullptr) {
        // Only the reference changes; the buffer held before is neither stopped nor destroyed
        // here.
        me->itsCircularBuffer = buffer;
    }
}

CAdapter* CErrorHistory_getItsAdapter(const CErrorHistory* me) { return me == nullptr ? nullptr : me->itsAdapter; }

void CErrorHistory_setItsAdapter(CErrorHistory* me, CAdapter* adapter) {
    if (me != nullptr) {
        me->itsAdapter = adapter;
    }
}
