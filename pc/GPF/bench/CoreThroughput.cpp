// Recipe library core: CRC-16 of the table routine over 64 MB against the
// bitwise definition and the controller's CRC-16 on the same bytes; value
// texts of 100,000 entries against bare snprintf of the same values.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "GPF/CRC16_CCITT.h"
#include "GPF/paramFileData.h"
#include "base/CCrc16.h"

namespace {

constexpr std::size_t kCrcBytes = 64u * 1024u * 1024u;
// The largest length a 16-bit parameter can carry; 65536 would be cast to 0 and no byte would be
// processed.
constexpr std::size_t kBlock = 65535;
constexpr int kCoreThroughputEntries = 100000;

// Built on the first call and then shared by the CRC benchmarks, which fetch it before their timed
// loop so that filling it is not measured.
const std::vector<std::uint8_t>& crcData() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(kCrcBytes);
        for (std::size_t i = 0; i < data.size(); ++i) {
            // The multiplication alone repeats every 256 bytes; the shifted term changes the
            // pattern every 512 bytes.
            data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
        }
        return data;
    }();
    return bytes;
}

void BM_CrcTable64MB(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = crcData();
    for (auto _ : state) {
        std::uint16_t crc = CRC16_CCITT::initialize_crc();
        // Feeding each result into the next call gives the CRC of the whole buffer. The 67,108,864
        // bytes take 1025 calls: 1024 full blocks and a last one of 1024 bytes.
        for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
            const std::size_t count = bytes.size() - at < kBlock ? bytes.size() - at : kBlock;
            crc = CRC16_CCITT::update_crc_range(crc, bytes.data() + at, static_cast<std::uint16_t>(count));
        }
        // Keeps the result in use, as the compiler could otherwise drop the whole calculation.
        benchmark::DoNotOptimize(CRC16_CCITT::finalize_crc(crc));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kCrcBytes));
}
BENCHMARK(BM_CrcTable64MB)->Unit(benchmark::kMillisecond);

// Uses the same buffer and block size as BM_CrcTable64MB, so the two times differ by the CRC
// routines and not by the way they are fed.
void BM_CrcController64MB(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = crcData();
    for (auto _ : state) {
        std::uint16_t crc = CCrc16_init();
        for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
            const std::size_t count = bytes.size() - at < kBlock ? bytes.size() - at : kBlock;
            crc = CCrc16_updateBlock(crc, bytes.data() + at, static_cast<std::uint16_t>(count));
        }
        benchmark::DoNotOptimize(CCrc16_finalize(crc));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kCrcBytes));
}
BENCHMARK(BM_CrcController64MB)->Unit(benchmark::kMillisecond);

void BM_CrcBitwise64MB(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = crcData();
    for (auto _ : state) {
        std::uint16_t crc = 0xFFFF;
        for (std::uint8_t byte : bytes) {
            crc ^= static_cast<std::uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit) {
                // The bit shifted out of the top decides whether the polynomial is applied, and
                // the cast drops it. With start 0xFFFF and byte 0x31, crc is 0xCEFF; its top bit
                // is set, so the first step gives 0x9DFE ^ 0x1021 = 0x8DDF.
                crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
            }
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kCrcBytes));
}
BENCHMARK(BM_CrcBitwise64MB)->Unit(benchmark::kMillisecond);

// 100,000 entries of the number types in turn.
const std::vector<GPF::paramFileData>& entries() {
    static const std::vector<GPF::paramFileData> list = [] {
        const std::int32_t types[] = {2, 3, 4, 5, 6, 7, 8, 17};
        std::vector<GPF::paramFileData> made(kCoreThroughputEntries);
        for (int i = 0; i < kCoreThroughputEntries; ++i) {
            GPF::paramFileData& entry = made[static_cast<std::size_t>(i)];
            // Eight types in turn over 100,000 entries make 12,500 of each. The type and length
            // are set before setValue, which is given that length.
            entry.m_dataType = types[i % 8];
            entry.m_length = static_cast<std::uint16_t>(SDT::typeSize(entry.m_dataType));
            std::uint8_t bytes[8] = {};
            if (entry.m_dataType == 8) {
                // The raw bytes of the number are stored, as the fields are in host order. Entry 6
                // is the first FLOAT32 and holds 2.0, entry 7 the first FLOAT64 and holds 1.0.
                const float value = static_cast<float>(i) / 3.0f;
                std::memcpy(bytes, &value, 4);
            } else if (entry.m_dataType == 17) {
                const double value = i / 7.0;
                std::memcpy(bytes, &value, 8);
            } else {
                // The product wraps modulo 2^32, which spreads the values over the whole range of
                // the narrow types. Entry 1 gives 0x9E3779B1, of which its SINT16 takes the low
                // bytes B1 79, or 31153.
                GPF::putLittle(bytes, static_cast<std::uint64_t>(i * 2654435761u), 8);
            }
            entry.setValue(bytes, entry.m_length);
        }
        return made;
    }();
    return list;
}

void BM_ValueTexts100k(benchmark::State& state) {
    const std::vector<GPF::paramFileData>& list = entries();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const GPF::paramFileData& entry : list) {
            // Adding up the lengths makes every text count towards a result that is used; creating
            // and freeing the returned string is part of the measured time.
            total += entry.getValueText().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCoreThroughputEntries);
}
BENCHMARK(BM_ValueTexts100k)->Unit(benchmark::kMillisecond);

// The floor: snprintf of the same numbers into a stack buffer.
void BM_SnprintfFloor100k(benchmark::State& state) {
    const std::vector<GPF::paramFileData>& list = entries();
    for (auto _ : state) {
        std::size_t total = 0;
        // Large enough for any finite double: "%lf" writes at most a sign, 309 digits, the point
        // and 6 decimals.
        char text[400];
        for (const GPF::paramFileData& entry : list) {
            int n = 0;
            switch (entry.m_dataType) {
            case 2:
            case 3:
            case 4:
                n = std::snprintf(text, sizeof text, "%i", entry.getValueAsInt());
                break;
            case 8:
            case 17:
                n = std::snprintf(text, sizeof text, "%lf", entry.getValueAsDouble());
                break;
            // Takes the unsigned types 5, 6 and 7. The cases must cover the types that entries()
            // produces, so a type added there needs its format here.
            default:
                n = std::snprintf(text, sizeof text, "%u", entry.getValueAsUInt());
                break;
            }
            total += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(total);
    }
    // Counts one item per entry as BM_ValueTexts100k does, so the two item rates can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * kCoreThroughputEntries);
}
BENCHMARK(BM_SnprintfFloor100k)->Unit(benchmark::kMillisecond);

}  // namespace
