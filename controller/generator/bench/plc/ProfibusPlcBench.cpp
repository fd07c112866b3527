// The Profibus DP slave against the simulated PLC in one process, beside
// the chip model, side by side in one run:
//   BM_PlcSetPointToParameter  the PLC changes the PI set point of its state
//                              information; until 5100 holds it (the PLC's
//                              cycle of 1 ms, the chip, the device's worker,
//                              the DP link and the DP application)
//   BM_ChipExchangeBare        the floor: one bare exchange of the chip model
//                              (100 bytes out, 100 in), the PLC stopped
//   BM_LinkWorkerPerPackage    the device worker's work for one package (the
//                              link's receive callback: filter, supervision,
//                              handshake step, state information through the
//                              application), packages paced at 1 kHz
//   BM_ChipExchangeAt1kHz      its floor: the bare exchange, paced the same
// The board root is a temporary folder; the platform (parameters, errors,
// logging, interfaces, the hardware adapter) runs in-process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "generator/QR77SpiDefs.h"
#include "generator/profibus/CQR77ProfibusApplStatus.h"
#include "generator/profibus/CQR77ProfibusLink.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimDpMaster.h"
#include "sim/SimPlc.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr long kPlcBenchCycleMs = 1;
constexpr long kPlcBenchWaitMs = 20000;
constexpr auto kPlcBenchPace = std::chrono::microseconds(1000);  // 1 kHz

struct PlcBenchPlatform {
    FrameworkMainLoopThread mainLoop;
    CParameterManager* parameters = nullptr;
    CQR77ProfibusApplStatus* status = nullptr;
    bool ready = false;

    PlcBenchPlatform() {
        const std::string root = testMakeTempFolder("km09-plcbench");
        if (root.empty() || simBoardSetRoot(root) != 0) {
            return;
        }
        simBoardPrepareModels();
        mainLoop.start(5000);
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        OHardware_init();
        OInterfacesPackage_init();
        parameters = CParameterManager_getInstance();
        CErrorHandler_getInstance();
        CLoggingManager_getInstance();
        const std::uint8_t everyPackage = 1;
        CParameterManager_setValue(parameters, kParamPbDiscardPackages, kParamSubindex, &everyPackage, 1);
        status = CQR77ProfibusApplStatus_Create(nullptr, nullptr);
        if (status == nullptr || CQR77ProfibusApplStatus_startBehavior(status) != 1) {
            return;
        }
        std::filesystem::create_directories(std::filesystem::path(simBoardPath(kSimPlcSetting)).parent_path());
        std::ofstream(simBoardPath(kSimPlcSetting)) << kSimPlcRun << " " << kPlcBenchCycleMs << "\n";
        simPlcSetErrorResetOnSync(false);
        simPlcStart();
        if (simPlcWaitSynchronised(kPlcBenchWaitMs) != 1) {
            std::printf("ProfibusPlcBench: the PLC did not synchronise: %s\n", simPlcCommand("status").c_str());
            return;
        }
        // the PI set point follows the state information from now on (kind 9, item 20)
        SimPlcRequest request;
        request.kind = ePbKindControl;
        request.length = 10;
        request.data[0] = 2;
        request.data[4] = 2;
        request.data[5] = ePbItemNominalFromState;
        ready = simPlcRequest(request, kSimPlcRequestTimeoutMs).result == 1;
        if (!ready) {
            std::printf("ProfibusPlcBench: the set-point request failed: %s\n", simPlcCommand("answer").c_str());
        }
    }
};

PlcBenchPlatform& plcBenchPlatform() {
    static PlcBenchPlatform* instance = [] {
        auto* made = new PlcBenchPlatform;  // lives until the process ends, with the platform's tasks
        std::atexit([] {
            simPlcStop();
            plcBenchPlatform().mainLoop.stop();
        });
        return made;
    }();
    return *instance;
}

