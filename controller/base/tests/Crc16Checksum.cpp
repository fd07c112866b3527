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
std::uint16_t bitwiseCrc(const std::uint8_t* data, std::size_t count, std::uint16_t crc = 0xFFFF) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = data[i];
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

std::uint16_t bitwiseCrc(const std::vector<std::uint8_t>& data) { return bitwiseCrc(data.data(), data.size()); }

std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> data(count);
    for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    return data;
}

std::vector<std::uint8_t> counting(std::size_t count) {
    std::vector<std::uint8_t> data(count);
    for (std::size_t i = 0; i < count; ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    return data;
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

TEST(Crc16, KnownVectorsAsOneBlock) {
    const auto text = [](const char* t) {
        return std::vector<std::uint8_t>(t, t + std::strlen(t));
    };
    struct Case {
        std::vector<std::uint8_t> data;
        std::uint16_t crc;
    };
    const Case cases[] = {
        {{}, 0xFFFF},
        {{0x00}, 0xE1F0},
        {{0xFF}, 0xFF00},
        {text("A"), 0xB915},
        {text("123456789"), 0x29B1},
        {counting(16), 0x3B37},
        {counting(17), 0xA209},
        {counting(32), 0x23B3},
        {counting(40), 0x0476},
        {text("The quick brown fox jumps over the lazy dog"), 0x8FDD},
    };
    for (const Case& c : cases) {
        const std::uint16_t count = static_cast<std::uint16_t>(c.data.size());
        EXPECT_EQ(c.crc, CCrc16_finalize(CCrc16_updateBlock(CCrc16_init(), c.data.data(), count)))
            << "length " << c.data.size();
    }
}

// Each block ends where its allocation ends, so that a read past it is a
// fault under the address sanitizer.
std::uint16_t crcOfBlockAt(std::uint16_t running, const std::vector<std::uint8_t>& data, std::size_t start,
                           std::uint16_t length) {
    const std::vector<std::uint8_t> exact(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(start + length));
    return CCrc16_updateBlock(running, exact.data() + start, length);
}

// Every length up to a few steps of the block loop, from every start within
// a step (the data need not be aligned) and from a running value other than
// the start value.
TEST(Crc16, EveryShortLengthFromEveryStartGivesTheDefinitionsValue) {
    const std::vector<std::uint8_t> data = randomBytes(64, 99);
    for (std::uint16_t running : {std::uint16_t(0xFFFF), std::uint16_t(0x0000), std::uint16_t(0x5AC3)}) {
        for (std::size_t start = 0; start < 16; ++start) {
            for (std::uint16_t length = 0; length <= 40; ++length) {
                EXPECT_EQ(bitwiseCrc(data.data() + start, length, running), crcOfBlockAt(running, data, start, length))
                    << "start " << start << ", length " << length << ", running " << running;
            }
        }
    }
}

TEST(Crc16, LongestBlockFromUnalignedStartsGivesTheDefinitionsValue) {
    const std::vector<std::uint8_t> data = randomBytes(65535 + 16, 7);
    for (std::size_t start = 0; start < 16; start += 3) {
        for (std::uint16_t length : {std::uint16_t(65535), std::uint16_t(65521), std::uint16_t(4099)}) {
            EXPECT_EQ(bitwiseCrc(data.data() + start, length), crcOfBlockAt(0xFFFF, data, start, length))
                << "start " << start << ", length " << length;
        }
    }
}

TEST(Crc16, AnySplitOfRandomDataGivesTheDefinitionsValue) {
    const std::vector<std::uint8_t> data = randomBytes(200000, 1234);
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
