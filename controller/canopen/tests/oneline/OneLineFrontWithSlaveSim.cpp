// The front of the generator firmware's line against the simulated slave
// (canopen-slave-sim, its own process) as node 5: node states, an SDO read,
// a value of the node's transmit PDO reaching the parameter bound to the
// master's receive PDO, an emergency, the master's identity read back by the
// slave, and the loss of the node when its process is killed.

#include <gtest/gtest.h>

#include <algorithm>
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

struct ValueSeen {
    int parameter;
    std::vector<std::uint8_t> value;
    int length;
    bool operator==(const ValueSeen& o) const
    {
        return parameter == o.parameter && value == o.value && length == o.length;
    }
};

struct Seen {
    std::mutex lock;
    std::vector<std::pair<int, int>> nodeStates;
    std::vector<std::pair<int, int>> emergencies;  // node, error code
    std::vector<ValueSeen> values;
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

int onValue(void* instance, std::uint16_t parameter, const void* data, std::uint16_t length)
{
    Seen* seen = static_cast<Seen*>(instance);
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    std::lock_guard<std::mutex> g(seen->lock);
    seen->values.push_back(ValueSeen{parameter, std::vector<std::uint8_t>(bytes, bytes + length), length});
    return 0;
}

// One SDO download through the front, the value in controller byte order
// (most significant byte first): the transfer's result.
int sdoWrite(CCANopenFront* front, std::uint8_t node, std::uint16_t index, std::uint8_t sub, std::uint32_t value,
             std::uint8_t size)
{
    std::uint8_t bytes[4] = {};
    for (int k = 0; k < size; ++k)
        bytes[k] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - k)));
    CCANopenSdoRequest r{};
    r.nodeId = node;
    r.index = index;
    r.subindex = sub;
    r.direction = kSdoWrite;
    r.dataType = size == 1 ? 5 : size == 2 ? 6 : 7;
    r.data = bytes;
    r.size = size;
    r.timeout = 1000;
    CCANopenFront_lock(front);
    const int slot = CCANopenFront_sdoRequest(front, &r);
    const int result = slot < 0 ? -1 : CCANopenFront_sdoResult(front, slot, 2000, nullptr);
    CCANopenFront_unlock(front);
    return result;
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
        out << "0x1000 0 UNSIGNED32 ro 0x00020191\n0x1017 0 UNSIGNED16 rw 500\n"
               "0x2000 0 UNSIGNED8 ro 1\n0x2000 1 UNSIGNED16 rw 0\n";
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
    EXPECT_EQ(0, CCANopenFront_setValueCallback(front, &seen, onValue));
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

    // The node's 0x2000:01 travels in its transmit PDO 1 (0x185) into the
    // master's receive PDO 1, which maps the output variable 0xA580:01, bound
    // to parameter 5102. The master's PDO is set up in its own dictionary
    // and the node's by SDO, as a network manager does.
    constexpr std::uint16_t kParameter = 5102;
    EXPECT_EQ(0, CCANopenFront_writeNetworkVariable(front, 0xA580, 1, kParameter));
    struct Write {
        std::uint8_t node;
        std::uint16_t index;
        std::uint8_t sub;
        std::uint32_t value;
        std::uint8_t size;
    };
    const Write pdos[] = {
        {1, 0x1400, 1, 0x80000185, 4}, {1, 0x1600, 0, 0, 1}, {1, 0x1600, 1, 0xA5800110, 4},
        {1, 0x1600, 0, 1, 1},          {1, 0x1400, 2, 255, 1}, {1, 0x1400, 1, 0x185, 4},
        {5, 0x1800, 1, 0x80000185, 4}, {5, 0x1A00, 0, 0, 1}, {5, 0x1A00, 1, 0x20000110, 4},
        {5, 0x1A00, 0, 1, 1},          {5, 0x1800, 2, 254, 1}, {5, 0x1800, 1, 0x185, 4},
    };
    for (const Write& w : pdos)
        EXPECT_EQ(0, sdoWrite(front, w.node, w.index, w.sub, w.value, w.size))
            << "node " << int(w.node) << " 0x" << std::hex << w.index << ":" << int(w.sub);
    ASSERT_TRUE(sim.writeInput("set 5 0x2000 1 0xBEEF\n"));
    const ValueSeen expected{kParameter, {0xBE, 0xEF}, 2};   // controller byte order
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(seen.lock);
        return std::find(seen.values.begin(), seen.values.end(), expected) != seen.values.end();
    })) << "value callback (5102, 0xBEEF, 2)";
    {
        std::lock_guard<std::mutex> g(seen.lock);
        for (const ValueSeen& v : seen.values)
            EXPECT_EQ(kParameter, v.parameter);
    }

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
