// Dictionary figures, each beside its baseline in the same run:
//   - a lookup in the 15,300-row network-variable table against a direct
//     array index of the same entries;
//   - the default copy of a line start (all three tables) against a plain
//     copy of the process image.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "canopen/CRTRuntime.h"
#include "canopen/Obd.h"

namespace {

constexpr std::uint8_t kObdBenchLine = 0;

struct Entry {
    std::uint16_t index;
    std::uint8_t sub;
};

// Entries spread over the whole table, in an order the branch predictor
// cannot learn.
std::vector<Entry> spreadEntries()
{
    std::vector<Entry> entries;
    std::uint32_t x = 12345;
    const std::uint16_t firstIndexes[] = {0xA000, 0xA040, 0xA0C0, 0xA100, 0xA1C0, 0xA200,
                                          0xA480, 0xA4C0, 0xA540, 0xA580, 0xA640, 0xA680};
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        std::uint16_t index = static_cast<std::uint16_t>(firstIndexes[(x >> 8) % 12] + (x >> 16) % 5);
        entries.push_back({index, static_cast<std::uint8_t>(1 + (x >> 20) % 254)});
    }
    return entries;
}

std::vector<std::uint8_t>& image()
{
    static std::vector<std::uint8_t> bytes(kObdProcessImageSize);
    return bytes;
}

void startLine()
{
    static bool started = false;
    if (started)
        return;
    CRT_ObdSemaphore[kObdBenchLine] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore_0");
    OBD_SetLineParameters(kObdBenchLine, 127, image().data());
    while (OBD_InitTables(kObdBenchLine) == CO_PENDING) {
    }
    OBD_InitCommTable(kObdBenchLine);
    started = true;
}

void BM_NetVarLookup(benchmark::State& state)
{
    startLine();
    std::vector<Entry> entries = spreadEntries();
    std::size_t i = 0;
    for (auto _ : state) {
        const Entry& e = entries[i++ & 4095];
        OBD_Lookup(kObdBenchLine, e.index, e.sub);
        benchmark::DoNotOptimize(OBD_GetAccessRecord(kObdBenchLine)->data);
    }
}
BENCHMARK(BM_NetVarLookup);

// Baseline: the same entries reached by their row position directly.
void BM_NetVarDirectIndex(benchmark::State& state)
{
    startLine();
    std::vector<Entry> entries = spreadEntries();
    const OBD_Row* rows = OBD_GetTable(kObdBenchLine, kObdNetVarTable);
    std::vector<std::uint16_t> positions;
    for (const Entry& e : entries) {
        std::uint16_t p = 0;
        while (rows[p].index != e.index || rows[p].subIndex != e.sub)
            ++p;
        positions.push_back(p);
    }
    OBD_AccessRecord record{};
    std::size_t i = 0;
    for (auto _ : state) {
        const OBD_Row& row = rows[positions[i++ & 4095]];
        record.dataType = row.dataType;
        record.access = row.access;
        record.size = row.size;
        record.accessCallback = row.accessCallback;
        record.row = &row;
        record.data = row.variable ? row.variable : row.defaultValue;
        benchmark::DoNotOptimize(record.data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NetVarDirectIndex);

// The default copy of a line start: both calls of the table step and the
// communication table.
void BM_DefaultCopyAtLineStart(benchmark::State& state)
{
    startLine();
    for (auto _ : state) {
        while (OBD_InitTables(kObdBenchLine) == CO_PENDING) {
        }
        OBD_InitCommTable(kObdBenchLine);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DefaultCopyAtLineStart)->Unit(benchmark::kMicrosecond);

// Baseline: one plain copy of a whole process image.
void BM_ProcessImageMemcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> from(kObdProcessImageSize, 0), to(kObdProcessImageSize);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProcessImageMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace
