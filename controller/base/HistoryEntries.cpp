/*
 * Converts history entries between their host-order structs and fixed-offset big-endian bytes.
 * Each toBytes has a fromBytes that mirrors its offsets, so a layout change must be made in both,
 * and already stored entries follow the old one. The functions check neither pointers nor lengths:
 * the caller supplies a buffer of the full entry size. Parameter entries also carry a value whose
 * conversion depends on the entry's data type, and both directions decide that through
 * convertedValueSize so that they agree.
 */
#include "base/HistoryEntries.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "base/CDataType.h"

namespace {

// Bytes of the value field that the data type fills; 0 for a value kept as
// it is (a text, or a code without a size).
int convertedValueSize(std::uint32_t dataType) {
    if (dataType == VECTOR) {
        return 0;
    }
    int size = CDataType_getSize(static_cast<int>(dataType));
    // A size of 248 still fits; 249, zero or a negative size gives 0, which makes the callers copy
    // the whole field unconverted.
    return size > 0 && size <= kParameterHistoryValueSize ? size : 0;
}

}  // namespace

void EventHistoryEntry_toBytes(const EventHistoryEntry* entry, std::uint8_t* out) {
    // Signed fields pass through unsigned with their bit pattern kept, so -1 is stored as four FF
    // bytes and reads back as -1.
    putBe32(out + 0, static_cast<std::uint32_t>(entry->seconds));
    putBe32(out + 4, entry->microseconds);
    putBe32(out + 8, entry->eventCode);
    putBe32(out + 12, static_cast<std::uint32_t>(entry->value1));
    putBe32(out + 16, static_cast<std::uint32_t>(entry->value2));
}

void EventHistoryEntry_fromBytes(const std::uint8_t* in, EventHistoryEntry* entry) {
    entry->seconds = static_cast<std::int32_t>(getBe32(in + 0));
    entry->microseconds = getBe32(in + 4);
    entry->eventCode = getBe32(in + 8);
    entry->value1 = static_cast<std::int32_t>(getBe32(in + 12));
    entry->value2 = static_cast<std::int32_t>(getBe32(in + 16));
}

void ErrorHistoryEntry_toBytes(const ErrorHistoryEntry* entry, std::uint8_t* out) {
    putBe32(out + 0, static_cast<std::uint32_t>(entry->seconds));
    putBe32(out + 4, entry->microseconds);
    putBe32(out + 8, static_cast<std::uint32_t>(entry->errorClass));
    putBe32(out + 12, static_cast<std::uint32_t>(entry->errorNumber));
    putBe32(out + 16, static_cast<std::uint32_t>(entry->value));
    putBe32(out + 20, static_cast<std::uint32_t>(entry->source));
}

void ErrorHistoryEntry_fromBytes(const std::uint8_t* in, ErrorHistoryEntry* entry) {
    entry->seconds = static_cast<std::int32_t>(getBe32(in + 0));
    entry->microseconds = getBe32(in + 4);
    entry->errorClass = static_cast<std::int32_t>(getBe32(in + 8));
    entry->errorNumber = static_cast<std::int32_t>(getBe32(in + 12));
    entry->value = static_cast<std::int32_t>(getBe32(in + 16));
    entry->source = static_cast<std::int32_t>(getBe32(in + 20));
}

void ParameterHistoryEntry_toBytes(const ParameterHistoryEntry* entry, std::uint8_t* out) {
    // Eight 4-byte fields fill bytes 0 to 31; the value follows at 32, and 32 + 248 gives the 280
    // bytes of the entry.
    putBe32(out + 0, entry->kind);
    putBe32(out + 4, static_cast<std::uint32_t>(entry->seconds));
    putBe32(out + 8, entry->microseconds);
    putBe32(out + 12, entry->interfaceId);
    putBe32(out + 16, entry->accessLevel);
    putBe32(out + 20, entry->index);
    putBe32(out + 24, entry->subindex);
    putBe32(out + 28, entry->dataType);
    std::uint8_t* value = out + kParameterHistoryValueOffset;
    int size = convertedValueSize(entry->dataType);
    if (size == 0) {
        std::memcpy(value, entry->value, kParameterHistoryValueSize);
        return;
    }
    // Cleared before the conversion so that nothing left in the buffer is stored behind a short
    // value.
    std::memset(value, 0, kParameterHistoryValueSize);
    valueToBigEndian(static_cast<int>(entry->dataType), entry->value, value);
}

void ParameterHistoryEntry_fromBytes(const std::uint8_t* in, ParameterHistoryEntry* entry) {
    entry->kind = getBe32(in + 0);
    entry->seconds = static_cast<std::int32_t>(getBe32(in + 4));
    entry->microseconds = getBe32(in + 8);
    entry->interfaceId = getBe32(in + 12);
    entry->accessLevel = getBe32(in + 16);
    entry->index = getBe32(in + 20);
    entry->subindex = getBe32(in + 24);
    entry->dataType = getBe32(in + 28);
    const std::uint8_t* value = in + kParameterHistoryValueOffset;
    // The data type must be decoded before this call, because it selects how the value bytes are
    // read.
    int size = convertedValueSize(entry->dataType);
    if (size == 0) {
        std::memcpy(entry->value, value, kParameterHistoryValueSize);
        return;
    }
    std::memset(entry->value, 0, kParameterHistoryValueSize);
    valueFromBigEndian(static_cast<int>(entry->dataType), value, entry->value);
}
