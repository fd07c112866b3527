// The road to the master DSP board on the real parameter manager, with the
// simulated DSP board on the SPI model and the framework's real clock,
// side by side with its floors in the same run:
// - SpiRoundTrip: a new nominal value's round trip, from the link's send
//   (the request reaching the board) to the arbiter's write of the actual
//   value that the reply brings back, against the bare 12-byte transfer
//   through the SPI model (counters: round_trip_us, bare_transfer_us, ratio);
// - SpiRequestJitter: the spacing of idle requests (10 ms period) against a
//   bare framework timer of the same period rescheduled on its own task
//   (counters: mean absolute deviation from 10 ms of each, and their ratio).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SpiRoadBenchSupport.h"

namespace {

using spi_bench::Clock;
using spi_bench::micros;
using spi_bench::Road;
using spi_bench::Ticker;

// What the board saw and what the arbiter wrote, with their times.
struct SpiRoadProbe {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Clock::time_point> requests;     // every transfer
    std::uint16_t awaitedPI = 0;
    Clock::time_point sentAt{};                   // first request carrying awaitedPI
    Clock::time_point writtenAt{};                // 5103 written with awaitedPI
    bool sent = false;
    bool written = false;
};
SpiRoadProbe g_probe;

void onRequest(void*, const std::uint8_t* request, int length) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(g_probe.lock);
    g_probe.requests.push_back(now);
    if (length == 12 && !g_probe.sent &&
        static_cast<std::uint16_t>(request[4] << 8 | request[5]) == g_probe.awaitedPI) {
        g_probe.sentAt = now;
        g_probe.sent = true;
    }
}

int onActualPI(void*, std::uint16_t, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
    const Clock::time_point now = Clock::now();
    std::uint16_t pi = 0;
    std::memcpy(&pi, value, sizeof pi);
    std::lock_guard<std::mutex> lock(g_probe.lock);
    if (pi == g_probe.awaitedPI && g_probe.sent && !g_probe.written) {
        g_probe.writtenAt = now;
        g_probe.written = true;
        g_probe.changed.notify_all();
    }
    return 0;
}

// One bare 12-byte transfer through the SPI model to the board.
double bareTransferMicros(int fd) {
    // header 0x0104, control word 0x0104, check word 0
    const std::uint8_t tx[12] = {0x01, 0x04, 0x01, 0x04, 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t rx[12] = {};
    spi_ioc_transfer t{};
    t.tx_buf = reinterpret_cast<uintptr_t>(tx);
    t.rx_buf = reinterpret_cast<uintptr_t>(rx);
    t.len = sizeof tx;
    const Clock::time_point start = Clock::now();
    simDeviceIoctl(fd, SPI_IOC_MESSAGE(1), &t);
    return micros(Clock::now() - start);
}

void SpiRoundTrip(benchmark::State& state) {
    Road road;
    Road* r = &road;
    if (!r->ready()) {
        state.SkipWithError("the SPI application did not become ready");
        return;
    }
    CParameterManager_addPostWriteObserver(r->pm(), kParamSpiActualValuePI, r, onActualPI);
    const int fd = open(simBoardPath(kSimSpiPath).c_str(), O_RDWR | O_CLOEXEC);
    simDspBoardSetRequestHook(onRequest, nullptr);
    double roundTrip = 0;
    double bare = 0;
    long count = 0;
    std::uint16_t next = 1000;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(g_probe.lock);
            g_probe.awaitedPI = ++next;
            g_probe.sent = false;
            g_probe.written = false;
        }
        CParameterManager_setValue(r->pm(), kParamSpiNominalValuePI, 1, &next, sizeof next);
        std::unique_lock<std::mutex> lock(g_probe.lock);
        if (!g_probe.changed.wait_for(lock, std::chrono::seconds(2), [] { return g_probe.written; })) {
            state.SkipWithError("no reply reached the arbiter");
            break;
        }
        const double trip = micros(g_probe.writtenAt - g_probe.sentAt);
        lock.unlock();
        const double floor = bareTransferMicros(fd);
        state.SetIterationTime(trip / 1e6);
        roundTrip += trip;
        bare += floor;
        ++count;
    }
    simDspBoardSetRequestHook(nullptr, nullptr);
    close(fd);
    if (count > 0) {
        state.counters["round_trip_us"] = roundTrip / static_cast<double>(count);
        state.counters["bare_transfer_us"] = bare / static_cast<double>(count);
        state.counters["ratio"] = roundTrip / std::max(bare, 1e-9);
    }
}
BENCHMARK(SpiRoundTrip)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// --- jitter -----------------------------------------------------------------------

// Mean absolute deviation of the spacings from the period, in µs.
double deviationMicros(const std::vector<Clock::time_point>& times) {
    if (times.size() < 3) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 2; i < times.size(); ++i) {  // the first spacing follows the start
        sum += std::fabs(micros(times[i] - times[i - 1]) - kSpiRequestPeriodMs * 1000.0);
    }
    return sum / static_cast<double>(times.size() - 2);
}

void SpiRequestJitter(benchmark::State& state) {
    Road road;
    Road* r = &road;
    if (!r->ready()) {
        state.SkipWithError("the SPI application did not become ready");
        return;
    }
    constexpr int kPeriods = 200;
    double link = 0;
    double timer = 0;
    for (auto _ : state) {
        // the link's idle requests: nothing changes, so only its cycle sends
        {
            std::lock_guard<std::mutex> lock(g_probe.lock);
            g_probe.requests.clear();
            g_probe.sent = true;  // no awaited value
        }
        simDspBoardSetRequestHook(onRequest, nullptr);
        const unsigned long start = simDspBoardState().requests;
        simDspBoardWaitRequests(start + kPeriods + 1, 10000);
        simDspBoardSetRequestHook(nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(g_probe.lock);
            link = deviationMicros(g_probe.requests);
        }
        // the bare timer, alone on its task meanwhile the link keeps running
        Ticker ticker{};
        ticker.periodMs = kSpiRequestPeriodMs;
        spi_bench::tickerRun(&ticker, "SpiBenchTicker");
        {
            std::unique_lock<std::mutex> lock(ticker.lock);
            ticker.ticked.wait_for(lock, std::chrono::seconds(10),
                                   [&ticker] { return ticker.ticks.size() > static_cast<std::size_t>(kPeriods); });
        }
        spi_bench::tickerStop(&ticker);
        std::lock_guard<std::mutex> lock(ticker.lock);
        timer = deviationMicros(ticker.ticks);
    }
    state.counters["link_jitter_us"] = link;
    state.counters["timer_jitter_us"] = timer;
    state.counters["ratio"] = link / std::max(timer, 1e-3);
}
BENCHMARK(SpiRequestJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
