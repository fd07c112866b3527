/*
 * Brings the package singletons up and down around a test and gives tests readable copies of board
 * files, active errors and log entries. SetUp moves the board root to a temporary folder and
 * resets the fakes before the package is initialised, so objects created later find only test
 * state. The objects are reached through the singleton slots, which takeDown reads, destroys in a
 * fixed order and then empties. The readers of errors and logs first wait for the framework to go
 * idle, because reports travel as queued events and would otherwise be missed.
 */
#include "SystemServicesTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "system/logging/CCyclicParameterHistory.h"
#include "system/errors/CErrorEntry.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CErrorLogItem.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CEventLogItem.h"
#include "system/startup/CFactoryReset.h"
#include "system/logging/CLoggingManager.h"
#include "model/CParameter.h"
#include "system/counters/COperatingHourCounter.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/logging/CParameterHistory.h"
#include "system/startup/CSignalOutput.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/startup/CSystemStartup.h"
#include "framework/Framework.h"
#include "adapter/OHardware.h"
#include "system/services/OSystemServicesPackage.h"
#include "sim/SimBoard.h"
#include "sim/SimClock.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// The logging manager with its four histories (which it does not destroy itself).
void destroyLoggingManager(CLoggingManager* manager) {
    // The slot is empty when no test step created the manager, and its getters below need an
    // object.
    if (manager == nullptr) {
        return;
    }
    // The four pointers are fetched first because they can only be reached through the manager,
    // which is gone after the next destroy call.
    CEventHistory* event = CLoggingManager_getItsEventHistory(manager);
    CErrorHistory* error = CLoggingManager_getItsErrorHistory(manager);
    CParameterHistory* parameter = CLoggingManager_getItsParameterHistory(manager);
    CCyclicParameterHistory* cyclic = CLoggingManager_getItsCyclicParameterHistory(manager);
    CLoggingManager_Destroy(manager);
    // Lets events still queued for the histories be handled before the histories themselves are
    // destroyed.
    frameworkWaitAllIdle(5000);
    CEventHistory_Destroy(event);
    CErrorHistory_Destroy(error);
    CParameterHistory_Destroy(parameter);
    CCyclicParameterHistory_Destroy(cyclic);
}

}  // namespace

// A failed assertion here leaves SetUp at once and skips the test body, but TearDown still runs.
void SystemServicesTest::SetUp() {
    ASSERT_EQ(1, frameworkInit());
    frameworkUseTestClock(1);
    std::string pattern = testMakeTempFolder("km09-system");
    ASSERT_FALSE(pattern.empty());
    boardRoot = pattern;
    ASSERT_EQ(0, simBoardSetRoot(boardRoot));
    fakeServicesReset();
    testDictionaryReset();
    // The variant is process-wide, so one chosen by an earlier test must not leak into this one.
    CParameter_selectPlatformVariant(0);
    OSystemServicesPackage_init();
    OSystemServicesPackage_installModelServices();
}

// The objects go first, while the board root, the fakes and the test clock they may still use are
// in place. The folder is removed last, and the error code overload keeps a failed removal from
// throwing.
void SystemServicesTest::TearDown() {
    takeDown();
    CParameter_selectPlatformVariant(0);
    fakeServicesReset();
    testDictionaryReset();
    frameworkUseTestClock(0);
    simClockReset();
    std::error_code ignored;
    std::filesystem::remove_all(boardRoot, ignored);
}

// A test may call this between two start-ups of its own. TearDown then calls it again and finds
// the slots already emptied.
void SystemServicesTest::takeDown() {
    frameworkWaitAllIdle(5000);
    auto* startup = static_cast<CSystemStartup*>(packageSingletonGet(eSlotSystemStartup));
    if (startup != nullptr) {
        // The factory reset and the hour counter are held by the start-up object and not by slots
        // of their own, so they must be fetched and destroyed before it.
        CFactoryReset_Destroy(CSystemStartup_getFactoryReset(startup));
        COperatingHourCounter_Destroy(CSystemStartup_getOperatingHourCounter(startup));
        CSystemStartup_Destroy(startup);
    }
    COperatingTimeCounter_Destroy(static_cast<COperatingTimeCounter*>(packageSingletonGet(eSlotOperatingTimeCounter)));
    CSoftwareWatchdog_Destroy(static_cast<CSoftwareWatchdog*>(packageSingletonGet(eSlotSoftwareWatchdog)));
    CSignalOutput_Destroy(static_cast<CSignalOutput*>(packageSingletonGet(eSlotSignalOutput)));
    CErrorHandler_Destroy(static_cast<CErrorHandler*>(packageSingletonGet(eSlotErrorHandler)));
    destroyLoggingManager(static_cast<CLoggingManager*>(packageSingletonGet(eSlotLoggingManager)));
    // The error handler keeps a link to the parameter manager, so the manager outlives it.
    testParameterManagerDestroy(static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager)));
    initPackageSingletons();
    // the devices' threads (the watchdog device's keep-alive) end with the adapter
    OHardware_destroyAdapter();
}

