// The Profibus data handlers on the system CAN line, side by side in one run:
//   BM_MdfDownload/N        the output handler's full module-data download for
//                           N modules (1, 8): error reset to Idle, its three
//                           500 ms step delays skipped on the test clock
//   BM_MdfDownloadFloor/N   the floor: the same item writes through the
//                           parameter manager (each one SDO round trip to its
//                           node) in the same order, plus the handler's pause
//                           of 5 ms after every channel
//   BM_SourceWriteObserved  a write of a source (S_DSP_MDF_AI_PI_A, 1000) with
//                           the input handler's observer refreshing its channel
//   BM_SourceWriteAlone     the floor: the same write without the observer
// The simulated master DSP and eight module DSPs run as their own process;
// a small table answers that every node is operational.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "base/CUtil.h"
#include "canopen/CCANopenFront.h"
#include "canopen/OCANopenPackage.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "generator/GeneratorConfigFiles.h"
#include "generator/GeneratorDeviceFamilies.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "generator/profibus/ProfibusHandlerDefs.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CANopenAccess.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint16_t kSourcePiA = 1000;  // S_DSP_MDF_AI_PI_A, the source of analog input 1
// Bound in milliseconds for each wait until a handler's task is idle. It is generous because a
// download with eight modules makes 2798 writes and 242 pauses while the wait runs.
constexpr long kWaitMs = 120000;

int gAnchor;
CCANopenNetworkManager* line1Manager() { return reinterpret_cast<CCANopenNetworkManager*>(&gAnchor); }
CCANopenNetworkManager* noManager() { return nullptr; }
CCANopenMasterNode* masterOf(CCANopenNetworkManager*) { return reinterpret_cast<CCANopenMasterNode*>(&gAnchor); }
std::uint8_t operational(CCANopenNetworkManager*, std::uint8_t) { return 4; }
std::uint8_t masterNodeId(CCANopenMasterNode*) { return 1; }
const CANopenNetworkServices kNetwork = {line1Manager, noManager, masterOf, operational, masterNodeId};

// The board and platform for the whole run.
struct Platform {
    std::string root;
    SimCanHub* hub = nullptr;
    std::unique_ptr<ChildProcess> slaves;
    FrameworkMainLoopThread mainLoop;
    CParameterManager* parameters = nullptr;
    // Stays false on each early return of the constructor, and every benchmark checks it before
    // touching parameters or handlers.
    bool ready = false;

    Platform() {
        root = testMakeTempFolder("km09-profibusbench");
        if (root.empty() || simBoardSetRoot(root) != 0) {
            return;
        }
        unsetenv("KM09_CAN_BACKEND");
        std::string error;
        hub = SimCanHub_start("can0", -1, 125000, &error);
        // This must come before the slave process starts: the files written to sim/canopen include
        // the object lists named in its --objects arguments.
        if (hub == nullptr || GeneratorConfigFiles_write(root + "/opt/ZQ/prog/config", root + "/sim/canopen") != 0) {
            return;
        }
        std::vector<std::string> argv{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root, "--log", root + "/sim/canopen/sdo.log",
                                      "can0"};
        // The slaves for all modules are started once, whatever count a benchmark uses later.
        // setModules changes only the parameter, so runs with 1 and 8 modules share the same line
        // and the same processes.
        std::vector<int> nodes{kMasterDspNode};
        for (int m = 0; m < kGeneratorMaxModules; ++m) {
            nodes.push_back(kFirstModuleDspNode + m);
        }
        for (int node : nodes) {
            argv.insert(argv.end(), {"--node", std::to_string(node), "--objects",
                                     root + "/sim/canopen/" + GeneratorConfigFiles_objectsName(node)});
        }
        slaves = std::make_unique<ChildProcess>(argv, true, true);
        std::string line;
        bool joined = false;
        // Lines without "ready" are read and dropped, and each read counts as one of the 100
        // tries. A failure here does not end the setup; it only keeps ready false at the end.
        for (int i = 0; i < 100 && !joined; ++i) {
            joined = slaves->readLine(&line, 100) && line.find("ready") != std::string::npos;
        }
        mainLoop.start(5000);
        // From here on framework timeouts pass only when a benchmark advances the clock. That is
        // how BM_MdfDownload skips the step delays; a handler left waiting on a timer would
        // otherwise never move on.
        frameworkUseTestClock(1);
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        OHardware_init();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, 4, kSystemCanMasterNode);
        OInterfacesPackage_init();
        CANopenAccess_setNetwork(&kNetwork);
        parameters = CParameterManager_getInstance();
        CErrorHandler_getInstance();
        CLoggingManager_getInstance();
        CCANopenFront* front = OHardware_getCanLine(1);
        // Polls about once a millisecond, up to 3000 times, since the front starts up on its own.
        // A null front skips the loop and is caught in the condition below.
        for (int k = 0; k < 3000 && front != nullptr && CCANopenFront_isRunning(front) != 1; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::uint8_t ready1 = kApplStatusReady;
        // The order of the operands matters: the application status is written only once the
        // slaves have joined and the line is running, and a failed write also leaves the platform
        // not ready.
        ready = joined && parameters != nullptr && front != nullptr && CCANopenFront_isRunning(front) == 1 &&
                CParameterManager_setValue(parameters, kParamApplStatusSystemCan, kParamSubindex, &ready1, 1) == 0;
    }
};

