#ifndef GENERATOR_SUPPORT_PLATFORM_H
#define GENERATOR_SUPPORT_PLATFORM_H

// The platform as the generator's support objects find it when the root
// creates them: a temporary board, the framework with its main task's loop
// in a thread of the test, the package initialisers, CAN line 1 on a hub of
// the test, and the real singletons (parameter manager with the generator's
// dictionary, error handler, logging manager, and whatever the objects
// fetch on first use). Every error report the error handler accepts is
// recorded through its filter hook. TearDown takes down every singleton
// that was made, in the order the start-up tests use.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GeneratorCanLine.h"
#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "generator/OQR77Package.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "system/counters/COperatingHourCounter.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/startup/CFactoryReset.h"
#include "system/startup/CSignalOutput.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/startup/CSystemStartup.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/OUpdatePackage.h"

struct RecordedReport {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
};

// Waits (sleeping 1 ms between tries) until done() or the time is up.
template <typename F>
bool waitUntil(F done, long ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class GeneratorSupportPlatform : public ::testing::Test {
protected:
    struct Options {
        bool testClock = false;      // the framework's manual clock
        bool networkManager = true;  // the update package's factories (else line 1 has no network manager)
        bool line = true;            // a hub for CAN line 1
        bool settleAll = true;       // settle() waits for every task, else the main task and the error handler's
    };

    void startPlatform(const Options& options) {
        root_ = std::make_unique<TestBoardRoot>("km09-support");
        ASSERT_EQ(0, simBoardSetRoot(root_->dir()));
        ASSERT_EQ(1, mainLoop_.start(5000)) << "the main loop runs";
        settleAll_ = options.settleAll;
        if (options.testClock) {
            frameworkUseTestClock(1);
            testClock_ = true;
        }
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        if (options.line) {
            line_ = std::make_unique<GeneratorCanLine>();
            ASSERT_TRUE(line_->hosted()) << line_->error();
        } else {
            OHardware_init();
            OHardware_setCanFrontOps(nullptr);
        }
        if (options.networkManager) {
            OUpdatePackage_init();
        }
        OInterfacesPackage_init();
        pm = CParameterManager_getInstance();
        ASSERT_NE(nullptr, pm);
        eh = CErrorHandler_getInstance();
        ASSERT_NE(nullptr, eh);
        lm = CLoggingManager_getInstance();
        ASSERT_NE(nullptr, lm);
        CLoggingManager_activateLogger(lm, eEventLogger);
        settle();
        ASSERT_EQ(0, CErrorHandler_setFilterHook(eh, this, recordReport));
        started_ = true;
    }

    void TearDown() override {
        if (!started_ && root_ == nullptr) {
            return;
        }
        settle();
        auto* startup = static_cast<CSystemStartup*>(packageSingletonGet(eSlotSystemStartup));
        if (startup != nullptr) {
            CFactoryReset_Destroy(CSystemStartup_getFactoryReset(startup));
            COperatingHourCounter_Destroy(CSystemStartup_getOperatingHourCounter(startup));
            CSystemStartup_Destroy(startup);
        }
        COperatingTimeCounter_Destroy(static_cast<COperatingTimeCounter*>(packageSingletonGet(eSlotOperatingTimeCounter)));
        CSoftwareWatchdog_Destroy(static_cast<CSoftwareWatchdog*>(packageSingletonGet(eSlotSoftwareWatchdog)));
        CSignalOutput_Destroy(static_cast<CSignalOutput*>(packageSingletonGet(eSlotSignalOutput)));
        CErrorHandler_Destroy(static_cast<CErrorHandler*>(packageSingletonGet(eSlotErrorHandler)));
        testDestroyLoggingManager(static_cast<CLoggingManager*>(packageSingletonGet(eSlotLoggingManager)));
        CInterfaceManager_Destroy(static_cast<CInterfaceManager*>(packageSingletonGet(eSlotInterfaceManager)));
        frameworkWaitAllIdle(5000);
        CAccessCodeCalculator_Destroy(
            static_cast<CAccessCodeCalculator*>(packageSingletonGet(eSlotAccessCodeCalculator)));
        CGenericSoftwareUpdater_Destroy(
            static_cast<CGenericSoftwareUpdater*>(packageSingletonGet(eSlotSoftwareUpdater)));
        CCANopenNetworkManager_Destroy(
            static_cast<CCANopenNetworkManager*>(packageSingletonGet(eSlotNetworkManagerLine1)));
        CCANopenNetworkManager_Destroy(
            static_cast<CCANopenNetworkManager*>(packageSingletonGet(eSlotNetworkManagerLine2)));
        testDestroyParameterManager(static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager)));
        OHardware_destroyAdapter();
        line_.reset();
        mainLoop_.stop();
        OSystemServicesPackage_init();
        OQR77Package_init();
        if (testClock_) {
            frameworkUseTestClock(0);
        }
        root_.reset();
    }

    // Every task idle (the error handler has taken what was reported); or,
    // without settleAll, the main task and the error handler's.
    void settle() {
        if (settleAll_ || eh == nullptr) {
            frameworkWaitAllIdle(10000);
            return;
        }
        frameworkTaskWaitIdle(frameworkMainTask(), 5000);
        frameworkTaskWaitIdle(&eh->ric_task, 5000);
        frameworkTaskWaitIdle(frameworkMainTask(), 5000);
    }
    // Moves the test clock in steps, letting the tasks settle after each.
    void advance(long ms, long step = 1) {
        for (long t = 0; t < ms; t += step) {
            frameworkTestClockAdvance(step);
            settle();
        }
    }

    std::vector<RecordedReport> reports() {
        std::lock_guard<std::mutex> guard(reportLock_);
        return reports_;
    }
    // Reports of (number, source) accepted so far.
    int countReports(std::uint32_t number, std::uint32_t source) {
        std::lock_guard<std::mutex> guard(reportLock_);
        int count = 0;
        for (const RecordedReport& r : reports_) {
            count += r.number == number && r.source == source ? 1 : 0;
        }
        return count;
    }
    int countReports(std::uint32_t number) {
        std::lock_guard<std::mutex> guard(reportLock_);
        int count = 0;
        for (const RecordedReport& r : reports_) {
            count += r.number == number ? 1 : 0;
        }
        return count;
    }
    // Withdraws every active error and resets the handler: overall state 1.
    void withdrawActiveErrors() {
        if (RiCList* list = CErrorHandler_getErrorSnapshotList(eh, kErrorClassAll)) {
            while (void* entry = frameworkListRemoveHead(list)) {
                auto* item = static_cast<CErrorSnapshotItem*>(entry);
                CErrorHandler_unreportError(eh, item->errorClass, item->errorNumber, item->value, item->source);
                CErrorSnapshotItem_Destroy(item);
            }
            frameworkListDestroy(list);
        }
        CErrorHandler_resetErrors(eh);
        ASSERT_TRUE(waitUntil([&] { return CErrorHandler_getErrorState(eh) == NoActiveReport; }));
        settle();
    }
    // The event history's entries of one component (top byte of the code),
    // oldest first, as (code, value 1, value 2).
    std::vector<std::array<std::uint32_t, 3>> traces(std::uint8_t component) {
        settle();
        std::vector<std::array<std::uint32_t, 3>> found;
        if (RiCList* list = CLoggingManager_getLogItems(lm, eEventLogger, 1)) {
            while (void* entry = frameworkListRemoveHead(list)) {
                auto* item = static_cast<CEventLogItem*>(entry);
                if (item->eventCode >> 24 == component) {
                    found.insert(found.begin(), {item->eventCode, item->value1, item->value2});
                }
                CEventLogItem_Destroy(item);
            }
            frameworkListDestroy(list);
        }
        return found;
    }
    void clearReports() {
        std::lock_guard<std::mutex> guard(reportLock_);
        reports_.clear();
    }

    CParameterManager* pm = nullptr;
    CErrorHandler* eh = nullptr;
    CLoggingManager* lm = nullptr;

private:
    static int recordReport(void* context, ErrorClass errorClass, std::uint32_t number, std::uint32_t value,
                            std::uint32_t source) {
        auto* me = static_cast<GeneratorSupportPlatform*>(context);
        std::lock_guard<std::mutex> guard(me->reportLock_);
        me->reports_.push_back(RecordedReport{errorClass, number, value, source});
        return 0;
    }

    std::unique_ptr<TestBoardRoot> root_;
    std::unique_ptr<GeneratorCanLine> line_;
    FrameworkMainLoopThread mainLoop_;
    bool testClock_ = false;
    bool settleAll_ = true;
    bool started_ = false;
    std::mutex reportLock_;
    std::vector<RecordedReport> reports_;
};

#endif
