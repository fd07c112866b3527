// Duration of one sampling pass of the cyclic parameter history over a full
// set (20 members) and a full single table (20 parameters due at the same
// tick): each parameter read at level 9, stamped and queued as an entry to
// the history's own queue. Baseline of the same run: the 40 level-9 reads
// alone. A third figure takes the pass until its 40 records are in the
// history file (history thread and buffer thread included), against the
// 100-ms tick the pass has to fit in.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "model/CParameterManager.h"
#include "framework/Framework.h"
#include "ParameterStandIns.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint16_t kFirstMember = 2000;
constexpr std::uint16_t kFirstSingle = 3000;

struct SamplingBoard {
    SamplingBoard() {
        std::string pattern = testMakeTempFolder("km09-cyclic-bench");
        dir = pattern;
        simBoardSetRoot(dir);
        frameworkInit();
        for (std::uint16_t i = 0; i < kCyclicSlotCount; ++i) {
            ok = benchAddParameter(static_cast<std::uint16_t>(kFirstMember + i), 1000u + i) &&
                 benchAddParameter(static_cast<std::uint16_t>(kFirstSingle + i), 2000u + i) && ok;
        }
    }
    ~SamplingBoard() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    bool ok = true;
};

SamplingBoard& board() {
    static SamplingBoard instance;
    return instance;
}

// A started history with a full set and a full single table (periods of one
// tick, so every single parameter is due at every tick). The clocks are not
// started: the figures drive the passes themselves.
CCyclicParameterHistory* fullHistory() {
    CCyclicParameterHistory* history = CCyclicParameterHistory_Create();
    CCyclicParameterHistory_startBehavior(history);
    for (std::uint16_t i = 0; i < kCyclicSlotCount; ++i) {
        CCyclicParameterHistory_addSetParam(history, static_cast<std::uint16_t>(kFirstMember + i), 1);
    }
    // the single table's first entry would start the tick clock: fill it directly
    for (int i = 0; i < kCyclicSlotCount; ++i) {
        history->singleIndexes[i] = static_cast<std::uint16_t>(kFirstSingle + i);
        history->singleSubindexes[i] = 1;
        history->singlePeriods[i] = 1;
    }
    return history;
}

void destroy(CCyclicParameterHistory* history) {
    frameworkTaskWaitIdle(&history->ric_task, 60000);
    CCircularBuffer* buffer = history->itsCircularBuffer;
    CCyclicParameterHistory_Destroy(history);
    if (buffer != nullptr) {
        frameworkTaskWaitIdle(&buffer->ric_task, 60000);
        CCircularBuffer_Destroy(buffer);
    }
}

void BM_SamplingPass(benchmark::State& state) {
    if (!board().ok) {
        state.SkipWithError("parameters not built");
        return;
    }
    CCyclicParameterHistory* history = fullHistory();  // switched off: its thread drops the entries
    std::uint32_t tick = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CCyclicParameterHistory_sampleSet(history);
        CCyclicParameterHistory_sampleSingles(history, ++tick);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        frameworkTaskWaitIdle(&history->ric_task, 60000);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kCyclicSlotCount);
    state.counters["dropped"] = static_cast<double>(frameworkTaskDroppedEvents(&history->ric_task));
    destroy(history);
}
BENCHMARK(BM_SamplingPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Baseline: the 40 level-9 reads of a pass and nothing else.
void BM_SamplingPassReadsOnly(benchmark::State& state) {
    if (!board().ok) {
        state.SkipWithError("parameters not built");
        return;
    }
    CParameterManager* manager = CParameterManager_getInstance();
    std::uint32_t value = 0;
    for (auto _ : state) {
        for (std::uint16_t i = 0; i < kCyclicSlotCount; ++i) {
            CParameterManager_getValueInternal(manager, static_cast<std::uint16_t>(kFirstMember + i), 1, &value, 4);
            benchmark::DoNotOptimize(value);
        }
        for (std::uint16_t i = 0; i < kCyclicSlotCount; ++i) {
            CParameterManager_getValueInternal(manager, static_cast<std::uint16_t>(kFirstSingle + i), 1, &value, 4);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kCyclicSlotCount);
}
BENCHMARK(BM_SamplingPassReadsOnly)->Unit(benchmark::kMicrosecond);

// A pass until its 40 records are in the file of a full history.
void BM_SamplingPassIntoTheFile(benchmark::State& state) {
    if (!board().ok) {
        state.SkipWithError("parameters not built");
        return;
    }
    std::filesystem::remove(simBoardPath(kCyclicParameterHistoryPath));
    CCyclicParameterHistory* history = fullHistory();
    CCyclicParameterHistory_activate(history);
    CCircularBuffer* buffer = history->itsCircularBuffer;
    std::uint32_t tick = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CCyclicParameterHistory_sampleSet(history);
        CCyclicParameterHistory_sampleSingles(history, ++tick);
        frameworkTaskWaitIdle(&history->ric_task, 60000);
        frameworkTaskWaitIdle(&buffer->ric_task, 60000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kCyclicSlotCount);
    state.counters["dropped"] = static_cast<double>(frameworkTaskDroppedEvents(&history->ric_task) +
                                                    frameworkTaskDroppedEvents(&buffer->ric_task));
    state.counters["file_ok"] = CCircularBuffer_checkOrWriteCrc(buffer, 1);
    destroy(history);
}
BENCHMARK(BM_SamplingPassIntoTheFile)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
