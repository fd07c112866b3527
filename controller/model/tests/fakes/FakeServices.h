#ifndef FAKE_SERVICES_H
#define FAKE_SERVICES_H

// Stand-ins for the interface manager and the logging manager as the
// parameter manager uses them: sessions with their levels and the holder of
// control access; a record of every logged event and parameter change.
// Installed with the fake error handler for the model at the program's start
// (model/ModelServices.h).

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "model/ModelServices.h"

struct FakeInterfaceManager {
    std::map<std::uint8_t, int> levels;  // interface id -> session level; others 1
    int controlHolder = -1;              // interface id holding control access, -1 none
    int controlQuestions = 0;            // calls of isNotInControl
};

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

// The objects the getters hand out; fakeServicesReset() gives them their
// defaults.
FakeInterfaceManager& fakeInterfaceManager();
FakeLoggingManager& fakeLoggingManager();
void fakeServicesReset();

#endif
