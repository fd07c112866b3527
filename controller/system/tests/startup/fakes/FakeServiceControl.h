#ifndef FAKE_SERVICE_CONTROL_H
#define FAKE_SERVICE_CONTROL_H

// Control of the stand-ins for the platform services that are not built
// yet (the CANopen network managers here; the interface manager, the
// access-code calculator, the software updater and the CANopen fronts in
// FakePlatformServices.h): each service's Create and start are counted and
// may be made to fail or to run a hook, so that the package getters can be
// tested; the package getters themselves are the real ones, and so are the
// parameter manager, error handler, logging manager with its histories,
// software watchdog and signal outputs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "system/services/SystemServiceTables.h"
#include "model/CParameterManager.h"
#include "framework/Framework.h"

// --- control of each fake service's Create and start --------------------------------

enum class FakeService : int {
    InterfaceManager,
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
// the call log emptied, the software updaters made so far stopped.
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

// The fake network managers' operations (installed by FakePlatformServices.cpp).
struct CCANopenMasterNode;
CCANopenNetworkManager* fakeNetworkManager_Create(int line, int unused);
int fakeNetworkManager_startBehavior(CCANopenNetworkManager* me);
int fakeNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* context,
                                            CANopenNetworkErrorCallbackFkt function);
int fakeNetworkManager_resetSlaveErrors(CCANopenNetworkManager* me, std::uint8_t nodeId);
CCANopenMasterNode* fakeNetworkManager_getMasterNode(CCANopenNetworkManager* me);
std::uint8_t fakeNetworkManager_getSlaveState(CCANopenNetworkManager* me, std::uint8_t nodeId);
std::uint8_t fakeMasterNode_getNodeId(CCANopenMasterNode* me);

#endif
