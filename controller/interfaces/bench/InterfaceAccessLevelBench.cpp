// The access level that the parameter manager asks for on every access from
// outside, while four threads log on, against a level-7 parameter read
// under the same load, and a quiet level-7 read against its floor: a copy of
// the value under a lock. An interface's read of the same parameter in the
// manager's one call, beside the lookups an interface made before it had
// that call (find the parameter for its type, then read by index).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Framework.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CInterfaceManager.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// Times access-level queries and parameter reads on one shared setup, some while four background
// threads keep logging on and some with no such load. The first benchmark that runs builds the
// setup through setup() and later ones reuse it, so registered interfaces and their sessions carry
// over. A LogOnLoad lives on the stack of each loaded benchmark: its constructor starts the
// threads and its destructor joins them, so the load never reaches into a quiet case. The locked
// copy at the end uses none of the setup and gives the cost to compare the quiet reads with.
constexpr std::uint16_t kBenchParameter = 5000;
constexpr int kLoggingThreads = 4;

// Ignores its arguments and returns 0 at once, so the hook adds almost nothing to the cost of a
// log-on.
int interfaceAccessLevelBenchAcceptAny(void*, std::uint16_t, std::uint16_t) { return 0; }

struct Setup {
    CParameterManager* parameters = nullptr;
    CAccessCodeCalculator* calculator = nullptr;
    CInterfaceManager* manager = nullptr;
    InterfaceId ids[kLoggingThreads] = {};
    // The load threads never log on through this interface; the quiet level query and both
    // interface reads use it.
    InterfaceId reader = 0;

    Setup() {
        std::string pattern = testMakeTempFolder("km09-ifc-bench");
        const char* made = pattern.empty() ? nullptr : pattern.c_str();
        simBoardSetRoot(made != nullptr ? made : "/tmp");
        frameworkInit();
        parameters = CParameterManager_Create();
        calculator = CAccessCodeCalculator_Create();
        // Hooks are set for levels 3 to 5, exactly the levels the load threads cycle through.
        // Passing this is sound because the only instance is a static that outlives the
        // benchmarks.
        CAccessCodeCalculator_setLevel3Hook(calculator, this, interfaceAccessLevelBenchAcceptAny);
        CAccessCodeCalculator_setLevel4Hook(calculator, this, interfaceAccessLevelBenchAcceptAny);
        CAccessCodeCalculator_setLevel5Hook(calculator, this, interfaceAccessLevelBenchAcceptAny);
        manager = CInterfaceManager_Create();
        CInterfaceManager_setItsParameterManager(manager, parameters);
        CInterfaceManager_setItsCAccessCodeCalculator(manager, calculator);
        // All four share one name, so only the returned id tells them apart; load thread t uses
        // ids[t].
        for (InterfaceId& id : ids) {
            id = CInterfaceManager_registerInterface(manager, "BenchInterface", 0);
        }
        reader = CInterfaceManager_registerInterface(manager, "BenchReader", 0);
    }
};

// Built on the first call. Each benchmark calls it before its timed loop, so the construction is
// never measured.
Setup& setup() {
    static Setup instance;
    return instance;
}

