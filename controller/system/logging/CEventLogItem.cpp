/*
 * Turns one stored event entry into a read-out item and hands its contents on as a fixed-size
 * record. Create takes over the raw entry and Init decodes and frees it. The recordType that Init
 * sets decides whether getSize and getRecord treat the item as filled.
 */
#include "system/logging/CEventLogItem.h"

#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"

CEventLogItem* CEventLogItem_Create(void* entry) {
    auto* me = static_cast<CEventLogItem*>(frameworkAlloc(sizeof(CEventLogItem)));
    if (me == nullptr) {
        frameworkFree(entry);
        return nullptr;
    }
    CEventLogItem_Init(me, entry);
    return me;
}

void CEventLogItem_Init(CEventLogItem* me, void* entry) {
    // Only recordType is written for an empty item, so the other fields have no meaning until
    // getSize returns non-zero.
    if (entry == nullptr) {
        me->recordType = 0;
        return;
    }
    EventHistoryEntry stored{};
    EventHistoryEntry_fromBytes(static_cast<const std::uint8_t*>(entry), &stored);
    // The values are already in the local copy; nothing below may use entry again.
    frameworkFree(entry);
    me->seconds = stored.seconds;
    me->microseconds = stored.microseconds;
    me->eventCode = stored.eventCode;
    me->value1 = static_cast<std::uint32_t>(stored.value1);
    me->value2 = static_cast<std::uint32_t>(stored.value2);
    me->recordType = STRUCT_EVENT;
}

void CEventLogItem_Cleanup(CEventLogItem* /*me*/) {}

void CEventLogItem_Destroy(CEventLogItem* me) {
    if (me == nullptr) {
        return;
    }
    CEventLogItem_Cleanup(me);
    frameworkFree(me);
}

std::uint32_t CEventLogItem_getSize(const CEventLogItem* me) {
    return me != nullptr && me->recordType == STRUCT_EVENT ? sizeof(EventHistoryRecord) : 0;
}

int CEventLogItem_getRecord(const CEventLogItem* me, EventHistoryRecord* record) {
    // getSize returns 0 for a null item too, so this one test covers both cases.
    if (CEventLogItem_getSize(me) == 0 || record == nullptr) {
        return 1;
    }
    record->seconds = me->seconds;
    record->microseconds = me->microseconds;
    record->eventCode = me->eventCode;
    record->value1 = me->value1;
    record->value2 = me->value2;
    return 0;
}
