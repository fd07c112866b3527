// The DSP link's road on the simulated board: a 12-byte frame written to
// hardware 11 until its answer is in the receive callback (the link cycles
// every 10 ms, so the counter "cycle_share" is the latency as a share of
// one cycle), against the bare transfer through the board's ioctl seam (the
// baseline of the ratio). Also the road of an interrupt of the power-fail
// line to its callback.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "sim/SimDevice.h"
#include "sim/SimSpi.h"
#include "sim/SimUio.h"
#include "testsupport/TestBoardRoot.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrameLength = 12;
constexpr double kLinkCycleNs = 10e6;  // the DSP link cycles every 10 ms

// A board root and an adapter for one benchmark run.
struct LinkBoard {
    LinkBoard() {
        std::string pattern = testMakeTempFolder("km09-spi-bench");
        dir = pattern;
        simBoardSetRoot(dir);
        frameworkInit();
        adapter = CAdapter_Create(nullptr, 0);
    }
    ~LinkBoard() {
        CAdapter_Destroy(adapter);
        std::filesystem::remove_all(dir);
    }
    LinkBoard(const LinkBoard&) = delete;
    LinkBoard& operator=(const LinkBoard&) = delete;
    std::string dir;
    CAdapter* adapter = nullptr;
};

// Takes the time the answer arrived and frees the block.
struct AnswerStamp {
    Clock::time_point at;
    static int callback(void* instance, void* data, int /*length*/) {
        static_cast<AnswerStamp*>(instance)->at = Clock::now();
        frameworkFree(data);
        return 0;
    }
};

void BM_SpiTransferThroughSeam(benchmark::State& state) {
    LinkBoard board;
    int fd = open(simBoardPath(kSimSpiPath).c_str(), O_RDWR | O_CLOEXEC);
    std::uint8_t bits = 16;
    simDeviceIoctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits);
    std::uint8_t tx[kFrameLength] = {0x5A};
    std::uint8_t rx[kFrameLength];
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(tx);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(rx);
    transfer.len = kFrameLength;
    for (auto _ : state) {
        benchmark::DoNotOptimize(simDeviceIoctl(fd, SPI_IOC_MESSAGE(1), &transfer));
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpiTransferThroughSeam);

void BM_SpiWriteToCallback(benchmark::State& state) {
    LinkBoard board;
    AnswerStamp stamp;
    AdapterFd fd = CAdapter_open(board.adapter, kHwQr77Dsp, "", AnswerStamp::callback, &stamp);
    std::uint8_t frame[kFrameLength] = {0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xA5};
    double totalNs = 0;
    double worstNs = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (CAdapter_write(board.adapter, fd, frame, kFrameLength) != kFrameLength) {
            state.SkipWithError("write failed");
            break;
        }
        double ns = std::chrono::duration<double, std::nano>(stamp.at - start).count();
        totalNs += ns;
        worstNs = std::max(worstNs, ns);
    }
    CAdapter_close(board.adapter, fd);
    double meanNs = state.iterations() > 0 ? totalNs / static_cast<double>(state.iterations()) : 0;
    state.counters["latency_ns"] = meanNs;
    state.counters["worst_ns"] = worstNs;
    state.counters["cycle_share"] = meanNs / kLinkCycleNs;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpiWriteToCallback);

// Counts interrupt callbacks; the benchmark waits for each.
struct IrqWaiter {
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t count = 0;
    Clock::time_point at;
    static int callback(void* instance, void* /*data*/, int /*length*/) {
        auto* me = static_cast<IrqWaiter*>(instance);
        std::lock_guard<std::mutex> lock(me->mutex);
        me->at = Clock::now();
        ++me->count;
        me->arrived.notify_one();
        return 0;
    }
};

void BM_PowerFailInterruptToCallback(benchmark::State& state) {
    LinkBoard board;
    IrqWaiter waiter;
    AdapterFd fd = CAdapter_open(board.adapter, kHwVuvudFail, "", IrqWaiter::callback, &waiter);
    double totalNs = 0;
    double raiseNs = 0;  // of it, the model's own work (event file, FIFO)
    for (auto _ : state) {
        std::uint64_t before;
        {
            std::lock_guard<std::mutex> lock(waiter.mutex);
            before = waiter.count;
        }
        Clock::time_point start = Clock::now();
        simUioRaise(kSimUioPowerFailName);
        raiseNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (!waiter.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return waiter.count > before; })) {
            state.SkipWithError("no callback");
            break;
        }
        totalNs += std::chrono::duration<double, std::nano>(waiter.at - start).count();
    }
    CAdapter_close(board.adapter, fd);
    double iterations = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
    state.counters["latency_ns"] = totalNs / iterations;
    state.counters["raise_ns"] = raiseNs / iterations;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PowerFailInterruptToCallback)->UseRealTime();

}  // namespace
