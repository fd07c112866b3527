#ifndef FAKE_CANOPEN_H
#define FAKE_CANOPEN_H

// Stand-ins for the CANopen fronts of lines 1 and 2 and their network
// managers, installed for the parameters at the program's start
// (model/CANopenAccess.h, and the device layer's front operations, so that
// OHardware_getCanLine hands out the fake front of a line): a front keeps
// the remote objects of its nodes in memory, records every request and
// answers with the configured results.

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "model/CANopenAccess.h"

struct FakeNetworkVariable {
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint16_t parameterIndex;
};

struct FakeCANopenFront {
    bool available = true;                 // OHardware_getCanLine can make it
    bool refuseRequests = false;           // sdoRequest answers -1 (no free slot)
    int confirmResult = kSdoResultDone;    // what sdoResult answers
    int networkVariableResult = 0;
    bool checkProcessImage = false;        // result 0: 20 for an object outside the process image
    int lastError = 0;
    int pendingSlot = -1;
    CCANopenSdoRequest pending{};
    std::vector<CCANopenSdoRequest> requests;   // as passed to sdoRequest
    std::vector<int> waits;                      // waits passed to sdoResult
    std::vector<FakeNetworkVariable> networkVariables;
    std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>> objects;  // (node, index, subindex)
    void* valueInstance = nullptr;         // the registered network-variable callback
    CANopenValueCallback valueCallback = nullptr;
    std::mutex mutex;
    int lockDepth = 0;
    int lockedDuringResult = 0;   // sdoResult calls made with the front locked
};

struct FakeMasterNode {
    std::uint8_t nodeId = 127;
};

struct FakeNetworkManager {
    bool available = true;
    bool hasMaster = true;
    FakeMasterNode master;
    std::map<std::uint8_t, std::uint8_t> states;  // node -> state; others 5
};

struct FakeCANopen {
    FakeCANopenFront fronts[2];
    FakeNetworkManager managers[2];
    std::vector<int> lineRequests;  // lines whose front OHardware_getCanLine made (or tried to)
};

// The fakes of both lines; fakeCANopenReset() gives them their defaults
// (and makes the device layer forget the fronts it handed out).
FakeCANopen& fakeCANopen();
void fakeCANopenReset();
FakeCANopenFront& fakeFront(int line);  // line 1 or 2
FakeNetworkManager& fakeNetworkManager(int line);

#endif
