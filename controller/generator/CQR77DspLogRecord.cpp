/*
 * Turns a raw little-endian log block into a record with its samples in host order. The creating
 * functions check what they can, allocate and then share one decoding routine, so a block of fewer
 * samples gives the same record with zeros at the end. The record copies all it needs, so the
 * block may go once the call returns.
 */
#include "generator/CQR77DspLogRecord.h"

#include <cstring>

#include "framework/FrameworkMemory.h"

namespace {

std::uint16_t loadLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t loadLe32(const std::uint8_t* at) {
    // Each byte is widened to unsigned before its shift; as a plain int, a byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint64_t loadLe64(const std::uint8_t* at) {
    return static_cast<std::uint64_t>(loadLe32(at)) | static_cast<std::uint64_t>(loadLe32(at + 4)) << 32;
}

bool validSamples(int samples) { return samples >= 1 && samples <= kDspLogMaxSamples; }

}  // namespace

CQR77DspLogRecord* CQR77DspLogRecord_Create(const std::uint8_t* block) {
    return CQR77DspLogRecord_CreateFrom(block, kDspLogFullBlockSize, kDspLogMaxSamples);
}

CQR77DspLogRecord* CQR77DspLogRecord_CreateFrom(const std::uint8_t* block, std::size_t length, int samples) {
    // Checked before allocating, so a bad length costs nothing. Eight samples need exactly 16 + 8
    // * 8 = 80 bytes.
    if (block == nullptr || !validSamples(samples) || length != kDspLogBlockSize(samples)) {
        return nullptr;
    }
    auto* me = static_cast<CQR77DspLogRecord*>(frameworkAlloc(sizeof(CQR77DspLogRecord)));
    if (me != nullptr) {
        CQR77DspLogRecord_InitSamples(me, block, samples);
    }
    return me;
}

void CQR77DspLogRecord_Init(CQR77DspLogRecord* me, const std::uint8_t* block) {
    CQR77DspLogRecord_InitSamples(me, block, kDspLogMaxSamples);
}

void CQR77DspLogRecord_InitSamples(CQR77DspLogRecord* me, const std::uint8_t* block, int samples) {
    std::memset(me, 0, sizeof *me);
    // The record is already zeroed, so a bad sample count leaves an empty record and the block
    // unread.
    if (!validSamples(samples)) {
        return;
    }
    me->seconds = static_cast<std::int64_t>(loadLe64(block));
    me->microseconds = loadLe32(block + 8);
    // the channel areas in the order the record keeps them: 1, 3, 2, 4
    std::uint16_t* fields[kDspLogChannels] = {me->channel1, me->channel2, me->channel3, me->channel4};
    for (int c = 0; c < kDspLogChannels; ++c) {
        // With 8 samples, channel 3 (c = 2) starts at 16 + 2 * 8 * 2 = 48, and its sample 5 lies
        // at byte 58.
        const std::uint8_t* area = block + kDspLogHeaderSize + static_cast<std::size_t>(2 * samples * c);
        for (int i = 0; i < samples; ++i) {
            fields[c][i] = loadLe16(area + 2 * i);
        }
    }
}

void CQR77DspLogRecord_Cleanup(CQR77DspLogRecord* /*me*/) {}

void CQR77DspLogRecord_Destroy(CQR77DspLogRecord* me) {
    if (me == nullptr) {
        return;
    }
    CQR77DspLogRecord_Cleanup(me);
    frameworkFree(me);
}

// The index is used as it is, so the caller keeps it within 0..15.
std::uint16_t CQR77DspLogRecord_getChannel1(const CQR77DspLogRecord* me, int i) { return me->channel1[i]; }
std::uint16_t CQR77DspLogRecord_getChannel2(const CQR77DspLogRecord* me, int i) { return me->channel2[i]; }
std::uint16_t CQR77DspLogRecord_getChannel3(const CQR77DspLogRecord* me, int i) { return me->channel3[i]; }
std::uint16_t CQR77DspLogRecord_getChannel4(const CQR77DspLogRecord* me, int i) { return me->channel4[i]; }

CQR77TimeStamp* CQR77DspLogRecord_getTimeStamp(CQR77TimeStamp* result, const CQR77DspLogRecord* me) {
    result->seconds = me->seconds;
    result->microseconds = static_cast<std::int32_t>(me->microseconds);
    return result;
}