// Four threads logging on (challenge, level, code) as fast as they can.
class LogOnLoad {
public:
    LogOnLoad() {
        Setup& s = setup();
        for (int t = 0; t < kLoggingThreads; ++t) {
            threads_.emplace_back([this, &s, t] {
                // Looked up once per thread, outside the loop, so the load consists of log-ons and
                // not of session searches.
                CAccessLevelSession* session = CInterfaceManager_findSession(s.manager, s.ids[t]);
                int level = 3;
                while (!stop_.load(std::memory_order_relaxed)) {
                    CAccessLevelSession_newReferenceCode(session);
                    CAccessLevelSession_setRequestedLevel(session, level);
                    // The reference code is simply handed back as the access code, which will do
                    // because the hooks do not look at it.
                    CAccessLevelSession_setAccessCode(session, CAccessLevelSession_getReferenceCode(session));
                    CAccessLevelSession_enterAccessCode(session);
                    CInterfaceManager_retriggerSession(s.manager, s.ids[t]);
                    // Runs 3, 4, 5, 3 and so on, so no level without a hook is requested.
                    level = level == 5 ? 3 : level + 1;
                    logOns_.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
    }
    // A thread tests the flag only between rounds, so the join waits for at most one log-on per
    // thread. Without the join, destroying a running std::thread would terminate the program.
    ~LogOnLoad() {
        stop_.store(true);
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    long logOns() const { return logOns_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> logOns_{0};
    std::vector<std::thread> threads_;
};

void BM_GetAccessLevel_FourThreadsLoggingOn(benchmark::State& state) {
    Setup& s = setup();
    LogOnLoad load;
    for (auto _ : state) {
        // Load thread 1 logs on through this same interface, so the query competes with changes to
        // the very session it asks about.
        benchmark::DoNotOptimize(CInterfaceManager_getAccessLevel(s.manager, s.ids[1]));
    }
    // kIsRate divides the count by the elapsed time: 50000 log-ons in a 2 s run show as 25000.
    state.counters["logOnsPerSecond"] =
        benchmark::Counter(static_cast<double>(load.logOns()), benchmark::Counter::kIsRate);
}
// Wall-clock time is used because waiting for a lock held by a load thread costs no CPU time here
// and would otherwise go unseen.
BENCHMARK(BM_GetAccessLevel_FourThreadsLoggingOn)->UseRealTime();

void BM_Level7ParameterRead_FourThreadsLoggingOn(benchmark::State& state) {
    Setup& s = setup();
    LogOnLoad load;
    std::uint16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CParameterManager_getValue(s.parameters, kBenchParameter, 1, &value, sizeof value));
    }
    state.counters["logOnsPerSecond"] =
        benchmark::Counter(static_cast<double>(load.logOns()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Level7ParameterRead_FourThreadsLoggingOn)->UseRealTime();

void BM_GetAccessLevel_Quiet(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CInterfaceManager_getAccessLevel(s.manager, s.reader));
    }
}
BENCHMARK(BM_GetAccessLevel_Quiet);

void BM_Level7ParameterRead_Quiet(benchmark::State& state) {
    Setup& s = setup();
    std::uint16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CParameterManager_getValue(s.parameters, kBenchParameter, 1, &value, sizeof value));
    }
}
BENCHMARK(BM_Level7ParameterRead_Quiet);

void BM_InterfaceParameterRead_OneCall(benchmark::State& state) {
    Setup& s = setup();
    std::uint16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CParameterManager_readFromInterface(s.parameters, kBenchParameter, 1, s.reader, &value, sizeof value));
    }
}
BENCHMARK(BM_InterfaceParameterRead_OneCall);

void BM_InterfaceParameterRead_LookupThenRead(benchmark::State& state) {
    Setup& s = setup();
    std::uint16_t value = 0;
    for (auto _ : state) {
        CParameter* parameter = CParameterManager_findParameter(s.parameters, kBenchParameter);
        // Nothing uses the type, so DoNotOptimize keeps the result alive and the lookup stays in
        // the measurement.
        benchmark::DoNotOptimize(CParameter_getDataType(parameter));
        benchmark::DoNotOptimize(CParameterManager_getValueFromInterface(s.parameters, kBenchParameter, 1, s.reader,
                                                                         &value, sizeof value));
    }
}
BENCHMARK(BM_InterfaceParameterRead_LookupThenRead);

void BM_Floor_LockedCopy(benchmark::State& state) {
    // Only this benchmark takes the lock, so it is never contended, and the copy has the same two
    // bytes as the parameter reads.
    static std::mutex lock;
    static std::uint16_t stored = 7;
    std::uint16_t value = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(lock);
            std::memcpy(&value, &stored, sizeof value);
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_Floor_LockedCopy);

}  // namespace
