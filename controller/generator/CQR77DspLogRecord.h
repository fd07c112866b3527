#ifndef CQR77_DSP_LOG_RECORD_H
#define CQR77_DSP_LOG_RECORD_H

// One block of a power module DSP's data logging: a time stamp and up to 16
// samples of each of four 16-bit channels, as read from the DOMAIN object
// 0x5113 sub 2 of the module's node. A plain record, no thread, no lock.
//
// Block on the bus, every field least significant byte first, for n samples
// per channel (16, 8, 4, 2 or 1): i64 seconds at 0, u32 microseconds at 8,
// 4 unused bytes at 12, then channel 1, 2, 3 and 4 with n u16 samples each
// from offset 16 (kDspLogBlockSize(n) = 16 + 8 n bytes; 144 for 16 samples).
// The record keeps the samples in the host's order; samples beyond n are 0.

#include <cstddef>
#include <cstdint>

#include "generator/CQR77TimeStampCalc.h"

constexpr int kDspLogMaxSamples = 16;
constexpr int kDspLogChannels = 4;
constexpr std::size_t kDspLogHeaderSize = 16;         // time stamp and the unused word
constexpr std::size_t kDspLogFullBlockSize = 144;     // a block of 16 samples

// Bytes of a block with n samples per channel.
constexpr std::size_t kDspLogBlockSize(int samples) {
    return kDspLogHeaderSize + static_cast<std::size_t>(kDspLogChannels * 2 * samples);
}

struct CQR77DspLogRecord {
    std::uint16_t channel1[kDspLogMaxSamples];
    std::uint16_t channel3[kDspLogMaxSamples];
    std::uint16_t channel2[kDspLogMaxSamples];
    std::uint16_t channel4[kDspLogMaxSamples];
    std::int64_t seconds;
    std::uint32_t microseconds;
    std::uint32_t spare;  // always 0
};

// A new record filled from a 144-byte block (16 samples); null when out of memory.
CQR77DspLogRecord* CQR77DspLogRecord_Create(const std::uint8_t* block);
// A new record from a block of `length` bytes with `samples` samples per
// channel; null when out of memory or when length is not
// kDspLogBlockSize(samples) (or samples not 1..16): nothing else is read.
CQR77DspLogRecord* CQR77DspLogRecord_CreateFrom(const std::uint8_t* block, std::size_t length, int samples);
// Fills the record from a 144-byte block.
void CQR77DspLogRecord_Init(CQR77DspLogRecord* me, const std::uint8_t* block);
// Fills it from a block of n samples per channel (kDspLogBlockSize(n) bytes);
// the samples from n on are 0.
void CQR77DspLogRecord_InitSamples(CQR77DspLogRecord* me, const std::uint8_t* block, int samples);
void CQR77DspLogRecord_Cleanup(CQR77DspLogRecord* me);
// Cleanup and free; null does nothing.
void CQR77DspLogRecord_Destroy(CQR77DspLogRecord* me);

// Sample i (0..15) of a channel.
std::uint16_t CQR77DspLogRecord_getChannel1(const CQR77DspLogRecord* me, int i);
std::uint16_t CQR77DspLogRecord_getChannel2(const CQR77DspLogRecord* me, int i);
std::uint16_t CQR77DspLogRecord_getChannel3(const CQR77DspLogRecord* me, int i);
std::uint16_t CQR77DspLogRecord_getChannel4(const CQR77DspLogRecord* me, int i);
// The record's time stamp (seconds and microseconds as the module gave them).
CQR77TimeStamp* CQR77DspLogRecord_getTimeStamp(CQR77TimeStamp* result, const CQR77DspLogRecord* me);

#endif
