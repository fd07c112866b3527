#ifndef HISTORY_ENTRIES_H
#define HISTORY_ENTRIES_H

#include <cstddef>
#include <cstdint>

// Stored entries of the histories, as they travel in their events, and the
// records a read-out delivers. In memory the fields are in host order (a
// parameter value as the parameter holds it); the stored form written into
// the history files and kept in the circular buffers is big-endian, made and
// read only by the toBytes/fromBytes functions below.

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

// Kinds of a parameter history entry.
enum ParameterHistoryEntryKind : std::uint32_t {
    eParameterChangeEntry = 0,       // a parameter write
    eSingleCyclicSampleEntry = 6,    // sample of a single cyclic parameter
    eCyclicSetSampleEntry = 7        // sample of a member of the cyclic parameter set
};

// Entry of the parameter and cyclic parameter histories (280 bytes stored).
// The value field holds one element in host order: for data type 95 the
// length byte (0..247) followed by the characters, for 65 the 8-byte seconds
// followed by the 4-byte microseconds, else the element's bytes; zeros behind.
struct ParameterHistoryEntry {
    std::uint32_t kind;  // ParameterHistoryEntryKind
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::uint32_t interfaceId;
    std::uint32_t accessLevel;
    std::uint32_t index;
    std::uint32_t subindex;
    std::uint32_t dataType;
    std::uint8_t value[kParameterHistoryValueSize];
};

// Sizes of the stored entries.
constexpr std::size_t kEventHistoryEntrySize = 20;
constexpr std::size_t kErrorHistoryEntrySize = 24;
constexpr std::size_t kParameterHistoryEntrySize = 280;
// Offset of the value field in a stored parameter entry.
constexpr std::size_t kParameterHistoryValueOffset = 32;

// Read-out record of the event history (data type 82, 24 bytes, packed).
struct EventHistoryRecord {
    std::int64_t seconds;       // the entry's seconds, sign-extended
    std::uint32_t microseconds;
    std::uint32_t eventCode;
    std::uint32_t value1;
    std::uint32_t value2;
};

// Read-out record of the error history (data type 80, 24 bytes, packed).
struct ErrorHistoryRecord {
    std::int64_t seconds;       // the entry's seconds, sign-extended
    std::uint32_t microseconds;
    std::uint32_t errorCode;    // kErrorCodeBase + kErrorCodeClassStep * class + error number
    std::uint32_t value;
    std::uint32_t source;
};

// Read-out record of the parameter histories (data type 83, 32 bytes,
// packed); the value follows as an item of its own data type.
struct ParameterHistoryRecord {
    std::int64_t seconds;       // the entry's seconds, sign-extended
    std::uint32_t microseconds;
    std::uint32_t interfaceId;
    std::uint32_t accessLevel;
    std::uint32_t index;
    std::uint32_t subindex;
    std::uint32_t dataType;     // of the value item
};

// Error code of an error history record.
constexpr std::uint32_t kErrorCodeBase = 12000000;
constexpr std::uint32_t kErrorCodeClassStep = 100000;

static_assert(sizeof(EventHistoryEntry) == kEventHistoryEntrySize, "event history entry is 20 bytes");
static_assert(sizeof(ErrorHistoryEntry) == kErrorHistoryEntrySize, "error history entry is 24 bytes");
static_assert(sizeof(ParameterHistoryEntry) == kParameterHistoryEntrySize, "parameter history entry is 280 bytes");
static_assert(sizeof(EventHistoryRecord) == 24, "event history record is 24 bytes");
static_assert(sizeof(ErrorHistoryRecord) == 24, "error history record is 24 bytes");
static_assert(sizeof(ParameterHistoryRecord) == 32, "parameter history record is 32 bytes");

// --- stored form (big-endian, field by field) ---------------------------------

// The entry in its stored form: kEventHistoryEntrySize bytes to out.
void EventHistoryEntry_toBytes(const EventHistoryEntry* entry, std::uint8_t* out);
// The entry from its stored form (kEventHistoryEntrySize bytes).
void EventHistoryEntry_fromBytes(const std::uint8_t* in, EventHistoryEntry* entry);

void ErrorHistoryEntry_toBytes(const ErrorHistoryEntry* entry, std::uint8_t* out);
void ErrorHistoryEntry_fromBytes(const std::uint8_t* in, ErrorHistoryEntry* entry);

// The value field goes by the entry's data type: 95 (and a code without a
// size) byte for byte, every other code field by field; the bytes behind the
// value are zero in the stored form.
void ParameterHistoryEntry_toBytes(const ParameterHistoryEntry* entry, std::uint8_t* out);
void ParameterHistoryEntry_fromBytes(const std::uint8_t* in, ParameterHistoryEntry* entry);

#endif
