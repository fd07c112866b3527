// Error handler figures: reports per second taken from four reporting
// threads, against the framework's raw event rate from four threads as the
// baseline of the same run; and the delay from a report to the write of the
// overall-state parameter.
#include <atomic>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "system/errors/CErrorHandler.h"
#include "ServiceStandIns.h"

namespace {

constexpr int kThreads = 4;
constexpr int kReportsPerThread = 2500;
constexpr std::uint32_t kNumber = 60001;

// The parameter manager stand-in needs only a non-null handle.
CParameterManager* standInManager() {
    static int token;
    return reinterpret_cast<CParameterManager*>(&token);
}

CErrorHandler* startHandler() {
    frameworkInit();
    CErrorHandler* handler = CErrorHandler_Create(nullptr);
    CErrorHandler_startBehavior(handler);
    CErrorHandler_setItsParameterManager(handler, standInManager());
    return handler;
}

// Four threads report repeatedly; each thread has ten triples of its own, so
// the list holds 40 entries and no report overflows it.
void BM_ReportsFromFourThreads(benchmark::State& state) {
    CErrorHandler* handler = startHandler();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([handler, t] {
                for (int i = 0; i < kReportsPerThread; ++i) {
                    CErrorHandler_reportError(handler, kErrorClassWarning, kNumber, static_cast<std::uint32_t>(t),
                                              static_cast<std::uint32_t>(i % 10));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        frameworkTaskWaitIdle(&handler->ric_task, 60000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kReportsPerThread);
    state.counters["entries"] = handler->activeCount;
    CErrorHandler_Destroy(handler);
}
BENCHMARK(BM_ReportsFromFourThreads)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the same number of bare events from four threads to one active
// object that only counts them.
struct Counter {
    RiCTask task{};
    RiCReactive reactive{};
    std::atomic<long> taken{0};
};

int countEvent(void* owner, std::int16_t) {
    ++static_cast<Counter*>(owner)->taken;
    return eventConsumed;
}

const RiCReactiveVtbl kCounterVtbl = {countEvent, nullptr, nullptr, nullptr, nullptr};

void BM_FrameworkEventsFromFourThreads(benchmark::State& state) {
    frameworkInit();
    Counter counter;
    frameworkTaskInitEx(&counter.task, "counter", 0, 0, 10);
    frameworkReactiveInit(&counter.reactive, &counter, &counter.task, &kCounterVtbl);
    frameworkTaskStart(&counter.task);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&counter] {
                for (int i = 0; i < kReportsPerThread; ++i) {
                    auto* event = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));
                    frameworkEventInit(event, 1, nullptr);
                    event->destroy = [](CModelEvent* e) { frameworkFree(e); };
                    frameworkSendEvent(&counter.reactive, event, nullptr);
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        frameworkTaskWaitIdle(&counter.task, 60000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kReportsPerThread);
    frameworkReactiveCleanup(&counter.reactive);
    frameworkTaskCleanup(&counter.task);
}
BENCHMARK(BM_FrameworkEventsFromFourThreads)->UseManualTime()->Unit(benchmark::kMillisecond);

// Delay from CErrorHandler_reportError to the handler's write of parameter
// 201, with range(0) other entries in the list.
void BM_ReportToOverallStateParameter(benchmark::State& state) {
    CErrorHandler* handler = startHandler();
    for (std::int64_t v = 0; v < state.range(0); ++v) {
        CErrorHandler_reportError(handler, kErrorClassWarning, kNumber, static_cast<std::uint32_t>(v + 1), 1);
    }
    frameworkTaskWaitIdle(&handler->ric_task, 60000);
    StateWriteProbe& probe = stateWriteProbe();
    double worst = 0;
    for (auto _ : state) {
        std::uint64_t before;
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            before = probe.count;
        }
        auto sent = std::chrono::steady_clock::now();
        CErrorHandler_reportError(handler, kErrorClassAlarm, kNumber, 0, 0);
        std::unique_lock<std::mutex> lock(probe.mutex);
        probe.written.wait(lock, [&] { return probe.count > before; });
        double delay = std::chrono::duration<double>(probe.at - sent).count();
        worst = std::max(worst, delay);
        state.SetIterationTime(delay);
    }
    state.counters["worst_us"] = worst * 1e6;
    CErrorHandler_Destroy(handler);
}
BENCHMARK(BM_ReportToOverallStateParameter)->Arg(0)->Arg(39)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
