#ifndef FAKE_SERVICE_CONTROL_H
#define FAKE_SERVICE_CONTROL_H

// Stand-ins for the platform services the system services call that are
// not built yet: the logging manager (records activations, clears, events,
// error-history entries and power-failure notices), the CANopen network
// managers, the interface manager, the access-code calculator, the
// software updater and the CANopen fronts. Each service's Create and start are counted and may be
// made to fail or to run a hook, so that the package getters can be tested;
// the package getters themselves are the real ones.
//
// Parameter writes are seen through a real parameter manager built from the
// system test dictionary (ParameterWriteRecorder, TestParameterManager.h).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CCANopenNetworkManager.h"
#include "CLoggingManager.h"
#include "CParameterManager.h"
#include "Framework.h"

// --- control of each fake service's Create and start --------------------------------

enum class FakeService : int {
    InterfaceManager,
    LoggingManager,
    NetworkManagerLine1,
    NetworkManagerLine2,
    SoftwareUpdater,
    AccessCodeCalculator,
    Count
};

struct FakeServiceControl {
    std::atomic<int> creates{0};  // Create calls
    std::atomic<int> starts{0};   // start calls
    std::atomic<bool> createFails{false};
    // Run inside Create before it answers, and inside the start with the object.
    std::function<void()> duringCreate;
    std::function<void(void*)> duringStart;
};

FakeServiceControl& fakeService(FakeService which);
// Counts, switches and hooks of every fake service back to their defaults,
// the call log emptied, the logging manager and interface manager cleared.
void fakeServicesReset();

// For the fakes: counts a Create and runs its hook (true: the creation is
// to fail), and counts a start and runs its hook.
bool fakeCreateFails(FakeService which);
void fakeStarted(FakeService which, void* object);

// One line per call of the fake services that start-up order matters for,
// as "<operation>" or "<operation>(<argument>)".
std::vector<std::string> fakeCallLog();
void fakeCallLogAppend(const std::string& call);
void fakeCallLogClear();

// --- logging manager -------------------------------------------------------------

struct FakeErrorLog {
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::int32_t errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
};

struct FakeLoggingManager {
    std::mutex mutex;
    std::vector<std::int32_t> activated;
    std::vector<FakeErrorLog> errors;
    std::vector<std::uint32_t> events;        // event codes of logEvent
    std::vector<std::pair<int, int>> clears;  // (kind, mode) of clearLogger
    bool createFails = false;
    bool vuvudFail = false;  // while set, clearLogger keeps the history files
    // Runs inside signalVuvudFail and unreportVuvudFail (may be empty).
    std::function<void()> duringVuvudNotice;

    CLoggingManager* handle() { return reinterpret_cast<CLoggingManager*>(this); }
    std::vector<FakeErrorLog> errorLog();
    std::vector<std::uint32_t> eventLog();
    void clear();
};

// The one logging manager that CLoggingManager_Create hands out.
FakeLoggingManager& fakeLoggingManager();

// Board paths of the four history files (clearLogger with mode 1 or 2
// deletes them unless a power failure was signalled).
std::vector<std::string> fakeHistoryFiles();

// --- CANopen network manager ---------------------------------------------------------

struct FakeNetworkManager {
    std::mutex mutex;
    std::vector<std::uint8_t> resets;  // node ids of resetSlaveErrors
    void* context = nullptr;
    CANopenNetworkErrorCallbackFkt callback = nullptr;
    int line = 0;  // 1 or 2 when made by Create

    CCANopenNetworkManager* handle() { return reinterpret_cast<CCANopenNetworkManager*>(this); }
    std::vector<std::uint8_t> resetCalls();
};

#endif
