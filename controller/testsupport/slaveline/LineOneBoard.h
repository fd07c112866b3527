#ifndef LINE_ONE_BOARD_H
#define LINE_ONE_BOARD_H

// The board of one test case around line 1 of the controller: a board root;
// with a line, a user-space CAN hub this process hosts and the CANopen stack
// of line 1 with the controller as master; the framework, a parameter
// manager and the line-1 network manager. Without a line no CAN front can be
// started, so OHardware_getCanLine answers null.
//
// The simulated slaves are the caller's: it starts them between
// openLineOneBoard and startLineOneStack (the hub is there, the stack not
// yet) and ends them in closeLineOneBoard's callback.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "testsupport/SimTestRoot.h"

struct CCANopenNetworkManager;
struct CParameterManager;
struct SimCanHub;

struct LineOneBoard {
    std::unique_ptr<SimTestRoot> root;
    SimCanHub* hub = nullptr;
    CParameterManager* parameters = nullptr;
    CCANopenNetworkManager* manager = nullptr;
    // Hands the parameter manager to the program's stand-ins (the getter of
    // CParameterManager_getInstance) before the network manager is made, and
    // nullptr before it goes.
    void (*useParameters)(CParameterManager*) = nullptr;
    // Destroys what the stand-ins made in the parameter manager, once it went.
    void (*destroyParameters)() = nullptr;
};

// The board root and, with a line, its hub; every SDO client the case makes
// gets sdoTimeoutMs. False with the reason when the hub does not start.
bool openLineOneBoard(LineOneBoard* board, const std::string& rootName, bool withLine, int sdoTimeoutMs,
                      std::string* error);

// The hardware package, the line's stack (when the board has a hub), the
// framework, the parameter manager and the network manager of line 1.
bool startLineOneStack(LineOneBoard* board, std::uint8_t masterId, std::string* error);

// Ends the case in the order the parts depend on each other: the network
// manager, the stack, the parameter manager with its segments, the line's
// front and the adapter (made anew for the next case); then stopSlaves, the
// hub and the root.
void closeLineOneBoard(LineOneBoard* board, const std::function<void()>& stopSlaves);

#endif
