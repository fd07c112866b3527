#ifndef C_ERROR_LOG_ITEM_H
#define C_ERROR_LOG_ITEM_H

// One entry of an error history read-out: the record of data type 80, with
// the error code kErrorCodeBase + kErrorCodeClassStep * class + error number.

#include <cstdint>

#include "base/HistoryEntries.h"

struct CErrorLogItem {
    std::int64_t seconds;
    std::uint32_t microseconds;
    std::uint32_t errorCode;
    std::uint32_t value;
    std::uint32_t source;
    std::int32_t recordType;  // 80, or 0 for an item made without an entry
};

// A new item from a stored entry (kErrorHistoryEntrySize bytes from
// frameworkAlloc), which it converts and frees; null when out of memory
// (the entry is freed all the same). Without an entry the item stays empty.
CErrorLogItem* CErrorLogItem_Create(void* entry);
void CErrorLogItem_Init(CErrorLogItem* me, void* entry);
void CErrorLogItem_Cleanup(CErrorLogItem* me);
// Frees the item. Null does nothing.
void CErrorLogItem_Destroy(CErrorLogItem* me);

// Size of the record: 24, or 0 for an empty item.
std::uint32_t CErrorLogItem_getSize(const CErrorLogItem* me);
// Copies the record. 0 filled, 1 empty item.
int CErrorLogItem_getRecord(const CErrorLogItem* me, ErrorHistoryRecord* record);

#endif
