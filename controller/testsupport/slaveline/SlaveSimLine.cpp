/*
 * Gives a test program one CAN line with one simulated slave, shared by all its callers until the
 * process ends. The constructor starts the hub, writes the objects text to a file, starts the
 * simulator on it and waits for its ready line; then it has startLineOneStack bring up the
 * controller's side and registers the node there. Failures do not throw: they are printed or leave
 * members unset, and callers find out through ok().
 */
#include "testsupport/slaveline/SlaveSimLine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"
#include "testsupport/slaveline/LineOneBoard.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenSlaveNode.h"

namespace {

constexpr std::uint8_t kSlaveLineMaster = 1;
constexpr std::uint32_t kSlaveLineBitRate = 125000;
constexpr std::uint8_t kSlaveLineUpdateSupported = 1;
// How long the simulator may take to say ready (ms, before the time scale).
constexpr int kSlaveLineReadyMs = 5000;

// Pads to eight digits, so 0x1F becomes "0x0000001F": ten characters and the terminator, which fit
// the buffer.
std::string slaveLineHex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Holds the path outside the line object, since an atexit handler takes no arguments.
std::string& slaveLineBoardDir() {
    static std::string dir;
    return dir;
}

// The error_code overload reports a failed removal there instead of throwing during exit.
void slaveLineRemoveBoard() {
    std::error_code ignored;
    std::filesystem::remove_all(slaveLineBoardDir(), ignored);
}

}  // namespace

// Sub-index 0 of 0x5F60 holds the count, then each component adds seven lines. Two components give
// "0x5F60 0 UNSIGNED8 ro 2" and 14 lines, the first seven with sub-index 1.
std::string slaveSimComponentObjects(const std::vector<SlaveSimComponent>& components) {
    std::ostringstream out;
    out << "0x5F60 0 UNSIGNED8 ro " << components.size() << "\n";
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string sub = " " + std::to_string(i + 1) + " ";
        const SlaveSimComponent& c = components[i];
        out << "0x5F60" << sub << "UNSIGNED32 rw " << slaveLineHex(c.status) << "\n"
            << "0x5F61" << sub << "UNSIGNED32 rw " << slaveLineHex(c.productCode) << "\n"
            << "0x5F62" << sub << "UNSIGNED32 rw " << slaveLineHex(c.softwareVersion) << "\n"
            << "0x5F63" << sub << "UNSIGNED32 rw " << slaveLineHex(c.buildNumber) << "\n"
            << "0x5F64" << sub << "UNSIGNED32 rw " << slaveLineHex(c.hardwareVersion) << "\n"
            << "0x1F50" << sub << "DOMAIN rw\n"
            << "0x1F51" << sub << "UNSIGNED8 rw 1\n";
    }
    return out.str();
}

SlaveSimLine::SlaveSimLine(const std::string& rootName, std::uint8_t node, const std::string& objects,
                           void (*useParameters)(CParameterManager*))
    : root_(rootName), node_(node) {
    unsetenv("KM09_CAN_BACKEND");
    std::string error;
    hub_ = SimCanHub_start("can0", -1, kSlaveLineBitRate, &error);
    if (hub_ == nullptr) {
        std::fprintf(stderr, "SlaveSimLine: no line: %s\n", error.c_str());
    }
    const std::string file = root_.dir() + "/node" + std::to_string(node) + ".txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // simulator is started with it.
    std::ofstream(file) << objects;
    sim_.reset(new ChildProcess({KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root_.dir(), "--log", root_.dir() + "/sdo.log",
                                 "can0", "--node", std::to_string(node), "--objects", file},
                                true, true));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(kSlaveLineReadyMs));
    std::string line;
    // Other output is read and skipped until a line contains "ready"; the deadline is checked
    // again before each read.
    while (sim_->started() && !ready_ && std::chrono::steady_clock::now() < end) {
        ready_ = sim_->readLine(&line, 100) && line.find("ready") != std::string::npos;
    }
    // A local board only carries the pointers through startLineOneStack. Its own root stays empty
    // because root_ holds the directory, and its end destroys neither hub nor managers, which are
    // copied to the members below.
    LineOneBoard board;
    board.hub = hub_;
    board.useParameters = useParameters;
    if (!startLineOneStack(&board, kSlaveLineMaster, &error)) {
        std::fprintf(stderr, "SlaveSimLine: %s\n", error.c_str());
    }
    parameters_ = board.parameters;
    manager_ = board.manager;
    // Without a manager client_ stays null, so ok() answers false.
    if (manager_ == nullptr) {
        return;
    }
    slave_ = CCANopenSlaveNode_Create(1, node);
    CCANopenSlaveNode_setUpdateFlag(slave_, kSlaveLineUpdateSupported);
    CCANopenNetworkManager_addSlave(manager_, slave_);
    // The client is made in the record before the manager is asked for it.
    CCANopenSlaveNode_ensureSdoClient(slave_);
    client_ = CCANopenNetworkManager_getSdoClient(manager_, node);
}

// Defined here, where ChildProcess is a complete type, as its unique_ptr requires.
SlaveSimLine::~SlaveSimLine() = default;

SlaveSimLine& slaveSimLineOfTheProgram(const std::string& rootName, std::uint8_t node, const std::string& objects,
                                       void (*useParameters)(CParameterManager*)) {
    // The lambda runs once, at the first call. The object is never deleted, so its destructor does
    // not remove the root and the exit handler has to.
    static SlaveSimLine* line = [&] {
        auto* made = new SlaveSimLine(rootName, node, objects, useParameters);
        // This first use constructs the static string before atexit registers the handler, so at
        // exit the handler runs before the string is destroyed.
        slaveLineBoardDir() = made->root();
        std::atexit(slaveLineRemoveBoard);
        return made;
    }();
    return *line;
}
