/*
 * Turns one stored error entry into the record handed to readers. Creation decodes the bytes,
 * frees them and works out the combined error code; recordType then marks the item as filled, and
 * the size and record functions rely on that mark.
 */
#include "system/logging/CErrorLogItem.h"

#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"

CErrorLogItem* CErrorLogItem_Create(void* entry) {
    auto* me = static_cast<CErrorLogItem*>(frameworkAlloc(sizeof(CErrorLogItem)));
    if (me == nullptr) {
        frameworkFree(entry);
        return nullptr;
    }
    CErrorLogItem_Init(me, entry);
    return me;
}

void CErrorLogItem_Init(CErrorLogItem* me, void* entry) {
    if (entry == nullptr) {
        // The other fields stay unset; the size of 0 that follows from this mark keeps
        // CErrorLogItem_getRecord from copying them.
        me->recordType = 0;
        return;
    }
    ErrorHistoryEntry stored{};
    ErrorHistoryEntry_fromBytes(static_cast<const std::uint8_t*>(entry), &stored);
    frameworkFree(entry);
    me->seconds = stored.seconds;
    me->microseconds = stored.microseconds;
    // Class and number share one code: class 3 with number 7 gives kErrorCodeBase + 3 *
    // kErrorCodeClassStep + 7.
    me->errorCode = static_cast<std::uint32_t>(stored.errorNumber) +
                    kErrorCodeClassStep * static_cast<std::uint32_t>(stored.errorClass) + kErrorCodeBase;
    me->value = static_cast<std::uint32_t>(stored.value);
    me->source = static_cast<std::uint32_t>(stored.source);
    me->recordType = STRUCT_IND;
}

void CErrorLogItem_Cleanup(CErrorLogItem* /*me*/) {}

void CErrorLogItem_Destroy(CErrorLogItem* me) {
    if (me == nullptr) {
        return;
    }
    CErrorLogItem_Cleanup(me);
    frameworkFree(me);
}

std::uint32_t CErrorLogItem_getSize(const CErrorLogItem* me) {
    return me != nullptr && me->recordType == STRUCT_IND ? sizeof(ErrorHistoryRecord) : 0;
}

int CErrorLogItem_getRecord(const CErrorLogItem* me, ErrorHistoryRecord* record) {
    // A null item has size 0 too, so this one test covers null and empty items.
    if (CErrorLogItem_getSize(me) == 0 || record == nullptr) {
        return 1;
    }
    record->seconds = me->seconds;
    record->microseconds = me->microseconds;
    record->errorCode = me->errorCode;
    record->value = me->value;
    record->source = me->source;
    return 0;
}
