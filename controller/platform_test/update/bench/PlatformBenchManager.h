#ifndef PLATFORM_BENCH_MANAGER_H
#define PLATFORM_BENCH_MANAGER_H

// The update manager of the test firmware for the benchmarks, on a
// parameter manager the benchmark made and handed to the recording services
// (tests/fakes/): the firmware's operations installed, the folders it works
// in made, the manager created and started as its getter does.

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "framework/Framework.h"
#include "model/CParameterManager.h"
#include "platform_test/update/PlatformSoftwareUpdater.h"
#include "sim/SimBoard.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/UpdateDefs.h"

struct PlatformBenchManager {
    explicit PlatformBenchManager(CParameterManager* parameterManager) : parameters(parameterManager) {
        setenv("KM09STARTUPRESULT", "0", 1);
        CGenericSoftwareUpdater_setOperations(CGenericSoftwareUpdater_platformOperations());
        std::filesystem::create_directories(simBoardPath("./UpdateFiles"));
        std::filesystem::create_directories(simBoardPath("/mnt/usb-stick"));
        const SoftwareUpdaterOperations* operations = CGenericSoftwareUpdater_platformOperations();
        manager = static_cast<PlatformSoftwareUpdater*>(operations->create());
        operations->startBehavior(manager);
        settle();
    }
    ~PlatformBenchManager() {
        settle();
        CGenericSoftwareUpdater_platformOperations()->destroy(manager);
        CGenericSoftwareUpdater_setOperations(nullptr);
    }
    PlatformBenchManager(const PlatformBenchManager&) = delete;
    PlatformBenchManager& operator=(const PlatformBenchManager&) = delete;

    void settle() { frameworkTaskWaitIdle(&manager->ric_task, 600000); }
    void command(std::uint8_t value) {
        CParameterManager_setValue(parameters, kParamSwUpdateCommand, 1, &value, sizeof value);
        settle();
    }
    std::uint8_t state() {
        std::uint8_t value = 0;
        CParameterManager_getValue(parameters, kParamSwUpdateState, 1, &value, sizeof value);
        return value;
    }
    std::uint32_t u32(std::uint16_t index, std::uint8_t sub = 1) {
        std::uint32_t value = 0;
        CParameterManager_getValue(parameters, index, sub, &value, sizeof value);
        return value;
    }

    CParameterManager* parameters;
    PlatformSoftwareUpdater* manager = nullptr;
};

#endif
