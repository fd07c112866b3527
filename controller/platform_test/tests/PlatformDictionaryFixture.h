/*
 * Gives each test a parameter manager built on an empty temporary board, and records what that
 * manager reports. SetUp prepares the board root, the framework, the platform's services, the
 * recording system table and the dictionary source, in that order, and creates the manager last
 * because its creation reads them. Reports land in one list shared by the process and guarded by a
 * mutex; tests take a copy through reports(). TearDown destroys the manager first, then resets the
 * process-wide settings and removes the folder. A derived fixture changes the dictionary by
 * overriding source().
 */
#ifndef PLATFORM_DICTIONARY_FIXTURE_H
#define PLATFORM_DICTIONARY_FIXTURE_H

// A temporary board root with ctrl_platform's services selected and the real
// parameter manager built from a dictionary source (the platform's own by
// default); the error reports of the manager are recorded instead of going
// to an error handler. restart() is a power cycle of the controller.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Framework.h"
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
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"

// One report or withdrawal that reached the error handler's table.
struct RecordedReport {
    bool reported;  // false: withdrawn
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
};

// A static inside an inline function is a single object for the whole program, so the sources that
// include this header share one lock and one list.
inline std::mutex& recordedReportsLock() {
    static std::mutex lock;
    return lock;
}

inline std::vector<RecordedReport>& recordedReports() {
    static std::vector<RecordedReport> reports;
    return reports;
}

// Takes the place of the error handler's report call. Its handler argument is ignored, since
// noErrorHandler gives null, and 0 is returned to the manager.
inline int recordReport(CErrorHandler*, ErrorClass errorClass, std::uint32_t number, std::uint32_t value,
                        std::uint32_t source) {
    std::lock_guard<std::mutex> lock(recordedReportsLock());
    recordedReports().push_back({true, errorClass, number, value, source});
    return 0;
}

inline int recordWithdrawal(CErrorHandler*, ErrorClass errorClass, std::uint32_t number, std::uint32_t value,
                            std::uint32_t source) {
    std::lock_guard<std::mutex> lock(recordedReportsLock());
    recordedReports().push_back({false, errorClass, number, value, source});
    return 0;
}

inline CErrorHandler* noErrorHandler() { return nullptr; }
inline CLoggingManager* noLoggingManager() { return nullptr; }
inline void noEvent(CLoggingManager*, std::uint32_t, std::int32_t, std::int32_t) {}
inline void noParameterChange(CLoggingManager*, std::int32_t, std::int32_t, std::uint16_t, std::uint8_t) {}

// Filled by position: the two recorders must stay in the order report, withdrawal, or the reported
// flag would mean the opposite.
inline const ModelSystemServices kRecordingSystem = {noErrorHandler,   recordReport,      recordWithdrawal,
                                                     noLoggingManager, noEvent,           noParameterChange};

class PlatformDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testMakeTempFolder("km09-platform-dictionary");
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(0, simBoardSetRoot(root_));
        frameworkInit();
        PlatformFirmware_select();
        ModelServices_setSystem(&kRecordingSystem);
        {
            // The list outlives a test, so what the previous one recorded has to go before the new
            // manager can report.
            std::lock_guard<std::mutex> lock(recordedReportsLock());
            recordedReports().clear();
        }
        // source() is virtual and is called here, not in a constructor, so a derived fixture's
        // override takes effect.
        CParameterDictionary_setSource(source());
        createManager();
    }

    void TearDown() override {
        // The manager goes while its services, source and board folder still exist.
        destroyManager();
        CParameterDictionary_setSource(nullptr);
        ModelServices_setSystem(nullptr);
        // The error definitions and the platform variant are process-wide; they are reset so that
        // the next test does not inherit this platform's.
        CErrorDefinitionTable_install(nullptr, 0);
        CParameter_selectPlatformVariant(0);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The dictionary the manager builds; a test fixture may give another.
    virtual const ParameterDictionarySource* source() { return &kPlatformDictionarySource; }

    // A failed assertion here returns from this method alone; SetUp and restart() do not notice it
    // themselves.
    void createManager() {
        manager = CParameterManager_Create();
        ASSERT_NE(nullptr, manager);
    }

    // The manager, every parameter of its map and its segments go.
    void destroyManager() {
        testDestroyParameterManager(manager);
        manager = nullptr;
    }

    // Keeps the board folder, the source and the recorded reports. Values in a storage segment can
    // come back from the board, while a parameter without a segment starts from its default or its
    // linked parameter.
    void restart() {
        destroyManager();
        createManager();
    }

    std::vector<RecordedReport> reports() {
        std::lock_guard<std::mutex> lock(recordedReportsLock());
        return recordedReports();
    }

    std::vector<std::uint8_t> read(std::uint16_t index, std::uint8_t subindex, std::size_t size) {
        // Filling with 0xEE makes bytes that the manager did not write stand out, above all where
        // zeros are expected.
        std::vector<std::uint8_t> bytes(size, 0xEE);
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, subindex, bytes.data(),
                                                static_cast<std::uint16_t>(size)))
            << index << "." << int(subindex);
        return bytes;
    }

    CParameter* parameter(std::uint16_t index) { return CParameterManager_findParameter(manager, index); }

    std::string root_;
    CParameterManager* manager = nullptr;
};

#endif
