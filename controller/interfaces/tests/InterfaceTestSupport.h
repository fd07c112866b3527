#ifndef INTERFACE_TEST_SUPPORT_H
#define INTERFACE_TEST_SUPPORT_H

// Fixture of the interface tests: a temporary board root with the test
// constant set T1 in "./config/AccessCode.conf", the framework's main loop
// on a thread of its own with the test clock, the real parameter manager on
// the test dictionary (rows 400 to 411), a calculator whose challenges a
// test can inject, and an interface manager wired to all of them and to the
// recording error handler and logging manager.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/InterfaceTestServices.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "interfaces/AccessCode.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CInterfaceSupervision.h"
#include "interfaces/InterfaceDefs.h"
#include "model/ModelServices.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

// Test constant set T1 (tests only; never shipped to a device).
constexpr AccessCodeConstants kT1 = {0x1F3D, 0x2A5B, 0x3C47, 0x0D19, 0x00B5, 0x4E1F, 0x7A31, 0x5AA5};
constexpr const char kT1Text[] =
    "# test set T1\n"
    "M1 = 0x1F3D\nA1 = 0x2A5B\nM2 = 0x3C47\nA2 = 0x0D19\n"
    "M3 = 0x00B5\nM4 = 0x4E1F\nA3 = 0x7A31\nK = 0x5AA5\n";

// Writes the settings file of the board with the text and mode.
inline void writeAccessCodeSettings(const std::string& text, mode_t mode = 0600) {
    const std::string path = simBoardPath(kAccessCodeSettingsPath);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    ::chmod(path.c_str(), mode);
}

// Challenges handed out in order; after them a counter that skips nothing.
struct InjectedChallenges {
    std::mutex mutex;
    std::deque<std::uint16_t> next;
    std::uint16_t counter = 0x0100;
    int drawn = 0;

    static std::uint16_t draw(void* context) {
        auto* me = static_cast<InjectedChallenges*>(context);
        std::lock_guard<std::mutex> lock(me->mutex);
        ++me->drawn;
        if (!me->next.empty()) {
            const std::uint16_t value = me->next.front();
            me->next.pop_front();
            return value;
        }
        me->counter = static_cast<std::uint16_t>(me->counter * 75u + 74u);
        return me->counter;
    }
    void push(std::initializer_list<std::uint16_t> values) {
        std::lock_guard<std::mutex> lock(mutex);
        next.insert(next.end(), values);
    }
};

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testRecorder().clear();
        std::string pattern = testMakeTempFolder("km09-ifc");
        ASSERT_FALSE(pattern.empty());
        dir_ = pattern;
        ASSERT_EQ(0, simBoardSetRoot(dir_));
        writeAccessCodeSettings(kT1Text);
        ASSERT_EQ(1, frameworkInit());
        frameworkUseTestClock(1);
        ASSERT_EQ(1, mainLoop_.start(5000)) << "the main loop runs";

        // the parameters reach the sessions through the table the
        // interfaces package installs in the firmware
        static const ModelInterfaceServices kSessions = {
            CInterfaceManager_getInstance, CInterfaceManager_isNotInControl, CInterfaceManager_getAccessLevel};
        ModelServices_setInterfaces(&kSessions);
        parameters = CParameterManager_Create();
        ASSERT_NE(nullptr, parameters);
        CParameterManager_setItsLoggingManager(parameters, testLoggingManager());
        calculator = CAccessCodeCalculator_Create();
        ASSERT_NE(nullptr, calculator);
        CAccessCodeCalculator_setRandomSource(calculator, InjectedChallenges::draw, &challenges);
        manager = CInterfaceManager_Create();
        ASSERT_NE(nullptr, manager);
        CInterfaceManager_setItsParameterManager(manager, parameters);
        CInterfaceManager_setItsCAccessCodeCalculator(manager, calculator);
        CInterfaceManager_setItsCLoggingManager(manager, testLoggingManager());
        CInterfaceManager_setItsErrorHandler(manager, testErrorHandler());
        CParameterManager_setItsInterfaceManager(parameters, manager);
    }

    void TearDown() override {
        CInterfaceManager_Destroy(manager);
        CAccessCodeCalculator_Destroy(calculator);
        if (parameters != nullptr) {
            CFileSegment* files[] = {CParameterManager_getPowerFailSegment(parameters),
                                     CParameterManager_getSramSegment(parameters),
                                     CParameterManager_getFlashSegment(parameters)};
            CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(parameters),
                                         CParameterManager_getEepromRegion2(parameters),
                                         CParameterManager_getEepromRegion3(parameters)};
            CParameterManager_Destroy(parameters);
            testDictionaryDestroyParameters();
            for (CFileSegment* segment : files) {
                CFileSegment_Destroy(segment);
            }
            for (CEepromSegment* segment : regions) {
                CEepromSegment_Destroy(segment);
            }
        }
        frameworkUseTestClock(0);
        mainLoop_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    InterfaceId registerInterface(const char* name = "TestInterface", int fixedLevel = 0) {
        return CInterfaceManager_registerInterface(manager, name, fixedLevel);
    }

    CAccessLevelSession* session(InterfaceId id) { return CInterfaceManager_findSession(manager, id); }

    int level(InterfaceId id) { return CInterfaceManager_getAccessLevel(manager, id); }

    // A new challenge for the interface (as a read of 404 does): its value.
    std::uint16_t readChallenge(InterfaceId id) {
        CAccessLevelSession_newReferenceCode(session(id));
        return CAccessLevelSession_getReferenceCode(session(id));
    }

    // Requested level and code, then the evaluation (writes of 407 and 405).
    void logOn(InterfaceId id, int requested, std::uint32_t code) {
        CAccessLevelSession_setRequestedLevel(session(id), requested);
        CAccessLevelSession_setAccessCode(session(id), code);
        CAccessLevelSession_enterAccessCode(session(id));
    }

    // The full log-on with the right code for the level (T1).
    void logOnWithRightCode(InterfaceId id, int requested) {
        const std::uint16_t r = readChallenge(id);
        logOn(id, requested, accessCodeForLevel(requested, r, kT1));
    }

    template <typename T>
    int setParameter(std::uint16_t index, T value, std::uint8_t subindex = 1) {
        return CParameterManager_setValue(parameters, index, subindex, &value, sizeof value);
    }

    template <typename T>
    T getParameter(std::uint16_t index, std::uint8_t subindex = 1) {
        T value{};
        EXPECT_EQ(0, CParameterManager_getValue(parameters, index, subindex, &value, sizeof value));
        return value;
    }

    // Events of the history with the code, in order.
    std::vector<RecordedEvent> eventsWith(std::uint32_t code) {
        std::vector<RecordedEvent> found;
        for (const RecordedEvent& event : testRecorder().eventLog()) {
            if (event.code == code) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Reports (or withdrawals) of the error number, in order.
    std::vector<RecordedError> errorsWith(std::uint32_t number, bool withdrawn) {
        std::vector<RecordedError> found;
        for (const RecordedError& error : testRecorder().errorLog()) {
            if (error.number == number && error.withdrawn == withdrawn) {
                found.push_back(error);
            }
        }
        return found;
    }

    // Waits until the supervision has taken every queued command.
    void settleSupervision() {
        frameworkTaskWaitIdle(&CInterfaceManager_getItsCInterfaceSupervision(manager)->ric_task, 5000);
    }

    CParameterManager* parameters = nullptr;
    CAccessCodeCalculator* calculator = nullptr;
    CInterfaceManager* manager = nullptr;
    InjectedChallenges challenges;

private:
    std::string dir_;
    FrameworkMainLoopThread mainLoop_;
};

#endif
