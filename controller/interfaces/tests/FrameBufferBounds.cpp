// The frame buffer never holds more than 255 bytes, never reads past its
// length, and takes and appends multi-byte values low byte first.
#include <gtest/gtest.h>

#include <cstring>

#include "interfaces/CFrameBuffer.h"

namespace {

// Clearing first makes count the exact length afterwards, with data holding 0, 1, 2 and so on,
// which later checks rely on. A failed ASSERT only leaves this helper, not the test that called
// it.
void fill(CFrameBuffer* buffer, int count) {
    CFrameBuffer_clear(buffer);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(0, CFrameBuffer_putU8(buffer, static_cast<std::uint8_t>(i)));
    }
}

// The result is 0 when the put is accepted and 1 when it is refused.
struct PutCase {
    int held;
    int width;  // 1, 2 or 4
    int result;
};

class FrameBufferPut : public ::testing::TestWithParam<PutCase> {};

TEST_P(FrameBufferPut, RefusesWithoutRoomAndLeavesTheBuffer) {
    const PutCase& c = GetParam();
    CFrameBuffer buffer;
    CFrameBuffer_Init(&buffer);
    fill(&buffer, c.held);
    int result = c.width == 1 ? CFrameBuffer_putU8(&buffer, 0xAB)
                 : c.width == 2 ? CFrameBuffer_putU16(&buffer, 0xABCD)
                                : CFrameBuffer_putU32(&buffer, 0xABCDEF01u);
    EXPECT_EQ(c.result, result);
    // A refused put may not store part of a value: with 254 held and width 2 the length stays 254
    // and 1 byte stays free. With 253 held it becomes 255 and nothing is free.
    EXPECT_EQ(c.held + (result == 0 ? c.width : 0), CFrameBuffer_getLength(&buffer));
    EXPECT_EQ(255 - CFrameBuffer_getLength(&buffer), CFrameBuffer_getFreeSpace(&buffer));
}

// Each width is tried at its last fit, 255 minus the width, and one byte later.
INSTANTIATE_TEST_SUITE_P(Edges, FrameBufferPut,
                         ::testing::Values(PutCase{254, 1, 0}, PutCase{255, 1, 1}, PutCase{253, 2, 0},
                                           PutCase{254, 2, 1}, PutCase{251, 4, 0}, PutCase{252, 4, 1},
                                           PutCase{255, 4, 1}));

TEST(FrameBuffer, ValuesTravelLowByteFirst) {
    CFrameBuffer buffer;
    CFrameBuffer_Init(&buffer);
    ASSERT_EQ(0, CFrameBuffer_putU16(&buffer, 0x1234));
    ASSERT_EQ(0, CFrameBuffer_putU32(&buffer, 0xA1B2C3D4u));
    const std::uint8_t expected[] = {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1};
    ASSERT_EQ(6, CFrameBuffer_getLength(&buffer));
    // Comparing the raw bytes catches a put and a get that both use the wrong order and so cancel
    // each other out.
    EXPECT_EQ(0, std::memcmp(expected, buffer.data, sizeof expected));
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    EXPECT_EQ(0, CFrameBuffer_getU16(&buffer, &u16));
    EXPECT_EQ(0, CFrameBuffer_getU32(&buffer, &u32));
    EXPECT_EQ(0x1234, u16);
    EXPECT_EQ(0xA1B2C3D4u, u32);
    EXPECT_EQ(0, CFrameBuffer_getRemaining(&buffer));
}

TEST(FrameBuffer, TakesNothingPastTheLength) {
    CFrameBuffer buffer;
    CFrameBuffer_Init(&buffer);
    fill(&buffer, 4);
    // At read position 3 a check of the start alone would let a 16-bit get return 0xEE03.
    buffer.data[4] = 0xEE;  // stale byte beyond the length
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0x5555;
    std::uint32_t u32 = 0x55555555u;
    ASSERT_EQ(0, CFrameBuffer_getU8(&buffer, &u8));
    ASSERT_EQ(0, CFrameBuffer_getU16(&buffer, &u16));
    EXPECT_EQ(1, CFrameBuffer_getU16(&buffer, &u16));  // one byte remains
    EXPECT_EQ(0x0201, u16);
    // 1 + 2 bytes were taken; the refused get moved nothing, so the last byte can still be read.
    EXPECT_EQ(3, buffer.readPosition);
    EXPECT_EQ(1, CFrameBuffer_getU32(&buffer, &u32));
    EXPECT_EQ(0x55555555u, u32);
    ASSERT_EQ(0, CFrameBuffer_getU8(&buffer, &u8));
    EXPECT_EQ(3, u8);
    EXPECT_EQ(1, CFrameBuffer_getU8(&buffer, &u8));
    EXPECT_EQ(3, u8);
    // A position beyond the length of 4 must give 0 remaining, not 4 - 9 = -5.
    buffer.readPosition = 9;
    EXPECT_EQ(0, CFrameBuffer_getRemaining(&buffer));
    EXPECT_EQ(1, CFrameBuffer_getU8(&buffer, &u8));
}

TEST(FrameBuffer, SetAtOnlyBelowTheLength) {
    CFrameBuffer* buffer = CFrameBuffer_Create();
    ASSERT_NE(nullptr, buffer);
    // The value comes before the index. A new buffer has length 0, so even index 0 is refused.
    EXPECT_EQ(1, CFrameBuffer_setU8At(buffer, 7, 0));
    fill(buffer, 3);
    EXPECT_EQ(0, CFrameBuffer_setU8At(buffer, 7, 2));
    EXPECT_EQ(7, buffer->data[2]);
    EXPECT_EQ(1, CFrameBuffer_setU8At(buffer, 7, 3));
    EXPECT_EQ(3, CFrameBuffer_getLength(buffer));
    CFrameBuffer_clear(buffer);
    EXPECT_EQ(0, CFrameBuffer_getLength(buffer));
    // Clearing also wipes the stored bytes: the 7 written above is gone.
    EXPECT_EQ(0, buffer->data[2]);
    CFrameBuffer_Destroy(buffer);
    CFrameBuffer_Destroy(nullptr);
}

}  // namespace
