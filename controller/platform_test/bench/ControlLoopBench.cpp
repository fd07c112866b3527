// The test application's hot paths, each beside its floor in the same run:
// - the parameter access test's writes and reads per storage class against
//   a bare in-memory read (level 9 of a parameter without segment);
// - the actual-value simulator's step period and jitter at 10 ms against a
//   bare framework timeout re-armed the same way;
// - one tick of the test signals (16 writes to the CAN-mapped SOP_
//   parameters, not bound here) against the same 16 values written to a
//   local parameter.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Framework.h"
#include "model/CParameterManager.h"
#include "platform_test/dictionary/PlatformFirmware.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"
#include "platform_test/testapp/CActualValueSimulator.h"
#include "platform_test/testapp/CParameterAccessTester.h"
#include "platform_test/testapp/CTestSignalGenerator.h"
#include "platform_test/testapp/ControlLoopParameters.h"
#include "sim/SimBoard.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint16_t kLoopBenchLocalUint8 = 3001;   // TEST_UINT8: no segment, no mapping
constexpr std::uint16_t kLoopBenchBareIndex = 1103;    // eResult: no segment
constexpr int kLoopBenchSteps = 200;                   // 10 ms periods measured per run

// The platform's parameter manager on a board of its own (the board root
// of the program when another benchmark set one already).
CParameterManager* loopBenchManager() {
    static CParameterManager* manager = [] {
        if (simBoardRoot().empty()) {
            const std::string root = testMakeTempFolder("km09-platform-loopbench");
            if (root.empty() || simBoardSetRoot(root) != 0) {
                return static_cast<CParameterManager*>(nullptr);
            }
        }
        frameworkInit();
        PlatformFirmware_select();
        CParameterDictionary_setSource(&kPlatformDictionarySource);
        CParameterManager* created = CParameterManager_Create();
        CParameterDictionary_setSource(nullptr);
        packageSingletonSet(eSlotParameterManager, created);
        return created;
    }();
    PlatformFirmware_select();
    return manager;
}

// --- access per storage class -------------------------------------------------------------

void BM_AccessTesterWrite(benchmark::State& state) {
    CParameterManager* manager = loopBenchManager();
    const auto index = static_cast<std::uint16_t>(state.range(0));
    std::uint32_t value = 0;
    for (auto _ : state) {
        value = (value + 1) % 1000;  // a change every time, as the test's counting writes
        benchmark::DoNotOptimize(CParameterManager_setValue(manager, index, 1, &value, sizeof value));
    }
}

void BM_AccessTesterRead(benchmark::State& state) {
    CParameterManager* manager = loopBenchManager();
    const auto index = static_cast<std::uint16_t>(state.range(0));
    std::uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CParameterManager_getValue(manager, index, 1, &value, sizeof value));
    }
}

void BM_Floor_BareParameterRead(benchmark::State& state) {
    CParameterManager* manager = loopBenchManager();
    std::uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CParameterManager_getValueInternal(manager, kLoopBenchBareIndex, 1, &value, sizeof value));
    }
}

void accessClasses(benchmark::internal::Benchmark* b) {
    for (const ParameterAccessBlock& block : kParameterAccessBlocks) {
        b->Arg(block.index);
    }
}

BENCHMARK(BM_AccessTesterWrite)->Apply(accessClasses)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AccessTesterRead)->Apply(accessClasses)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_BareParameterRead)->Unit(benchmark::kNanosecond);

// --- period and jitter at 10 ms --------------------------------------------------------

// Time stamps of the events of one run.
struct LoopBenchStamps {
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> at;

    void add() {
        std::lock_guard<std::mutex> guard(lock);
        at.push_back(std::chrono::steady_clock::now());
    }
    std::size_t size() {
        std::lock_guard<std::mutex> guard(lock);
        return at.size();
    }
    // Mean period and mean and largest deviation from 10 ms, in microseconds.
    void report(benchmark::State& state) {
        std::lock_guard<std::mutex> guard(lock);
        double sum = 0;
        double deviation = 0;
        double worst = 0;
        for (std::size_t i = 1; i < at.size(); ++i) {
            const double us = std::chrono::duration<double, std::micro>(at[i] - at[i - 1]).count();
            sum += us;
            deviation += std::fabs(us - 10000.0);
            worst = std::max(worst, std::fabs(us - 10000.0));
        }
        const double n = at.size() > 1 ? static_cast<double>(at.size() - 1) : 1.0;
        state.counters["period_us"] = sum / n;
        state.counters["jitter_us"] = deviation / n;
        state.counters["worst_us"] = worst;
    }
};

int loopBenchStamp(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    static_cast<LoopBenchStamps*>(context)->add();
    return 0;
}

