// The DSP log record from its bus block: little-endian fields at their
// offsets, the channel areas of blocks of every sample count, the record's
// own order of the channels, and the refusal of a block of another length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generator/CQR77DspLogRecord.h"

namespace {

// A block of n samples per channel: time stamp, then sample i of channel c
// (0..3) = 0x1000 * (c + 1) + i, least significant byte first.
std::vector<std::uint8_t> dspBlock(int n, std::uint64_t seconds, std::uint32_t micro) {
    // The filler 0xEE stays in bytes 12 to 15, which the loops below never write, so a record that
    // copied them anywhere would show it.
    std::vector<std::uint8_t> b(kDspLogBlockSize(n), 0xEE);
    for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seconds >> (8 * i));
    for (int i = 0; i < 4; ++i) b[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(micro >> (8 * i));
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < n; ++i) {
            const std::uint16_t v = static_cast<std::uint16_t>(0x1000 * (c + 1) + i);
            // The channels lie one after the other, each n samples long, so a channel's offset
            // depends on n: channel 2 begins at 16 + 2 * 16 = 48 with 16 samples, but at 32 with
            // 8.
            const std::size_t at = 16 + 2 * static_cast<std::size_t>(c * n + i);
            b[at] = static_cast<std::uint8_t>(v);
            b[at + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return b;
}

std::uint16_t dspSample(const CQR77DspLogRecord* r, int c, int i) {
    switch (c) {
    case 0: return CQR77DspLogRecord_getChannel1(r, i);
    case 1: return CQR77DspLogRecord_getChannel2(r, i);
    case 2: return CQR77DspLogRecord_getChannel3(r, i);
    default: return CQR77DspLogRecord_getChannel4(r, i);
    }
}

}  // namespace

TEST(DspLogRecordLayout, EverySampleCountTakesItsChannelAreasAndLeavesTheRestZero) {
    for (int n : {16, 8, 4, 2, 1}) {
        SCOPED_TRACE(n);
        const std::vector<std::uint8_t> block = dspBlock(n, 16, 1000000);
        CQR77DspLogRecord* r = CQR77DspLogRecord_CreateFrom(block.data(), block.size(), n);
        ASSERT_NE(nullptr, r);
        for (int c = 0; c < 4; ++c) {
            // The loop runs to the record's capacity and not to n, so with n = 4 the samples from
            // 4 on must read 0.
            for (int i = 0; i < kDspLogMaxSamples; ++i) {
                EXPECT_EQ(i < n ? 0x1000 * (c + 1) + i : 0, dspSample(r, c, i)) << "channel " << c + 1 << " " << i;
            }
        }
        CQR77TimeStamp t{};
        CQR77DspLogRecord_getTimeStamp(&t, r);
        EXPECT_EQ(16, t.seconds);
        // A full million microseconds is not carried into the seconds, which stay 16.
        EXPECT_EQ(1000000, t.microseconds) << "taken as it comes";
        EXPECT_EQ(0u, r->spare);
        CQR77DspLogRecord_Destroy(r);
    }
}

TEST(DspLogRecordLayout, TheFullBlockKeepsChannelsOneThreeTwoFourAndItsLastSamples) {
    std::vector<std::uint8_t> block = dspBlock(16, 0, 0);
    block[16] = 0x34;
    block[17] = 0x12;
    // Offset 142 is 16 + 2 * (3 * 16 + 15), the last sample of channel 4. Sample 14 beside it must
    // keep its 0x400E.
    block[142] = 0xCD;
    block[143] = 0xAB;
    CQR77DspLogRecord* r = CQR77DspLogRecord_Create(block.data());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0x1234, CQR77DspLogRecord_getChannel1(r, 0));
    EXPECT_EQ(0xABCD, CQR77DspLogRecord_getChannel4(r, 15));
    EXPECT_EQ(0x400E, CQR77DspLogRecord_getChannel4(r, 14));
    EXPECT_EQ(0x3000, r->channel3[0]) << "the record's second field is channel 3";
    EXPECT_EQ(0x2000, r->channel2[0]);
    CQR77DspLogRecord_Destroy(r);
}

TEST(DspLogRecordLayout, ABlockOfAnotherLengthIsRefused) {
    struct Case {
        int samples;
        std::size_t length;
    };
    // A block takes 16 + 8 * samples bytes: 144 for 16 samples, 80 for 8. The pair 8/144 has a
    // length that fits another count. 0/16 and 17/152 satisfy the formula, so only the check of
    // the count itself can refuse them.
    const Case cases[] = {{16, 140}, {16, 145}, {8, 76}, {8, 144}, {0, 16}, {17, 152}};
    // The buffer is longer than the largest length claimed, 152, so even a wrongly accepted case
    // reads inside it.
    const std::vector<std::uint8_t> block(200, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(nullptr, CQR77DspLogRecord_CreateFrom(block.data(), c.length, c.samples)) << c.samples << "/" << c.length;
    }
    CQR77DspLogRecord_Destroy(nullptr);
}
