// CRC-16/CCITT-FALSE: the check values and both range directions against a
// bitwise reference over random data of every length from 0 to 64.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "GPF/CRC16_CCITT.h"

namespace {

// The definition, bit by bit.
std::uint16_t reference(const std::vector<std::uint8_t>& bytes, std::uint16_t crc = 0xFFFF) {
    // Without bytes the start value comes back unchanged, which the length 0 rounds rely on.
    for (std::uint8_t byte : bytes) {
        // The byte enters at the top of the register, so its highest bit is handled first.
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The top bit is tested before the shift, and the cast drops the bit shifted out. From
            // 0xFFFF, for example, one step gives 0x1FFFE ^ 0x1021 = 0x1EFDF, cut to 0xEFDF.
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

TEST(Crc16Ccitt, CheckValues) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The revert function walks from the last byte to the first, so the digits stored backwards
    // must give the same 0x29B1.
    const std::uint8_t reversed[] = {'9', '8', '7', '6', '5', '4', '3', '2', '1'};
    EXPECT_EQ(0xFFFF, CRC16_CCITT::initialize_crc());
    EXPECT_EQ(0x29B1, CRC16_CCITT::finalize_crc(CRC16_CCITT::update_crc_range(CRC16_CCITT::initialize_crc(), digits, 9)));
    EXPECT_EQ(0x29B1, CRC16_CCITT::update_crc_range_revert(0xFFFF, reversed, 9));
    EXPECT_EQ(0xE1F0, CRC16_CCITT::update_crc(0xFFFF, 0x00));
    EXPECT_EQ(0x1234, CRC16_CCITT::update_crc_range(0x1234, digits, 0));
    EXPECT_EQ(0x1234, CRC16_CCITT::update_crc_range_revert(0x1234, digits, 0));
    // A null pointer leaves the value unchanged even with a length of 9, just as a length of 0
    // does.
    EXPECT_EQ(0x1234, CRC16_CCITT::update_crc_range(0x1234, nullptr, 9));
    EXPECT_EQ(0x1234, CRC16_CCITT::finalize_crc(0x1234));
}

TEST(Crc16Ccitt, BothDirectionsAgreeWithTheBitwiseDefinition) {
    // The fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937 random(20261213);
    for (int length = 0; length <= 64; ++length) {
        for (int round = 0; round < 8; ++round) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
            for (std::uint8_t& byte : bytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            // Round 0 takes the usual start value, the other seven a random one, as when a range
            // continues an earlier one.
            const auto start = static_cast<std::uint16_t>(round == 0 ? 0xFFFF : random());
            EXPECT_EQ(reference(bytes, start),
                      CRC16_CCITT::update_crc_range(start, bytes.data(), static_cast<std::uint16_t>(length)));
            std::vector<std::uint8_t> backwards(bytes.rbegin(), bytes.rend());
            EXPECT_EQ(reference(bytes, start),
                      CRC16_CCITT::update_crc_range_revert(start, backwards.data(), static_cast<std::uint16_t>(length)));
            // Feeding the bytes one at a time must end at the same value as the range call.
            std::uint16_t single = start;
            for (std::uint8_t byte : bytes) {
                single = CRC16_CCITT::update_crc(single, byte);
            }
            EXPECT_EQ(reference(bytes, start), single);
        }
    }
}

TEST(Crc16Ccitt, LongRangesAreTakenInFullBothWays) {
    std::vector<std::uint8_t> bytes(65535);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // As 131 is odd, the low byte runs through all 256 values before it repeats: 17, 148, 23
        // and so on.
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 17);
    }
    // The lengths lie on both sides of 32768, where a signed 16-bit count would turn negative, and
    // end at 65535, the largest the parameter can carry.
    for (std::uint16_t length : {32767, 32768, 32769, 65535}) {
        std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + length);
        std::vector<std::uint8_t> backwards(head.rbegin(), head.rend());
        EXPECT_EQ(reference(head), CRC16_CCITT::update_crc_range(0xFFFF, head.data(), length)) << length;
        EXPECT_EQ(reference(head), CRC16_CCITT::update_crc_range_revert(0xFFFF, backwards.data(), length)) << length;
    }
}

}  // namespace