std::uint16_t plcBenchSetPoint() {
    std::uint16_t value = 0;
    CParameterManager_getValueInternal(plcBenchPlatform().parameters, kParamSpiNominalValuePI, kParamSubindex, &value,
                                       sizeof value);
    return value;
}

void BM_PlcSetPointToParameter(benchmark::State& state) {
    if (!plcBenchPlatform().ready) {
        state.SkipWithError("the PLC did not synchronise");
        return;
    }
    simPlcSetStopped(false);
    std::uint16_t next = 0x0100;
    for (auto _ : state) {
        next = static_cast<std::uint16_t>(next == 0x7F00 ? 0x0100 : next + 2);  // bits 15 and 0 equal: a set point
        const std::uint8_t info[4] = {0, 0, static_cast<std::uint8_t>(next), static_cast<std::uint8_t>(next >> 8)};
        simPlcSetStateInfo(info);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlcBenchWaitMs);
        while (plcBenchSetPoint() != next) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("the set point did not arrive");
                return;
            }
            std::this_thread::yield();
        }
    }
}

// The PLC stopped: the chip stays in data exchange for the bare exchanges.
bool plcBenchStopPlc() {
    if (!plcBenchPlatform().ready) {
        return false;
    }
    simPlcSetStopped(true);
    const unsigned long packages = simPlcState().packages;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return simPlcState().packages - packages < 5;
}

void BM_ChipExchangeBare(benchmark::State& state) {
    if (!plcBenchStopPlc()) {
        state.SkipWithError("no PLC to stop");
        return;
    }
    std::uint8_t output[kSimPlcPackageSize] = {kSimPlcRunning};
    std::uint8_t input[kSimPlcPackageSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(simDpMasterExchange(output, kSimPlcPackageSize, input, kSimPlcPackageSize));
    }
    simPlcSetStopped(false);
}

// One package as the PLC sends it between requests (run marker, toggles at rest).
void plcBenchRestingPackage(std::uint8_t* package) {
    std::memset(package, 0, kSimPlcPackageSize);
    const SimPlcState s = simPlcState();
    package[kSimPlcRunMarker] = kSimPlcRunning;
    package[kSimPlcRequestToggle] = s.input[kSimPlcRequestAck];
    package[kSimPlcResponseToggle] = static_cast<std::uint8_t>(~s.input[kSimPlcSlaveResponseToggle]);
}

void BM_LinkWorkerPerPackage(benchmark::State& state) {
    if (!plcBenchStopPlc()) {
        state.SkipWithError("no PLC to stop");
        return;
    }
    CQR77ProfibusLink* link = CQR77ProfibusApplStatus_getItsCQR77ProfibusLink(plcBenchPlatform().status);
    std::uint8_t resting[kSimPlcPackageSize];
    plcBenchRestingPackage(resting);
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += kPlcBenchPace;
        std::this_thread::sleep_until(next);
        auto* package = static_cast<std::uint8_t*>(frameworkAlloc(kSimPlcPackageSize));
        std::memcpy(package, resting, kSimPlcPackageSize);
        const auto begin = std::chrono::steady_clock::now();
        CQR77ProfibusLink_receiveCallback(link, package, kSimPlcPackageSize);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    simPlcSetStopped(false);
}

void BM_ChipExchangeAt1kHz(benchmark::State& state) {
    if (!plcBenchStopPlc()) {
        state.SkipWithError("no PLC to stop");
        return;
    }
    std::uint8_t output[kSimPlcPackageSize] = {kSimPlcRunning};
    std::uint8_t input[kSimPlcPackageSize];
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += kPlcBenchPace;
        std::this_thread::sleep_until(next);
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(simDpMasterExchange(output, kSimPlcPackageSize, input, kSimPlcPackageSize));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    simPlcSetStopped(false);
}

BENCHMARK(BM_PlcSetPointToParameter)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_ChipExchangeBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkWorkerPerPackage)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);
BENCHMARK(BM_ChipExchangeAt1kHz)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

}  // namespace
