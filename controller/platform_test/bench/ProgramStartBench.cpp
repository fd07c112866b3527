// From exec to both TCP ports bound: ctrl_platform (its test application's
// sequence up to the Ethernet step) against ctrl_generator, side by side on
// fresh temporary boards. For ctrl_platform, the parameter access test's
// share of it: from its first label to its last, as the output shows them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform_test/testapp/CParameterAccessTester.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// The limit holds for each wait separately, so a start that hangs can take several times 20 s
// before it is given up.
constexpr int kPortWaitMs = 20000;
constexpr int kStartsPerRun = 10;

void BM_ExecToPortsBound(benchmark::State& state, bool platform) {
    const std::string program = platform ? std::string(KM_CTRL_PLATFORM_PATH) : CtrlGeneratorProcess::programPath();
    // Both sums run over all iterations, so the share at the end is a ratio of totals and long
    // starts weigh more in it.
    double accessSeconds = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        const std::string folder = testMakeTempFolder("km09-start-bench");
        if (folder.empty()) {
            state.SkipWithError("no temporary folder");
            break;
        }
        // The clock starts before the process object exists, so launching the program is part of
        // the measured time.
        const auto start = std::chrono::steady_clock::now();
        std::uint16_t port = 0;
        {
            // Port 0 lets the system pick free ports, which are asked back below. The inner block
            // ends the process object before its board folder is removed.
            CtrlGeneratorProcess process(
                program, {"--root", folder + "/board", "--service-port", "0", "--customer-port", "0"},
                {"KM09_MOUNTED_NFS=1"});
            if (platform && process.waitForOutput(kParameterAccessBlocks[0].writeLabel, kPortWaitMs)) {
                const auto first = std::chrono::steady_clock::now();
                if (process.waitForOutput(kParameterAccessRefusedLabel, kPortWaitMs)) {
                    accessSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
                }
            }
            // 0 means not bound in time. The customer port is asked for only once the service port
            // is there, so port stays 0 if either is missing.
            if (process.servicePort(kPortWaitMs) != 0) {
                port = process.customerPort(kPortWaitMs);
            }
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            totalSeconds += took;
            // Only this span is reported, which leaves out making the folder, ending the process
            // and deleting the folder.
            state.SetIterationTime(took);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (port == 0) {
            state.SkipWithError("the ports were not bound in time");
            break;
        }
    }
    if (platform && totalSeconds > 0) {
        state.counters["access_test_share"] = accessSeconds / totalSeconds;
    }
}

BENCHMARK_CAPTURE(BM_ExecToPortsBound, ctrl_platform, true)
    ->Name("BM_ExecToPortsBound_CtrlPlatform")
    ->UseManualTime()
    ->Iterations(kStartsPerRun)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExecToPortsBound, ctrl_generator, false)
    ->Name("BM_ExecToPortsBound_CtrlGenerator")
    ->UseManualTime()
    ->Iterations(kStartsPerRun)
    ->Unit(benchmark::kMillisecond);

}  // namespace
