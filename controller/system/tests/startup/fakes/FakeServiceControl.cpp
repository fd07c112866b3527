/*
 * Keeps one set of counters, switches and hooks per fake service, plus a shared call log, and
 * implements the fake CANopen network manager on top of them. A fake's Create asks fakeCreateFails
 * whether to answer null, and its start reports through fakeStarted. Tests set the controls
 * through fakeService beforehand and call fakeServicesReset to return to the defaults.
 */
#include "FakeServiceControl.h"

#include <cstring>
#include <memory>

#include "FakePlatformServices.h"

namespace {

// Indexed by the enum value, with Count giving the size, so a new service must be added before
// Count.
FakeServiceControl gControls[static_cast<int>(FakeService::Count)];

std::mutex gCallLogMutex;
std::vector<std::string> gCallLog;

// Objects the fakes handed out; they live until the process ends, as the
// services they stand for do.
template <typename T>
T* keepControl(T* object) {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<T>> objects;
    std::lock_guard<std::mutex> lock(mutex);
    objects.emplace_back(object);
    return object;
}

}  // namespace

FakeServiceControl& fakeService(FakeService which) { return gControls[static_cast<int>(which)]; }

void fakeServicesReset() {
    // Frees the updaters, so pointers to them are dead after a reset. Interface and network
    // managers made earlier live on with their recorded values.
    fakeSoftwareUpdatersStop();
    for (FakeServiceControl& control : gControls) {
        control.creates = 0;
        control.starts = 0;
        control.createFails = false;
        control.duringCreate = nullptr;
        control.duringStart = nullptr;
    }
    fakeCallLogClear();
}

std::vector<std::string> fakeCallLog() {
    std::lock_guard<std::mutex> lock(gCallLogMutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads keep
    // appending.
    return gCallLog;
}

void fakeCallLogClear() {
    std::lock_guard<std::mutex> lock(gCallLogMutex);
    gCallLog.clear();
}

void fakeCallLogAppend(const std::string& call) {
    std::lock_guard<std::mutex> lock(gCallLogMutex);
    gCallLog.push_back(call);
}

// Runs the control of a fake Create: counts it, runs the hook; true when
// the creation is to fail.
bool fakeCreateFails(FakeService which) {
    FakeServiceControl& control = fakeService(which);
    // Counted before the hook, so the hook sees its own call included. The failure switch is read
    // after it, so a hook that sets createFails makes this very Create fail.
    ++control.creates;
    if (control.duringCreate) {
        control.duringCreate();
    }
    return control.createFails.load();
}

void fakeStarted(FakeService which, void* object) {
    FakeServiceControl& control = fakeService(which);
    ++control.starts;
    if (control.duringStart) {
        control.duringStart(object);
    }
}

// --- CANopen network manager ------------------------------------------------------------

std::vector<std::uint8_t> FakeNetworkManager::resetCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    return resets;
}

CCANopenNetworkManager* fakeNetworkManager_Create(int line, int /*unused*/) {
    if (fakeCreateFails(line == 2 ? FakeService::NetworkManagerLine2 : FakeService::NetworkManagerLine1)) {
        return nullptr;
    }
    auto* manager = keepControl(new FakeNetworkManager);
    // Must be set before the handle is given out, because startBehavior picks its control by this
    // number.
    manager->line = line;
    return manager->handle();
}

int fakeNetworkManager_startBehavior(CCANopenNetworkManager* me) {
    auto* fake = reinterpret_cast<FakeNetworkManager*>(me);
    fakeStarted(fake->line == 2 ? FakeService::NetworkManagerLine2 : FakeService::NetworkManagerLine1, me);
    return 1;
}

int fakeNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* context,
                                            CANopenNetworkErrorCallbackFkt function) {
    auto* fake = reinterpret_cast<FakeNetworkManager*>(me);
    // Context and callback change under one lock so that they stay a matching pair.
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->context = context;
    fake->callback = function;
    return 0;
}

int fakeNetworkManager_resetSlaveErrors(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    auto* fake = reinterpret_cast<FakeNetworkManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->resets.push_back(nodeId);
    return 0;
}

CCANopenMasterNode* fakeNetworkManager_getMasterNode(CCANopenNetworkManager* /*me*/) { return nullptr; }

std::uint8_t fakeNetworkManager_getSlaveState(CCANopenNetworkManager* /*me*/, std::uint8_t /*nodeId*/) { return 5; }

std::uint8_t fakeMasterNode_getNodeId(CCANopenMasterNode* /*me*/) { return 0; }
