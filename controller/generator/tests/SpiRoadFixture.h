#ifndef SPI_ROAD_FIXTURE_H
#define SPI_ROAD_FIXTURE_H

// The road to the master DSP board on a temporary board: the real
// parameter manager (generator dictionary), error handler and logging
// manager, the framework's main task running in a thread of the test, the
// test clock, and the simulated DSP board as the SPI bus's responder.
// Reports of the error handler are collected through its filter hook
// (every report, repeated ones too); the traces of the SPI objects are read
// back from the event history.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GeneratorCanLine.h"
#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "generator/CQR77ControlModeArbiter.h"
#include "generator/CQR77SpiApplication.h"
#include "generator/CQR77SpiLink.h"
#include "generator/CQR77SpiSupervision.h"
#include "generator/OQR77Package.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimDspBoard.h"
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
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"
#include "update/OUpdatePackage.h"

struct SpiReport {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
};

class SpiRoadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testMakeTempFolder("km09-spi");
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(0, simBoardSetRoot(root_));
        simDspBoardInstall();
        ASSERT_EQ(1, mainLoop_.start(5000)) << "the main loop runs";
        frameworkUseTestClock(1);
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        line_ = std::make_unique<GeneratorCanLine>();
        ASSERT_TRUE(line_->hosted()) << line_->error();
        OUpdatePackage_init();
        OInterfacesPackage_init();
        pm = CParameterManager_getInstance();
        ASSERT_NE(nullptr, pm);
        eh = CErrorHandler_getInstance();
        ASSERT_NE(nullptr, eh);
        lm = CLoggingManager_getInstance();
        ASSERT_NE(nullptr, lm);
        ASSERT_EQ(0, CErrorHandler_setFilterHook(eh, this, collectReport));
        // the traces go to the event history, switched on as the system start-up does
        ASSERT_EQ(0, CEventHistory_activate(CLoggingManager_getItsEventHistory(lm)));
        settle();
        clearReports();
        std::lock_guard<std::mutex> lock(observedLock_);
        observed_.clear();
    }

    void TearDown() override {
        settle();
        if (app != nullptr) {
            CQR77SpiApplication_destroyObjects(app);
            CQR77SpiApplication_Destroy(app);
            app = nullptr;
        }
        CQR77SpiApplication_setCreators(nullptr, nullptr);
        settle();
        CErrorHandler_setFilterHook(eh, nullptr, nullptr);
        CErrorHandler_Destroy(eh);
        testDestroyLoggingManager(lm);
        CInterfaceManager_Destroy(static_cast<CInterfaceManager*>(packageSingletonGet(eSlotInterfaceManager)));
        frameworkWaitAllIdle(5000);
        CAccessCodeCalculator_Destroy(
            static_cast<CAccessCodeCalculator*>(packageSingletonGet(eSlotAccessCodeCalculator)));
        testDestroyParameterManager(pm);
        pm = nullptr;
        OHardware_destroyAdapter();
        line_.reset();
        CAdapter_Destroy(forgottenAdapter_);
        forgottenAdapter_ = nullptr;
        OSystemServicesPackage_init();
        OQR77Package_init();
        frameworkUseTestClock(0);
        mainLoop_.stop();
        simDspBoardRemove();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // --- the road ---------------------------------------------------------------------

    // Creates the SPI application as the application root does (no task:
    // the framework's main task) and starts it.
    void startApplication() {
        app = CQR77SpiApplication_Create(nullptr, nullptr);
        ASSERT_NE(nullptr, app);
        ASSERT_EQ(0, CQR77SpiApplication_registerCallback(app, this, observe));
        ASSERT_EQ(1, CQR77SpiApplication_startBehavior(app));
        settle();
    }
    CQR77SpiLink* link() const { return CQR77SpiApplication_getItsCQR77SpiLink(app); }
    CQR77ControlModeArbiter* arbiter() const { return CQR77SpiApplication_getItsCQR77ControlModeArbiter(app); }

    static int observe(void* context, std::uint8_t status) {
        auto* me = static_cast<SpiRoadFixture*>(context);
        std::lock_guard<std::mutex> lock(me->observedLock_);
        me->observed_.push_back(status);
        return 0;
    }
    std::vector<std::uint8_t> observed() {
        std::lock_guard<std::mutex> lock(observedLock_);
        return observed_;
    }

    // --- parameters -------------------------------------------------------------------

    template <typename T>
    int set(std::uint16_t index, T value) {
        return CParameterManager_setValue(pm, index, 1, &value, sizeof value);
    }
    std::uint16_t get16(std::uint16_t index) {
        std::uint16_t value = 0;
        EXPECT_EQ(0, CParameterManager_getValue(pm, index, 1, &value, sizeof value)) << index;
        return value;
    }
    std::uint8_t get8(std::uint16_t index) {
        std::uint8_t value = 0;
        EXPECT_EQ(0, CParameterManager_getValue(pm, index, 1, &value, sizeof value)) << index;
        return value;
    }

    // --- reports and traces -----------------------------------------------------------

    static int collectReport(void* context, ErrorClass errorClass, std::uint32_t number, std::uint32_t value,
                             std::uint32_t source) {
        auto* me = static_cast<SpiRoadFixture*>(context);
        std::lock_guard<std::mutex> lock(me->reportsLock_);
        me->reports_.push_back(SpiReport{errorClass, number, value, source});
        return 0;
    }
    void clearReports() {
        std::lock_guard<std::mutex> lock(reportsLock_);
        reports_.clear();
    }
    // Reports of that number and source since the last clear.
    int reportCount(std::uint32_t number, std::uint32_t source, ErrorClass errorClass = -1) {
        std::lock_guard<std::mutex> lock(reportsLock_);
        int count = 0;
        for (const SpiReport& r : reports_) {
            if (r.number == number && r.source == source && (errorClass < 0 || r.errorClass == errorClass)) {
                ++count;
            }
        }
        return count;
    }
    int placeCount(std::uint32_t place, ErrorClass errorClass = -1) {
        return reportCount(kErrorSoftwareFault, place, errorClass);
    }
    // 1 when the error handler holds an entry of that number and source that
    // its reporter has not withdrawn (as its snapshot lists it).
    bool listed(std::uint32_t number, std::uint32_t source) {
        RiCList* list = CErrorHandler_getErrorSnapshotList(eh, 4);
        bool found = false;
        if (list == nullptr) {
            return false;
        }
        while (void* item = frameworkListRemoveHead(list)) {
            auto* s = static_cast<CErrorSnapshotItem*>(item);
            found = found || (s->errorNumber == number && s->source == source);
            CErrorSnapshotItem_Destroy(s);
        }
        frameworkListDestroy(list);
        return found;
    }
    // Event codes of the history whose component (top byte) is one of these, oldest first.
    std::vector<std::uint32_t> traces(std::initializer_list<std::uint32_t> components) {
        std::vector<std::uint32_t> codes;
        RiCList* list = CEventHistory_getItems(CLoggingManager_getItsEventHistory(lm));
        if (list == nullptr) {
            return codes;
        }
        while (void* item = frameworkListRemoveHead(list)) {
            auto* logItem = static_cast<CEventLogItem*>(item);
            EventHistoryRecord record{};
            if (CEventLogItem_getRecord(logItem, &record) == 0) {
                for (std::uint32_t c : components) {
                    if (record.eventCode >> 24 == c) {
                        codes.insert(codes.begin(), record.eventCode);
                    }
                }
            }
            CEventLogItem_Destroy(logItem);
        }
        frameworkListDestroy(list);
        return codes;
    }

    // --- time -------------------------------------------------------------------------

    static void settle() { ASSERT_EQ(1, frameworkWaitAllIdle(10000)); }
    static void advance(long ms) {
        frameworkTestClockAdvance(ms);
        settle();
    }
    static unsigned long requests() { return simDspBoardState().requests; }

    // Ends the system CAN line and destroys its front, for a test that
    // resets the line table itself (which forgets the front, not frees it).
    // The line's end starts the hardware package afresh, which forgets the
    // adapter the services still use: TearDown destroys it after them.
    void stopCanLine() {
        if (forgottenAdapter_ == nullptr) {
            forgottenAdapter_ = OHardware_getAdapter();
        }
        line_.reset();
    }

    CParameterManager* pm = nullptr;
    CErrorHandler* eh = nullptr;
    CLoggingManager* lm = nullptr;
    CQR77SpiApplication* app = nullptr;

private:
    std::string root_;
    FrameworkMainLoopThread mainLoop_;
    std::unique_ptr<GeneratorCanLine> line_;
    CAdapter* forgottenAdapter_ = nullptr;  // see stopCanLine()
    std::mutex reportsLock_;
    std::vector<SpiReport> reports_;
    std::mutex observedLock_;
    std::vector<std::uint8_t> observed_;
};

#endif
