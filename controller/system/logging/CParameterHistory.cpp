/*
 * Takes parameter changes from the writing thread to the history file and back out as a list.
 * CParameterHistory_logChange builds an entry in the writer's thread and sends it as an event; the
 * dispatch function receives it in the history's own thread, and CParameterHistory_addEntry turns
 * it into stored bytes for the operations shared through HistoryOperations.h. The active flag
 * gates this path from its start, so CParameterHistory_activate has to come before the first
 * change that is to be kept. The read-out runs in the caller's thread and builds its items from
 * copies of the stored records.
 */
#include "system/logging/CParameterHistory.h"

#include <sys/time.h>

#include <cstring>

#include "framework/FrameworkActiveObject.h"
#include "system/logging/CParameterLogItem.h"
#include "model/CParameterManager.h"
#include "system/logging/HistoryOperations.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "model/ParameterTypes.h"
#include "sim/SimClock.h"

namespace ops = history_operations;

namespace {

int parameterHistoryDispatchHistory(void* owner, std::int16_t id) {
    auto* me = static_cast<CParameterHistory*>(owner);
    if (id != evParameterHistoryEntry_id) {
        return eventNotConsumed;
    }
    // The entry lies inside the event. CParameterHistory_addEntry converts it to bytes before it
    // returns, so no pointer into the event is kept.
    auto* event = reinterpret_cast<const evParameterHistoryEntry*>(frameworkCurrentEvent(&me->ric_reactive));
    CParameterHistory_addEntry(me, &event->entry);
    return eventConsumed;
}

void parameterHistoryInitialHistory(void* owner) { static_cast<CParameterHistory*>(owner)->rootState = eParameterHistoryReady; }

const RiCReactiveVtbl kParameterHistoryHistoryVtbl =
    frameworkReactiveTable<parameterHistoryDispatchHistory, parameterHistoryInitialHistory, CParameterHistory_Destroy,
                           CParameterHistory_Cleanup>;

}  // namespace

CParameterHistory* CParameterHistory_Create(void) {
    auto* me = static_cast<CParameterHistory*>(frameworkAlloc(sizeof(CParameterHistory)));
    if (me != nullptr) {
        CParameterHistory_Init(me);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CParameterHistory_Init(CParameterHistory* me) {
    frameworkTaskInit(&me->ric_task);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kParameterHistoryHistoryVtbl);
    // With the flag at 0, CParameterHistory_logChange returns at once until the history is
    // activated.
    me->active.store(0);
    me->vuvudFailing.store(0);
    me->itsCircularBuffer = nullptr;
    me->rootState = eParameterHistoryReady;
    if (RiCOSMutex_init(&me->lock) != 1) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CParameterHistory_Init");
    }
    me->itsAdapter = OHardware_getAdapter();
    std::snprintf(me->filePath, sizeof me->filePath, "%s", kParameterHistoryPath);
    me->formatVersion = kHistoryFormatVersion;
    me->capacity = kParameterHistoryCapacity;
    me->itsParameterManager = CParameterManager_getInstance();
}

void CParameterHistory_Cleanup(CParameterHistory* me) {
    // The statechart and the thread end before the lock goes, because the lock guards fields that
    // the thread works on.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    RiCOSMutex_cleanup(&me->lock);
    me->itsCircularBuffer = nullptr;
    me->itsAdapter = nullptr;
    me->itsParameterManager = nullptr;
}

void CParameterHistory_Destroy(CParameterHistory* me) { frameworkDestroy(me, CParameterHistory_Cleanup); }

