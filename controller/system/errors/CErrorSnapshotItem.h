#ifndef C_ERROR_SNAPSHOT_ITEM_H
#define C_ERROR_SNAPSHOT_ITEM_H

// A copy of one active error, as the error handler's snapshot list hands it
// out; the caller owns it.

#include <cstdint>

#include "system/errors/ErrorHandlerTypes.h"
#include "base/HistoryEntries.h"

struct CErrorSnapshotItem {
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
    std::int32_t seconds;          // report time
    std::uint32_t microseconds;
};

// A new item with the given fields; null when out of memory.
CErrorSnapshotItem* CErrorSnapshotItem_Create(ErrorClass errorClass, std::uint32_t errorNumber,
                                              std::uint32_t value, std::uint32_t source,
                                              std::int32_t seconds, std::uint32_t microseconds);
// Frees the item. Null does nothing.
void CErrorSnapshotItem_Destroy(CErrorSnapshotItem* me);

// Fills the read-out record of the error history (data type 80): seconds
// sign-extended, error code 12000000 + 100000 * class + error number.
void CErrorSnapshotItem_getRecord(const CErrorSnapshotItem* me, ErrorHistoryRecord* record);

#endif
