// The CPU time of an idle ctrl_generator, measured from outside through
// /proc/<pid>/stat over a few seconds once it has settled: the program with
// its CAN line "can0" up (the stack's tasks running, no slave answering)
// against the same program whose line could not start (the host's SocketCAN
// backend chosen, which has no "can0" here), both started in the same run
// on temporary boards with free ports. Beside the CPU time, the wake-ups
// per second of all its threads (their voluntary context switches) and,
// apart, their preemptions. Third, the whole
// program on a board set up as scripts/run.sh sets it up with one module
// (the slaves of the line answering, the PLC exchanging its packages), idle
// once the system is ready.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"

namespace {

constexpr auto kIdleSettle = std::chrono::seconds(4);
constexpr auto kIdleSpan = std::chrono::seconds(4);
constexpr const char kWakeUps[] = "voluntary_ctxt_switches:";
constexpr const char kPreemptions[] = "nonvoluntary_ctxt_switches:";

// User plus system time of the process in seconds; negative when unknown.
double idleProgramCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields after the name: state is the 3rd of the line, utime the 14th, stime the 15th.
    for (int n = 3; n <= 15 && (fields >> field); ++n) {
        if (n == 14 || n == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches of every thread of the process so far, of the kind given
// by the status line's key: each voluntary one ends a sleep, a wake-up of one
// of its threads; the others are preemptions, which follow the host's load.
// Negative when unknown.
double idleProgramSwitches(pid_t pid, const std::string& key) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, std::filesystem::directory_options::skip_permission_denied)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(key, 0) == 0) {
                total += std::stod(line.substr(line.find(':') + 1));
                any = true;
            }
        }
    }
    return any ? total : -1.0;
}

// The CPU share and the wake-ups of the running program over kIdleSpan.
void idleProgramSpan(benchmark::State& state, pid_t pid) {
    for (auto _ : state) {
        const double cpu0 = idleProgramCpuSeconds(pid);
        const double switches0 = idleProgramSwitches(pid, kWakeUps);
        const double preemptions0 = idleProgramSwitches(pid, kPreemptions);
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        const double cpu1 = idleProgramCpuSeconds(pid);
        const double switches1 = idleProgramSwitches(pid, kWakeUps);
        const double preemptions1 = idleProgramSwitches(pid, kPreemptions);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        if (cpu0 < 0 || cpu1 < 0) {
            state.SkipWithError("no process time");
            return;
        }
        state.counters["cpu_percent"] = 100.0 * (cpu1 - cpu0) / wall;
        if (switches0 >= 0 && switches1 >= 0) {
            state.counters["wake_ups_per_s"] = (switches1 - switches0) / wall;
        }
        if (preemptions0 >= 0 && preemptions1 >= 0) {
            state.counters["preemptions_per_s"] = (preemptions1 - preemptions0) / wall;
        }
    }
}

void idleProgramMeasure(benchmark::State& state, const std::vector<std::string>& environment) {
    auto process = CtrlGeneratorProcess::startOnTemporaryBoard({}, environment);
    if (process == nullptr || !process->started() || process->servicePort() == 0) {
        state.SkipWithError("ctrl_generator did not start");
        return;
    }
    std::this_thread::sleep_for(kIdleSettle);
    idleProgramSpan(state, process->pid());
}

void BM_IdleCtrlGeneratorWithItsCanLine(benchmark::State& state) { idleProgramMeasure(state, {}); }
BENCHMARK(BM_IdleCtrlGeneratorWithItsCanLine)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Floor_IdleCtrlGeneratorLineNotStarted(benchmark::State& state) {
    idleProgramMeasure(state, {"KM09_CAN_BACKEND=socketcan"});
}
BENCHMARK(BM_Floor_IdleCtrlGeneratorLineNotStarted)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleCtrlGeneratorOneModuleReady(benchmark::State& state) {
    GeneratorTestBoard board(1, 0, 125000, true);
    if (!board.ok()) {
        state.SkipWithError("no board");
        return;
    }
    board.givePatientSdoTimeout();
    board.start();
    if (board.program() == nullptr || !board.systemReadyPrinted()) {
        state.SkipWithError("not ready in time");
        return;
    }
    std::this_thread::sleep_for(kIdleSettle);
    idleProgramSpan(state, board.program()->pid());
}
BENCHMARK(BM_IdleCtrlGeneratorOneModuleReady)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
