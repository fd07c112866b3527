// The board reboots: the software watchdog's restart chain signals the power
// failure, stops triggering the watchdog device, the device runs "reboot",
// and the generator firmware ends there with the reboot status. The next
// start on the same board finds the histories and the stored parameters of
// the first run.
//
// Each run is the generator program as ctrl_generator runs it, through the
// controller's process entry, in a process forked for it; a helper thread
// inside it acts as the outside world once the platform services are up.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/CEthernetHandler.h"
#include "interfaces/CEthernetServiceHandler.h"
#include "generator/GeneratorProgram.h"
#include "model/CParameterManager.h"
#include "base/HistoryEntries.h"
#include "model/ParameterManagerDefs.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "system/logging/CErrorLogItem.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/CLoggingManager.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kStoredParameter = 562;  // KM09_LOG_PARAM_SET_MSCYCLETIME, flash segment
constexpr std::uint32_t kStoredValue = 4321;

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

CLoggingManager* loggingManager() { return static_cast<CLoggingManager*>(packageSingletonGet(eSlotLoggingManager)); }

// Entries in the event history of the earlier runs on the board (set before
// each run; the forked run sees it).
std::size_t g_eventsBefore = 0;

std::size_t eventCount() {
    std::size_t count = 0;
    if (RiCList* list = CLoggingManager_getLogItems(loggingManager(), eEventLogger, 0)) {
        while (void* head = frameworkListRemoveHead(list)) {
            CEventLogItem_Destroy(static_cast<CEventLogItem*>(head));
            ++count;
        }
        frameworkListDestroy(list);
    }
    return count;
}

// True once the event history holds this run's start entry.
bool startLogged() {
    for (int waited = 0; waited < 10000; ++waited) {
        if (eventCount() > g_eventsBefore) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

CParameterManager* parameterManager() {
    return static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager));
}

// Prints the event and error histories as the logging manager reads them
// out, one line per entry.
void printHistories() {
    if (RiCList* list = CLoggingManager_getLogItems(loggingManager(), eEventLogger, 0)) {
        while (void* head = frameworkListRemoveHead(list)) {
            auto* item = static_cast<CEventLogItem*>(head);
            EventHistoryRecord record{};
            if (CEventLogItem_getRecord(item, &record) == 0) {
                std::printf("history event %u at %lld.%06u\n", record.eventCode, static_cast<long long>(record.seconds),
                            record.microseconds);
            }
            CEventLogItem_Destroy(item);
        }
        frameworkListDestroy(list);
    }
    if (RiCList* list = CLoggingManager_getLogItems(loggingManager(), eErrorHistoryLogger, 1)) {
        while (void* head = frameworkListRemoveHead(list)) {
            auto* item = static_cast<CErrorLogItem*>(head);
            ErrorHistoryRecord record{};
            if (CErrorLogItem_getRecord(item, &record) == 0) {
                std::printf("history error %u source %u at %lld.%06u\n", record.errorCode, record.source,
                            static_cast<long long>(record.seconds), record.microseconds);
            }
            CErrorLogItem_Destroy(item);
        }
        frameworkListDestroy(list);
    }
}

// First run: changes a parameter of the flash segment, saves that segment
// as a service tool does (save command 452) and shows what the histories
// hold.
void storeAndShow() {
    const std::uint32_t value = kStoredValue;
    const std::uint8_t segments = kSegmentFlash;
    const int stored = CParameterManager_setValue(parameterManager(), kStoredParameter, 1, &value, sizeof value);
    const int saved = CParameterManager_setValue(parameterManager(), kParamSaveParameters, 1, &segments, sizeof segments);
    std::printf("stored %u: result %d, saved: result %d\n", kStoredParameter, stored, saved);
    printHistories();
}

// Second run: shows the stored parameter and the histories.
void show() {
    std::uint32_t value = 0;
    const int result = CParameterManager_getValue(parameterManager(), kStoredParameter, 1, &value, sizeof value);
    std::printf("read %u: result %d value %u\n", kStoredParameter, result, value);
    printHistories();
}

