// The RF-on observer and the fan hour counters on a temporary board with the
// generator's parameter manager and the framework's real clock, side by side
// with their floors in the same run:
// - FanMinuteTick: one minute tick of the four fans (four SRAM writes, a
//   flash backup every 60th tick, the timer re-armed and here cancelled
//   again) against four bare writes of the same SRAM parameters (counters:
//   tick_us, bare_writes_us, ratio);
// - RfEdgeToCounterStart: a write of 5105 with RF on until the observer has
//   sent the counter its start, against a bare event sent to an object on
//   its own thread until dispatched (counters: edge_us, bare_send_us,
//   ratio); counted_us is the time until the counter has also written the
//   start to its SRAM parameter 603.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "generator/CQR77FanHourCounter.h"
#include "generator/CQR77RfOnObserver.h"
#include "generator/OQR77Package.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/counters/OperatingTimeCounterDefs.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A one-shot signal from another thread.
struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    bool raised = false;
    Clock::time_point at{};
    void raise() {
        std::lock_guard<std::mutex> guard(lock);
        at = Clock::now();
        raised = true;
        changed.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> guard(lock);
        const bool done = changed.wait_for(guard, std::chrono::seconds(5), [this] { return raised; });
        raised = false;
        return done;
    }
};

Signal g_started;

int onCycleCount(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    g_started.raise();
    return 0;
}

// The services of the program on a temporary board, taken down afterwards.
class Services {
public:
    Services() {
        root_ = testMakeTempFolder("km09-counters-bench");
        simBoardSetRoot(root_);
        frameworkInit();
        OHardware_init();
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        pm = CParameterManager_getInstance();
        CErrorHandler_getInstance();
        CLoggingManager_getInstance();
    }
    ~Services() {
        frameworkWaitAllIdle(5000);
        COperatingTimeCounter_Destroy(
            static_cast<COperatingTimeCounter*>(packageSingletonGet(eSlotOperatingTimeCounter)));
        CErrorHandler_Destroy(CErrorHandler_getInstance());
        testDestroyLoggingManager(CLoggingManager_getInstance());
        CInterfaceManager_Destroy(static_cast<CInterfaceManager*>(packageSingletonGet(eSlotInterfaceManager)));
        frameworkWaitAllIdle(5000);
        CAccessCodeCalculator_Destroy(
            static_cast<CAccessCodeCalculator*>(packageSingletonGet(eSlotAccessCodeCalculator)));
        testDestroyParameterManager(pm);
        OHardware_destroyAdapter();
        OSystemServicesPackage_init();
        OQR77Package_init();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    CParameterManager* pm = nullptr;

private:
    std::string root_;
};

void BM_FanMinuteTick(benchmark::State& state) {
    Services services;
    // created, not started: the ticks are driven from here
    CQR77FanHourCounter* fans = CQR77FanHourCounter_Create(nullptr);
    if (services.pm == nullptr || fans == nullptr) {
        state.SkipWithError("no parameter manager");
        CQR77FanHourCounter_Destroy(fans);
        return;
    }
    double tick = 0;
    double bare = 0;
    std::uint32_t minute = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        CQR77FanHourCounter_incrementCounters(fans);
        frameworkCancelTimeout(&fans->ric_task, kFanTimerId, &fans->ric_reactive);
        const Clock::time_point t1 = Clock::now();
        ++minute;
        for (int fan = 0; fan < kFanCount; ++fan) {
            CParameterManager_setValue(services.pm, static_cast<std::uint16_t>(kParamFanHourCounter + fan), 1,
                                       &minute, sizeof minute);
        }
        const Clock::time_point t2 = Clock::now();
        tick += micros(t1 - t0);
        bare += micros(t2 - t1);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["tick_us"] = tick / n;
    state.counters["bare_writes_us"] = bare / n;
    state.counters["ratio"] = bare > 0 ? tick / bare : 0;
    CQR77FanHourCounter_Destroy(fans);
}
BENCHMARK(BM_FanMinuteTick)->Iterations(120)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor of an edge: an object on its own thread that raises a signal on
// every event.
struct Receiver {
    RiCTask task;
    RiCReactive reactive;
    Signal dispatched;
};
int receiverDispatch(void* owner, std::int16_t) {
    static_cast<Receiver*>(owner)->dispatched.raise();
    return eventConsumed;
}
void receiverStart(void*) {}
const RiCReactiveVtbl kReceiverVtbl = {receiverDispatch, receiverStart, nullptr, nullptr, nullptr};

void BM_RfEdgeToCounterStart(benchmark::State& state) {
    Services services;
    CQR77RfOnObserver* observer = CQR77RfOnObserver_Create(nullptr);
    if (services.pm == nullptr || observer == nullptr || CQR77RfOnObserver_startBehavior(observer) != 1) {
        state.SkipWithError("no observer");
        CQR77RfOnObserver_Destroy(observer);
        return;
    }
    CParameterManager_addPostWriteObserver(services.pm, kParamVuvudCycleCount, &g_started, onCycleCount);
    const std::uint8_t ready = kSystemStateReady;
    CParameterManager_setValue(services.pm, kParamSystemStatus, 1, &ready, 1);
    frameworkWaitAllIdle(5000);

    auto* receiver = new Receiver();  // zero-filled, as the framework expects
    frameworkTaskInitEx(&receiver->task, "CountersBenchReceiver", 0, 0, 0);
    frameworkReactiveInit(&receiver->reactive, receiver, &receiver->task, &kReceiverVtbl);
    frameworkStartBehavior(&receiver->reactive);
    frameworkTaskStart(&receiver->task);
    auto* event = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));

    double edge = 0;
    double counted = 0;
    double bare = 0;
    bool failed = false;
    for (auto _ : state) {
        const std::uint16_t on = kSpiStatusRfOn;
        const Clock::time_point t0 = Clock::now();
        CParameterManager_setValue(services.pm, kParamSpiStatus, 1, &on, sizeof on);
        while (CQR77RfOnObserver_isIn(observer, eRfOnObserverRfOn) == 0) {
            std::this_thread::yield();
        }
        edge += micros(Clock::now() - t0);
        failed = failed || !g_started.wait();
        counted += micros(g_started.at - t0);

        frameworkEventInit(event, 1, nullptr);
        event->deleteAfterDispatch = 0;
        const Clock::time_point t1 = Clock::now();
        frameworkSendEvent(&receiver->reactive, event, nullptr);
        failed = failed || !receiver->dispatched.wait();
        bare += micros(receiver->dispatched.at - t1);

        // RF off again, outside the figures
        const std::uint16_t off = 0;
        CParameterManager_setValue(services.pm, kParamSpiStatus, 1, &off, sizeof off);
        frameworkWaitAllIdle(5000);
    }
    if (failed) {
        state.SkipWithError("an edge or an event was not seen");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["edge_us"] = edge / n;
    state.counters["counted_us"] = counted / n;
    state.counters["bare_send_us"] = bare / n;
    state.counters["ratio"] = bare > 0 ? edge / bare : 0;

    frameworkTaskCleanup(&receiver->task);
    frameworkReactiveCleanup(&receiver->reactive);
    frameworkFree(event);
    delete receiver;
    CQR77RfOnObserver_Destroy(observer);
}
BENCHMARK(BM_RfEdgeToCounterStart)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
