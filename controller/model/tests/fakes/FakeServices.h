#ifndef FAKE_SERVICES_H
#define FAKE_SERVICES_H

// Stand-in for the logging manager as the parameter manager uses it: a
// record of every logged event and parameter change. The interface manager
// is the real one (TestInterfaces.h).

#include <cstdint>
#include <mutex>
#include <vector>

#include "CLoggingManager.h"

struct FakeLoggedEvent {
    std::uint32_t code;
    std::int32_t value1;
    std::int32_t value2;
};

struct FakeLoggedChange {
    std::int32_t interfaceId;
    std::int32_t accessLevel;
    std::uint16_t index;
    std::uint8_t subindex;
};

struct FakeLoggingManager {
    std::mutex mutex;
    std::vector<FakeLoggedEvent> events;
    std::vector<FakeLoggedChange> changes;
};

// The object the getter hands out; fakeServicesReset() gives it its
// defaults.
FakeLoggingManager& fakeLoggingManager();
void fakeServicesReset();

#endif
