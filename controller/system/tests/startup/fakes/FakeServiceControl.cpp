#include "FakeServiceControl.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "FakePlatformServices.h"
#include "HistoryDefs.h"
#include "SimBoard.h"

namespace {

FakeServiceControl gControls[static_cast<int>(FakeService::Count)];

std::mutex gCallLogMutex;
std::vector<std::string> gCallLog;

// Objects the fakes handed out; they live until the process ends, as the
// services they stand for do.
template <typename T>
T* keep(T* object) {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<T>> objects;
    std::lock_guard<std::mutex> lock(mutex);
    objects.emplace_back(object);
    return object;
}

}  // namespace

FakeServiceControl& fakeService(FakeService which) { return gControls[static_cast<int>(which)]; }

void fakeServicesReset() {
    fakeSoftwareUpdatersStop();
    for (FakeServiceControl& control : gControls) {
        control.creates = 0;
        control.starts = 0;
        control.createFails = false;
        control.duringCreate = nullptr;
        control.duringStart = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(gCallLogMutex);
        gCallLog.clear();
    }
    fakeLoggingManager().clear();
}

std::vector<std::string> fakeCallLog() {
    std::lock_guard<std::mutex> lock(gCallLogMutex);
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

// --- logging manager ---------------------------------------------------------------------

std::vector<FakeErrorLog> FakeLoggingManager::errorLog() {
    std::lock_guard<std::mutex> lock(mutex);
    return errors;
}

std::vector<std::uint32_t> FakeLoggingManager::eventLog() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

void FakeLoggingManager::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    activated.clear();
    errors.clear();
    events.clear();
    clears.clear();
    createFails = false;
    vuvudFail = false;
    duringVuvudNotice = nullptr;
}

FakeLoggingManager& fakeLoggingManager() {
    static FakeLoggingManager manager;
    return manager;
}

std::vector<std::string> fakeHistoryFiles() {
    return {kEventHistoryPath, kErrorHistoryPath, kParameterHistoryPath, kCyclicParameterHistoryPath};
}

CLoggingManager* CLoggingManager_Create(RiCTask* /*task*/) {
    fakeCallLogAppend("CLoggingManager_Create");
    if (fakeCreateFails(FakeService::LoggingManager) || fakeLoggingManager().createFails) {
        return nullptr;
    }
    return fakeLoggingManager().handle();
}

int CLoggingManager_startBehavior(CLoggingManager* me) {
    fakeCallLogAppend("CLoggingManager_startBehavior");
    fakeStarted(FakeService::LoggingManager, me);
    return 1;
}

int CLoggingManager_activateLogger(CLoggingManager* me, LoggerKind kind) {
    fakeCallLogAppend("CLoggingManager_activateLogger(" + std::to_string(kind) + ")");
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->activated.push_back(kind);
    return 0;
}

int CLoggingManager_clearLogger(CLoggingManager* me, LoggerKind kind, std::int32_t mode) {
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->clears.emplace_back(kind, mode);
    if ((mode == 1 || mode == 2) && kind == eAllLoggers && !fake->vuvudFail) {
        for (const std::string& file : fakeHistoryFiles()) {
            ::unlink(simBoardPath(file).c_str());
        }
    }
    return 0;
}

void CLoggingManager_logError(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source) {
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->errors.push_back(FakeErrorLog{seconds, microseconds, errorClass, errorNumber, value, source});
}

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t /*value1*/,
                              std::int32_t /*value2*/) {
    fakeCallLogAppend("CLoggingManager_logEvent(" + std::to_string(code) + ")");
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->events.push_back(code);
}

void CLoggingManager_logParameterChange(CLoggingManager* /*me*/, std::int32_t /*interfaceId*/,
                                        std::int32_t /*accessLevel*/, std::uint16_t /*index*/,
                                        std::uint8_t /*subindex*/) {}

void CLoggingManager_signalVuvudFail(CLoggingManager* me) {
    fakeCallLogAppend("CLoggingManager_signalVuvudFail");
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    if (fake->duringVuvudNotice) {
        fake->duringVuvudNotice();
    }
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->vuvudFail = true;
}

void CLoggingManager_unreportVuvudFail(CLoggingManager* me) {
    fakeCallLogAppend("CLoggingManager_unreportVuvudFail");
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    if (fake->duringVuvudNotice) {
        fake->duringVuvudNotice();
    }
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->vuvudFail = false;
}

// --- CANopen network manager ------------------------------------------------------------

std::vector<std::uint8_t> FakeNetworkManager::resetCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    return resets;
}

CCANopenNetworkManager* CCANopenNetworkManager_Create(int line, int /*unused*/) {
    if (fakeCreateFails(line == 2 ? FakeService::NetworkManagerLine2 : FakeService::NetworkManagerLine1)) {
        return nullptr;
    }
    auto* manager = keep(new FakeNetworkManager);
    manager->line = line;
    return manager->handle();
}

int CCANopenNetworkManager_startBehavior(CCANopenNetworkManager* me) {
    auto* fake = reinterpret_cast<FakeNetworkManager*>(me);
    fakeStarted(fake->line == 2 ? FakeService::NetworkManagerLine2 : FakeService::NetworkManagerLine1, me);
    return 1;
}

int CCANopenNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* context,
                                            CANopenNetworkErrorCallbackFkt function) {
    auto* fake = reinterpret_cast<FakeNetworkManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->context = context;
    fake->callback = function;
    return 0;
}

int CCANopenNetworkManager_resetSlaveErrors(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    auto* fake = reinterpret_cast<FakeNetworkManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->resets.push_back(nodeId);
    return 0;
}

CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager* /*me*/) { return nullptr; }

std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager* /*me*/, std::uint8_t /*nodeId*/) { return 5; }

std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* /*me*/) { return 0; }
