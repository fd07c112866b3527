/*
 * Converts one stored history entry into an item and hands it out in two portions, the fixed
 * record and the logged value. The entry's memory passes to the item at creation and is freed
 * there, so the item lives on its own copy. The record type tells a filled item from an empty one
 * for the record, while the data type decides how many value bytes go out.
 */
#include "system/logging/CParameterLogItem.h"

#include <cstring>

#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"

CParameterLogItem* CParameterLogItem_Create(void* entry) {
    auto* me = static_cast<CParameterLogItem*>(frameworkAlloc(sizeof(CParameterLogItem)));
    if (me == nullptr) {
        frameworkFree(entry);
        return nullptr;
    }
    CParameterLogItem_Init(me, entry);
    return me;
}

void CParameterLogItem_Init(CParameterLogItem* me, void* entry) {
    if (entry == nullptr) {
        me->recordType = 0;
        return;
    }
    ParameterHistoryEntry stored{};
    // Converted into a local structure first, because the entry is freed on the next line.
    ParameterHistoryEntry_fromBytes(static_cast<const std::uint8_t*>(entry), &stored);
    frameworkFree(entry);
    me->recordType = STRUCT_PARAM_LOG;
    me->seconds = stored.seconds;
    me->microseconds = stored.microseconds;
    me->interfaceId = stored.interfaceId;
    me->accessLevel = stored.accessLevel;
    me->index = stored.index;
    me->subindex = stored.subindex;
    me->dataType = stored.dataType;
    // The type is kept twice: dataType goes out in the record, valueDataType governs the size and
    // copying of the value.
    me->valueDataType = stored.dataType;
    std::memcpy(me->value, stored.value, sizeof me->value);
}

void CParameterLogItem_Cleanup(CParameterLogItem* /*me*/) {}

void CParameterLogItem_Destroy(CParameterLogItem* me) {
    if (me == nullptr) {
        return;
    }
    CParameterLogItem_Cleanup(me);
    frameworkFree(me);
}

std::uint32_t CParameterLogItem_getSize(const CParameterLogItem* me) {
    return me != nullptr && me->recordType == STRUCT_PARAM_LOG ? sizeof(ParameterHistoryRecord) : 0;
}

int CParameterLogItem_getRecord(const CParameterLogItem* me, ParameterHistoryRecord* record) {
    // A size of 0 covers both a null item and an empty one, so no separate null test is needed.
    if (CParameterLogItem_getSize(me) == 0 || record == nullptr) {
        return 1;
    }
    record->seconds = me->seconds;
    record->microseconds = me->microseconds;
    record->interfaceId = me->interfaceId;
    record->accessLevel = me->accessLevel;
    record->index = me->index;
    record->subindex = me->subindex;
    record->dataType = me->dataType;
    return 0;
}

std::uint32_t CParameterLogItem_getDataType(const CParameterLogItem* me) {
    return me == nullptr ? 0 : me->valueDataType;
}

std::uint32_t CParameterLogItem_getValueSize(const CParameterLogItem* me) {
    if (me == nullptr || me->valueDataType == 0) {
        return 0;
    }
    if (me->valueDataType == VECTOR) {
        // The length byte itself counts too: 5 gives 6 bytes, 247 gives 248, and 248 gives 0.
        return me->value[0] <= kVectorMaxLength ? me->value[0] + 1u : 0u;
    }
    int size = CDataType_getSize(static_cast<int>(me->valueDataType));
    // A size that is not positive or exceeds the value array becomes 0, which keeps
    // CParameterLogItem_copyValue within the array.
    return size > 0 && size <= kParameterHistoryValueSize ? static_cast<std::uint32_t>(size) : 0u;
}

// The buffer needs room for CParameterLogItem_getValueSize bytes; with size 0 it is left
// untouched.
void CParameterLogItem_copyValue(const CParameterLogItem* me, void* buffer) {
    std::uint32_t size = CParameterLogItem_getValueSize(me);
    if (size != 0 && buffer != nullptr) {
        std::memcpy(buffer, me->value, size);
    }
}
