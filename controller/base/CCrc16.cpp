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

// Blocks go sixteen bytes per step: slice k, entry i is the register after
// byte i followed by k zero bytes, so the bytes of a step are looked up
// independently and their parts xored. Only the first two bytes of a step
// meet the register; the parts of the other fourteen do not depend on it.
constexpr int kSlices = 16;
using SliceTables = std::array<std::array<std::uint16_t, 256>, kSlices>;

constexpr SliceTables makeSlices() {
    SliceTables slices{};
    slices[0] = makeTable();
    for (int k = 1; k < kSlices; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned previous = slices[k - 1][i];
            slices[k][i] = static_cast<std::uint16_t>((previous << 8) ^ slices[0][previous >> 8]);
        }
    }
    return slices;
}

constexpr SliceTables kSlice = makeSlices();

// The xored parts of bytes 2..15 of a step.
inline unsigned partOfLaterBytes(const std::uint8_t* step) {
    return kSlice[13][step[2]] ^ kSlice[12][step[3]] ^ kSlice[11][step[4]] ^ kSlice[10][step[5]] ^
           kSlice[9][step[6]] ^ kSlice[8][step[7]] ^ kSlice[7][step[8]] ^ kSlice[6][step[9]] ^
           kSlice[5][step[10]] ^ kSlice[4][step[11]] ^ kSlice[3][step[12]] ^ kSlice[2][step[13]] ^
           kSlice[1][step[14]] ^ kSlice[0][step[15]];
}

// The register after a step whose later bytes gave laterPart.
inline std::uint16_t finishStep(std::uint16_t crc, const std::uint8_t* step, unsigned laterPart) {
    return static_cast<std::uint16_t>(kSlice[15][step[0] ^ (crc >> 8)] ^ kSlice[14][step[1] ^ (crc & 0xFFu)] ^
                                      laterPart);
}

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
    std::size_t left = count;
    if (left >= kSlices) {
        // The later part of each step is taken one step ahead, so that the
        // chain from one register to the next is two lookups and two xors
        // whatever order the compiler gives the xors.
        unsigned laterPart = partOfLaterBytes(bytes);
        for (; left >= 2 * kSlices; left -= kSlices, bytes += kSlices) {
            const unsigned nextLaterPart = partOfLaterBytes(bytes + kSlices);
            crc = finishStep(crc, bytes, laterPart);
            laterPart = nextLaterPart;
        }
        crc = finishStep(crc, bytes, laterPart);
        bytes += kSlices;
        left -= kSlices;
    }
    if (left >= kSlices / 2) {
        // one half step of eight bytes through slices 7..0
        crc = static_cast<std::uint16_t>(
            kSlice[7][bytes[0] ^ (crc >> 8)] ^ kSlice[6][bytes[1] ^ (crc & 0xFFu)] ^ kSlice[5][bytes[2]] ^
            kSlice[4][bytes[3]] ^ kSlice[3][bytes[4]] ^ kSlice[2][bytes[5]] ^ kSlice[1][bytes[6]] ^
            kSlice[0][bytes[7]]);
        bytes += kSlices / 2;
        left -= kSlices / 2;
    }
    for (; left > 0; --left) {
        crc = CCrc16_update(crc, *bytes++);
    }
    return crc;
}

std::uint16_t CCrc16_finalize(std::uint16_t crc) { return crc; }
