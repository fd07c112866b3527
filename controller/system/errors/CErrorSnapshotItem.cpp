/*
 * Allocates and frees copies of single errors and turns such a copy into a record of the error
 * history.
 */
#include "system/errors/CErrorSnapshotItem.h"

#include "framework/FrameworkMemory.h"

CErrorSnapshotItem* CErrorSnapshotItem_Create(ErrorClass errorClass, std::uint32_t errorNumber,
                                              std::uint32_t value, std::uint32_t source,
                                              std::int32_t seconds, std::uint32_t microseconds) {
    auto* me = static_cast<CErrorSnapshotItem*>(frameworkAlloc(sizeof(CErrorSnapshotItem)));
    if (me != nullptr) {
        me->errorClass = errorClass;
        me->errorNumber = errorNumber;
        me->value = value;
        me->source = source;
        me->seconds = seconds;
        me->microseconds = microseconds;
    }
    return me;
}

void CErrorSnapshotItem_Destroy(CErrorSnapshotItem* me) { frameworkFree(me); }

void CErrorSnapshotItem_getRecord(const CErrorSnapshotItem* me, ErrorHistoryRecord* record) {
    // With either pointer null the record stays as it was, so a caller that may pass null should
    // preset it.
    if (me == nullptr || record == nullptr) {
        return;
    }
    // Widening a signed 32-bit time keeps its value, so a time of -1 stays -1 in the 64-bit field.
    record->seconds = static_cast<std::int64_t>(me->seconds);
    record->microseconds = me->microseconds;
    // 32-bit arithmetic, as the record's field is 32 bits wide
    record->errorCode = kErrorCodeBase + kErrorCodeClassStep * static_cast<std::uint32_t>(me->errorClass) +
                        me->errorNumber;
    record->value = me->value;
    record->source = me->source;
}
