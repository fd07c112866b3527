/*
 * Computes a 16-bit CRC with polynomial 0x1021 and start value 0xFFFF, highest bit first and
 * without a final change. A caller takes the start value, passes each result into the next update
 * and ends with finalize_crc. No state is kept between calls; the table is built at compile time.
 */
#include "GPF/CRC16_CCITT.h"

#include <array>

namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::uint16_t kStart = 0xFFFF;

constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Only bit 15 is tested; bits pushed above it stay in the wider type until the mask
            // below removes them.
            crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ kPolynomial : crc << 1;
        }
        table[i] = static_cast<std::uint16_t>(crc & 0xFFFFu);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = makeTable();

inline std::uint16_t step(std::uint16_t crc, std::uint8_t byte) {
    // For crc 0xFFFF and byte 0 the index is 0xFF, and 0xFF00 ^ 0x1EF0 gives 0xE1F0.
    return static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ byte) & 0xFFu]);
}

}  // namespace

std::uint16_t CRC16_CCITT::initialize_crc() { return kStart; }

std::uint16_t CRC16_CCITT::update_crc(std::uint16_t crc, std::uint8_t byte) { return step(crc, byte); }

std::uint16_t CRC16_CCITT::update_crc_range(std::uint16_t crc, const std::uint8_t* bytes, std::uint16_t length) {
    if (bytes == nullptr) {
        return crc;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        crc = step(crc, bytes[i]);
    }
    return crc;
}

std::uint16_t CRC16_CCITT::update_crc_range_revert(std::uint16_t crc, const std::uint8_t* bytes,
                                                   std::uint16_t length) {
    if (bytes == nullptr) {
        return crc;
    }
    // Takes the last byte first; counting down to 1 and reading i - 1 keeps the unsigned counter
    // from wrapping.
    for (std::uint32_t i = length; i > 0; --i) {
        crc = step(crc, bytes[i - 1]);
    }
    return crc;
}

std::uint16_t CRC16_CCITT::finalize_crc(std::uint16_t crc) { return crc; }
