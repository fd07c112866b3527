#ifndef PROFIBUS_APPLICATION_SERVICES_FAKE_H
#define PROFIBUS_APPLICATION_SERVICES_FAKE_H

// Stand-ins for the further services the Profibus DP application calls:
// the interface manager (registration recorded, the controlling interface
// set by the test), the error handler's counters, active-error snapshots,
// resets and report callback, the write-protect flags and the safe-mode
// handler's error reset (counted), the control requests and releases
// (counted; a request answers requestControlResult, a release hands control
// to nobody) and the software watchdog's controlled reset (counted).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ModelServices.h"

struct FakeActiveError {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
    std::int32_t seconds;
};

struct FakeApplicationServices {
    std::string registeredName;
    int registeredVariant = -1;
    std::uint8_t interfaceIdGiven = 9;
    std::atomic<std::uint8_t> controllingInterface{255};
    std::atomic<std::uint8_t> writeProtectFlags{0};
    std::vector<FakeActiveError> activeErrors;  // the snapshot's source, list order
    std::atomic<int> errorResets{0};
    std::atomic<int> safeModeResets{0};
    int snapshotsTaken = 0;
    std::atomic<int> controlRequests{0};
    std::atomic<int> controlReleases{0};
    std::atomic<int> requestControlResult{0};
    std::atomic<int> watchdogResets{0};
    void* reportContext = nullptr;
    void (*reportCallback)(void*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) = nullptr;
};

FakeApplicationServices& fakeApplicationServices();
// Back to the defaults above.
void fakeApplicationServicesReset();

#endif
