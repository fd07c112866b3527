#ifndef C_PARAMETER_LOG_ITEM_H
#define C_PARAMETER_LOG_ITEM_H

// One entry of a parameter or cyclic parameter history read-out: the record
// of data type 83 and, as a second item, the logged value in its own data
// type (host order; a text goes out with its length byte in front).

#include <cstdint>

#include "base/HistoryEntries.h"

struct CParameterLogItem {
    std::uint8_t value[kParameterHistoryValueSize];
    std::uint32_t valueDataType;
    std::int32_t recordType;  // 83, or 0 for an item made without an entry
    std::int64_t seconds;
    std::uint32_t microseconds;
    std::uint32_t interfaceId;
    std::uint32_t accessLevel;
    std::uint32_t index;
    std::uint32_t subindex;
    std::uint32_t dataType;
};

// A new item from a stored entry (kParameterHistoryEntrySize bytes from
// frameworkAlloc), which it converts and frees; null when out of memory
// (the entry is freed all the same). Without an entry the item stays empty.
CParameterLogItem* CParameterLogItem_Create(void* entry);
void CParameterLogItem_Init(CParameterLogItem* me, void* entry);
void CParameterLogItem_Cleanup(CParameterLogItem* me);
// Frees the item. Null does nothing.
void CParameterLogItem_Destroy(CParameterLogItem* me);

// Size of the record: 32, or 0 for an empty item.
std::uint32_t CParameterLogItem_getSize(const CParameterLogItem* me);
// Copies the record. 0 filled, 1 empty item.
int CParameterLogItem_getRecord(const CParameterLogItem* me, ParameterHistoryRecord* record);
// The value's data-type code.
std::uint32_t CParameterLogItem_getDataType(const CParameterLogItem* me);
// Size of the value item: 0 for code 0 or a code without a size; for 95 the
// length byte + 1 (0 when the length byte is above 247); else the code's size.
std::uint32_t CParameterLogItem_getValueSize(const CParameterLogItem* me);
// Copies getValueSize bytes of the value to buffer.
void CParameterLogItem_copyValue(const CParameterLogItem* me, void* buffer);

#endif