// The statechart takes its initial transition before the thread starts to deliver events. Here 1
// means success, whereas activate, clear and clearFile answer 1 for failure.
int CParameterHistory_startBehavior(CParameterHistory* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

int CParameterHistory_activate(CParameterHistory* me) {
    // The record size given here must be the one that addEntry and getItems use, since all three
    // deal with the same stored records.
    return me == nullptr ? 1 : ops::activate(me, kParameterHistoryEntrySize);
}

int CParameterHistory_clear(CParameterHistory* me, int mode) { return me == nullptr ? 1 : ops::clear(me, mode); }

int CParameterHistory_clearFile(CParameterHistory* me) { return me == nullptr ? 1 : ops::clearFile(me); }

void CParameterHistory_addEntry(CParameterHistory* me, const ParameterHistoryEntry* entry) {
    if (me == nullptr || entry == nullptr) {
        return;
    }
    std::uint8_t stored[kParameterHistoryEntrySize];
    // ParameterHistoryEntry_fromBytes in CParameterLogItem_Init is the counterpart, so a change of
    // the stored layout has to be made on both sides.
    ParameterHistoryEntry_toBytes(entry, stored);
    ops::addStored(me, stored, kParameterHistoryEntrySize);
}

void CParameterHistory_logChange(CParameterHistory* me, std::uint32_t interfaceId, std::uint32_t accessLevel,
                                 std::uint16_t index, std::uint8_t subindex) {
    // Tested before the read-back, so a switched-off history costs the writer no parameter read.
    if (me == nullptr || me->active.load() != 1) {
        return;
    }
    // a secret is not read at all: its entry keeps a zero value
    ParameterHistoryEntry entry{};
    // For index 405 the flag passed is false: the value stays zero, yet index, subindex, interface
    // and level are still recorded below.
    if (!ops::readBack(me->itsParameterManager, index, subindex, !ops::isSecretParameter(index), &entry)) {
        return;
    }
    struct timeval now {};
    // Taken after the read-back, whose waits can add up to 100 x 1000 us = 100 ms, so the stamp
    // can lie that far behind the write.
    simClockNow(&now);
    entry.kind = eParameterChangeEntry;
    entry.seconds = static_cast<std::int32_t>(now.tv_sec);
    entry.microseconds = static_cast<std::uint32_t>(now.tv_usec);
    entry.interfaceId = interfaceId;
    entry.accessLevel = accessLevel;
    entry.index = index;
    entry.subindex = subindex;
    // The event carries its own entry because the local one ends with this call. Without memory
    // for the event the change goes unrecorded and the writer simply continues.
    evParameterHistoryEntry* event = evParameterHistoryEntry_Create(entry);
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
}

RiCList* CParameterHistory_getItems(CParameterHistory* me) {
    if (me == nullptr) {
        return nullptr;
    }
    // The filter accepts every record, as this history has no selector. CParameterLogItem_Create
    // takes over the copy it is given and frees it even when it fails, so the copy must not be
    // freed again.
    return ops::getItems(
        me, kParameterHistoryEntrySize, [](const std::uint8_t*) { return true; },
        [](void* copy) { return CParameterLogItem_Create(copy); },
        [](CParameterLogItem* item) { CParameterLogItem_Destroy(item); });
}

void CParameterHistory_signalVuvudFail(CParameterHistory* me) {
    if (me != nullptr) {
        ops::signalVuvudFail(me);
    }
}

void CParameterHistory_unreportVuvudFail(CParameterHistory* me) {
    if (me != nullptr) {
        ops::unreportVuvudFail(me);
    }
}

CCircularBuffer* CParameterHistory_getItsCircularBuffer(const CParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsCircularBuffer;
}

// Replaces only the reference; a buffer set earlier is neither stopped nor destroyed here.
void CParameterHistory_setItsCircularBuffer(CParameterHistory* me, CCircularBuffer* buffer) {
    if (me != nullptr) {
        me->itsCircularBuffer = buffer;
    }
}

CAdapter* CParameterHistory_getItsAdapter(const CParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsAdapter;
}

void CParameterHistory_setItsAdapter(CParameterHistory* me, CAdapter* adapter) {
    if (me != nullptr) {
        me->itsAdapter = adapter;
    }
}

CParameterManager* CParameterHistory_getItsParameterManager(const CParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsParameterManager;
}

// CParameterHistory_logChange uses this reference in the writer's thread without taking the lock,
// so set it before changes are logged.
void CParameterHistory_setItsParameterManager(CParameterHistory* me, CParameterManager* manager) {
    if (me != nullptr) {
        me->itsParameterManager = manager;
    }
}
