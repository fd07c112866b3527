/*
 * Sets up and tears down the surroundings in which the road benchmarks measure, and supplies a
 * plain timer as their yardstick. Constructing a Road brings up the simulated devices, the
 * packages and the SPI application in a fixed order; its destructor takes them down again so that
 * another Road can follow in the same process. Both change process-wide state, so only one Road
 * may exist at a time. The Ticker is separate from the Road object but needs the framework
 * running: tickerRun starts it, each timeout records a time and schedules the next, and tickerStop
 * ends it.
 */
#ifndef SPI_ROAD_BENCH_SUPPORT_H
#define SPI_ROAD_BENCH_SUPPORT_H

// What the benchmarks of the road to the DSP board share: the road on a
// temporary board with the real parameter manager and the simulated DSP
// board (interlock closed, RF on), and a bare framework timer to measure
// against.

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
#include "framework/FrameworkMainLoopThread.h"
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
#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"
#include "update/OUpdatePackage.h"

namespace spi_bench {

using Clock = std::chrono::steady_clock;

// Keeps the fraction: a duration of 1500 ns gives 1.5.
inline double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The road on a temporary board: CAN hub, platform singletons, the main
// task's loop, the SPI application started as the root starts it.
class Road {
public:
    // Does not report failure itself, so callers must check ready() before measuring. The board
    // root is set first, ahead of the simulated devices and packages that are started on it.
    Road() {
        root_ = testMakeTempFolder("km09-spibench");
        simBoardSetRoot(root_);
        simDspBoardInstall();
        loop_.start(5000);
        // Drops a setting inherited from the environment, so a run does not depend on the shell it
        // was started from.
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
        app_ = CQR77SpiApplication_Create(nullptr, nullptr);
        CQR77SpiApplication_startBehavior(app_);
        // Lets the events of the start-up settle before the control mode is written, and the
        // second wait does the same for the events that write causes.
        frameworkWaitAllIdle(5000);
        // interlock closed and RF on: the actual values follow the nominal ones
        std::uint16_t mode = kSpiCloseInterlockRequest | kSpiRfOnRequest;
        CParameterManager_setValue(pm_, kParamSpiControlMode, 1, &mode, sizeof mode);
        frameworkWaitAllIdle(5000);
    }
    // The hook goes first, so the board stops reporting requests to a benchmark that is finishing.
    // The application is destroyed before the managers, and the waits between the steps let
    // pending events drain before the next objects disappear.
    ~Road() {
        simDspBoardSetRequestHook(nullptr, nullptr);
        frameworkWaitAllIdle(5000);
        CQR77SpiApplication_destroyObjects(app_);
        CQR77SpiApplication_Destroy(app_);
        frameworkWaitAllIdle(5000);
        // the singletons go too, so the next road starts on fresh ones
        CErrorHandler_Destroy(CErrorHandler_getInstance());
        testDestroyLoggingManager(CLoggingManager_getInstance());
        CInterfaceManager_Destroy(static_cast<CInterfaceManager*>(packageSingletonGet(eSlotInterfaceManager)));
        frameworkWaitAllIdle(5000);
        CAccessCodeCalculator_Destroy(
            static_cast<CAccessCodeCalculator*>(packageSingletonGet(eSlotAccessCodeCalculator)));
        // Comes after the application and the other managers, which were created while this one
        // already existed.
        testDestroyParameterManager(pm_);
        OHardware_destroyAdapter();
        // The pointer is fetched while the line is still registered, because OHardware_init below
        // resets the hardware package. The front itself is destroyed only after the CANopen side
        // has terminated, the socket is closed and the registered pointers to fronts are cleared.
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
        // Stopped this late because the idle waits above still rely on the main task's loop to
        // work off events.
        loop_.stop();
        simDspBoardRemove();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Borrowed pointer: the Road keeps ownership and it becomes invalid with the destructor.
    CParameterManager* pm() const { return pm_; }
    // Looks at the state at the moment of the call and does not wait for it.
    bool ready() const { return CQR77SpiApplication_isIn(app_, eSpiApplReady) == 1; }

private:

    std::string root_;
    FrameworkMainLoopThread loop_;
    SimCanHub* hub_ = nullptr;
    CParameterManager* pm_ = nullptr;
    CQR77SpiApplication* app_ = nullptr;
};


// A bare framework timer of a period, rescheduled on each timeout.
struct Ticker {
    // Has no default and must be set before tickerRun, since the first timeout already uses it.
    long periodMs;
    RiCTask task;
    RiCReactive reactive;
    std::mutex lock;
    std::condition_variable ticked;
    // Guarded by lock while the ticker's task runs. Readers wait on ticked and check the size
    // under the same lock.
    std::vector<Clock::time_point> ticks;
};
inline int tickerDispatch(void* owner, std::int16_t id) {
    auto* me = static_cast<Ticker*>(owner);
    if (id != RiC_TIMEOUT_EVENT_ID) {
        return eventNotConsumed;
    }
    {
        std::lock_guard<std::mutex> lock(me->lock);
        me->ticks.push_back(Clock::now());
    }
    me->ticked.notify_all();
    // Each timeout is scheduled anew from here, so delays add up instead of being caught up. With
    // a 10 ms period, a timeout handled 0.2 ms late moves the following ones back by 0.2 ms as
    // well.
    frameworkScheduleTimeout(&me->task, me->periodMs, 1, &me->reactive);
    return eventConsumed;
}
// Schedules only the first timeout, so the first entry in ticks appears about one period after the
// start.
inline void tickerStart(void* owner) {
    auto* me = static_cast<Ticker*>(owner);
    frameworkScheduleTimeout(&me->task, me->periodMs, 1, &me->reactive);
}
inline const RiCReactiveVtbl kTickerVtbl = {tickerDispatch, tickerStart, nullptr, nullptr, nullptr};

// Starts the ticker on a task of its own.
inline void tickerRun(Ticker* ticker, const char* name) {
    // The task must be initialised before the reactive is bound to it, and it is started last,
    // when the behaviour is in place.
    frameworkTaskInitEx(&ticker->task, name, 0, 0, 0);
    frameworkReactiveInit(&ticker->reactive, ticker, &ticker->task, &kTickerVtbl);
    frameworkStartBehavior(&ticker->reactive);
    frameworkTaskStart(&ticker->task);
}
// The task goes first, since its dispatches use the reactive. Call this before the Ticker leaves
// scope, because the framework holds pointers into it.
inline void tickerStop(Ticker* ticker) {
    frameworkTaskCleanup(&ticker->task);
    frameworkReactiveCleanup(&ticker->reactive);
}

}  // namespace spi_bench

#endif
