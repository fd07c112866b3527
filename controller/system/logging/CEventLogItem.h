#ifndef C_EVENT_LOG_ITEM_H
#define C_EVENT_LOG_ITEM_H

// One entry of an event history read-out: the record of data type 82.

#include <cstdint>

#include "base/HistoryEntries.h"

struct CEventLogItem {
    std::int64_t seconds;
    std::uint32_t microseconds;
    std::uint32_t eventCode;
    std::uint32_t value1;
    std::uint32_t value2;
    std::int32_t recordType;  // 82, or 0 for an item made without an entry
};

// A new item from a stored entry (kEventHistoryEntrySize bytes from
// frameworkAlloc), which it converts and frees; null when out of memory
// (the entry is freed all the same). Without an entry the item stays empty.
CEventLogItem* CEventLogItem_Create(void* entry);
void CEventLogItem_Init(CEventLogItem* me, void* entry);
void CEventLogItem_Cleanup(CEventLogItem* me);
// Frees the item. Null does nothing.
void CEventLogItem_Destroy(CEventLogItem* me);

// Size of the record: 24, or 0 for an empty item.
std::uint32_t CEventLogItem_getSize(const CEventLogItem* me);
// Copies the record. 0 filled, 1 empty item.
int CEventLogItem_getRecord(const CEventLogItem* me, EventHistoryRecord* record);

#endif
