// CRC-16 throughput: the table routine over blocks and byte by byte, against
// the bit-by-bit definition and, as the floor, a plain slicing-by-8 table
// CRC written here apart from the project's routine.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "base/CCrc16.h"

namespace {

constexpr std::uint16_t kBlock = 65535;

std::vector<std::uint8_t> data() {
    std::vector<std::uint8_t> bytes(kBlock);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    return bytes;
}

void BM_Crc16Bitwise(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = data();
    for (auto _ : state) {
        std::uint16_t crc = 0xFFFF;
        for (std::uint8_t byte : bytes) {
            crc ^= static_cast<std::uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit) {
                crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            }
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Crc16Bitwise);

// Slicing-by-8: table k holds the register after byte i and k zero bytes.
std::array<std::array<std::uint16_t, 256>, 8> sliceTables() {
    std::array<std::array<std::uint16_t, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        }
        t[0][i] = static_cast<std::uint16_t>(crc);
    }
    for (int k = 1; k < 8; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
        }
    }
    return t;
}

void BM_Floor_Crc16SlicingBy8(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = data();
    static const auto t = sliceTables();
    for (auto _ : state) {
        std::uint16_t crc = 0xFFFF;
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        for (; left >= 8; left -= 8, p += 8) {
            crc = static_cast<std::uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                             t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
        }
        for (; left > 0; --left, ++p) {
            crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ *p) & 0xFF]);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Floor_Crc16SlicingBy8);

void BM_Crc16Block(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = data();
    for (auto _ : state) {
        std::uint16_t crc = CCrc16_finalize(CCrc16_updateBlock(CCrc16_init(), bytes.data(), kBlock));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Crc16Block);

void BM_Crc16ByteByByte(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = data();
    for (auto _ : state) {
        std::uint16_t crc = CCrc16_init();
        for (std::uint8_t byte : bytes) {
            crc = CCrc16_update(crc, byte);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Crc16ByteByByte);

}  // namespace
