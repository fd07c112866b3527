// The application root's start-up chain in the test's own process, up to a
// creation step that fails: the safe-mode handler cannot be created. The
// chain halts there with alarm 61501 place 46; the interfaces are never
// created, 5110 stays 2, and the traces of the steps before it are in the
// event history in the chain's order. The objects the chain created live
// as long as the program, so the case runs in a child process that ends
// by _exit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "canopen/OCANopenPackage.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "generator/CQR77Application.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CEthernetServiceHandler.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimDspBoard.h"
#include "sim/SimPcf8575.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/StdoutCapture.h"
#include "testsupport/TestBoardRoot.h"
#include "update/OUpdatePackage.h"

namespace {

CQR77SafeModeHandler* noSafeModeHandler(CParameterManager*, CErrorHandler*, CSystemStartup*, void*) { return nullptr; }

// The root's trace codes in the event history, oldest first.
std::vector<std::uint32_t> rootTraces() {
    std::vector<std::uint32_t> codes;
    RiCList* list = CEventHistory_getItems(CLoggingManager_getItsEventHistory(CLoggingManager_getInstance()));
    if (list == nullptr) {
        return codes;
    }
    while (void* item = frameworkListRemoveHead(list)) {
        auto* logItem = static_cast<CEventLogItem*>(item);
        EventHistoryRecord record{};
        if (CEventLogItem_getRecord(logItem, &record) == 0 && record.eventCode >> 24 == 0x01) {
            codes.insert(codes.begin(), record.eventCode);
        }
        CEventLogItem_Destroy(logItem);
    }
    frameworkListDestroy(list);
    return codes;
}

bool alarmListed(std::uint32_t number, std::uint32_t source) {
    bool found = false;
    if (RiCList* list = CErrorHandler_getErrorSnapshotList(CErrorHandler_getInstance(), kErrorClassAlarm)) {
        while (void* item = frameworkListRemoveHead(list)) {
            auto* s = static_cast<CErrorSnapshotItem*>(item);
            found = found || (s->errorNumber == number && s->source == source);
            CErrorSnapshotItem_Destroy(s);
        }
        frameworkListDestroy(list);
    }
    return found;
}

// A board in a fresh folder of the child with the given module switch and
// the simulated DSP board, the framework running (on its test clock when
// asked) and every package installed, as the program's main does it.
bool prepareChainBoard(const char* folderName, unsigned moduleSwitch, bool testClock) {
    const std::string folder = testMakeTempFolder(folderName);
    if (folder.empty() || simBoardSetRoot(folder) != 0) {
        return false;
    }
    simPcf8575SetPort(simPcf8575PortForSwitches(moduleSwitch, 0, 0));
    simDspBoardInstall();
    frameworkInit();
    if (testClock) {
        frameworkUseTestClock(1);
    }
    static FrameworkMainLoopThread chainLoop;  // ends with the child, which ends by _exit
    if (chainLoop.start(5000) != 1) {
        return false;
    }
    OHardware_init();
    OQR77Package_init();
    OSystemServicesPackage_init();
    OSystemServicesPackage_installModelServices();
    OCANopenPackage_init();
    OUpdatePackage_init();
    OInterfacesPackage_init();
    CEthernetServiceHandler_setListenAddress("127.0.0.1:0");
    return true;
}

// The child's run: 0 when everything held, else the number of the check
// that failed (printed to stderr).
int runChainUpToTheFailingStep(unsigned moduleSwitch, std::uint8_t expectedCount, bool countRefused) {
    if (!prepareChainBoard("km09-root", moduleSwitch, false)) {
        return 1;
    }
    CQR77Application_setSafeModeHandlerCreator(noSafeModeHandler);

    StdoutCapture output;
    CQR77Application* root = CQR77Application_Create(frameworkMainTask());
    if (root == nullptr || CQR77Application_startBehavior(root) != 1) {
        return 2;
    }
    // the chain runs in the root's thread; what it created settles
    frameworkTaskWaitIdle(&root->task, 10000);
    // the report reaches the error handler's list through its own task
    frameworkTaskWaitIdle(&CErrorHandler_getInstance()->ric_task, 10000);
    // the traces reach the event history through the logging manager's task and its own
    CLoggingManager* logging = CLoggingManager_getInstance();
    frameworkTaskWaitIdle(&logging->ric_task, 10000);
    frameworkTaskWaitIdle(&CLoggingManager_getItsEventHistory(logging)->ric_task, 10000);
    const std::string printed = output.text();
    if (CQR77Application_getState(root) != eRootCreateSafeModeHandler) {
        std::fprintf(stderr, "root state %d\n", CQR77Application_getState(root));
        return 3;
    }
    if (!alarmListed(kErrorSoftwareFault, ePlaceCreateSafeModeHandler)) {
        std::fprintf(stderr, "no alarm 61501 place 46\n");
        return 4;
    }
    std::uint8_t state = 0;
    if (CParameterManager_getValue(CParameterManager_getInstance(), kParamSystemStatus, 1, &state, 1) != 0 ||
        state != kSystemStateStarting) {
        std::fprintf(stderr, "5110 = %u\n", state);
        return 5;
    }
    std::uint8_t count = 0;
    if (CParameterManager_getValue(CParameterManager_getInstance(), kParamNrOf12kWModules, 1, &count, 1) != 0 ||
        count != expectedCount) {
        std::fprintf(stderr, "5112 = %u\n", count);
        return 9;
    }
    if (alarmListed(kErrorModuleCount, expectedCount) != countRefused) {
        std::fprintf(stderr, "alarm 61500 for %u: %d\n", expectedCount, countRefused ? 0 : 1);
        return 10;
    }
    if (printed.find("listening on port") != std::string::npos || printed.find("IFC as") != std::string::npos) {
        std::fprintf(stderr, "an interface was opened:\n%s\n", printed.c_str());
        return 6;
    }
    const std::vector<std::uint32_t> expected = {
        kTraceRootStarted,      kTraceRootSystemStartup, kTraceRootRfOnObserver,   kTraceRootFanHourCounter,
        kTraceRootLoggingCtrl, kTraceRootStatusLed,     kTraceRootApplicationInfo};
    // the history's records come from a writer of their own: polled, bounded
    for (int i = 0; i < 500 && rootTraces().size() < expected.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (rootTraces() != expected) {
        for (std::uint32_t code : rootTraces()) {
            std::fprintf(stderr, "trace 0x%08X\n", code);
        }
        return 7;
    }
    if (CQR77Application_getItsCQR77SpiApplication(root) != nullptr ||
        CQR77Application_getItsCQR77SystemCanApplication(root) != nullptr) {
        return 8;
    }
    return 0;
}

// The module-count switch as the chain publishes it: 5112, and alarm 61500
// (source: the count) for a count the system cannot serve.
struct ModuleSwitchCase {
    unsigned position;
    std::uint8_t count;
    bool refused;
};

class ApplicationRootCreationChain : public ::testing::TestWithParam<ModuleSwitchCase> {};

TEST_P(ApplicationRootCreationChain, AFailedCreationHaltsTheChainBeforeTheInterfaces) {
    const ModuleSwitchCase c = GetParam();
    TestTempScope scope;
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            _exit(runChainUpToTheFailingStep(c.position, c.count, c.refused));
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(ModuleSwitch, ApplicationRootCreationChain,
                         ::testing::Values(ModuleSwitchCase{0, 1, false}, ModuleSwitchCase{9, 1, false},
                                           ModuleSwitchCase{8, 8, false}, ModuleSwitchCase{12, 12, true}),
                         [](const ::testing::TestParamInfo<ModuleSwitchCase>& info) {
                             return "Switch" + std::to_string(info.param.position);
                         });

}  // namespace

namespace {

// The ready state 5110 shows: 3, or 4 while the safe-mode lock stands
// (the board's start leaves it standing here: RF is refused, so 5110 does
// not say ready).
std::uint8_t rootEdgeReadyState() {
    return (CParameterManager_getWriteProtectFlags(CParameterManager_getInstance()) & kSafeModeLockFlag) != 0
               ? kSystemStateLocked
               : kSystemStateReady;
}

std::uint8_t rootEdgeSystemStatus() {
    std::uint8_t state = 0;
    CParameterManager_getValue(CParameterManager_getInstance(), kParamSystemStatus, 1, &state, 1);
    return state;
}

// The child's run for the readiness tick: the whole chain on the test
// clock, every readiness input made to hold 3.3 s after the root began to
// wait; 5110 must stay 2 until the tick at 4 s and be 3 (4 while the
// safe-mode lock stands) right after it.
// With leaveReady the system CAN then reports itself not ready, RF being
// requested: 5110 = 2 and the RF request taken back at once, the module
// data due again (5130 = 1), and ready again at the first tick after the
// system CAN is back and the module data are downloaded.
int runReadinessEdgeOnTheTestClock(bool leaveReady) {
    if (!prepareChainBoard("km09-edge", 1, true)) {
        return 1;
    }

    StdoutCapture output;
    CQR77Application* root = CQR77Application_Create(frameworkMainTask());
    if (root == nullptr || CQR77Application_startBehavior(root) != 1) {
        return 2;
    }
    frameworkTaskWaitIdle(&root->task, 10000);
    if (CQR77Application_getState(root) != eRootWaitForSystemReady) {
        std::fprintf(stderr, "root state %d\n", CQR77Application_getState(root));
        return 3;
    }
    auto advance = [&](long ms) {
        frameworkTestClockAdvance(ms);
        frameworkTaskWaitIdle(&root->task, 10000);
    };
    advance(3300);  // three ticks with inputs missing
    if (rootEdgeSystemStatus() != kSystemStateStarting) {
        return 4;
    }
    // every input holds from here on, between two ticks
    CQR77Application_setApplStatusSPI(root, kApplStatusReady);
    CQR77Application_setApplStatusSystemCAN(root, kApplStatusReady);
    CQR77Application_setApplStatusPB(root, kApplStatusReady);
    CParameterManager* pm = CParameterManager_getInstance();
    const std::uint8_t spiConnected = kSpiConnected;
    const std::uint8_t plcConnected = kProfibusConnected;
    const std::uint8_t downloadDone = kPbMdfDone;
    if (CParameterManager_setValue(pm, kParamSpiConnectionStatus, 1, &spiConnected, 1) != 0 ||
        CParameterManager_setValue(pm, kParamProfibusConnectionStatus, 1, &plcConnected, 1) != 0 ||
        CParameterManager_setValue(pm, kParamPbMdfStatus, 1, &downloadDone, 1) != 0) {
        return 5;
    }
    if (!CQR77Application_isSystemReady(root)) {
        return 6;
    }
    frameworkTaskWaitIdle(&root->task, 10000);
    advance(699);
    if (rootEdgeSystemStatus() != kSystemStateStarting || CQR77Application_getState(root) == eRootRunning) {
        std::fprintf(stderr, "ready before the tick\n");
        return 7;
    }
    advance(1);
    if (rootEdgeSystemStatus() != rootEdgeReadyState() || CQR77Application_getState(root) != eRootRunning) {
        std::fprintf(stderr, "not ready at the tick: 5110 = %u\n", rootEdgeSystemStatus());
        return 8;
    }
    if (output.text().find("CQR77Application: system ready") == std::string::npos) {
        return 9;
    }
    if (!leaveReady) {
        return 0;
    }
    StdoutCapture leaving;  // the first capture ended with its text
    // RF requested past the gate (the board's start leaves safe mode standing here)
    const std::uint16_t rfOn = kSpiCloseInterlockRequest | kSpiRfOnRequest;
    if (CParameterManager_setValuePrivileged(pm, kParamSpiControlMode, 1, &rfOn, sizeof rfOn) != 0) {
        return 10;
    }
    CQR77Application_setApplStatusSystemCAN(root, kApplStatusNotReady);
    frameworkTaskWaitIdle(&root->task, 10000);
    std::uint16_t control = 0;
    CParameterManager_getValue(pm, kParamSpiControlMode, 1, &control, sizeof control);
    if (rootEdgeSystemStatus() != kSystemStateStarting || CQR77Application_getState(root) != eRootWaitForSystemReady ||
        control != kSpiCloseInterlockRequest) {
        std::fprintf(stderr, "still ready: 5110 = %u, 5102 = 0x%04X\n", rootEdgeSystemStatus(), control);
        return 11;
    }
    if (leaving.text().find("CQR77Application: system not ready (system CAN)") == std::string::npos ||
        CQR77Application_rfOnRefusal(root) == eRfOnAllowed) {
        return 12;
    }
    advance(3000);
    std::uint8_t download = 0;
    CParameterManager_getValue(pm, kParamPbMdfStatus, 1, &download, 1);
    if (rootEdgeSystemStatus() != kSystemStateStarting || download != kPbMdfRunning) {
        std::fprintf(stderr, "5110 = %u, 5130 = %u: the module data not due again\n", rootEdgeSystemStatus(), download);
        return 13;
    }
    // the system CAN back, then the module data downloaded
    CQR77Application_setApplStatusSystemCAN(root, kApplStatusReady);
    if (CParameterManager_setValue(pm, kParamPbMdfStatus, 1, &downloadDone, 1) != 0) {
        return 5;
    }
    advance(1000);
    if (rootEdgeSystemStatus() != rootEdgeReadyState() || CQR77Application_getState(root) != eRootRunning) {
        return 14;
    }
    return 0;
}

TEST(ApplicationRootReadinessTick, InputsThatHoldBetweenTwoTicksMakeTheSystemReadyAtTheNextTick) {
    TestTempScope scope;
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            _exit(runReadinessEdgeOnTheTestClock(false));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationRootReadinessTick, ASystemCanNoLongerReadyTakesTheGeneratorOutOfReadyAndRfOffUntilItIsBack) {
    TestTempScope scope;
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            _exit(runReadinessEdgeOnTheTestClock(true));
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
