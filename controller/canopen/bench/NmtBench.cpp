// NMT figures, each beside its baseline in the same run:
//   - the delay from a node's last heartbeat to its loss report (stack
//     milliseconds, timer passes run by hand), against its heartbeat time;
//   - a full reset sequence of the own node (and one of communication only)
//     on the user-space line;
//   - one 10 ms period of the NMT work (work step and three supervision
//     steps) with 126 supervised heartbeat nodes, against the same period
//     with an empty node table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "canopen/CANDriver.h"
#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/NmtMaster.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/Obd.h"
#include "canopen/USRHooks.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint8_t kNmtBenchLine = 1;
constexpr std::uint8_t kOwnNode = 127;
constexpr std::uint8_t kBitRateIndex = 4;
constexpr std::uint32_t kBitRate = 125000;

struct Reports {
    int lost = 0;
    std::uint16_t lostAt = 0;
};

Reports g_reports;

void nodeState(std::uint8_t, std::uint8_t state, std::uint8_t)
{
    if (state == NMT_NODE_LOST) {
        ++g_reports.lost;
        g_reports.lostAt = CRT_Tick.load();
    }
}

// Line 1 started as node 127 on the user-space line "can1" of a temporary
// board root; kept for the whole run.
struct StartedLine {
    StartedLine()
    {
        std::string pattern = testMakeTempFolder("km09-nmtbench");
        dir = pattern;
        simBoardSetRoot(dir);
        hub = SimCanHub_start("can1", -1, kBitRate, nullptr);
        DLL_InitLines();
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
            if (!CRT_ObdSemaphore[line])
                CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore");
        }
        NMT_ResetLines();
        NMT_InstallStackServices();
        USR_Hooks hooks{};
        hooks.postNodeState = nodeState;
        USR_SetHooks(&hooks);
        image.assign(kObdProcessImageSize, 0);
        NMT_ClearResetPhase(kNmtBenchLine);
        while (NMT_StartNetwork(kNmtBenchLine, NMT_OPTION_MASTER | NMT_OPTION_SYNC_PRODUCER, image.data(), kOwnNode,
                                kBitRateIndex) == CO_PENDING) {
        }
        ok = NMT_GetOwnState(kNmtBenchLine) == 127;
    }
    ~StartedLine()
    {
        CAN_CloseSocket(kNmtBenchLine);
        SimCanHub_stop(hub);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    SimCanHub* hub = nullptr;
    std::vector<std::uint8_t> image;
    bool ok = false;
};

StartedLine& line()
{
    static StartedLine started;
    return started;
}

// Runs the reset of the own node to its end: NMT_Process calls.
int runReset(std::uint8_t (*command)(std::uint8_t, std::uint8_t))
{
    command(kNmtBenchLine, kOwnNode);
    int calls = 0;
    while (NMT_Process(kNmtBenchLine, NMT_PROCESS_CYCLIC) == CO_PENDING)
        ++calls;
    return calls;
}

// One 10 ms period of the main task's NMT work without the frames.
void period()
{
    for (int k = 0; k < 10; ++k)
        NMT_TimerTick();
    NMT_Process(kNmtBenchLine, NMT_PROCESS_CYCLIC);
    for (int k = 0; k < 3; ++k)
        NMT_SuperviseNodes(kNmtBenchLine);
}

void BM_HeartbeatLossDelay(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line start failed");
        return;
    }
    const auto heartbeat = static_cast<std::uint16_t>(state.range(0));
    runReset(&NMT_ResetCommunication);
    NMT_AddNode(kNmtBenchLine, 5, heartbeat, 0, 3);
    const std::uint8_t row = static_cast<std::uint8_t>(NMT_FindNode(kNmtBenchLine, 5));
    std::mt19937 random(7);
    double sum = 0;
    int worst = 0;
    long n = 0;
    for (auto _ : state) {
        // A random phase of the passive check's rotating row.
        for (int k = static_cast<int>(random() % 43); k > 0; --k)
            period();
        g_reports = Reports{};
        NMT_ReceiveErrorControl(kNmtBenchLine, row, 0x05);
        const std::uint16_t last = CRT_Tick.load();
        while (g_reports.lost == 0)
            period();
        const int delay = static_cast<std::uint16_t>(g_reports.lostAt - last);
        sum += delay;
        worst = std::max(worst, delay);
        ++n;
    }
    state.counters["heartbeat_ms"] = heartbeat;
    state.counters["delay_ms_mean"] = sum / static_cast<double>(n);
    state.counters["delay_ms_max"] = worst;
    state.counters["delay_over_heartbeat"] = sum / static_cast<double>(n) / heartbeat;
}
BENCHMARK(BM_HeartbeatLossDelay)->Arg(100)->Arg(500)->Arg(1000)->Arg(5000)->Iterations(200);

void BM_FullResetSequence(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line start failed");
        return;
    }
    long calls = 0;
    for (auto _ : state)
        calls += runReset(&NMT_ResetNode);
    state.counters["work_steps"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullResetSequence)->Unit(benchmark::kMicrosecond);

void BM_CommunicationResetSequence(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line start failed");
        return;
    }
    long calls = 0;
    for (auto _ : state)
        calls += runReset(&NMT_ResetCommunication);
    state.counters["work_steps"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CommunicationResetSequence)->Unit(benchmark::kMicrosecond);

// range(0): supervised heartbeat nodes (0 = empty table); range(1): 1 active
// supervision, 0 passive check.
void BM_SupervisionPeriod(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line start failed");
        return;
    }
    const int nodes = static_cast<int>(state.range(0));
    const bool active = state.range(1) != 0;
    runReset(&NMT_ResetCommunication);
    for (int node = 1; node <= nodes; ++node)
        NMT_AddNode(kNmtBenchLine, static_cast<std::uint8_t>(node), 30000, 0, 3);
    auto refresh = [&] {
        for (int row = 0; row < nodes; ++row)
            NMT_ReceiveErrorControl(kNmtBenchLine, static_cast<std::uint8_t>(row), 0x7F);
    };
    if (active)
        NMT_StartSupervision(kNmtBenchLine, 0);
    refresh();
    g_reports = Reports{};
    long k = 0;
    for (auto _ : state) {
        period();
        if (++k % 2000 == 0) {
            state.PauseTiming();
            refresh();
            state.ResumeTiming();
        }
    }
    state.counters["lost"] = g_reports.lost;
    NMT_StopSupervision(kNmtBenchLine, 0);
}
BENCHMARK(BM_SupervisionPeriod)->Args({0, 0})->Args({126, 0})->Args({126, 1});

}  // namespace
