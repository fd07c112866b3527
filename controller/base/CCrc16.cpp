#include "base/CCrc16.h"

#include <array>

namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::uint16_t kInitialValue = 0xFFFF;

// Entry i: the register after shifting byte i, placed in the high byte,
// through eight steps of the polynomial.
constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ kPolynomial : crc << 1;
        }
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = makeTable();

static_assert(kTable[1] == 0x1021 && kTable[2] == 0x2042 && kTable[255] == 0x1EF0, "CRC table");

}  // namespace

std::uint16_t CCrc16_init(void) { return kInitialValue; }

std::uint16_t CCrc16_update(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ byte) & 0xFFu]);
}

std::uint16_t CCrc16_updateBlock(std::uint16_t crc, const void* data, std::uint16_t count) {
    if (data == nullptr) {
        return crc;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint16_t i = 0; i < count; ++i) {
        crc = CCrc16_update(crc, bytes[i]);
    }
    return crc;
}

std::uint16_t CCrc16_finalize(std::uint16_t crc) { return crc; }
