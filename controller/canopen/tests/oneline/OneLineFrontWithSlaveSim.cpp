// The front of the generator firmware's line against the simulated slave
// (canopen-slave-sim, its own process) as node 5: node states, an SDO read,
// an emergency, the master's identity read back by the slave, and the loss
// of the node when its process is killed.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"

namespace {

template <typename F>
bool waitFor(F done, int ms = 5000)
{
    for (int k = 0; k < ms; ++k) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

struct Seen {
    std::mutex lock;
    std::vector<std::pair<int, int>> nodeStates;
    std::vector<std::pair<int, int>> emergencies;  // node, error code
    bool hasState(int node, int state)
    {
        std::lock_guard<std::mutex> g(lock);
        for (const auto& s : nodeStates)
            if (s.first == node && s.second == state)
                return true;
        return false;
    }
};

void onNodeState(void* instance, std::uint8_t node, std::uint8_t state)
{
    Seen* seen = static_cast<Seen*>(instance);
    std::lock_guard<std::mutex> g(seen->lock);
    seen->nodeStates.emplace_back(node, state);
}

void onEmergency(void* instance, std::uint8_t node, const USR_EmergencyRecord* record)
{
    Seen* seen = static_cast<Seen*>(instance);
    std::lock_guard<std::mutex> g(seen->lock);
    seen->emergencies.emplace_back(node, record->errorCode);
}

bool readUntil(ChildProcess& child, const std::string& text, std::string* found, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
        if (child.readLine(&line, 100) && line.find(text) != std::string::npos) {
            if (found)
                *found = line;
            return true;
        }
    }
    return false;
}

TEST(FrontWithSlaveSim, Node5EndToEnd)
{
    SimTestRoot root;
    unsetenv("KM09_CAN_BACKEND");
    std::string error;
    // Hosted here, so the line stays when the slave's process is killed.
    SimCanHub* hub = SimCanHub_start("can0", -1, 125000, &error);
    ASSERT_NE(nullptr, hub) << error;
    const std::string objects = root.dir() + "/node5.txt";
    {
        std::ofstream out(objects);
        out << "0x1000 0 UNSIGNED32 ro 0x00020191\n0x1017 0 UNSIGNED16 rw 500\n";
    }
    ChildProcess sim({KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root.dir(), "can0", "--node", "5", "--objects", objects},
                     true, true);
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(readUntil(sim, "ready", nullptr));

    NMT_ResetLines();
    CCANopenFront* front = CCANopenFront_Create();
    const CCANopenLineStart start{0, "can0", 4, 1};
    ASSERT_EQ(0, CCANopenFront_startLine(front, &start));
    Seen seen;
    EXPECT_EQ(0, CCANopenFront_setNodeStateCallback(front, &seen, onNodeState));
    EXPECT_EQ(0, CCANopenFront_setEmergencyCallback(front, &seen, onEmergency));
    ASSERT_TRUE(waitFor([&] { return CCANopenFront_isRunning(front) == 1; }));
    EXPECT_EQ(1, CCANopenFront_isMaster(front));
    CCANopenNodeConfig node{5, 1500};
    EXPECT_EQ(0, CCANopenFront_addNode(front, &node));
    EXPECT_EQ(0, CCANopenFront_nmtCommand(front, kCoFrontNmtStart, 5, 0));
    EXPECT_TRUE(waitFor([&] { return seen.hasState(5, 5); }, 3000)) << "operational";

    // Read 0x1000.
    std::uint8_t value[4] = {};
    std::uint8_t size = 0;
    CCANopenSdoRequest r{};
    r.nodeId = 5;
    r.index = 0x1000;
    r.direction = kSdoRead;
    r.dataType = 7;
    r.status = &size;
    r.data = value;
    r.size = 4;
    r.timeout = 1000;
    CCANopenFront_lock(front);
    const int slot = CCANopenFront_sdoRequest(front, &r);
    ASSERT_GE(slot, 0);
    std::uint32_t abort = 99;
    EXPECT_EQ(0, CCANopenFront_sdoResult(front, slot, 2000, &abort));
    CCANopenFront_unlock(front);
    EXPECT_EQ(0u, abort);
    EXPECT_EQ(4, size);
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x02, 0x01, 0x91}), std::vector<std::uint8_t>(value, value + 4))
        << "controller byte order";

    // An emergency of the node.
    ASSERT_TRUE(sim.writeInput("emcy 5 0x8110 0x11\n"));
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(seen.lock);
        return !seen.emergencies.empty();
    }));
    {
        std::lock_guard<std::mutex> g(seen.lock);
        ASSERT_FALSE(seen.emergencies.empty());
        EXPECT_EQ(5, seen.emergencies[0].first);
        EXPECT_EQ(0x8110, seen.emergencies[0].second);
    }

    // The master's identity, read back by the slave.
    EXPECT_EQ(0, CCANopenFront_setDeviceName(front, "KM e2e master"));
    EXPECT_EQ(0, CCANopenFront_setVendorId(front, 0x1234));
    ASSERT_TRUE(sim.writeInput("read 1 0x1008 0\n"));
    std::string line;
    EXPECT_TRUE(readUntil(sim, "KM e2e master", &line)) << line;
    ASSERT_TRUE(sim.writeInput("read 1 0x1018 1\n"));
    EXPECT_TRUE(readUntil(sim, "4660", &line)) << line;

    // The node's process ends: node lost.
    sim.killNow();
    EXPECT_TRUE(waitFor([&] { return seen.hasState(5, 6); }, 4000)) << "node lost";

    USR_Terminate();
    USR_WaitTerminated();
    USR_SetHooks(nullptr);
    CAN_CloseSocket(0);
    CCANopenFront_Destroy(front);
    SimCanHub_stop(hub);
}

}  // namespace
