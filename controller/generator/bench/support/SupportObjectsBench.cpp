// The generator's support objects on the simulated board, each side by side
// with the floor it is built on, in one run:
//   BM_UioInterruptToCallback   a power-fail interrupt to a bare receive callback
//                               of the interrupt device (the floor)
//   BM_InterruptToPowerFailSignal  the same interrupt to the power-fail handler's
//                               decision (evVuvudFailOn handled, the failure
//                               signalled to the system start-up object); then
//                               (not timed) the line reads '1', which withdraws
//                               the failure and re-arms the handler
//   BM_NetworkManagerAlone      the network manager of line 1 driven alone from
//                               its list loaded (module file of one module) to
//                               operational (configure, start) against the
//                               simulated slaves of one module
//   BM_SystemCanApplication     the same through the system-CAN application, from
//                               the manager's announcement of the loaded list
// Before each run the manager goes back to its list loaded (not timed).
// The ratios subject/floor are the figures; the slaves run as their own process.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "canopen/OCANopenPackage.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "generator/CQR77Application.h"
#include "generator/CQR77SystemCanApplication.h"
#include "generator/CQR77VuvudFailHandler.h"
#include "generator/GeneratorConfigFiles.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "sim/SimGpio.h"
#include "sim/SimUio.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestBoardRoot.h"
#include "update/CCANopenNetworkManager.h"
#include "update/OUpdatePackage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPowerFailLine = 207;
constexpr long kWaitMs = 5000;

template <typename F>
bool waitUntil(F done, long ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::yield();
    }
    return done();
}

// The board and platform for the whole run: the main task's loop, the CAN
// line on a hub hosted here with the slaves of one module, the singletons.
struct Platform {
    std::string root;
    SimCanHub* hub = nullptr;
    std::unique_ptr<ChildProcess> slaves;
    FrameworkMainLoopThread mainLoop;
    CParameterManager* parameters = nullptr;
    bool ready = false;

    Platform() {
        root = testMakeTempFolder("km09-supportbench");
        if (root.empty() || simBoardSetRoot(root) != 0) {
            return;
        }
        unsetenv("KM09_CAN_BACKEND");
        std::string error;
        hub = SimCanHub_start("can0", -1, 125000, &error);
        if (hub == nullptr || GeneratorConfigFiles_write(root + "/opt/ZQ/prog/config", root + "/sim/canopen") != 0) {
            return;
        }
        std::vector<std::string> argv{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root, "--log", root + "/sim/canopen/sdo.log",
                                      "can0"};
        for (int node : {2, 10, 20}) {
            argv.insert(argv.end(), {"--node", std::to_string(node), "--objects",
                                     root + "/sim/canopen/" + GeneratorConfigFiles_objectsName(node)});
        }
        slaves = std::make_unique<ChildProcess>(argv, true, true);
        std::string line;
        bool joined = false;
        for (int i = 0; i < 50 && !joined; ++i) {
            joined = slaves->readLine(&line, 100) && line.find("ready") != std::string::npos;
        }
        mainLoop.start(5000);
        // the generator package's initialiser sets the device package's state: the line after it
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        OHardware_init();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, kCanLineDefaultBaudCode, kSystemCanMasterNodeId);
        OUpdatePackage_init();
        OInterfacesPackage_init();
        parameters = CParameterManager_getInstance();
        CErrorHandler_getInstance();
        CLoggingManager_getInstance();
        ready = joined && parameters != nullptr;
    }
};

Platform& platform() {
    static Platform* instance = [] {
        auto* made = new Platform;  // lives until the process ends, with the stack's tasks
        // the main task's loop ends before the process's own objects go
        std::atexit([] {
            platform().mainLoop.stop();
        });
        return made;
    }();
    return *instance;
}

// --- power fail -------------------------------------------------------------------------

struct IrqProbe {
    std::mutex lock;
    std::condition_variable arrived;
    long count = 0;
    static int callback(void* instance, void* /*data*/, int /*length*/) {
        auto* me = static_cast<IrqProbe*>(instance);
        std::lock_guard<std::mutex> guard(me->lock);
        ++me->count;
        me->arrived.notify_all();
        return 0;
    }
};

void BM_UioInterruptToCallback(benchmark::State& state) {
    if (!platform().ready) {
        state.SkipWithError("no platform");
        return;
    }
    CAdapter* adapter = OHardware_getAdapter();
    IrqProbe probe;
    const AdapterFd fd = CAdapter_open(adapter, kHwVuvudFail, "", IrqProbe::callback, &probe);
    if (fd < 0) {
        state.SkipWithError("no interrupt device");
        return;
    }
    // the reader listens once a first interrupt came through
    waitUntil([&] {
        simUioRaise(kSimUioPowerFailName);
        std::unique_lock<std::mutex> guard(probe.lock);
        return probe.arrived.wait_for(guard, std::chrono::milliseconds(50), [&] { return probe.count > 0; });
    }, kWaitMs);
    for (auto _ : state) {
        long before = 0;
        {
            std::lock_guard<std::mutex> guard(probe.lock);
            before = probe.count;
        }
        simUioRaise(kSimUioPowerFailName);
        std::unique_lock<std::mutex> guard(probe.lock);
        if (!probe.arrived.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return probe.count > before; })) {
            state.SkipWithError("interrupt lost");
            break;
        }
    }
    CAdapter_close(adapter, fd);
}

