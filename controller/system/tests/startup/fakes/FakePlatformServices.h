#ifndef FAKE_PLATFORM_SERVICES_H
#define FAKE_PLATFORM_SERVICES_H

// Stand-ins for the interface manager, the access-code calculator, the
// software updater and the CANopen fronts (no front is ever running). Create and start are
// controlled through fakeService (FakeServices.h); each Create makes a new
// object.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Framework.h"
#include "fakes/FakeServiceControl.h"

struct CErrorHandler;
struct CInterfaceManager;
struct CCANopenNetworkManager;
struct CGenericSoftwareUpdater;

struct FakeInterfaceManager {
    std::mutex mutex;
    CParameterManager* parameterManager = nullptr;
    CErrorHandler* errorHandler = nullptr;
    CParameterManager* managerSeenAtStart = nullptr;  // CParameterManager_getInstance during a start
                                                      // while a parameter manager exists
    // Answers of the interface starts (0 done).
    std::atomic<int> serialServiceResult{0};
    std::atomic<int> serialCustomerResult{0};
    std::atomic<int> ethernetServiceResult{0};
    std::atomic<int> ethernetCustomerResult{0};
    std::atomic<int> controlHolder{-1};  // interface id that holds control access, -1 none
    std::atomic<int> sessionLevel{1};    // access level of every interface's session

    CInterfaceManager* handle() { return reinterpret_cast<CInterfaceManager*>(this); }
};

// The fake behind an interface manager the getter handed out.
FakeInterfaceManager* fakeInterfaceManager(CInterfaceManager* manager);

// A software updater on a thread of its own that records the events queued
// to it and its resets.
struct FakeSoftwareUpdater {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::mutex mutex;
    std::vector<std::int16_t> events;
    std::atomic<int> resets{0};
    std::atomic<CCANopenNetworkManager*> linkedNetworkManager{nullptr};  // as the system linked it

    CGenericSoftwareUpdater* handle() { return reinterpret_cast<CGenericSoftwareUpdater*>(this); }
    std::vector<std::int16_t> eventLog();
};

FakeSoftwareUpdater* fakeSoftwareUpdater(CGenericSoftwareUpdater* updater);
// Stops and frees every updater made so far (no slot may hold one any more).
void fakeSoftwareUpdatersStop();

#endif
