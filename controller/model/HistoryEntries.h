#ifndef HISTORY_ENTRIES_H
#define HISTORY_ENTRIES_H

#include <cstdint>

// Stored entries of the histories, as they travel in their events. In memory
// the fields are in host order; the histories write them big-endian.

// Entry of the event history (20 bytes stored).
struct EventHistoryEntry {
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::uint32_t eventCode;  // component * 65536 + number
    std::int32_t value1;
    std::int32_t value2;
};

// Entry of the error history (24 bytes stored).
struct ErrorHistoryEntry {
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::int32_t errorClass;  // 0 warning, 1 alarm, 3 information
    std::int32_t errorNumber;
    std::int32_t value;
    std::int32_t source;
};

// Size of the value field of a parameter history entry.
constexpr int kParameterHistoryValueSize = 248;

// Entry of the parameter and cyclic parameter histories (280 bytes stored).
struct ParameterHistoryEntry {
    std::uint32_t kind;  // 0 change, 6 single cyclic sample, 7 cyclic set member sample
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::uint32_t interfaceId;
    std::uint32_t accessLevel;
    std::uint32_t index;
    std::uint32_t subindex;
    std::uint32_t dataType;
    std::uint8_t value[kParameterHistoryValueSize];
};

// Read-out record of the error history (data type 80, 24 bytes, packed).
struct ErrorHistoryRecord {
    std::int64_t seconds;       // the entry's seconds, sign-extended
    std::uint32_t microseconds;
    std::uint32_t errorCode;    // kErrorCodeBase + kErrorCodeClassStep * class + error number
    std::uint32_t value;
    std::uint32_t source;
};

// Error code of an error history record.
constexpr std::uint32_t kErrorCodeBase = 12000000;
constexpr std::uint32_t kErrorCodeClassStep = 100000;

static_assert(sizeof(EventHistoryEntry) == 20, "event history entry is 20 bytes");
static_assert(sizeof(ErrorHistoryEntry) == 24, "error history entry is 24 bytes");
static_assert(sizeof(ParameterHistoryEntry) == 280, "parameter history entry is 280 bytes");
static_assert(sizeof(ErrorHistoryRecord) == 24, "error history record is 24 bytes");

#endif
