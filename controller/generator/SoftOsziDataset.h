#ifndef SOFT_OSZI_DATASET_H
#define SOFT_OSZI_DATASET_H

// Layout of a soft-oscilloscope dataset file, shared by its writers: a
// 27-byte header, a channel table of 4 bytes per channel and the records (a
// 12-byte time stamp, then one value per channel at its data type's size).
// Every multi-byte field is stored most significant byte first, byte by
// byte, whatever the host's order.
//
// Header: u8 1, u8 byte order (1 = most significant first), u8 1, four
// u32 words (the third the sample period in nanoseconds, set after the last
// record, 0 while not known; the others reserved, 0), u16 channel count,
// u16 record length, u32 record count.
// Channel entry: u16 parameter index, u8 subindex, u8 data-type code.
// Record: i64 seconds, u32 microseconds, then the values in channel order.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::uint32_t kSoftOsziHeaderSize = 27;
constexpr std::uint32_t kSoftOsziChannelEntrySize = 4;
constexpr std::uint32_t kSoftOsziTimeStampSize = 12;
constexpr std::uint32_t kSoftOsziSamplePeriodOffset = 11;
constexpr std::uint32_t kSoftOsziChannelCountOffset = 19;
constexpr std::uint32_t kSoftOsziRecordLengthOffset = 21;
constexpr std::uint32_t kSoftOsziRecordCountOffset = 23;
constexpr std::uint8_t kSoftOsziFormatByte = 1;
constexpr std::uint32_t kSoftOsziNsPerUs = 1000;
constexpr std::uint32_t kSoftOsziNsPerMs = 1000000;
constexpr std::uint8_t kSoftOsziBigEndian = 1;

// File device open flags (decimal in the address string) and mode. An
// existing dataset is opened without following a symbolic link; a new one
// is created exclusively, so that nothing planted at the path is written
// through.
constexpr int kSoftOsziOpenFlags = 02 | 0400000;                 // read-write, no-follow
constexpr int kSoftOsziCreateFlags = 02 | 0100 | 0200 | 0400000; // read-write, create, exclusive, no-follow
constexpr int kSoftOsziCreateMode = 0700;

// One channel of the table.
struct SoftOsziChannel {
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint8_t dataType;  // low 8 bits of the parameter's type code; 0 unknown
};

void softOsziStore16(std::uint8_t* at, std::uint16_t value);
void softOsziStore32(std::uint8_t* at, std::uint32_t value);
void softOsziStore64(std::uint8_t* at, std::uint64_t value);

// Size of a channel's value in a record: the data type's size (0 unknown).
std::uint32_t softOsziValueSize(int dataType);
// Whether a record can hold a value of the type: the integers, BOOLEAN,
// REAL32, REAL64 and the 248-byte text.
bool softOsziRecordable(int dataType);
// Record length: the time stamp plus every channel's value size.
std::uint32_t softOsziRecordLength(const std::vector<SoftOsziChannel>& channels);
// Header and channel table with the record count 0.
std::vector<std::uint8_t> softOsziHeader(const std::vector<SoftOsziChannel>& channels);
// Stores a time stamp (seconds extended by sign, microseconds).
void softOsziStoreTimeStamp(std::uint8_t* at, std::int64_t seconds, std::uint32_t microseconds);
// Stores a value of a recordable type from its host-order bytes (a text:
// its length byte, then its characters) at softOsziValueSize bytes, most
// significant byte first; a text is stored as the parameter holds it:
// characters from the start, zeros after them, the length in byte 247.
// false for a type that is not recordable (nothing stored).
bool softOsziStoreValue(std::uint8_t* at, int dataType, const std::uint8_t* value, std::size_t valueSize);

#endif