// Runs the generator program on the board root, with its standard output in
// the file; once the software watchdog runs, a helper thread calls the
// action and asks for a controlled software reset. Ends the process.
[[noreturn]] void runUntilReboot(const std::string& root, const std::string& output, void (*action)()) {
    alarm(30);  // a chain that never ends fails the test rather than hang it
    if (std::freopen(output.c_str(), "w", stdout) == nullptr || simBoardSetRoot(root) != 0 ||
        simBoardEnterProgramDir() != 0) {
        std::_Exit(1);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CEthernetServiceHandler_setListenAddress(":0");  // free ports: tests run side by side
    CEthernetHandler_setListenAddress(":0");
    std::thread([action] {
        CSoftwareWatchdog* watchdog = runningWatchdog();
        if (watchdog == nullptr || !startLogged()) {
            std::printf("the platform services never came up\n");
            std::_Exit(1);
        }
        action();
        std::printf("controlled software reset: %d\n", CSoftwareWatchdog_controlledSoftwareReset(watchdog));
    }).detach();
    ControllerMain_processEntry(GeneratorProgram_application());
    std::printf("the program ended without a reboot\n");
    std::_Exit(1);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> historyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("history ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

class CtrlGeneratorReboot : public ::testing::Test {
protected:
    void SetUp() override {
        g_eventsBefore = 0;
        std::string pattern = testMakeTempFolder("km09-reboot");
        ASSERT_FALSE(pattern.empty());
        root = pattern;
        logs = root + "-out";
        ASSERT_TRUE(fs::create_directory(logs));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove_all(logs, ec);
    }
    std::string root;
    std::string logs;  // the runs' standard output, beside the board root
};

TEST_F(CtrlGeneratorReboot, TheWatchdogChainEndsTheProgramAndTheNextStartFindsWhatItStored) {
    const std::string first = logs + "/first.out";
    const std::string second = logs + "/second.out";
    EXPECT_EXIT(runUntilReboot(root, first, storeAndShow), testing::ExitedWithCode(kSimRebootExitStatus), "");
    const std::string firstText = fileText(first);
    EXPECT_NE(firstText.find("stored 562: result 0, saved: result 0\n"), std::string::npos) << firstText;
    EXPECT_NE(firstText.find("controlled software reset: 0\n"), std::string::npos) << firstText;
    // the power failure was signalled before the device ran "reboot"
    const std::size_t powerFail = firstText.find("CLoggingManager: signalVuvudFail()");
    const std::size_t reboot = firstText.find("simRunCommand: reboot: the board restarts, the program ends with 75\n");
    EXPECT_NE(powerFail, std::string::npos) << firstText;
    EXPECT_NE(reboot, std::string::npos) << firstText;
    EXPECT_LT(powerFail, reboot);
    const std::vector<std::string> firstHistory = historyLines(firstText);
    EXPECT_FALSE(firstHistory.empty()) << firstText;
    for (const std::string& line : firstHistory) {
        g_eventsBefore += line.rfind("history event ", 0) == 0 ? 1 : 0;
    }

    EXPECT_EXIT(runUntilReboot(root, second, show), testing::ExitedWithCode(kSimRebootExitStatus), "");
    const std::string secondText = fileText(second);
    EXPECT_NE(secondText.find("read 562: result 0 value 4321\n"), std::string::npos) << secondText;
    const std::vector<std::string> secondHistory = historyLines(secondText);
    const std::set<std::string> found(secondHistory.begin(), secondHistory.end());
    for (const std::string& line : firstHistory) {
        EXPECT_EQ(found.count(line), 1u) << "the first run's entry is readable: " << line;
    }
    EXPECT_GT(secondHistory.size(), firstHistory.size()) << "the second start added its own";
}

}  // namespace
