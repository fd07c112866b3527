#ifndef RUN_BOARD_FIXTURE_H
#define RUN_BOARD_FIXTURE_H

// A test board for the updater's runs: a board root, the parameter manager
// with the update's parameters, the line-1 network manager and, when asked,
// a CAN line (a hub hosted by the test) with one simulated slave
// (KM_CANOPEN_SLAVE_SIM_TOOL as a child process) whose sub-components have
// boot loaders.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/RunBoardServices.h"
#include "model/CParameterManager.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"
#include "testsupport/slaveline/LineOneBoard.h"
#include "testsupport/slaveline/SlaveSimLine.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenSlaveNode.h"

// One sub-component of the simulated slave.
using RunSubComponent = SlaveSimComponent;

// The slave's objects: what the network manager and the component
// collection read, and the program download objects of each sub-component.
inline std::string runSlaveObjects(const std::vector<RunSubComponent>& subs) {
    return "0x1000 0 UNSIGNED32 ro 0x00020191\n0x5000 0 UNSIGNED32 ro 0x00000005\n"
           "0x5F50 0 UNSIGNED32 ro 0x11\n0x5F51 0 UNSIGNED32 ro 0x01000203\n0x5F52 0 UNSIGNED32 ro 321\n"
           "0x5F53 0 UNSIGNED8 ro 1\n0x5002 0 UNSIGNED8 rw 0\n0x1016 0 UNSIGNED8 ro 1\n0x1016 1 UNSIGNED32 rw 0\n" +
           slaveSimComponentObjects(subs);
}

class RunBoard : public ::testing::Test {
protected:
    static constexpr std::uint8_t kRunMasterId = 1;
    static constexpr int kRunSdoTimeoutMs = 2000;  // a starved slave process still answers within it

    // The board, the parameters and the manager; with a slave, the line too.
    void startBoard(int slaveNode, const std::vector<RunSubComponent>& subs) {
        serviceRecorder().clear();
        board_.useParameters = recordingServicesSetParameterManager;
        board_.destroyParameters = recordingServicesDestroyParameters;
        std::string error;
        ASSERT_TRUE(openLineOneBoard(&board_, "km09-swrun", slaveNode != 0, kRunSdoTimeoutMs, &error)) << error;
        if (slaveNode != 0) {
            startSlave(slaveNode, subs);
        }
        ASSERT_TRUE(startLineOneStack(&board_, kRunMasterId, &error)) << error;
        if (slaveNode != 0) {
            CCANopenSlaveNode* slave = CCANopenSlaveNode_Create(1, static_cast<std::uint8_t>(slaveNode));
            CCANopenSlaveNode_setUpdateFlag(slave, 1);
            CCANopenNetworkManager_addSlave(manager_, slave);
            CCANopenSlaveNode_ensureSdoClient(slave);
        }
    }

    void TearDown() override { closeLineOneBoard(&board_, [this] { slave_.reset(); }); }

    std::uint32_t readU32(std::uint16_t index, std::uint8_t sub) {
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(0, CParameterManager_getValue(parameters_, index, sub, &value, sizeof value)) << index;
        return value;
    }
    std::uint8_t readU8(std::uint16_t index, std::uint8_t sub) {
        std::uint8_t value = 0xEE;
        EXPECT_EQ(0, CParameterManager_getValue(parameters_, index, sub, &value, sizeof value)) << index;
        return value;
    }
    void writeU8(std::uint16_t index, std::uint8_t sub, std::uint8_t value) {
        EXPECT_EQ(0, CParameterManager_setValue(parameters_, index, sub, &value, sizeof value)) << index;
    }

    LineOneBoard board_;
    CParameterManager*& parameters_ = board_.parameters;
    CCANopenNetworkManager*& manager_ = board_.manager;

private:
    // The slave process, waited for until it says it is ready (bounded only
    // against a hang: a busy host starts it slowly).
    void startSlave(int node, const std::vector<RunSubComponent>& subs) {
        const std::string dir = board_.root->dir();
        const std::string objects = dir + "/node" + std::to_string(node) + ".txt";
        std::ofstream(objects) << runSlaveObjects(subs);
        slave_.reset(new ChildProcess({KM_CANOPEN_SLAVE_SIM_TOOL, "--root", dir, "--log", dir + "/sdo.log", "can0",
                                       "--node", std::to_string(node), "--objects", objects},
                                      true, true));
        ASSERT_TRUE(slave_->started());
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(30000));
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            if (slave_->readLine(&line, 100) && line.find("ready") != std::string::npos) {
                return;
            }
        }
        FAIL() << "the simulated slave did not start";
    }

    std::unique_ptr<ChildProcess> slave_;
};

#endif
