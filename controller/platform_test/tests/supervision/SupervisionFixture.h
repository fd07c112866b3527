#ifndef SUPERVISION_FIXTURE_H
#define SUPERVISION_FIXTURE_H

// ctrl_platform's real services for its error, logging, bus-log and
// watchdog testers: a temporary board root, the platform's behaviour of the
// shared services selected, the framework's main task served by a thread of
// the test and the framework's test clock; the parameter manager (the
// platform's dictionary), the logging manager and the error handler come
// from their package getters as in the firmware. TearDown takes everything
// down again, testers first.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "model/ModelServices.h"
#include "model/ParameterManagerDefs.h"
#include "platform_test/dictionary/PlatformFirmware.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"
#include "sim/SimBoard.h"
#include "system/errors/CErrorDefinitionTable.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"

class SupervisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testMakeTempFolder("km09-supervision");
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(0, simBoardSetRoot(root_));
        ASSERT_EQ(1, mainLoop_.start(5000)) << "the main loop runs";
        frameworkUseTestClock(1);
        PlatformFirmware_select();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        CParameterDictionary_setSource(&kPlatformDictionarySource);
        parameters = CParameterManager_getInstance();
        ASSERT_NE(nullptr, parameters);
        logging = CLoggingManager_getInstance();
        ASSERT_NE(nullptr, logging);
        errors = CErrorHandler_getInstance();
        ASSERT_NE(nullptr, errors);
        withdrawActiveErrors();
    }

    // The segments of a fresh board report that they were not loaded: the
    // tests start with no active error (withdrawn, then reset).
    void withdrawActiveErrors() {
        idle();
        RiCList* list = CErrorHandler_getErrorSnapshotList(errors, kErrorClassAll);
        while (list != nullptr && !frameworkListIsEmpty(list)) {
            auto* item = static_cast<CErrorSnapshotItem*>(frameworkListRemoveHead(list));
            CErrorHandler_unreportError(errors, item->errorClass, item->errorNumber, item->value, item->source);
            CErrorSnapshotItem_Destroy(item);
        }
        if (list != nullptr) {
            frameworkListDestroy(list);
        }
        idle();
        CErrorHandler_resetErrors(errors);  // withdrawn alarms wait for a reset
        run(kErrorResetWindowMs + 100);
        ASSERT_EQ(NoActiveReport, CErrorHandler_getErrorState(errors));
    }

    void TearDown() override {
        idle();
        takeDownTesters();
        idle();
        CErrorHandler_Destroy(errors);
        destroyLoggingManager();
        testDestroyParameterManager(parameters);
        initPackageSingletons();
        OHardware_destroyAdapter();
        frameworkUseTestClock(0);
        mainLoop_.stop();
        CParameterDictionary_setSource(nullptr);
        ModelServices_setSystem(nullptr);
        CErrorDefinitionTable_install(nullptr, 0);
        CParameter_selectPlatformVariant(0);
        CSoftwareWatchdog_selectPlatformVariant(0);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The testers a test made go first (they call the services).
    virtual void takeDownTesters() {}

    void idle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }

    // Moves the test clock on in steps, every task idle after each.
    void run(long ms, long step = 50) {
        for (long done = 0; done < ms; done += step) {
            frameworkTestClockAdvance(ms - done < step ? ms - done : step);
            idle();
        }
    }

    template <typename T>
    T read(std::uint16_t index, std::uint8_t subindex = 1) {
        T value{};
        EXPECT_EQ(0, CParameterManager_getValue(parameters, index, subindex, &value, sizeof value)) << index;
        return value;
    }
    template <typename T>
    int write(std::uint16_t index, std::uint8_t subindex, T value) {
        return CParameterManager_setValue(parameters, index, subindex, &value, sizeof value);
    }

    std::string boardFile(const char* boardPath) const { return simBoardPath(boardPath); }

    // The numbers of the active errors of every class, in list order.
    std::vector<std::uint32_t> activeErrorNumbers() {
        idle();
        std::vector<std::uint32_t> numbers;
        RiCList* list = CErrorHandler_getErrorSnapshotList(errors, kErrorClassAll);
        if (list == nullptr) {
            return numbers;
        }
        while (!frameworkListIsEmpty(list)) {
            auto* item = static_cast<CErrorSnapshotItem*>(frameworkListRemoveHead(list));
            numbers.push_back(item->errorNumber);
            CErrorSnapshotItem_Destroy(item);
        }
        frameworkListDestroy(list);
        return numbers;
    }

    CParameterManager* parameters = nullptr;
    CLoggingManager* logging = nullptr;
    CErrorHandler* errors = nullptr;

private:
    void destroyLoggingManager() {
        // mode 2: every history switched off and its buffer dropped
        CLoggingManager_clearLogger(logging, eAllLoggers, 2);
        frameworkWaitAllIdle(5000);
        CEventHistory* event = CLoggingManager_getItsEventHistory(logging);
        CErrorHistory* error = CLoggingManager_getItsErrorHistory(logging);
        CParameterHistory* parameter = CLoggingManager_getItsParameterHistory(logging);
        CCyclicParameterHistory* cyclic = CLoggingManager_getItsCyclicParameterHistory(logging);
        CLoggingManager_Destroy(logging);
        frameworkWaitAllIdle(5000);
        CEventHistory_Destroy(event);
        CErrorHistory_Destroy(error);
        CParameterHistory_Destroy(parameter);
        CCyclicParameterHistory_Destroy(cyclic);
    }

    std::string root_;
    FrameworkMainLoopThread mainLoop_;
};

#endif
