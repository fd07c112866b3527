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
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "framework/Framework.h"
#include "generator/CQR77SpiApplication.h"
#include "generator/OQR77Package.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CANopenAccess.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "sim/SimDevice.h"
#include "sim/SimDspBoard.h"
#include "sim/SimSpi.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"
#include "update/OUpdatePackage.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// What the board saw and what the arbiter wrote, with their times.
struct Probe {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Clock::time_point> requests;     // every transfer
    std::uint16_t awaitedPI = 0;
    Clock::time_point sentAt{};                   // first request carrying awaitedPI
    Clock::time_point writtenAt{};                // 5103 written with awaitedPI
    bool sent = false;
    bool written = false;
};
Probe g_probe;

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

// The road on a temporary board: CAN hub, platform singletons, the main
// task's loop, the SPI application started as the root starts it.
class Road {
public:
    Road() {
        root_ = testMakeTempFolder("km09-spibench");
        simBoardSetRoot(root_);
        simDspBoardInstall();
        frameworkInit();
        loop_ = std::thread([] { frameworkStart(); });
        unsetenv("KM09_CAN_BACKEND");
        hub_ = SimCanHub_start("can0", -1, 125000, nullptr);
        OHardware_init();
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, 4, 1);
        OUpdatePackage_init();
        OInterfacesPackage_init();
        pm_ = CParameterManager_getInstance();
        CErrorHandler_getInstance();
        CLoggingManager_getInstance();
        CParameterManager_addPostWriteObserver(pm_, kParamSpiActualValuePI, this, onActualPI);
        app_ = CQR77SpiApplication_Create(nullptr, nullptr);
        CQR77SpiApplication_startBehavior(app_);
        frameworkWaitAllIdle(5000);
        // interlock closed and RF on: the actual values follow the nominal ones
        std::uint16_t mode = kSpiCloseInterlockRequest | kSpiRfOnRequest;
        CParameterManager_setValue(pm_, kParamSpiControlMode, 1, &mode, sizeof mode);
        frameworkWaitAllIdle(5000);
    }
    ~Road() {
        simDspBoardSetRequestHook(nullptr, nullptr);
        frameworkWaitAllIdle(5000);
        CQR77SpiApplication_destroyObjects(app_);
        CQR77SpiApplication_Destroy(app_);
        frameworkWaitAllIdle(5000);
        // the singletons go too, so the next road starts on fresh ones
        CErrorHandler_Destroy(CErrorHandler_getInstance());
        destroyLoggingManager();
        CInterfaceManager_Destroy(static_cast<CInterfaceManager*>(packageSingletonGet(eSlotInterfaceManager)));
        frameworkWaitAllIdle(5000);
        CAccessCodeCalculator_Destroy(
            static_cast<CAccessCodeCalculator*>(packageSingletonGet(eSlotAccessCodeCalculator)));
        destroyParameterManager();
        OHardware_destroyAdapter();
        CCANopenFront* front = OHardware_getCanLine(1);
        USR_Terminate();
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        CAN_CloseSocket(0);
        OHardware_setCanFrontOps(nullptr);
        CANopenAccess_setFronts(nullptr);
        OHardware_init();
        CCANopenFront_Destroy(front);
        if (hub_ != nullptr) {
            SimCanHub_stop(hub_);
        }
        OSystemServicesPackage_init();
        OQR77Package_init();
        frameworkStop();
        loop_.join();
        simDspBoardRemove();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    CParameterManager* pm() const { return pm_; }
    bool ready() const { return CQR77SpiApplication_isIn(app_, eSpiApplReady) == 1; }

private:
    void destroyLoggingManager() {
        CLoggingManager* lm = CLoggingManager_getInstance();
        CEventHistory* event = CLoggingManager_getItsEventHistory(lm);
        CErrorHistory* error = CLoggingManager_getItsErrorHistory(lm);
        CParameterHistory* parameter = CLoggingManager_getItsParameterHistory(lm);
        CCyclicParameterHistory* cyclic = CLoggingManager_getItsCyclicParameterHistory(lm);
        CLoggingManager_Destroy(lm);
        frameworkWaitAllIdle(5000);
        CEventHistory_Destroy(event);
        CErrorHistory_Destroy(error);
        CParameterHistory_Destroy(parameter);
        CCyclicParameterHistory_Destroy(cyclic);
    }
    void destroyParameterManager() {
        std::vector<CParameter*> parameters;
        for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
            if (CParameter* p = CParameterManager_findParameter(pm_, static_cast<std::uint16_t>(index))) {
                parameters.push_back(p);
            }
        }
        CFileSegment* files[] = {CParameterManager_getPowerFailSegment(pm_), CParameterManager_getSramSegment(pm_),
                                 CParameterManager_getFlashSegment(pm_)};
        CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(pm_), CParameterManager_getEepromRegion2(pm_),
                                     CParameterManager_getEepromRegion3(pm_)};
        CParameterManager_Destroy(pm_);
        for (CParameter* p : parameters) {
            CParameter_Destroy(p);
        }
        for (CFileSegment* s : files) {
            CFileSegment_Destroy(s);
        }
        for (CEepromSegment* s : regions) {
            CEepromSegment_Destroy(s);
        }
    }

    std::string root_;
    std::thread loop_;
    SimCanHub* hub_ = nullptr;
    CParameterManager* pm_ = nullptr;
    CQR77SpiApplication* app_ = nullptr;
};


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

// A bare framework timer of the request period, rescheduled on each timeout.
struct Ticker {
    RiCTask task;
    RiCReactive reactive;
    std::mutex lock;
    std::condition_variable ticked;
    std::vector<Clock::time_point> ticks;
};
int tickerDispatch(void* owner, std::int16_t id) {
    auto* me = static_cast<Ticker*>(owner);
    if (id != RiC_TIMEOUT_EVENT_ID) {
        return eventNotConsumed;
    }
    {
        std::lock_guard<std::mutex> lock(me->lock);
        me->ticks.push_back(Clock::now());
    }
    me->ticked.notify_all();
    frameworkScheduleTimeout(&me->task, kSpiRequestPeriodMs, 1, &me->reactive);
    return eventConsumed;
}
void tickerStart(void* owner) {
    auto* me = static_cast<Ticker*>(owner);
    frameworkScheduleTimeout(&me->task, kSpiRequestPeriodMs, 1, &me->reactive);
}
const RiCReactiveVtbl kTickerVtbl = {tickerDispatch, tickerStart, nullptr, nullptr, nullptr};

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
        frameworkTaskInitEx(&ticker.task, "SpiBenchTicker", 0, 0, 0);
        frameworkReactiveInit(&ticker.reactive, &ticker, &ticker.task, &kTickerVtbl);
        frameworkStartBehavior(&ticker.reactive);
        frameworkTaskStart(&ticker.task);
        {
            std::unique_lock<std::mutex> lock(ticker.lock);
            ticker.ticked.wait_for(lock, std::chrono::seconds(10),
                                   [&ticker] { return ticker.ticks.size() > static_cast<std::size_t>(kPeriods); });
        }
        frameworkTaskCleanup(&ticker.task);
        frameworkReactiveCleanup(&ticker.reactive);
        std::lock_guard<std::mutex> lock(ticker.lock);
        timer = deviationMicros(ticker.ticks);
    }
    state.counters["link_jitter_us"] = link;
    state.counters["timer_jitter_us"] = timer;
    state.counters["ratio"] = link / std::max(timer, 1e-3);
}
BENCHMARK(SpiRequestJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
