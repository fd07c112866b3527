// ctrl_generator on a board set up as scripts/run.sh sets it up: the module
// configuration files and slaves' objects files from generator-config, the
// module-count switch at the board's count, the line's hub and the
// simulated slaves of that count (master DSP, module DSPs, high-voltage
// supplies). The program loads the module file of the switch's count and
// brings every slave to operational: each one's heartbeat says so (state 5).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/GeneratorConfigFiles.h"
#include "sim/SimCanLine.h"
#include "sim/SimPcf8575.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/SimTestRoot.h"

namespace {

constexpr std::uint32_t kBitRate = 125000;  // bit-rate switch at 0
constexpr std::uint32_t kHeartbeatBase = 0x700;
constexpr std::uint8_t kNmtOperationalState = 5;
constexpr int kMasterDspNode = 2;
constexpr int kFirstModuleDspNode = 10;
constexpr int kFirstSupplyNode = 20;
constexpr long kBringUpLimitMs = 100000;  // below the test's own time-out of 120 s

std::vector<int> slavesOf(int modules) {
    std::vector<int> nodes{kMasterDspNode};
    for (int n = 0; n < modules; ++n) {
        nodes.push_back(kFirstModuleDspNode + n);
        nodes.push_back(kFirstSupplyNode + n);
    }
    return nodes;
}

class SystemCanProcessBringUp : public ::testing::TestWithParam<int> {};

TEST_P(SystemCanProcessBringUp, EverySlaveOfTheModuleCountBecomesOperational) {
    const int modules = GetParam();
    SimTestRoot board;
    const std::string config = board.dir() + "/opt/ZQ/prog/config";
    const std::string objects = board.dir() + "/sim/canopen";
    ASSERT_EQ(0, GeneratorConfigFiles_write(config, objects));
    simPcf8575SetPort(simPcf8575PortForSwitches(static_cast<unsigned>(modules), 0, 0));

    ChildProcess hub({KM_CANLINE_HUB_TOOL, "--root", board.dir(), "can0"});
    std::string line;
    ASSERT_TRUE(hub.readLine(&line, 5000)) << "the hub started";
    std::vector<std::string> simArgs{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", board.dir(), "--log", objects + "/sdo.log", "can0"};
    const std::vector<int> nodes = slavesOf(modules);
    for (int node : nodes) {
        simArgs.insert(simArgs.end(), {"--node", std::to_string(node), "--objects",
                                       objects + "/" + GeneratorConfigFiles_objectsName(node)});
    }
    ChildProcess slaves(simArgs, true, true);
    bool ready = false;
    for (int i = 0; i < 50 && !ready; ++i) {
        ready = slaves.readLine(&line, 100) && line.find("ready") != std::string::npos;
    }
    ASSERT_TRUE(ready) << "the slaves joined the line";

    SimCanEndpoint* peer = SimCanEndpoint_open("can0", "watcher");
    ASSERT_NE(nullptr, peer);
    SimCanEndpoint_setBitRate(peer, kBitRate);
    SimCanEndpoint_setStarted(peer, 1);

    CtrlGeneratorProcess program({"--root", board.dir(), "--service-port", "0", "--customer-port", "0"}, {});
    ASSERT_TRUE(program.started());

    std::map<int, bool> operational;
    // eight modules take about 25 s on an idle host (some 600 SDO transfers at
    // 125 kbit/s) and much longer on a busy one; the limit stays inside the
    // test's own time-out
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBringUpLimitMs);
    while (operational.size() < nodes.size() && std::chrono::steady_clock::now() < end) {
        SimCanFrame frame{};
        if (SimCanEndpoint_receive(peer, &frame, 100) == 1 && frame.id > kHeartbeatBase &&
            frame.id <= kHeartbeatBase + 127 && frame.dlc >= 1 && frame.data[0] == kNmtOperationalState) {
            operational[static_cast<int>(frame.id - kHeartbeatBase)] = true;
        }
    }
    SimCanEndpoint_close(peer);
    for (int node : nodes) {
        EXPECT_TRUE(operational.count(node) == 1) << "node " << node << " is not operational";
    }
    EXPECT_EQ(nodes.size(), operational.size()) << "no other node";
    program.endWith(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(OneAndEightModules, SystemCanProcessBringUp, ::testing::Values(1, 8));

}  // namespace
