/*
 * Puts the real counter, error and logging services on a throwaway board folder and lets a test
 * move time by hand. SetUp prepares what outlives a restart: the board root, the simulated DSP
 * board, the main loop thread and the test clock. bringUp and takeDown build and dismantle the
 * services on top of that, and restart runs the two back to back. A test starts the observer, the
 * fans or the SPI application itself, writes inputs with set and checks get or the collected
 * reports. Starting, advancing and reading reports wait for the framework to go idle, so results
 * are looked at only after the loop thread has caught up.
 */
#ifndef GENERATOR_COUNTERS_FIXTURE_H
#define GENERATOR_COUNTERS_FIXTURE_H

// The RF-on observer and the fan hour counters on a temporary board: the
// real parameter manager (generator dictionary, segments as files), error
// handler, logging manager and operating-time counter, the framework's main
// task in a thread of the test, the test clock and the simulated DSP board
// for the SPI road. restart() takes every service down and brings it up
// again on the same board, as a restart of the program does; the segments
// are read back from their files. Reports of the error handler are
// collected through its filter hook.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GeneratorCanLine.h"
#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "generator/CQR77FanHourCounter.h"
#include "generator/CQR77RfOnObserver.h"
#include "generator/CQR77SpiApplication.h"
#include "generator/OQR77Package.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimDspBoard.h"
#include "system/counters/COperatingTimeCounter.h"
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

struct CounterReport {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
};

class GeneratorCountersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testMakeTempFolder("km09-counters");
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(0, simBoardSetRoot(root_));
        simDspBoardInstall();
        // The loop thread has to run before bringUp, because bringUp waits for the framework to go
        // idle.
        ASSERT_EQ(1, mainLoop_.start(5000)) << "the main loop runs";
        frameworkUseTestClock(1);
        bringUp();
    }

    void TearDown() override {
        // The services go first, while the loop thread still runs, since takeDown waits for idle
        // between its steps.
        takeDown();
        frameworkUseTestClock(0);
        mainLoop_.stop();
        simDspBoardRemove();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // A restart of the program on the same board; whileDown runs between
    // the end and the new start (a lost segment, say).
    void restart(const std::function<void()>& whileDown = {}) {
        takeDown();
        // The default argument is an empty function, which tests false and is skipped.
        if (whileDown) {
            whileDown();
        }
        bringUp();
    }

    // --- the objects, created and started as the application root does ---------------

    void startObserver() {
        // A failed ASSERT leaves only this helper, not the calling test; the test goes on unless
        // it checks for fatal failures itself.
        observer = CQR77RfOnObserver_Create(nullptr);
        ASSERT_NE(nullptr, observer);
        ASSERT_EQ(1, CQR77RfOnObserver_startBehavior(observer));
        settle();
    }
    void startFans() {
        fans = CQR77FanHourCounter_Create(nullptr);
        ASSERT_NE(nullptr, fans);
        ASSERT_EQ(1, CQR77FanHourCounter_startBehavior(fans));
        settle();
    }
    void startSpiApplication() {
        app = CQR77SpiApplication_Create(nullptr, nullptr);
        ASSERT_NE(nullptr, app);
        ASSERT_EQ(1, CQR77SpiApplication_startBehavior(app));
        settle();
    }
    COperatingTimeCounter* timeCounter() const {
        // Looked up at each call and not cached, because takeDown destroys the counter and empties
        // the slot.
        return static_cast<COperatingTimeCounter*>(packageSingletonGet(eSlotOperatingTimeCounter));
    }

    // --- parameters -------------------------------------------------------------------

    template <typename T>
    int set(std::uint16_t index, T value) {
        // The size comes from T, so T must have the width of the parameter. A plain literal 1 is
        // an int and passes four bytes; a one-byte row needs set<std::uint8_t>.
        return CParameterManager_setValue(pm, index, 1, &value, sizeof value);
    }
    template <typename T>
    T get(std::uint16_t index) {
        // A failed read is recorded but does not stop the test; the zeroed value keeps the result
        // defined.
        T value{};
        EXPECT_EQ(0, CParameterManager_getValue(pm, index, 1, &value, sizeof value)) << index;
        return value;
    }

    // --- reports ----------------------------------------------------------------------

    static int collectReport(void* context, ErrorClass errorClass, std::uint32_t number, std::uint32_t value,
                             std::uint32_t source) {
        auto* me = static_cast<GeneratorCountersFixture*>(context);
        std::lock_guard<std::mutex> lock(me->reportsLock_);
        me->reports_.push_back(CounterReport{errorClass, number, value, source});
        return 0;
    }
    void clearReports() {
        // Settling comes before the lock: the hook needs the same mutex, so waiting for idle while
        // holding it could block the very report being waited for.
        settle();
        std::lock_guard<std::mutex> lock(reportsLock_);
        reports_.clear();
    }
    std::vector<CounterReport> reports() {
        settle();
        std::lock_guard<std::mutex> lock(reportsLock_);
        return reports_;
    }
    // Reports of the software fault with that place since the last clear.
    int placeCount(std::uint32_t place) {
        // Value 1 is part of the match. Two software faults from place 7 with value 1 and one with
        // value 2 count as 2.
        int count = 0;
        for (const CounterReport& r : reports()) {
            count += r.number == kErrorSoftwareFault && r.source == place && r.value == 1 ? 1 : 0;
        }
        return count;
    }

    // --- time -------------------------------------------------------------------------

    static void settle() { ASSERT_EQ(1, frameworkWaitAllIdle(10000)); }
    static void advance(long ms) {
        frameworkTestClockAdvance(ms);
        settle();
    }

    std::string boardFile(const char* boardPath) const { return simBoardPath(boardPath); }

    // These three are fetched again by each bringUp, so a copy taken before restart() must not be
    // used after it.
    CParameterManager* pm = nullptr;
    CErrorHandler* eh = nullptr;
    CLoggingManager* lm = nullptr;
    CQR77RfOnObserver* observer = nullptr;
    CQR77FanHourCounter* fans = nullptr;
    CQR77SpiApplication* app = nullptr;

private:
    void bringUp() {
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        // Set up before the parameter manager is fetched below, since creating the manager is what
        // starts the line.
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
        ASSERT_EQ(0, CEventHistory_activate(CLoggingManager_getItsEventHistory(lm)));
        // Drops whatever the start itself reported, so a test counts from zero, also after
        // restart().
        clearReports();
    }

    void takeDown() {
        settle();
        if (app != nullptr) {
            CQR77SpiApplication_destroyObjects(app);
            CQR77SpiApplication_Destroy(app);
            app = nullptr;
        }
        CQR77SpiApplication_setCreators(nullptr, nullptr);
        CQR77RfOnObserver_Destroy(observer);
        observer = nullptr;
        CQR77FanHourCounter_Destroy(fans);
        fans = nullptr;
        COperatingTimeCounter_Destroy(timeCounter());
        packageSingletonSet(eSlotOperatingTimeCounter, nullptr);
        settle();
        // The hook carries a pointer to this fixture, so it is taken out before the handler and
        // the rest go.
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
        // Ended here and not left to the assignment in bringUp: there the new line would be
        // constructed while the old one still existed, and the old destructor would then tear down
        // the shared CAN state.
        line_.reset();
        OSystemServicesPackage_init();
        OQR77Package_init();
    }

    std::string root_;
    FrameworkMainLoopThread mainLoop_;
    std::unique_ptr<GeneratorCanLine> line_;
    std::mutex reportsLock_;
    std::vector<CounterReport> reports_;
};

#endif
