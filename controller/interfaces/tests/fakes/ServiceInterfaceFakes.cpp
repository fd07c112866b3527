/*
 * Answers the error handler, logging manager and updater calls from one shared ServiceFakes
 * object, which a test fills beforehand and reads afterwards. Queries lock its mutex, walk the
 * matching table and build framework lists of items from the rows. Updater calls arrive through an
 * operations table installed during static initialization and are recorded with the archive size
 * of that moment. A hold on the updater lets a test stop an acceptsArchive call midway: hold, wait
 * until a call is held, then release.
 */
#include "fakes/ServiceInterfaceFakes.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>

#include "framework/FrameworkList.h"
#include "framework/FrameworkMemory.h"
#include "sim/SimBoard.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CErrorLogItem.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterLogItem.h"
#include "update/CGenericSoftwareUpdater.h"

// Ends a hold as well, so a call still waiting wakes and answers 1. heldCalls is left alone
// because each waiting call takes back its own count when it wakes.
void ServiceFakes::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
    errorHistory.clear();
    parameterHistory.clear();
    cyclicHistory.clear();
    activeErrors.clear();
    resets = 0;
    updaterCalls.clear();
    updaterTakesArchive.store(1);
    updaterHeld = false;
    archiveBoardPath = "/opt/ZQ/prog/UpdateFiles/System.tar.bz2";
    holdChanged.notify_all();
}

std::vector<UpdaterCall> ServiceFakes::calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return updaterCalls;
}

void ServiceFakes::holdUpdater() {
    std::lock_guard<std::mutex> lock(mutex);
    updaterHeld = true;
}

void ServiceFakes::releaseUpdater() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        updaterHeld = false;
    }
    holdChanged.notify_all();
}

// Returns at once when a call is already held, and false when the timeout passes with none.
// Waiting gives up the mutex, which the updater's thread needs to count itself in.
bool ServiceFakes::waitForHeldUpdaterCall(long timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    return holdChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return heldCalls > 0; });
}

int ServiceFakes::answerAcceptsArchive() {
    std::unique_lock<std::mutex> lock(mutex);
    if (updaterHeld) {
        ++heldCalls;
        // The one condition variable serves both directions: this wakes the test in
        // waitForHeldUpdaterCall, while releaseUpdater and clear wake the wait below. Hence
        // notify_all, as a single wake-up could reach the wrong waiter.
        holdChanged.notify_all();
        holdChanged.wait(lock, [this] { return !updaterHeld; });
        --heldCalls;
    }
    return updaterTakesArchive.load();
}

ServiceFakes& serviceFakes() {
    static ServiceFakes fakes;
    return fakes;
}