void BM_InterruptToPowerFailSignal(benchmark::State& state) {
    if (!platform().ready) {
        state.SkipWithError("no platform");
        return;
    }
    CQR77VuvudFailHandler* handler = CQR77VuvudFailHandler_Create(nullptr);
    CQR77VuvudFailHandler_startBehavior(handler);
    CErrorHandler* errors = CErrorHandler_getInstance();
    auto decided = [&] { return CQR77VuvudFailHandler_getState(handler) == eVuvudFailOn && errors->vuvudFail.load() != 0; };
    auto withdrawn = [&] { return CQR77VuvudFailHandler_getState(handler) == eVuvudFailOff; };
    // An unreadable line keeps the handler polling in its power-fail state
    // until the line reads '1', which withdraws the failure and re-arms it.
    const std::string lineValue = simGpioLinePath(kPowerFailLine, "value");
    auto release = [&] {
        simGpioSetLevel(kPowerFailLine, 1);
        const bool off = waitUntil(withdrawn, kWaitMs);
        TestBoardRoot::writeFile(lineValue, "");
        return off;
    };
    TestBoardRoot::writeFile(lineValue, "");
    // the reader listens once a first interrupt came through
    waitUntil([&] {
        simUioRaise(kSimUioPowerFailName);
        return waitUntil(decided, 50);
    }, kWaitMs);
    release();
    for (auto _ : state) {
        simUioRaise(kSimUioPowerFailName);
        if (!waitUntil(decided, kWaitMs)) {
            state.SkipWithError("no decision");
            break;
        }
        state.PauseTiming();
        const bool off = release();
        if (!off) {
            state.SkipWithError("not withdrawn");
            break;
        }
        state.ResumeTiming();
    }
    frameworkTaskWaitIdle(frameworkMainTask(), kWaitMs);
    CQR77VuvudFailHandler_Cleanup(handler);
}

// --- system CAN -------------------------------------------------------------------------

template <typename Event>
void sendAndWait(CCANopenNetworkManager* manager, Event* event) {
    frameworkSendEvent(&manager->ric_reactive, &event->ric_event, nullptr);
    frameworkTaskWaitIdle(&manager->ric_task, 60000);
}

// The network manager of line 1, brought up once with the module file of one
// module; then back to "assignment loaded" before each timed run (restart,
// pre-operational: the slaves wait for their configuration again).
CCANopenNetworkManager* loadedManager() {
    static CCANopenNetworkManager* manager = [] {
        CCANopenNetworkManager* m = CCANopenNetworkManager_getInstanceOfLine1();
        if (m != nullptr) {
            waitUntil([&] { return CCANopenNetworkManager_getState(m) == eNetworkWaitAssignment; }, kWaitMs);
            sendAndWait(m, evLoadNetworkAssignment_Create(CQR77SystemCanApplication_moduleFile(1)));
            sendAndWait(m, evNetworkConfigure_Create());
            sendAndWait(m, evNetworkOperational_Create());
        }
        return m;
    }();
    if (manager != nullptr) {
        if (CCANopenNetworkManager_getState(manager) == eNetworkOperational) {
            sendAndWait(manager, evNetworkRestart_Create());
        }
        if (CCANopenNetworkManager_getState(manager) == eNetworkConfigured) {
            sendAndWait(manager, evNetworkPreOperational_Create());
        }
    }
    return manager;
}

// Configure and start from "assignment loaded", the manager driven alone.
void BM_NetworkManagerAlone(benchmark::State& state) {
    if (!platform().ready) {
        state.SkipWithError("no platform");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CCANopenNetworkManager* manager = loadedManager();
        state.ResumeTiming();
        if (manager == nullptr || CCANopenNetworkManager_getState(manager) != eNetworkLoaded) {
            state.SkipWithError("not loaded");
            break;
        }
        sendAndWait(manager, evNetworkConfigure_Create());
        sendAndWait(manager, evNetworkOperational_Create());
        if (CCANopenNetworkManager_getState(manager) != eNetworkOperational) {
            state.SkipWithError("not operational");
            break;
        }
    }
}

// The same steps through the system-CAN application: from the manager's
// announcement that the list is loaded to the application's ready state.
void BM_SystemCanApplication(benchmark::State& state) {
    if (!platform().ready) {
        state.SkipWithError("no platform");
        return;
    }
    const std::uint8_t one = 1;
    CParameterManager_setValue(platform().parameters, kParamNrOf12kWModules, kParamSubindex, &one, 1);
    for (auto _ : state) {
        state.PauseTiming();
        CCANopenNetworkManager* manager = loadedManager();
        CQR77SystemCanApplication* app = CQR77SystemCanApplication_Create(0);  // its load meets a loaded list
        CQR77SystemCanApplication_startBehavior(app);
        if (manager != nullptr) {
            frameworkTaskWaitIdle(&manager->ric_task, kWaitMs);
        }
        frameworkTaskWaitIdle(&app->ric_task, kWaitMs);
        state.ResumeTiming();
        CQR77SystemCanApplication_networkStateCallback(app, eNetworkWaitAssignment, eNetworkLoaded, 0);
        const bool operational = waitUntil(
            [&] { return CQR77SystemCanApplication_getState(app) == eSystemCanNetworkOperational; }, 60000);
        if (!operational) {
            state.SkipWithError("not operational");
            CQR77SystemCanApplication_Destroy(app);
            break;
        }
        state.PauseTiming();
        CQR77SystemCanApplication_Destroy(app);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_UioInterruptToCallback)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterruptToPowerFailSignal)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetworkManagerAlone)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemCanApplication)->Iterations(2)->Unit(benchmark::kMillisecond);
