// Recording fakes of every service and part that the test application
// calls: each call is recorded with the application's state at the time,
// and the knobs make a service refuse or a part's Create fail.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct CTestApplication;

namespace testappfakes {

struct Call {
    int state;         // the application's state when the call came
    std::string what;  // the operation, with the service given where it takes one
};

struct Knobs {
    int serialResult = 0;         // answer of CSystemStartup_createSerialInterfaces
    int ethernetResult = 0;       // answer of both Ethernet creations
    int rootTaskResult = 0;       // answer of CCANopenFront_startRootTask
    int parameterWriteResult = 0; // answer of every parameter write
    bool noSystemStartup = false; // CSystemStartup_getInstance answers null
    std::string failingCreate;    // the class whose Create answers null
};

// Starts afresh: no calls, the given knobs, the application whose state
// the calls record; frees the parts made since the last reset.
void reset(const Knobs& knobs, const CTestApplication* application);
std::vector<Call> calls();
// The value written to a parameter (empty when none was).
std::vector<std::uint8_t> writtenValue(std::uint16_t index);
// The SIGTERM call-back registered with the start-up object, and its instance.
void (*sigtermCallback())(int);
int sigtermInstance();
// Whether the part's start (or run) was called since the last reset.
bool started(const void* part);

}  // namespace testappfakes