// Built on the first call, so the setup cost falls before any timed loop. A failed setup is not
// tried again: the same instance is returned with ready false, and each benchmark reports an
// error.
Platform& platform() {
    static Platform* instance = [] {
        auto* made = new Platform;  // lives until the process ends, with the stack's tasks
        // The instance is never deleted, so no destructor would stop the loop thread; this exit
        // handler does it instead.
        std::atexit([] {
            platform().mainLoop.stop();
        });
        return made;
    }();
    return *instance;
}

bool setModules(int modules) {
    const auto count = static_cast<std::uint8_t>(modules);
    return CParameterManager_setValue(platform().parameters, kParamNrOf12kWModules, kParamSubindex, &count, 1) == 0;
}

// The size of T becomes the length of the parameter write. Callers therefore pass the table's
// fields unconverted; a plain literal such as 0 would be an int and be written with sizeof(int)
// bytes.
template <typename T>
bool write(std::uint16_t index, T value) {
    const int result = CParameterManager_setValue(platform().parameters, index, kParamSubindex, &value, sizeof value);
    if (result != 0) {
        std::printf("ProfibusDataHandlersBench: parameter %u has any error %i\n", index, result);
    }
    return result == 0;
}

void pause() { CUtil_sleepNanoseconds(kPbOutputChannelPauseNs); }

// The floor: the download's item writes in the handler's order, with its pauses.
bool writeAll(CQR77ProcessDataTable* t, int modules) {
    // The channel base taken at the module count serves as the end of the loop, one past the last
    // module's channels. By the figures in setCounters that is 14 + 19 * modules: 33 channels for
    // one module, 166 for eight.
    for (int ch = 0; ch < OQR77Package_moduleChannelBase(static_cast<unsigned>(modules)); ++ch) {
        const CQR77AnalogInputIndexes at = CQR77ProcessDataTable_getAnalogInputIndexes(t, ch);
        const CQR77ProcessDataEntry v = CQR77ProcessDataTable_getAnalogInputValues(t, ch);
        // Fifteen writes per channel, joined with && so that they run strictly in this order and
        // stop at the first failure. The order has to stay that of the handler, or the floor no
        // longer measures the same sequence.
        if (!(write(at.minValueIndex, v.minValue) && write(at.maxValueIndex, v.maxValue) &&
              write(at.alarmLowerLimitIndex, v.alarmLowerLimit) && write(at.alarmUpperLimitIndex, v.alarmUpperLimit) &&
              write(at.warningLowerLimitIndex, v.warningLowerLimit) &&
              write(at.warningUpperLimitIndex, v.warningUpperLimit) && write(at.timeValueIndex, v.timeValue) &&
              write(at.timeFactorIndex, v.timeFactor) && write(at.flagIndex, v.flag) &&
              write(at.exponentIndex, v.exponent) && write(at.filfacRealValueIndex, v.filfacRealValue) &&
              write(at.filfacDisplayValueIndex, v.filfacDisplayValue) &&
              write(at.quadfacDisplayValueIndex, v.quadfacDisplayValue) &&
              write(at.channelIdentIndex, v.channelIdent) && write(at.factorPercentIndex, v.factorPercent))) {
            return false;
        }
        pause();
    }
    for (int ch = 0; ch < 4; ++ch) {
        const CQR77AnalogOutputIndexes at = CQR77ProcessDataTable_getAnalogOutputIndexes(t, ch);
        const CQR77AnalogOutputValues v = CQR77ProcessDataTable_getAnalogOutputValues(t, ch);
        if (!(write(at.minValueIndex, v.minValue) && write(at.maxValueIndex, v.maxValue) &&
              write(at.exponentIndex, v.exponent) && write(at.channelIdentIndex, v.channelIdent) &&
              write(at.correctionFactorIndex, v.correctionFactor))) {
            return false;
        }
        pause();
    }
    // The record base works as an end in the same way: 8 + 8 * modules records, so 16 for one
    // module and 72 for eight, with four writes each.
    for (int ch = 0; ch < OQR77Package_moduleRecordBase(static_cast<unsigned>(modules)); ++ch) {
        const CQR77DigitalIOIndexes at = CQR77ProcessDataTable_getDigitalIOIndexes(t, ch);
        const CQR77DigitalIOValues v = CQR77ProcessDataTable_getDigitalIOValues(t, ch);
        if (!(write(at.channelIdentIndex, v.channelIdent) && write(at.timeValueIndex, v.timeValue) &&
              write(at.timeFactorIndex, v.timeFactor) && write(at.flagIndex, v.flag))) {
            return false;
        }
        pause();
    }
    return true;
}

