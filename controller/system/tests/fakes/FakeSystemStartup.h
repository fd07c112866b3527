#ifndef FAKE_SYSTEM_STARTUP_H
#define FAKE_SYSTEM_STARTUP_H

// Stand-in for the system start-up object's power-fail signal: records each
// call with the framework's time and passes the notice on to the error
// handler linked to it (the part of the fan-out that exists already).

#include <cstdint>
#include <mutex>
#include <vector>

#include "system/startup/SoftwareWatchdogPlatform.h"

struct CErrorHandler;

struct FakeSystemStartup {
    std::mutex mutex;
    std::vector<std::uint64_t> vuvudFailSignals;  // frameworkNowMs of each call
    CErrorHandler* errorHandler = nullptr;

    std::vector<std::uint64_t> signals();
    void clear();
};

// The one object that CSystemStartup_getInstance hands out.
FakeSystemStartup& fakeSystemStartup();

#endif