std::string SystemServicesTest::host(const std::string& boardPath) const { return simBoardPath(boardPath); }

bool SystemServicesTest::boardFileExists(const std::string& boardPath) const {
    return std::filesystem::exists(host(boardPath));
}

// Replaces the whole file, creating missing parent folders first; an empty vector leaves a file of
// length zero.
void SystemServicesTest::writeBoardFile(const std::string& boardPath, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = host(boardPath);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives an empty vector, just as an empty file does; use boardFileExists to tell
// them apart.
std::vector<std::uint8_t> SystemServicesTest::readBoardFile(const std::string& boardPath) const {
    std::ifstream in(host(boardPath), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<ActiveError> SystemServicesTest::activeErrors(CErrorHandler* handler) {
    std::vector<ActiveError> list;
    if (handler == nullptr) {
        return list;
    }
    // Waiting comes before locking: the handler's task may need the same mutex to work off its
    // queue.
    EXPECT_EQ(1, frameworkTaskWaitIdle(&handler->ric_task, 5000));
    frameworkMutexLock(&handler->mutex);
    RiCIterator it;
    for (frameworkListIterFirst(&handler->activeList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
        // Entries are copied by value, so the result stays usable after the mutex is released and
        // the list changes.
        list.push_back(
            ActiveError{entry->errorClass, entry->errorNumber, entry->value, entry->source, entry->present != 0});
    }
    frameworkMutexUnlock(&handler->mutex);
    return list;
}

// The source must match exactly, so the default 0 is no wildcard. The pointer refers into the
// given list and is valid only as long as that list is alive and unchanged.
const ActiveError* SystemServicesTest::findError(const std::vector<ActiveError>& list, std::uint32_t number,
                                                 std::uint32_t source) {
    for (const ActiveError& error : list) {
        if (error.errorNumber == number && error.source == source) {
            return &error;
        }
    }
    return nullptr;
}

std::vector<std::uint32_t> SystemServicesTest::loggedEvents() {
    std::vector<std::uint32_t> codes;
    frameworkWaitAllIdle(5000);
    RiCList* list = CLoggingManager_getLogItems(static_cast<CLoggingManager*>(packageSingletonGet(eSlotLoggingManager)), eEventLogger, 0);
    if (list == nullptr) {
        return codes;
    }
    // The list and its items belong to the caller here: each item is unlinked, read and destroyed,
    // and the emptied list is destroyed after the loop.
    while (void* head = frameworkListRemoveHead(list)) {
        auto* item = static_cast<CEventLogItem*>(head);
        EventHistoryRecord record{};
        EXPECT_EQ(0, CEventLogItem_getRecord(item, &record));
        codes.push_back(record.eventCode);
        CEventLogItem_Destroy(item);
    }
    frameworkListDestroy(list);
    return codes;
}

// Works like loggedEvents, but on the error history. Error 61308 of class 1, for example, comes
// back as 12000000 + 100000 + 61308 = 12161308.
std::vector<std::uint32_t> SystemServicesTest::loggedErrors() {
    std::vector<std::uint32_t> codes;
    frameworkWaitAllIdle(5000);
    RiCList* list = CLoggingManager_getLogItems(static_cast<CLoggingManager*>(packageSingletonGet(eSlotLoggingManager)), eErrorHistoryLogger, 1);
    if (list == nullptr) {
        return codes;
    }
    while (void* head = frameworkListRemoveHead(list)) {
        auto* item = static_cast<CErrorLogItem*>(head);
        ErrorHistoryRecord record{};
        EXPECT_EQ(0, CErrorLogItem_getRecord(item, &record));
        codes.push_back(record.errorCode);
        CErrorLogItem_Destroy(item);
    }
    frameworkListDestroy(list);
    return codes;
}
