#ifndef FAKE_SERVICES_H
#define FAKE_SERVICES_H

// Stand-ins for the services the error handler calls that are not built yet:
// the parameter manager (records every write with its time), the logging
// manager (records activations and error-history entries) and the CANopen
// network manager (records slave-error resets and keeps the error callback).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "system/services/SystemServiceTables.h"
#include "system/logging/CLoggingManager.h"
#include "model/CParameterManager.h"

struct FakeParameterWrite {
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint16_t length;
    std::uint16_t value;  // the first two bytes, host order
    std::chrono::steady_clock::time_point at;
};

struct FakeParameterManager {
    std::mutex mutex;
    std::condition_variable written;
    std::vector<FakeParameterWrite> writes;
    // Runs inside every write, as a parameter's observer would (may be empty).
    std::function<void(const FakeParameterWrite&)> observer;

    CParameterManager* handle() { return reinterpret_cast<CParameterManager*>(this); }
    std::vector<FakeParameterWrite> snapshot();
    void clear();
    // Waits until a write of index with the value arrived; false on time-out.
    bool waitFor(std::uint16_t index, std::uint16_t value, int timeoutMs = 5000);
    // The last value written to index, -1 when none.
    int last(std::uint16_t index);
};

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
    bool createFails = false;

    CLoggingManager* handle() { return reinterpret_cast<CLoggingManager*>(this); }
    std::vector<FakeErrorLog> errorLog();
    void clear();
};

struct FakeNetworkManager {
    std::mutex mutex;
    std::vector<std::uint8_t> resets;  // node ids of resetSlaveErrors
    void* context = nullptr;
    CANopenNetworkErrorCallbackFkt callback = nullptr;

    CCANopenNetworkManager* handle() { return reinterpret_cast<CCANopenNetworkManager*>(this); }
    std::vector<std::uint8_t> resetCalls();
};

// The one logging manager that CLoggingManager_getInstance hands out.
FakeLoggingManager& fakeLoggingManager();

#endif
