// Records per second on the parameter-history file (100 slots of 280 bytes,
// 28024 bytes when full), the largest history file: the buffer as built,
// which checks the file against what it last wrote and derives the CRC from
// the changed bytes, against the same buffer made to read the whole file
// twice per record (a CRC check before and a renewal after), as the baseline
// of the same run. The cyclic history can produce 200 records per second.
// A third figure takes records through the buffer's own thread.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "system/logging/CCircularBuffer.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint32_t kRecord = kParameterHistoryEntrySize;
constexpr int kBatch = 1000;

struct BenchBoard {
    BenchBoard() {
        std::string pattern = testMakeTempFolder("km09-history-bench");
        dir = pattern;
        simBoardSetRoot(dir);
        frameworkInit();
    }
    ~BenchBoard() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
};

BenchBoard& historyBufferBenchBoard() {
    static BenchBoard instance;
    return instance;
}

void* entry(std::uint32_t n) {
    auto* block = static_cast<std::uint8_t*>(frameworkAlloc(kRecord));
    for (std::uint32_t i = 0; i < kRecord; ++i) {
        block[i] = static_cast<std::uint8_t>(n + i);
    }
    return block;
}

// A buffer on a full, wrapped parameter-history file.
CCircularBuffer* fullBuffer() {
    historyBufferBenchBoard();
    std::filesystem::remove(simBoardPath(kParameterHistoryPath));
    CCircularBuffer* buffer =
        CCircularBuffer_Create(kParameterHistoryCapacity, kParameterHistoryPath, kHistoryFormatVersion, kRecord);
    for (std::uint32_t n = 0; n < kParameterHistoryCapacity; ++n) {
        CCircularBuffer_addItem(buffer, entry(n), kRecord, 1);
    }
    return buffer;
}

void BM_ParameterFileRecords(benchmark::State& state) {
    CCircularBuffer* buffer = fullBuffer();
    std::uint32_t n = 0;
    for (auto _ : state) {
        CCircularBuffer_addItem(buffer, entry(++n), kRecord, 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["file_ok"] = CCircularBuffer_checkOrWriteCrc(buffer, 1);
    CCircularBuffer_Destroy(buffer);
}
BENCHMARK(BM_ParameterFileRecords)->Unit(benchmark::kMicrosecond);

// Baseline: the whole file read for a CRC check before and a CRC renewal
// after every record.
void BM_ParameterFileRecordsFullReread(benchmark::State& state) {
    CCircularBuffer* buffer = fullBuffer();
    std::uint32_t n = 0;
    for (auto _ : state) {
        CCircularBuffer_checkOrWriteCrc(buffer, 1);
        CCircularBuffer_addItem(buffer, entry(++n), kRecord, 1);
        CCircularBuffer_checkOrWriteCrc(buffer, 0);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["file_ok"] = CCircularBuffer_checkOrWriteCrc(buffer, 1);
    CCircularBuffer_Destroy(buffer);
}
BENCHMARK(BM_ParameterFileRecordsFullReread)->Unit(benchmark::kMicrosecond);

// Sustained rate through the buffer's thread: a batch queued at once, timed
// until the thread has written the last record.
void BM_ParameterFileRecordsQueued(benchmark::State& state) {
    CCircularBuffer* buffer = fullBuffer();
    CCircularBuffer_startBehavior(buffer);
    std::uint32_t n = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            CCircularBuffer_storeItem(buffer, entry(++n), kRecord);
        }
        frameworkTaskWaitIdle(&buffer->ric_task, 60000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["file_ok"] = CCircularBuffer_checkOrWriteCrc(buffer, 1);
    CCircularBuffer_Destroy(buffer);
}
BENCHMARK(BM_ParameterFileRecordsQueued)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
