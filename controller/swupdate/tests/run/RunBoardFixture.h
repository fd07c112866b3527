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
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adapter/OHardware.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "fakes/RunBoardServices.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CSdoClient.h"

// One sub-component of the simulated slave.
struct RunSubComponent {
    std::uint32_t status;  // bit 31 boot loader, device type
    std::uint32_t productCode;
    std::uint32_t softwareVersion;
    std::uint32_t buildNumber;
    std::uint32_t hardwareVersion;
};

// The slave's objects: what the network manager and the component
// collection read, and the program download objects of each sub-component.
inline std::string runSlaveObjects(const std::vector<RunSubComponent>& subs) {
    std::ostringstream out;
    out << "0x1000 0 UNSIGNED32 ro 0x00020191\n0x5000 0 UNSIGNED32 ro 0x00000005\n"
           "0x5F50 0 UNSIGNED32 ro 0x11\n0x5F51 0 UNSIGNED32 ro 0x01000203\n0x5F52 0 UNSIGNED32 ro 321\n"
           "0x5F53 0 UNSIGNED8 ro 1\n0x5002 0 UNSIGNED8 rw 0\n0x1016 0 UNSIGNED8 ro 1\n0x1016 1 UNSIGNED32 rw 0\n";
    out << "0x5F60 0 UNSIGNED8 ro " << subs.size() << "\n";
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const std::size_t j = i + 1;
        const RunSubComponent& s = subs[i];
        const std::pair<const char*, std::uint32_t> rows[] = {{"0x5F60", s.status},
                                                             {"0x5F61", s.productCode},
                                                             {"0x5F62", s.softwareVersion},
                                                             {"0x5F63", s.buildNumber},
                                                             {"0x5F64", s.hardwareVersion}};
        for (const auto& row : rows) {
            out << row.first << " " << j << " UNSIGNED32 rw " << row.second << "\n";
        }
        out << "0x1F50 " << j << " DOMAIN rw\n0x1F51 " << j << " UNSIGNED8 rw 1\n";
    }
    return out.str();
}

class RunBoard : public ::testing::Test {
protected:
    static constexpr std::uint8_t kRunMasterId = 1;
    static constexpr int kRunSdoTimeoutMs = 2000;  // a starved slave process still answers within it

    // The board, the parameters and the manager; with a slave, the line too.
    void startBoard(int slaveNode, const std::vector<RunSubComponent>& subs) {
        root_.reset(new SimTestRoot("km09-swrun"));
        CSdoClient_setDefaultTimeout(kRunSdoTimeoutMs);
        serviceRecorder().clear();
        const bool withLine = slaveNode != 0;
        if (withLine) {
            std::string error;
            hub_ = SimCanHub_start("can0", -1, 125000, &error);
            ASSERT_NE(nullptr, hub_) << error;
            startSlave(slaveNode, subs);
        }
        OHardware_init();
        if (withLine) {
            NMT_ResetLines();
            ASSERT_EQ(1, OHardware_setCanLineConfig(1, kCanLineDefaultBaudCode, kRunMasterId));
            OCANopenPackage_init();
        } else {
            OHardware_setCanFrontOps(nullptr);
        }
        ASSERT_EQ(1, frameworkInit());
        parameters_ = CParameterManager_Create();
        ASSERT_NE(nullptr, parameters_);
        recordingServicesSetParameterManager(parameters_);
        manager_ = CCANopenNetworkManager_Create(1, 0);
        ASSERT_NE(nullptr, manager_);
        if (withLine) {
            CCANopenSlaveNode* slave = CCANopenSlaveNode_Create(1, static_cast<std::uint8_t>(slaveNode));
            CCANopenSlaveNode_setUpdateFlag(slave, 1);
            CCANopenNetworkManager_addSlave(manager_, slave);
            CCANopenSlaveNode_ensureSdoClient(slave);
        }
    }

    void TearDown() override {
        CCANopenNetworkManager_Destroy(manager_);
        manager_ = nullptr;
        CSdoClient_setDefaultTimeout(0);
        if (hub_ != nullptr) {
            USR_Terminate();
            USR_WaitTerminated();
            USR_SetHooks(nullptr);
            CAN_CloseSocket(0);
            DLL_CleanupLines();
        }
        if (parameters_ != nullptr) {
            CFileSegment* files[] = {CParameterManager_getPowerFailSegment(parameters_),
                                     CParameterManager_getSramSegment(parameters_),
                                     CParameterManager_getFlashSegment(parameters_)};
            CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(parameters_),
                                         CParameterManager_getEepromRegion2(parameters_),
                                         CParameterManager_getEepromRegion3(parameters_)};
            recordingServicesSetParameterManager(nullptr);
            CParameterManager_Destroy(parameters_);
            recordingServicesDestroyParameters();
            for (CFileSegment* segment : files) {
                CFileSegment_Destroy(segment);
            }
            for (CEepromSegment* region : regions) {
                CEepromSegment_Destroy(region);
            }
            parameters_ = nullptr;
        }
        // The hardware package goes with the case (the next one makes it
        // anew): the line's front, now that the stack has ended, and the adapter.
        OHardware_setCanFrontOps(nullptr);
        CCANopenFront_Destroy(OHardware_getCanLine(1));
        OHardware_destroyAdapter();
        OHardware_init();
        slave_.reset();
        if (hub_ != nullptr) {
            SimCanHub_stop(hub_);
            hub_ = nullptr;
        }
        root_.reset();
    }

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

    std::unique_ptr<SimTestRoot> root_;
    SimCanHub* hub_ = nullptr;
    CParameterManager* parameters_ = nullptr;
    CCANopenNetworkManager* manager_ = nullptr;

private:
    // The slave process, waited for until it says it is ready (bounded only
    // against a hang: a busy host starts it slowly).
    void startSlave(int node, const std::vector<RunSubComponent>& subs) {
        const std::string dir = root_->dir();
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
