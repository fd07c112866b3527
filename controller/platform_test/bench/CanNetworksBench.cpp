// ctrl_platform's CAN networks on the board (platform-config's files, a hub
// and the simulated slave on each line), side by side in one run:
//
//   BM_LinesStarted_Both        exec to both lines 'started'
//   BM_LinesStarted_Line1Alone  exec to line 1 'started', network2.xml absent
//                               (line 2 stays initialized): the floor
//   BM_SignalTickOnTheLines     the sixteen writes of one signal tick as the
//                               lines carry them: from the tick's first PDO of
//                               the master on "can0" to its last PDO on either
//                               line
//   BM_TestersShortestWait      the testers' shortest wait (30 ms) as this
//                               host keeps it: the floor the tick must stay
//                               well below
//
// The figures are the ratios both/alone and tick/wait (counters).

#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform_test/boardconfig/PlatformConfigFiles.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr int kNetBenchWaitMs = 60000;
constexpr int kNetBenchStarts = 3;
constexpr int kNetBenchTicks = 5;
// Given to the slaves on their command line and set on the watchers, so both sides use one rate.
constexpr std::uint32_t kNetBenchBitRate = 500000;
constexpr long kNetBenchShortestWaitMs = 30;  // the module tester's wait before operational
// PDO COB-IDs; once started only the master's transmit PDOs of a tick's
// writes travel (the slaves send on command only)
constexpr std::uint32_t kNetBenchFirstPdoId = 0x180;
constexpr std::uint32_t kNetBenchLastPdoId = 0x57F;
// Must be longer than the pauses between PDOs inside a tick and shorter than the pause between two
// ticks, or ticks would be split or merged.
constexpr auto kNetBenchTickGap = std::chrono::milliseconds(300);  // frames further apart: another tick

// Read in step with the node list below: index 0 pairs "can0" with node 2, index 1 pairs "can1"
// with node 10.
const char* const kNetBenchLines[] = {"can0", "can1"};
const char* const kNetBenchSlaveNodes[] = {"2", "10"};

double netBenchMs(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A board with the board files, a hub on each line and its slave.
struct NetBenchBoard {
    std::string folder;
    std::string root;
    std::vector<std::unique_ptr<ChildProcess>> helpers;

    // Writes the files first, because the slaves are given object files from that folder, then
    // brings up hub and slave line by line. On false the board may be half built; the destructor
    // clears up what exists.
    bool start(bool withLine2) {
        folder = testMakeTempFolder("km09-net-bench");
        if (folder.empty()) {
            return false;
        }
        root = folder + "/board";
        const std::string objects = root + "/sim/canopen";
        if (PlatformConfigFiles_write(root + "/opt/ZQ/prog/config", objects) != 0) {
            return false;
        }
        if (!withLine2) {
            std::filesystem::remove(root + "/opt/ZQ/prog/config/network2.xml");
        }
        for (int i = 0; i < 2; ++i) {
            helpers.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{KM_CANLINE_HUB_TOOL, "--root", root, kNetBenchLines[i]}));
            std::string text;
            // The hub's first output line, awaited for up to 5 s, is the sign to launch the slave
            // that uses the line.
            if (!helpers.back()->readLine(&text, 5000)) {
                return false;
            }
            const std::string node = kNetBenchSlaveNodes[i];
            helpers.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root, "--bitrate",
                                         std::to_string(kNetBenchBitRate), "--log",
                                         objects + "/sdo-" + kNetBenchLines[i] + ".log", kNetBenchLines[i], "--node",
                                         node, "--objects", objects + "/node" + node + ".objects"},
                true, true));
            bool ready = false;
            // Lines without "ready" are skipped, but each uses up one of the 50 attempts; a silent
            // slave is given up after about 5 s.
            for (int n = 0; n < 50 && !ready; ++n) {
                ready = helpers.back()->readLine(&text, 100) && text.find("ready") != std::string::npos;
            }
            if (!ready) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<CtrlGeneratorProcess> program() const {
        return std::make_unique<CtrlGeneratorProcess>(
            KM_CTRL_PLATFORM_PATH,
            std::vector<std::string>{"--root", root, "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09_MOUNTED_NFS=1"});
    }

    // The helpers go before the folder their files are in. The error_code form keeps remove_all
    // from throwing out of a destructor.
    ~NetBenchBoard() {
        helpers.clear();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Counts occurrences that do not overlap, as each search resumes behind the last match: "aa" is
// found twice in "aaaa".
std::size_t netBenchCount(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Counts the message over the program's whole output without telling the lines apart, so lines = 2
// relies on each network reporting it once.
bool netBenchWaitForStarted(CtrlGeneratorProcess* process, std::size_t lines) {
    const std::string started = "SystemCAN Network: 'started'";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetBenchWaitMs);
    while (netBenchCount(process->text(), started) < lines) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // The added \x01 keeps a 'started' already printed by one network from matching, which
        // would end the wait at once while the other is still due.
        process->waitForOutput(started + "\x01", 5);
    }
    return true;
}

// Mean times kept beyond one benchmark so that a later one can form the ratio; 0 means not
// measured.
double gNetBenchBothMs = 0;
double gNetBenchAloneMs = 0;

