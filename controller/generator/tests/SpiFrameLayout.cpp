// The 12-byte frame to and from the master DSP board, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generator/CQR77SpiFrame.h"

namespace {

// Copies the raw array into a vector, which compares by content and is printed byte by byte when a
// test fails.
std::vector<std::uint8_t> bytes(const CQR77SpiFrame& frame) {
    return std::vector<std::uint8_t>(frame.bytes, frame.bytes + kSpiFrameLength);
}

}  // namespace

// Each word goes out high byte first. The check word is the XOR of the five words before it:
// 0x0104 ^ 0x0003 ^ 0x1000 ^ 0x0800 ^ 0x0000 = 0x1907.
TEST(SpiFrameLayout, TheWorkedRequestIsBuiltByteForByte) {
    CQR77SpiFrame frame{};
    CQR77SpiFrame_buildRequest(&frame, 0x0003, 0x1000, 0x0800);
    EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x04, 0x00, 0x03, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x19, 0x07}),
              bytes(frame));
}

// 0x0204 ^ 0x0005 ^ 0x0123 ^ 0x0045 = 0x0367. A plain sum would give 0x0371, so this frame tells
// XOR from addition, which the request above does not.
TEST(SpiFrameLayout, TheWorkedReplyPassesAndItsWordsReadBack) {
    const std::uint8_t reply[] = {0x02, 0x04, 0x00, 0x05, 0x01, 0x23, 0x00, 0x45, 0x00, 0x00, 0x03, 0x67};
    ASSERT_EQ(1, CQR77SpiFrame_isValidReply(reply, sizeof reply));
    CQR77SpiFrame frame{};
    std::copy(reply, reply + sizeof reply, frame.bytes);
    EXPECT_EQ(0x0204, CQR77SpiFrame_getWord(&frame, eSpiWordHeader));
    EXPECT_EQ(0x0005, CQR77SpiFrame_getWord(&frame, eSpiWordControl));
    EXPECT_EQ(0x0123, CQR77SpiFrame_getWord(&frame, eSpiWordValuePI));
    EXPECT_EQ(0x0045, CQR77SpiFrame_getWord(&frame, eSpiWordValuePR));
}

TEST(SpiFrameLayout, OnlyATwelveByteReplyWithRightCheckWordAndHeaderCountsAsTheBoards) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> reply;
        int valid;
    };
    const std::vector<std::uint8_t> good = {0x02, 0x04, 0x00, 0x05, 0x01, 0x23, 0x00, 0x45, 0x00, 0x00, 0x03, 0x67};
    std::vector<std::uint8_t> shortReply(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> longReply = good;
    longReply.push_back(0);
    std::vector<std::uint8_t> badCheck = good;
    badCheck[11] ^= 0x01;
    // header 0x0205 with a check word that matches it
    std::vector<std::uint8_t> badHeader = good;
    badHeader[1] = 0x05;
    // The header changed in bit 0 of its low byte, so flipping the same bit of the check word
    // makes the XOR right again, 0x0366, and the header alone is at fault.
    badHeader[11] ^= 0x01;
    // The all-zero frame and the echoed request both carry a matching check word, so only the
    // header test turns them away.
    const Case cases[] = {
        {"good", good, 1},
        {"11 bytes", shortReply, 0},
        {"13 bytes", longReply, 0},
        {"wrong check word", badCheck, 0},
        {"wrong header", badHeader, 0},
        {"all zero (absent board)", std::vector<std::uint8_t>(12, 0), 0},
        {"echo of a request", {0x01, 0x04, 0x00, 0x03, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x19, 0x07}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, CQR77SpiFrame_isValidReply(c.reply.data(), static_cast<int>(c.reply.size()))) << c.what;
    }
    // The length is right here, so the null pointer itself must be refused before a byte is read.
    EXPECT_EQ(0, CQR77SpiFrame_isValidReply(nullptr, 12));
}
