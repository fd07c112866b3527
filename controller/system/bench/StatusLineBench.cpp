// Cost of the restart chain's and the status lamps' device writes on the
// simulated board: one level written to a GPIO line through the adapter
// (each blink or flash edge of the signal outputs), against one byte written
// at the start of the same value file directly (the baseline of the ratio);
// and one trigger write to the watchdog device (what the software watchdog
// does every 500 ms).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapter/CAdapter.h"
#include "system/startup/CSignalOutput.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "sim/SimGpio.h"
#include "testsupport/TestBoardRoot.h"

namespace {

struct StatusLineBenchBoard {
    StatusLineBenchBoard() {
        std::string pattern = testMakeTempFolder("km09-lines");
        dir = pattern;
        simBoardSetRoot(dir);
        frameworkInit();
        adapter = CAdapter_Create(nullptr, 0);
        gpio = CAdapter_open(adapter, kHwGpio252, "out:low", nullptr, nullptr);
        watchdog = CAdapter_open(adapter, kHwWatchdog, "", nullptr, nullptr);
        CAdapter_write(adapter, watchdog, &key, 1000000);
    }
    ~StatusLineBenchBoard() {
        CAdapter_Destroy(adapter);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    CAdapter* adapter = nullptr;
    AdapterFd gpio = -1;
    AdapterFd watchdog = -1;
    int key = 0;
};

StatusLineBenchBoard& statusLineBenchBoard() {
    static StatusLineBenchBoard instance;
    return instance;
}

void BM_PosixLevelWrite(benchmark::State& state) {
    int fd = ::open(simBoardPath(simGpioLinePath(252, "value")).c_str(), O_RDWR | O_CLOEXEC);
    char level = '0';
    for (auto _ : state) {
        level = level == '0' ? '1' : '0';
        benchmark::DoNotOptimize(::pwrite(fd, &level, 1, 0));
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PosixLevelWrite)->Setup([](const benchmark::State&) { statusLineBenchBoard(); });

void BM_AdapterLevelWrite(benchmark::State& state) {
    StatusLineBenchBoard& b = statusLineBenchBoard();
    char level = '0';
    for (auto _ : state) {
        level = level == '0' ? '1' : '0';
        benchmark::DoNotOptimize(CAdapter_write(b.adapter, b.gpio, &level, 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdapterLevelWrite);

// A trigger queues an event to the device's client thread; the writer's
// side is measured, and the client catches up (untimed) every 1024 writes.
void BM_WatchdogTriggerWrite(benchmark::State& state) {
    StatusLineBenchBoard& b = statusLineBenchBoard();
    long count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CAdapter_write(b.adapter, b.watchdog, &b.key, 0));
        if (++count % 1024 == 0) {
            state.PauseTiming();
            frameworkWaitAllIdle(10000);
            state.ResumeTiming();
        }
    }
    frameworkWaitAllIdle(10000);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WatchdogTriggerWrite);

}  // namespace
