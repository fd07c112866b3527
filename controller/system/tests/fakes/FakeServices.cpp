/*
 * Records what the error handler sends to its services, so that tests can check it afterwards.
 * Each C-style service call casts its handle back to the fake it came from and stores the call
 * under that fake's mutex; the tests read copies taken under the same mutex. Parameter writes also
 * wake threads waiting in waitFor. The network manager calls are reached through a service table
 * that is installed during static initialisation.
 */
#include "FakeServices.h"

#include <cstring>

std::vector<FakeParameterWrite> FakeParameterManager::snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return writes;
}

void FakeParameterManager::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    writes.clear();
}

bool FakeParameterManager::waitFor(std::uint16_t index, std::uint16_t value, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    // Searches all recorded writes, so one that arrived before the wait also counts; clear the
    // record first to wait for a new one.
    return written.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& write : writes) {
            if (write.index == index && write.value == value) {
                return true;
            }
        }
        return false;
    });
}

int FakeParameterManager::last(std::uint16_t index) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
        if (it->index == index) {
            return it->value;
        }
    }
    // A recorded value is 0 to 65535, so -1 cannot be mistaken for one.
    return -1;
}

int CParameterManager_setValue(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                               const void* data, std::uint16_t length) {
    auto* fake = reinterpret_cast<FakeParameterManager*>(me);
    FakeParameterWrite write{index, subindex, length, 0, std::chrono::steady_clock::now()};
    // Null data or fewer than 2 bytes are recorded with value 0; of longer data only the first 2
    // bytes are kept.
    if (data != nullptr && length >= sizeof(write.value)) {
        std::memcpy(&write.value, data, sizeof(write.value));
    }
    // Runs before the lock is taken, so the observer may call snapshot or last without blocking
    // itself. The write is not in the record yet at that moment.
    if (fake->observer) {
        fake->observer(write);
    }
    {
        std::lock_guard<std::mutex> lock(fake->mutex);
        fake->writes.push_back(write);
    }
    // Wakes all waiters, since each may wait for another index or value.
    fake->written.notify_all();
    return 0;
}

std::vector<FakeErrorLog> FakeLoggingManager::errorLog() {
    std::lock_guard<std::mutex> lock(mutex);
    return errors;
}

void FakeLoggingManager::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    activated.clear();
    errors.clear();
    // Also ends a simulated creation failure, so getInstance hands out the manager again.
    createFails = false;
}

FakeLoggingManager& fakeLoggingManager() {
    static FakeLoggingManager manager;
    return manager;
}

CLoggingManager* CLoggingManager_getInstance(void) {
    FakeLoggingManager& fake = fakeLoggingManager();
    return fake.createFails ? nullptr : fake.handle();
}

int CLoggingManager_activateLogger(CLoggingManager* me, LoggerKind kind) {
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->activated.push_back(kind);
    return 0;
}

void CLoggingManager_logError(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source) {
    auto* fake = reinterpret_cast<FakeLoggingManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->errors.push_back(FakeErrorLog{seconds, microseconds, errorClass, errorNumber, value, source});
}

std::vector<std::uint8_t> FakeNetworkManager::resetCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    return resets;
}

int fakeNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* context,
                                            CANopenNetworkErrorCallbackFkt function) {
    auto* fake = reinterpret_cast<FakeNetworkManager*>(me);
    std::lock_guard<std::mutex> lock(fake->mutex);
    // Context and callback change under one lock, so they stay a matching pair.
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

namespace {

// No updater here; the network managers' operations are the fake's.
const SystemUpdateServices kFakeUpdate = {
    [](CGenericSoftwareUpdater*) -> RiCReactive* { return nullptr; },
    [](CGenericSoftwareUpdater*) { return 0; },
    fakeNetworkManager_resetSlaveErrors,
    fakeNetworkManager_setErrorCallback,
    nullptr,
};

// The comma expression exists for its call: initialising this constant installs the table without
// any test asking for it. The table has static storage, so the pointer stays valid.
const bool kInstalled = (SystemServices_setUpdate(&kFakeUpdate), true);

}  // namespace
