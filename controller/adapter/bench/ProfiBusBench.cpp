// The Profibus DP device on the simulated board.
//
// BM_Vpc3DpCycleOnModel: one DP cycle of the chip driver on the chip model,
// without threads: the master's data exchange (100 bytes each way), the
// interrupt handling and the DP cycle that copies the outputs into the
// image and new inputs to the chip. BM_Vpc3ExchangeOnModelOnly is the
// model's own share (the master's exchange alone), the baseline of the ratio.
//
// BM_ProfiBusInterruptToCallback: from the master's exchange (which raises
// the chip's UIO interrupt) until the 100 output bytes are in the receive
// callback: FIFO wake-up of the reader, interrupt handling, the event to
// the worker, DP cycle, delivery. "raise_ns" is the time of the exchange
// call itself (model and UIO model).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "sim/SimDpMaster.h"
#include "sim/SimVpc3.h"
#include "adapter/profibus/Vpc3.h"
#include "testsupport/TestBoardRoot.h"

namespace {

using Clock = std::chrono::steady_clock;
const char kAppAddress[] = "0x3:0x726:0x3:0x4:0xc1:0x01:0x01:0x06:0x3:0xC0:0x71:0x71:0x3:0xC0:0x8E:0x8E";
const std::uint8_t kWords50[3] = {0xC0, 0x71, 0x71};
constexpr int kData = 100;

// The driver on the model's windows, started, in data exchange; interrupts
// are handled by pump() in the caller's thread.
struct SyncChip {
    SyncChip() {
        simVpc3SetInterruptHook(nullptr, nullptr);
        simVpc3PowerOn();
        SimWindow model{};
        simVpc3ChipWindow(&model);
        chip = Vpc3Window{nullptr, model, model.size};
        simVpc3ResetWindow(&model);
        reset = Vpc3Window{nullptr, model, model.size};
        Vpc3_setWindows(&chip, &reset);
        Vpc3_resetDataExchange();
        Vpc3_setModules(modules);
        ok = Vpc3_init(3, Vpc3_getConfigBuffer(), 0x726) == kVpc3Ok;
        Vpc3_start();
        handled = simVpc3InterruptCount();
        const std::uint8_t dpv1[3] = {0, 0, 0};
        ok = ok && simDpMasterSendPrm(0x726, dpv1, 3) == 1;
        pump();
        ok = ok && simDpMasterSendCfg(kWords50, 3) == 1;
        pump();
        ok = ok && Vpc3_getRelease() == 1;
    }
    ~SyncChip() {
        Vpc3_detach();
        simVpc3PowerOn();
    }
    SyncChip(const SyncChip&) = delete;
    SyncChip& operator=(const SyncChip&) = delete;
    void pump() {
        while (handled < simVpc3InterruptCount()) {
            ++handled;
            Vpc3_isr();
            Vpc3_dpCycle();
        }
    }
    std::uint8_t modules[17] = {3, 0, 4, 0xC1, 0x01, 0x01, 0x06, 3, 0xC0, 0x71, 0x71, 0, 3, 0xC0, 0x8E, 0x8E, 0};
    Vpc3Window chip{};
    Vpc3Window reset{};
    unsigned long handled = 0;
    bool ok = false;
};

void BM_Vpc3DpCycleOnModel(benchmark::State& state) {
    SyncChip chip;
    if (!chip.ok) {
        state.SkipWithError("no data exchange");
        return;
    }
    std::uint8_t output[kData];
    std::uint8_t input[kData];
    std::uint8_t seen[kData];
    std::uint8_t round = 0;
    for (auto _ : state) {
        std::fill(output, output + kData, ++round);
        Vpc3_writeInputs(output);  // new inputs every cycle, as the application writes them
        simDpMasterExchange(output, kData, input, kData);
        chip.pump();
        Vpc3_copyOutputs(seen);
        benchmark::DoNotOptimize(seen);
    }
    if (seen[0] != round) {
        state.SkipWithError("outputs did not arrive");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vpc3DpCycleOnModel);

void BM_Vpc3ExchangeOnModelOnly(benchmark::State& state) {
    SyncChip chip;
    std::uint8_t output[kData] = {};
    std::uint8_t input[kData];
    for (auto _ : state) {
        benchmark::DoNotOptimize(simDpMasterExchange(output, kData, input, kData));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vpc3ExchangeOnModelOnly);

// A board root and an adapter for one benchmark run.
struct Board {
    Board() {
        std::string pattern = testMakeTempFolder("km09-profibus-bench");
        dir = pattern;
        simVpc3PowerOn();
        simBoardSetRoot(dir);
        frameworkInit();
        adapter = CAdapter_Create(nullptr, 0);
    }
    ~Board() {
        CAdapter_Destroy(adapter);
        std::filesystem::remove_all(dir);
        simVpc3PowerOn();
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    std::string dir;
    CAdapter* adapter = nullptr;
};

struct OutputWaiter {
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t count = 0;
    std::uint8_t first = 0;
    Clock::time_point at;
    static int callback(void* instance, void* data, int /*length*/) {
        auto* me = static_cast<OutputWaiter*>(instance);
        std::lock_guard<std::mutex> lock(me->mutex);
        me->at = Clock::now();
        me->first = static_cast<std::uint8_t*>(data)[0];
        ++me->count;
        frameworkFree(data);
        me->arrived.notify_one();
        return 0;
    }
};

void BM_ProfiBusInterruptToCallback(benchmark::State& state) {
    Board board;
    OutputWaiter waiter;
    AdapterFd fd = CAdapter_open(board.adapter, kHwProfiBus, kAppAddress, OutputWaiter::callback, &waiter);
    if (fd < 0 || simDpMasterStartUp(0x726, kWords50, 3, 5000) != 1) {
        state.SkipWithError("no data exchange");
        return;
    }
    std::uint8_t output[kData];
    std::uint8_t round = 0;
    double totalNs = 0;
    double worstNs = 0;
    double raiseNs = 0;
    for (auto _ : state) {
        std::uint64_t before;
        {
            std::lock_guard<std::mutex> lock(waiter.mutex);
            before = waiter.count;
        }
        std::fill(output, output + kData, ++round);
        Clock::time_point start = Clock::now();
        simDpMasterExchange(output, kData, nullptr, 0);
        raiseNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (!waiter.arrived.wait_for(lock, std::chrono::seconds(5),
                                     [&] { return waiter.count > before && waiter.first == round; })) {
            state.SkipWithError("no delivery");
            break;
        }
        double ns = std::chrono::duration<double, std::nano>(waiter.at - start).count();
        totalNs += ns;
        worstNs = std::max(worstNs, ns);
    }
    CAdapter_close(board.adapter, fd);
    double iterations = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
    state.counters["latency_ns"] = totalNs / iterations;
    state.counters["worst_ns"] = worstNs;
    state.counters["raise_ns"] = raiseNs / iterations;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfiBusInterruptToCallback)->UseRealTime();

}  // namespace
