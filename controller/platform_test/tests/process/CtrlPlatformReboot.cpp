// The board reboots under ctrl_platform: a controlled software reset takes
// the software watchdog's restart chain, the watchdog device runs
// "reboot" and the program ends there with the reboot status, as the
// starter of the board expects.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "PlatformProcessFixture.h"
#include "interfaces/CEthernetHandler.h"
#include "interfaces/CEthernetServiceHandler.h"
#include "platform_test/PlatformProgram.h"
#include "sim/SimCommand.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "testsupport/TimeScale.h"

namespace {

using platformprocess::readText;

// A chain that never ends fails the test rather than hang it; a sanitizer
// build on a busy host takes longer, so the limit stretches by the time scale.
constexpr int kChainLimitSeconds = 30;

// The software watchdog once it triggers the device; null when the time is up.
CSoftwareWatchdog* runningWatchdog() {
    for (int waited = 0; waited < 20000; ++waited) {
        auto* watchdog = static_cast<CSoftwareWatchdog*>(packageSingletonGet(eSlotSoftwareWatchdog));
        if (watchdog != nullptr && watchdog->running.load() != 0) {
            return watchdog;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

// Runs ctrl_platform's program on the board root with its standard output in
// the file; once the software watchdog runs, a helper thread asks for a
// controlled software reset. Ends the process.
[[noreturn]] void runUntilReboot(const std::string& root, const std::string& output) {
    alarm(static_cast<unsigned>(kChainLimitSeconds * testTimeScale()));
    if (std::freopen(output.c_str(), "w", stdout) == nullptr || simBoardSetRoot(root) != 0 ||
        simBoardEnterProgramDir() != 0) {
        std::_Exit(1);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CEthernetServiceHandler_setListenAddress(":0");  // free ports: tests run side by side
    CEthernetHandler_setListenAddress(":0");
    std::thread([] {
        CSoftwareWatchdog* watchdog = runningWatchdog();
        if (watchdog == nullptr) {
            std::printf("the platform services never came up\n");
            std::_Exit(1);
        }
        std::printf("controlled software reset: %d\n", CSoftwareWatchdog_controlledSoftwareReset(watchdog));
    }).detach();
    ControllerMain_processEntry(PlatformProgram_application());
    std::printf("the program ended without a reboot\n");
    std::_Exit(1);
}

class CtrlPlatformReboot : public ::testing::Test {
protected:
    void SetUp() override {
        root = testMakeTempFolder("km09-platform-reboot");
        ASSERT_FALSE(root.empty());
        output = root + "-out.txt";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::remove(output, ec);
    }
    std::string root;
    std::string output;
};

TEST_F(CtrlPlatformReboot, AControlledSoftwareResetEndsTheProgramWithTheRebootStatus) {
    EXPECT_EXIT(runUntilReboot(root, output), testing::ExitedWithCode(kSimRebootExitStatus), "");
    const std::string text = readText(output);
    EXPECT_NE(std::string::npos, text.find("controlled software reset: 0\n")) << text;
    EXPECT_NE(std::string::npos, text.find("CSoftwareWatchdog: statechart [shutdown]")) << text;
    EXPECT_EQ(std::string::npos, text.find("Received SIGTERM")) << text;
}

}  // namespace