void waitFor(LoopBenchStamps& stamps, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stamps.size() < count && std::chrono::steady_clock::now() < deadline) {
        frameworkWaitAllIdle(100);
    }
}

void BM_SimulatorStepJitter(benchmark::State& state) {
    CParameterManager* manager = loopBenchManager();
    for (auto _ : state) {
        LoopBenchStamps stamps;
        const std::uint16_t zero = 0;
        const std::uint16_t top = 1000;
        CParameterManager_setValueInternal(manager, kParamActualValue, 1, &zero, sizeof zero);
        CParameterManager_setValueInternal(manager, kParamSetPoint, 1, &top, sizeof top);
        CParameterManager_addPostWriteObserver(manager, kParamActualValue, &stamps, loopBenchStamp);
        CActualValueSimulator* simulator = CActualValueSimulator_Create(nullptr);
        CActualValueSimulator_setItsParameterManager(simulator, manager);
        CActualValueSimulator_startBehavior(simulator);
        waitFor(stamps, kLoopBenchSteps + 1);
        CActualValueSimulator_Destroy(simulator);
        CParameterManager_removePostWriteObserver(manager, kParamActualValue, &stamps, loopBenchStamp);
        stamps.report(state);
    }
}

// A bare reactive on its own task: a 10 ms timeout, cancelled and armed
// again in each dispatch, as the simulator does.
struct LoopBenchTicker {
    RiCTask task;
    RiCReactive reactive;
    LoopBenchStamps* stamps;
};

int loopBenchTick(void* owner, std::int16_t id) {
    auto* me = static_cast<LoopBenchTicker*>(owner);
    if (id != RiC_TIMEOUT_EVENT_ID) {
        return eventNotConsumed;
    }
    frameworkCancelTimeout(&me->task, kAvsStepTimeoutId, &me->reactive);
    me->stamps->add();
    frameworkScheduleTimeout(&me->task, kAvsStepMs, kAvsStepTimeoutId, &me->reactive);
    return eventConsumed;
}
void loopBenchTickerStart(void* owner) {
    auto* me = static_cast<LoopBenchTicker*>(owner);
    frameworkScheduleTimeout(&me->task, kAvsStepMs, kAvsStepTimeoutId, &me->reactive);
}
void loopBenchNothing(void*) {}

const RiCReactiveVtbl kLoopBenchTickerVtbl = {loopBenchTick, loopBenchTickerStart, loopBenchNothing,
                                              loopBenchNothing, loopBenchNothing};

void BM_Floor_FrameworkTimerJitter(benchmark::State& state) {
    loopBenchManager();
    for (auto _ : state) {
        LoopBenchStamps stamps;
        LoopBenchTicker ticker{};
        ticker.stamps = &stamps;
        frameworkTaskInitEx(&ticker.task, nullptr, 0, 0, kAvsQueueLength);
        frameworkReactiveInit(&ticker.reactive, &ticker, &ticker.task, &kLoopBenchTickerVtbl);
        frameworkStartBehavior(&ticker.reactive);
        frameworkTaskStart(&ticker.task);
        waitFor(stamps, kLoopBenchSteps + 1);
        frameworkReactiveCleanup(&ticker.reactive);
        frameworkTaskCleanup(&ticker.task);
        stamps.report(state);
    }
}

BENCHMARK(BM_SimulatorStepJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_FrameworkTimerJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- one signal tick ----------------------------------------------------------------------

void BM_SignalTick(benchmark::State& state) {
    loopBenchManager();
    CTestSignalGenerator* generator = CTestSignalGenerator_Create(nullptr);
    for (auto _ : state) {
        CTestSignalGenerator_nextSignals(generator);
    }
    CTestSignalGenerator_Destroy(generator);
}

void BM_Floor_SixteenLocalWrites(benchmark::State& state) {
    CParameterManager* manager = loopBenchManager();
    CTestSignalGenerator* generator = CTestSignalGenerator_Create(nullptr);
    CTestSignalGenerator_setItsParameterManager(generator, nullptr);
    std::uint8_t signals[kTsgSignalCount];
    for (auto _ : state) {
        CTestSignalGenerator_nextSignals(generator);  // the signals alone, no write
        CTestSignalGenerator_getSignals(generator, signals);
        for (int line = 0; line < 2; ++line) {
            for (std::uint8_t value : signals) {
                benchmark::DoNotOptimize(
                    CParameterManager_setValue(manager, kLoopBenchLocalUint8, 1, &value, sizeof value));
            }
        }
    }
    CTestSignalGenerator_Destroy(generator);
}

BENCHMARK(BM_SignalTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_SixteenLocalWrites)->Unit(benchmark::kMicrosecond);

}  // namespace
