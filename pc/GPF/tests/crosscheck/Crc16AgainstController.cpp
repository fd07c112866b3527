// The recipe library's CRC-16 and the controller's give the same checksum
// for the same bytes: random data of every length from 0 to 64 and blocks
// up to 65535 bytes, forward and (for the library's reversed range) mirrored.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "GPF/CRC16_CCITT.h"
#include "base/CCrc16.h"

namespace {

TEST(Crc16AgainstController, SameBytesSameChecksum) {
    std::mt19937 random(4711);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 64; ++length) {
        lengths.push_back(length);
    }
    lengths.insert(lengths.end(), {255, 256, 1000, 4096, 32768, 65535});
    for (std::size_t length : lengths) {
        std::vector<std::uint8_t> bytes(length);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        const auto count = static_cast<std::uint16_t>(length);
        const std::uint16_t controller = CCrc16_finalize(CCrc16_updateBlock(CCrc16_init(), bytes.data(), count));
        EXPECT_EQ(controller, CRC16_CCITT::finalize_crc(
                                  CRC16_CCITT::update_crc_range(CRC16_CCITT::initialize_crc(), bytes.data(), count)))
            << length;
        std::vector<std::uint8_t> mirrored(bytes.rbegin(), bytes.rend());
        EXPECT_EQ(controller, CRC16_CCITT::update_crc_range_revert(0xFFFF, mirrored.data(), count)) << length;
        std::uint16_t single = CRC16_CCITT::initialize_crc();
        std::uint16_t theirs = CCrc16_init();
        for (std::uint8_t byte : bytes) {
            single = CRC16_CCITT::update_crc(single, byte);
            theirs = CCrc16_update(theirs, byte);
        }
        EXPECT_EQ(theirs, single) << length;
    }
}

}  // namespace