void setCounters(benchmark::State& state, int modules) {
    // Mirrors the loops of writeAll and must change with them. One module gives 15 * 33 + 20 + 4 *
    // 16 = 579 writes and 33 + 4 + 16 = 53 pauses; eight give 2490 + 20 + 288 = 2798 writes and
    // 242 pauses.
    const double writes = 15.0 * (14 + 19 * modules) + 20 + 4.0 * (8 + 8 * modules);
    state.counters["writes"] = writes;
    state.counters["pauses"] = (14 + 19 * modules) + 4 + (8 + 8 * modules);
}

void BM_MdfDownload(benchmark::State& state) {
    const int modules = static_cast<int>(state.range(0));
    if (!platform().ready || !setModules(modules)) {
        state.SkipWithError("no platform");
        return;
    }
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(5);
    CQR77ProfibusOutputHandler* handler = CQR77ProfibusOutputHandler_Create(table, 5);
    CQR77ProfibusOutputHandler_startBehavior(handler);
    for (auto _ : state) {
        evPbErrorReset* reset = evPbErrorReset_Create();
        frameworkSendEvent(&handler->ric_reactive, &reset->ric_event, nullptr);
        // Idle here means that the task has nothing left to process, not that the handler is in
        // its Idle state. Waiting first lets the handler react to the reset, so that the loop
        // below does not test the state too early.
        frameworkTaskWaitIdle(&handler->ric_task, kWaitMs);
        // Each round advances the clock by one step delay and then lets the task finish the work
        // this released. The limit of 12 leaves room beyond the three expected delays and keeps a
        // handler that never returns to Idle from looping forever; the status check after the loop
        // then decides.
        for (int step = 0; step < 12 && CQR77ProfibusOutputHandler_isIn(handler, ePbOutputIdle) == 0; ++step) {
            frameworkTestClockAdvance(kPbOutputStepDelayMs);
            frameworkTaskWaitIdle(&handler->ric_task, kWaitMs);
        }
        if (CQR77ProfibusOutputHandler_getPbMdfStatus(handler) != kPbMdfDone) {
            state.SkipWithError("download failed");
            break;
        }
        // the next error reset downloads again only in system state 3
        state.PauseTiming();
        const std::uint8_t ready3 = kSystemStateReady;
        CParameterManager_setValue(platform().parameters, kParamSystemStatus, kParamSubindex, &ready3, 1);
        state.ResumeTiming();
    }
    setCounters(state, modules);
    // The task has to be finished with its events before the handler goes, and the table goes last
    // because the handler was created on it.
    frameworkTaskWaitIdle(&handler->ric_task, kWaitMs);
    CQR77ProfibusOutputHandler_Destroy(handler);
    CQR77ProcessDataTable_Destroy(table);
}

void BM_MdfDownloadFloor(benchmark::State& state) {
    const int modules = static_cast<int>(state.range(0));
    if (!platform().ready || !setModules(modules)) {
        state.SkipWithError("no platform");
        return;
    }
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(5);
    for (auto _ : state) {
        if (!writeAll(table, modules)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    setCounters(state, modules);
    CQR77ProcessDataTable_Destroy(table);
}

// Shared by both source benchmarks so that their timed loops are identical. The mask wraps the
// value from 16383 to 0, and neighbouring writes always differ. After 20000 iterations the last
// value is 20000 - 16384 = 3616.
void sourceWrites(benchmark::State& state) {
    std::uint16_t value = 0;
    for (auto _ : state) {
        value = static_cast<std::uint16_t>((value + 1) & 0x3FFF);
        if (CParameterManager_setValue(platform().parameters, kSourcePiA, kParamSubindex, &value, sizeof value) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

void BM_SourceWriteObserved(benchmark::State& state) {
    if (!platform().ready || !setModules(static_cast<int>(state.range(0)))) {
        state.SkipWithError("no platform");
        return;
    }
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(5);
    CQR77ProfibusInputHandler* handler = CQR77ProfibusInputHandler_Create(table, 5);
    CQR77ProfibusInputHandler_startBehavior(handler);
    sourceWrites(state);
    // Guards against timing a handler that observes nothing. It relies on the last write being
    // non-zero: an iteration count that is a multiple of 16384 would end on 0 and could not be
    // told from a channel that never moved.
    if (CQR77ProcessDataTable_getAnalogInputRuntime(table, 1).actualValue == 0) {
        state.SkipWithError("the channel did not follow");
    }
    frameworkTaskWaitIdle(&handler->ric_task, kWaitMs);
    CQR77ProfibusInputHandler_Destroy(handler);
    CQR77ProcessDataTable_Destroy(table);
}

// Registered without an argument, so state.range must not be used here. The module count stays as
// an earlier benchmark left it.
void BM_SourceWriteAlone(benchmark::State& state) {
    if (!platform().ready) {
        state.SkipWithError("no platform");
        return;
    }
    sourceWrites(state);
}

}  // namespace

BENCHMARK(BM_MdfDownloadFloor)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdfDownload)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceWriteAlone)->Iterations(20000)->Unit(benchmark::kMicrosecond);
// The same fixed count as the floor, so both sides make the same series of writes; the argument
// sets the number of modules the observing handler is started with.
BENCHMARK(BM_SourceWriteObserved)->Arg(1)->Arg(8)->Iterations(20000)->Unit(benchmark::kMicrosecond);
