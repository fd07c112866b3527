// The generator firmware's line against the simulated slave (canopen-slave-sim,
// its own process) as node 5: the line is taken down and brought back in
// turn by a reset of the master's own node, by a bus-off and by a resume
// request that reaches a line whose stack side is still running. After each
// the line runs again and SDO transfers with the node work.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/CRTMainTask.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"

namespace {

constexpr std::uint8_t kMaster = 1;
constexpr std::uint8_t kNode = 5;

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

std::vector<std::uint8_t> trace()
{
    std::uint8_t states[64];
    const int n = USR_GetStateTrace(0, states, 64);
    return std::vector<std::uint8_t>(states, states + n);
}

// The sim prints what the test waits for: the bound only ends a hang, so a
// busy host (or a sanitizer build, which starts the sim slowly) does not run
// out of it.
bool readUntil(ChildProcess& child, const std::string& text)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(20000));
    std::string line;
    while (std::chrono::steady_clock::now() < end)
        if (child.readLine(&line, 100) && line.find(text) != std::string::npos)
            return true;
    return false;
}

// One SDO transfer of a 16-bit value with node 5 through the front: its result.
int sdo(CCANopenFront* front, std::uint8_t direction, std::uint16_t index, std::uint8_t sub, std::uint8_t (&bytes)[2])
{
    std::uint8_t size = 0;
    CCANopenSdoRequest r{};
    r.nodeId = kNode;
    r.index = index;
    r.subindex = sub;
    r.direction = direction;
    r.dataType = 6;
    r.status = &size;
    r.data = bytes;
    r.size = 2;
    r.timeout = 1000;
    CCANopenFront_lock(front);
    const int slot = CCANopenFront_sdoRequest(front, &r);
    const int result = slot < 0 ? -1 : CCANopenFront_sdoResult(front, slot, 2000, nullptr);
    CCANopenFront_unlock(front);
    return result;
}

class LineRestart : public ::testing::Test {
public:
    void SetUp() override
    {
        unsetenv("KM09_CAN_BACKEND");
        std::string error;
        hub_ = SimCanHub_start("can0", -1, 125000, &error);
        ASSERT_NE(nullptr, hub_) << error;
        peer_ = SimCanEndpoint_open("can0", "peer");
        ASSERT_NE(nullptr, peer_);
        const std::string objects = root_.dir() + "/node5.txt";
        {
            std::ofstream out(objects);
            out << "0x1000 0 UNSIGNED32 ro 0x00020191\n0x2000 0 UNSIGNED8 ro 1\n0x2000 1 UNSIGNED16 rw 0\n";
        }
        sim_.reset(new ChildProcess(
            {KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root_.dir(), "can0", "--node", "5", "--objects", objects}, true,
            true));
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(readUntil(*sim_, "ready"));
        NMT_ResetLines();
        front_ = CCANopenFront_Create();
        const CCANopenLineStart start{0, "can0", 4, kMaster};
        ASSERT_EQ(0, CCANopenFront_startLine(front_, &start));
        ASSERT_TRUE(waitFor([&] { return CCANopenFront_isRunning(front_) == 1; }));
        response_ = CRT_CreateMailbox(4, sizeof(CCANopenCommandMessage), "restart test response");
    }

    void TearDown() override
    {
        if (front_) {
            USR_Terminate();
            USR_WaitTerminated();
            USR_SetHooks(nullptr);
            CAN_CloseSocket(0);
            CCANopenFront_Destroy(front_);
        }
        if (response_)
            CRT_DeleteMailbox(response_);
        sim_.reset();
        if (peer_)
            SimCanEndpoint_close(peer_);
        if (hub_)
            SimCanHub_stop(hub_);
    }

    SimTestRoot root_;
    SimCanHub* hub_ = nullptr;
    SimCanEndpoint* peer_ = nullptr;
    std::unique_ptr<ChildProcess> sim_;
    CCANopenFront* front_ = nullptr;
    CRT_Mailbox* response_ = nullptr;
};

TEST_F(LineRestart, EachWayDownComesBackToRunningWithWorkingSdo)
{
    struct Case {
        const char* name;
        std::function<void(LineRestart&)> takeDown;
        std::vector<std::uint8_t> states;  // the line states it goes through
    } const cases[] = {
        {"reset communication of the master's own node",
         [](LineRestart& t) {
             CCANopenCommandMessage m{};
             m.command = CRT_CMD_NMT_RESET;
             m.p.nmt.nodeId = kMaster;
             m.p.nmt.subCode = 4;
             ASSERT_EQ(CO_DONE, CRT_SendCommandAndWait(&m, t.response_, 3000, 1));
         },
         {16, 17, 5, 2, 3, 4}},
        {"bus-off",
         [](LineRestart& t) { ASSERT_EQ(0, SimCanEndpoint_inject(t.peer_, "ctrl", kSimCanErrBusOff, 0)); },
         {6, 4}},
        {"reset of the master's own node",
         [](LineRestart& t) {
             CCANopenCommandMessage m{};
             m.command = CRT_CMD_NMT_RESET;
             m.p.nmt.nodeId = kMaster;
             m.p.nmt.subCode = 3;
             ASSERT_EQ(CO_DONE, CRT_SendCommandAndWait(&m, t.response_, 3000, 1));
         },
         {16, 17, 5, 2, 3, 4}},
        // A resume request can reach the line after its stack side has been
        // started again (a start that overtook the request): there is then
        // nothing to resume, and the line must not be given up for it.
        {"resume request while the stack runs the line",
         [](LineRestart&) { USR_PostLineEvent(0, CRT_LINE_EVENT_RESET); },
         {16, 17, 5, 2, 3, 4}},
    };
    std::uint8_t value[2] = {0x00, 0x01};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = trace().size();
        c.takeDown(*this);
        // Running and failed are where the line stays.
        ASSERT_TRUE(waitFor([&] {
            const std::vector<std::uint8_t> t = trace();
            return t.size() >= before + 2 && (t.back() == USR_LINE_RUNNING || t.back() == USR_LINE_FAILED);
        }));
        const std::vector<std::uint8_t> t = trace();
        EXPECT_EQ(c.states, std::vector<std::uint8_t>(t.begin() + before, t.end()));
        ASSERT_EQ(1, CCANopenFront_isRunning(front_));

        // The node answers again, and a value written is read back.
        value[1] = static_cast<std::uint8_t>(value[1] + 1);
        std::uint8_t written[2] = {value[0], value[1]};
        EXPECT_EQ(0, sdo(front_, kSdoWrite, 0x2000, 1, written));
        std::uint8_t read[2] = {0xEE, 0xEE};
        EXPECT_EQ(0, sdo(front_, kSdoRead, 0x2000, 1, read));
        EXPECT_EQ(std::vector<std::uint8_t>(value, value + 2), std::vector<std::uint8_t>(read, read + 2));
    }
}

}  // namespace
