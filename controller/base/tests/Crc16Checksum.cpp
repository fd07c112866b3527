// CRC-16/CCITT-FALSE: the check value, the table, and the same result for
// data fed byte by byte, as one block or in pieces.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/CCrc16.h"

namespace {

const char kCheckText[] = "123456789";
constexpr std::uint16_t kCheckValue = 0x29B1;

// Straight from the definition, one bit at a time.
std::uint16_t bitwiseCrc(const std::vector<std::uint8_t>& data) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : data) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

TEST(Crc16, NoDataGivesTheStartValue) { EXPECT_EQ(0xFFFF, CCrc16_finalize(CCrc16_init())); }

TEST(Crc16, CheckValueHowEverTheDataIsFed) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(kCheckText);
    const std::uint16_t length = 9;

    std::uint16_t byteByByte = CCrc16_init();
    for (std::uint16_t i = 0; i < length; ++i) {
        byteByByte = CCrc16_update(byteByByte, bytes[i]);
    }
    const std::uint16_t oneBlock = CCrc16_updateBlock(CCrc16_init(), bytes, length);
    const std::uint16_t twoBlocks = CCrc16_updateBlock(CCrc16_updateBlock(CCrc16_init(), bytes, 4), bytes + 4, 5);

    EXPECT_EQ(kCheckValue, CCrc16_finalize(byteByByte));
    EXPECT_EQ(kCheckValue, CCrc16_finalize(oneBlock));
    EXPECT_EQ(kCheckValue, CCrc16_finalize(twoBlocks));
}

TEST(Crc16, TableEntriesAreTheRegisterAfterEightSteps) {
    struct Case {
        std::uint8_t byte;
        std::uint16_t entry;
    };
    // entry i is the CRC of the byte i fed into a zero register
    const Case cases[] = {{0, 0x0000}, {1, 0x1021}, {2, 0x2042}, {255, 0x1EF0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry, CCrc16_update(0, c.byte)) << int(c.byte);
    }
}

TEST(Crc16, EmptyBlockLeavesTheRunningValue) {
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(0x1234, CCrc16_updateBlock(0x1234, &byte, 0));
    EXPECT_EQ(0x1234, CCrc16_updateBlock(0x1234, nullptr, 10));
}

TEST(Crc16, AnySplitOfRandomDataGivesTheDefinitionsValue) {
    std::mt19937 random(1234);
    std::vector<std::uint8_t> data(200000);
    for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    const std::uint16_t expected = bitwiseCrc(data);
    // blocks of at most 65535 bytes, the running value passed on
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(13), std::size_t(4096), std::size_t(65535)}) {
        std::uint16_t crc = CCrc16_init();
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const std::size_t count = std::min(piece, data.size() - at);
            crc = CCrc16_updateBlock(crc, data.data() + at, static_cast<std::uint16_t>(count));
        }
        EXPECT_EQ(expected, CCrc16_finalize(crc)) << "pieces of " << piece;
    }
}

}  // namespace