namespace {

// Serializes an entry into a framework allocation of its own, so the log item does not point into
// the tables, which clear empties. The size must cover all that toBytes writes.
template <typename Entry>
void* storedCopy(const Entry& entry, std::size_t size, void (*toBytes)(const Entry*, std::uint8_t*)) {
    auto* bytes = static_cast<std::uint8_t*>(frameworkAlloc(size));
    toBytes(&entry, bytes);
    return bytes;
}

// Selectors of the error history are not class numbers: 1 takes every class, 2 alarms, 3 warnings,
// 4 information. An unknown selector matches nothing.
bool classSelected(std::int32_t selector, std::int32_t errorClass) {
    switch (selector) {
    case 1: return true;
    case 2: return errorClass == 1;
    case 3: return errorClass == 0;
    case 4: return errorClass == 3;
    default: return false;
    }
}

void recordUpdater(const char* name) {
    ServiceFakes& fakes = serviceFakes();
    std::lock_guard<std::mutex> lock(fakes.mutex);
    // The size is read under the lock together with the append, and -1 marks a failed stat, so an
    // empty archive (0) differs from a missing one.
    struct stat info {};
    long size = ::stat(simBoardPath(fakes.archiveBoardPath).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    fakes.updaterCalls.push_back(UpdaterCall{name, size});
}

}  // namespace

ErrorCounters CErrorHandler_getErrorCounters(CErrorHandler* /*me*/) {
    ServiceFakes& fakes = serviceFakes();
    std::lock_guard<std::mutex> lock(fakes.mutex);
    ErrorCounters counters{};
    for (const ActiveErrorRow& row : fakes.activeErrors) {
        if (row.errorClass == 1) ++counters.alarmCount;
        if (row.errorClass == 0) ++counters.warningCount;
        if (row.errorClass == 3) ++counters.informationCount;
    }
    return counters;
}

RiCList* CErrorHandler_getErrorSnapshotList(CErrorHandler* /*me*/, ErrorClass selector) {
    ServiceFakes& fakes = serviceFakes();
    std::lock_guard<std::mutex> lock(fakes.mutex);
    RiCList* list = nullptr;
    for (const ActiveErrorRow& row : fakes.activeErrors) {
        // Here the selector is the class itself and 4 means all, unlike in classSelected: 1 gives
        // alarms only. Without a match no list is created and the caller gets null.
        if (selector != 4 && row.errorClass != selector) {
            continue;
        }
        if (list == nullptr) {
            list = frameworkListCreate();
        }
        frameworkListAdd(list, CErrorSnapshotItem_Create(row.errorClass, row.number, row.value, row.source,
                                                         row.seconds, 0));
    }
    return list;
}

int CErrorHandler_resetErrors(CErrorHandler* /*me*/) {
    ServiceFakes& fakes = serviceFakes();
    std::lock_guard<std::mutex> lock(fakes.mutex);
    ++fakes.resets;
    return 0;
}

RiCList* CLoggingManager_getLogItems(CLoggingManager* /*me*/, LoggerKind kind, std::int32_t selector) {
    ServiceFakes& fakes = serviceFakes();
    std::lock_guard<std::mutex> lock(fakes.mutex);
    RiCList* list = frameworkListCreate();
    switch (kind) {
    case eEventLogger:
        for (const EventHistoryEntry& e : fakes.events) {
            frameworkListAdd(list, CEventLogItem_Create(storedCopy(e, kEventHistoryEntrySize, EventHistoryEntry_toBytes)));
        }
        break;
    case eErrorHistoryLogger:
        for (const ErrorHistoryEntry& e : fakes.errorHistory) {
            if (classSelected(selector, e.errorClass)) {
                frameworkListAdd(list, CErrorLogItem_Create(storedCopy(e, kErrorHistoryEntrySize, ErrorHistoryEntry_toBytes)));
            }
        }
        break;
    case eParameterLogger:
    case eCyclicParameterLogger:
        // Both parameter histories share one entry format, so only the table differs. The selector
        // plays no part here or for events.
        for (const ParameterHistoryEntry& e : kind == eParameterLogger ? fakes.parameterHistory : fakes.cyclicHistory) {
            frameworkListAdd(list, CParameterLogItem_Create(
                                       storedCopy(e, kParameterHistoryEntrySize, ParameterHistoryEntry_toBytes)));
        }
        break;
    default:
        break;
    }
    // An empty result is handed out as null, so the list made up front has to be destroyed first.
    if (frameworkListIsEmpty(list)) {
        frameworkListDestroy(list);
        return nullptr;
    }
    return list;
}

namespace {

// The updater's two archive calls, recorded; installed when the test program starts.
const SoftwareUpdaterOperations kRecordingUpdater = {
    nullptr, nullptr, nullptr, nullptr,
    [](CGenericSoftwareUpdater* /*me*/) { recordUpdater("started"); },
    [](CGenericSoftwareUpdater* /*me*/) { recordUpdater("finished"); },
    nullptr,
    [](CGenericSoftwareUpdater* /*me*/) { return serviceFakes().answerAcceptsArchive(); },
    nullptr};

// The comma expression makes the call for its effect and yields true as the initializer. The table
// is defined above it in the same file and is therefore initialized first.
[[maybe_unused]] const bool kRecordingUpdaterInstalled =
    (CGenericSoftwareUpdater_setOperations(&kRecordingUpdater), true);

}  // namespace
