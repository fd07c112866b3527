#ifndef SLAVE_SIM_LINE_H
#define SLAVE_SIM_LINE_H

// Line 1 of the controller with one simulated slave node, for the programs
// that download to a slave's boot loaders: a user-space CAN line whose hub
// this process hosts, the node served by canopen-slave-sim in a process of
// its own (its SDO access log in the board root), the CANopen stack of line
// 1 with the controller as master node 1, and the line-1 network manager of
// this process holding the node as a slave record (update flag 1) with its
// SDO client. The network manager's statechart is not started: the node
// answers SDO from the start, and nothing else runs on the line.
//
// The parameter manager is made here; useParameters hands it to the
// program's stand-ins (the getter of CParameterManager_getInstance) before
// the network manager is made.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/SimTestRoot.h"

class ChildProcess;
struct CCANopenNetworkManager;
struct CCANopenSlaveNode;
struct CParameterManager;
struct CSdoClient;
struct SimCanHub;

// One sub-component of the simulated node (0x5F60..0x5F64 at its sub-index),
// with a boot loader (0x1F50, 0x1F51 at the same sub-index).
struct SlaveSimComponent {
    std::uint32_t status;  // the device type; the boot loader's bit 31 is the simulator's
    std::uint32_t productCode;
    std::uint32_t softwareVersion;
    std::uint32_t buildNumber;
    std::uint32_t hardwareVersion;
};

// The simulator's objects text of a node with these sub-components (sub-index 1 first).
std::string slaveSimComponentObjects(const std::vector<SlaveSimComponent>& components);

// Made only by slaveSimLineOfTheProgram: the CAN stack of the line has no
// way back, so the line stays until the process ends.
class SlaveSimLine {
public:
    SlaveSimLine(const SlaveSimLine&) = delete;
    SlaveSimLine& operator=(const SlaveSimLine&) = delete;

    // The simulator said ready and the node's SDO client is there.
    bool ok() const { return ready_ && client_ != nullptr; }
    std::uint8_t node() const { return node_; }
    const std::string& root() const { return root_.dir(); }
    CParameterManager* parameters() const { return parameters_; }
    CCANopenNetworkManager* manager() const { return manager_; }
    CCANopenSlaveNode* slave() const { return slave_; }
    CSdoClient* client() const { return client_; }

private:
    friend SlaveSimLine& slaveSimLineOfTheProgram(const std::string&, std::uint8_t, const std::string&,
                                                  void (*)(CParameterManager*));
    SlaveSimLine(const std::string& rootName, std::uint8_t node, const std::string& objects,
                 void (*useParameters)(CParameterManager*));
    ~SlaveSimLine();

    SimTestRoot root_;
    std::uint8_t node_;
    bool ready_ = false;
    SimCanHub* hub_ = nullptr;
    std::unique_ptr<ChildProcess> sim_;
    CParameterManager* parameters_ = nullptr;
    CCANopenNetworkManager* manager_ = nullptr;
    CCANopenSlaveNode* slave_ = nullptr;
    CSdoClient* client_ = nullptr;
};

// The line of a program: made at the first call and kept until the process
// ends, its board root removed at exit (the simulator leaves once the hub
// is gone). Later calls answer the same line; their arguments are not
// looked at.
SlaveSimLine& slaveSimLineOfTheProgram(const std::string& rootName, std::uint8_t node, const std::string& objects,
                                       void (*useParameters)(CParameterManager*));

#endif