void BM_LinesStarted(benchmark::State& state, bool both) {
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        // Each iteration gets a fresh board. Building it stays out of the figure, since the clock
        // starts just before the program is launched.
        NetBenchBoard board;
        if (!board.start(both)) {
            state.SkipWithError("the board's lines did not start");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        auto process = board.program();
        const bool started = netBenchWaitForStarted(process.get(), both ? 2 : 1);
        const double took = netBenchMs(std::chrono::steady_clock::now() - start);
        // Ended before the result is looked at, so the program is also stopped when the lines did
        // not start.
        process->endWith(SIGTERM);
        if (!started) {
            state.SkipWithError("the lines were not started in time");
            break;
        }
        // Manual time is given in seconds, hence the division: 2500 ms is reported as 2.5.
        state.SetIterationTime(took / 1000.0);
        totalMs += took;
        ++runs;
    }
    if (runs > 0) {
        (both ? gNetBenchBothMs : gNetBenchAloneMs) = totalMs / runs;
    }
    if (both && gNetBenchAloneMs > 0 && gNetBenchBothMs > 0) {
        state.counters["both_over_line1_alone"] = gNetBenchBothMs / gNetBenchAloneMs;
    }
}

double gNetBenchWaitMs = 0;

// sleep_for may sleep longer than asked but not shorter, so the mean shows what 30 ms really costs
// on this host. It is stored for the signal tick's ratio.
void BM_TestersShortestWait(benchmark::State& state) {
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(kNetBenchShortestWaitMs));
        const double took = netBenchMs(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(took / 1000.0);
        totalMs += took;
        ++runs;
    }
    gNetBenchWaitMs = runs > 0 ? totalMs / runs : 0;
}

void BM_SignalTickOnTheLines(benchmark::State& state) {
    NetBenchBoard board;
    if (!board.start(true)) {
        state.SkipWithError("the board's lines did not start");
        return;
    }
    // The watchers are endpoints in this process, so its own board root is set before they are
    // opened.
    if (simBoardSetRoot(board.root) != 0) {
        state.SkipWithError("no board root");
        return;
    }
    SimCanEndpoint* watchers[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        watchers[i] = SimCanEndpoint_open(kNetBenchLines[i], "tick-watcher");
        if (watchers[i] != nullptr) {
            SimCanEndpoint_setBitRate(watchers[i], kNetBenchBitRate);
            SimCanEndpoint_setStarted(watchers[i], 1);
        }
    }
    // Launched after the watchers are open, so they are already listening when the program starts
    // its lines.
    auto process = board.program();
    if (watchers[0] == nullptr || watchers[1] == nullptr || !netBenchWaitForStarted(process.get(), 2)) {
        state.SkipWithError("the lines were not started in time");
        for (SimCanEndpoint* watcher : watchers) {
            SimCanEndpoint_close(watcher);
        }
        return;
    }
    // drop what came before 'started'
    SimCanFrame frame{};
    // Emptied without waiting, so that start-up frames still queued are not taken for the first
    // tick.
    for (SimCanEndpoint* watcher : watchers) {
        while (SimCanEndpoint_receive(watcher, &frame, 0) == 1) {
        }
    }
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        // one tick: the first PDO on "can0", then frames until a gap of another tick
        using Clock = std::chrono::steady_clock;
        Clock::time_point first{};
        Clock::time_point last{};
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        bool inTick = false;
        // Polls both lines in turn until the tick is over or 5 s have passed. The previous
        // iteration normally ended in the quiet after a tick, so the next PDO on "can0" opens a
        // new one.
        while (Clock::now() < end) {
            bool any = false;
            for (int i = 0; i < 2; ++i) {
                while (SimCanEndpoint_receive(watchers[i], &frame, 1) == 1) {
                    const Clock::time_point now = Clock::now();
                    // By CANopen's default identifiers this range holds the PDOs and leaves out
                    // network management, SYNC and emergency frames below it and SDO and heartbeat
                    // frames above it.
                    const bool pdo = frame.id >= kNetBenchFirstPdoId && frame.id <= kNetBenchLastPdoId;
                    // Only "can0" opens a tick; PDOs seen on "can1" before that are dropped. The
                    // opening frame also sets last, so a tick of a single PDO measures 0.
                    if (!inTick && i == 0 && pdo) {
                        inTick = true;
                        first = now;
                    }
                    if (inTick && pdo) {
                        last = now;
                        any = true;
                    }
                }
            }
            // The gap only detects the end and is not part of the result: PDOs at 0, 4 and 9 ms
            // give 9 ms, though the loop runs on for over 300 ms more.
            if (inTick && !any && Clock::now() - last > kNetBenchTickGap) {
                break;
            }
        }
        const double took = inTick ? netBenchMs(last - first) : 0;
        state.SetIterationTime(took / 1000.0);
        totalMs += took;
        ++runs;
    }
    process->endWith(SIGTERM);
    for (SimCanEndpoint* watcher : watchers) {
        SimCanEndpoint_close(watcher);
    }
    // Uses the wait measured by BM_TestersShortestWait: a mean tick of 6 ms against 30 ms gives
    // 0.2. Without that run there is no counter.
    if (runs > 0 && gNetBenchWaitMs > 0) {
        state.counters["tick_over_shortest_wait"] = (totalMs / runs) / gNetBenchWaitMs;
    }
}

BENCHMARK_CAPTURE(BM_LinesStarted, line1_alone, false)
    ->Name("BM_LinesStarted_Line1Alone")
    ->UseManualTime()
    ->Iterations(kNetBenchStarts)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinesStarted, both, true)
    ->Name("BM_LinesStarted_Both")
    ->UseManualTime()
    ->Iterations(kNetBenchStarts)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestersShortestWait)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignalTickOnTheLines)->UseManualTime()->Iterations(kNetBenchTicks)->Unit(benchmark::kMillisecond);

}  // namespace
