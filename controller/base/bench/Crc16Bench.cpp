// CRC-16 throughput: the table routine over blocks and byte by byte, against
// the bit-by-bit definition as the baseline.

#include <benchmark/benchmark.h>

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
