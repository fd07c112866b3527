// The CANopen front of the test firmware's two-line stack: each line is
// started by its own front, RootTask once for both by CCANopenFront_startStack;
// an SDO transfer on each line reaches its own bus; a line started without
// the NMT master function refuses node registration without asking the
// stack; a write to the controller's own dictionary that the main task
// carries out late is still confirmed, whatever the bus time-out; the
// manager's commands and another task's writes to the own network variables
// through one front at once each reach the stack whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>

#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/CRTRuntime.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtMaster.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "sim/SimCanLine.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"

namespace {

// Waits and bus time-outs on the real clock stretch by the test time scale.
template <typename F>
bool waitFor(F done, int ms = 5000)
{
    const long limit = scaledMs(ms);
    for (long k = 0; k < limit; ++k) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Master node of can0 (see startLines): the controller's own dictionary.
constexpr std::uint8_t kOwnNode = 1;

// A write of two bytes (data type 6) to the own dictionary.
CCANopenSdoRequest ownWrite(std::uint16_t index, std::uint8_t subindex, std::uint8_t (&value)[2],
                            std::uint16_t timeout)
{
    CCANopenSdoRequest r{};
    r.nodeId = kOwnNode;
    r.index = index;
    r.subindex = subindex;
    r.direction = kSdoWrite;
    r.dataType = 6;
    r.data = value;
    r.size = 2;
    r.timeout = timeout;
    return r;
}

class TwoLineFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("KM09_CAN_BACKEND");
        for (int line = 0; line < 2; ++line) {
            const std::string name = "can" + std::to_string(line);
            std::string error;
            hubs[line] = SimCanHub_start(name.c_str(), -1, 125000, &error);
            ASSERT_NE(nullptr, hubs[line]) << error;
            peers[line] = SimCanEndpoint_open(name.c_str(), "node5");
            ASSERT_NE(nullptr, peers[line]);
            SimCanEndpoint_setBitRate(peers[line], 125000);
            SimCanEndpoint_setStarted(peers[line], 1);
            fronts[line] = CCANopenFront_Create();
            ASSERT_NE(nullptr, fronts[line]);
        }
        NMT_ResetLines();
        // Fresh line data (termination flag clear) and the master's hooks,
        // whatever the test before left: lines stored without a stack stay
        // marked ready in the front, so its next start would keep the flag
        // set by TearDown and the hooks removed there.
        USR_InitLineData();
        USR_InstallHooks();
    }
    void TearDown() override
    {
        USR_Terminate();
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        NMT_ResetLines();
        DLL_CleanupLines();
        for (int line = 0; line < 2; ++line) {
            CAN_CloseSocket(static_cast<std::uint8_t>(line));
            CCANopenFront_Destroy(fronts[line]);
            SimCanEndpoint_close(peers[line]);
            SimCanHub_stop(hubs[line]);
        }
    }

    // Both lines stored (master node 1 on can0, node 2 on can1), not yet running.
    void startLines()
    {
        const CCANopenLineStart starts[2] = {{0, "can0", 4, 1}, {1, "can1", 4, 2}};
        for (int line = 0; line < 2; ++line) {
            ASSERT_EQ(0, CCANopenFront_startLine(fronts[line], &starts[line])) << "line " << line;
            EXPECT_EQ(1, CCANopenFront_isStarted(fronts[line]));
        }
    }
    void startStack()
    {
        ASSERT_EQ(0, CCANopenFront_startStack(fronts[0]));
        for (int line = 0; line < 2; ++line)
            ASSERT_TRUE(waitFor([&] { return CCANopenFront_isRunning(fronts[line]) == 1; })) << "line " << line;
    }

    // The next frame of the id on the line, others skipped.
    bool receive(int line, std::uint32_t id, SimCanFrame* f, int ms = 2000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
        while (std::chrono::steady_clock::now() < end) {
            if (SimCanEndpoint_receive(peers[line], f, 50) == 1 && f->id == id)
                return true;
        }
        return false;
    }
    void send(int line, std::uint32_t id, std::initializer_list<std::uint8_t> bytes)
    {
        SimCanFrame f{};
        f.id = id;
        f.dlc = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), f.data);
        SimCanEndpoint_send(peers[line], &f);
    }

    SimTestRoot root;
    SimCanHub* hubs[2] = {};
    SimCanEndpoint* peers[2] = {};
    CCANopenFront* fronts[2] = {};
};

TEST_F(TwoLineFront, BothLinesStartOnceAndEachServesItsOwnSdoTransfer)
{
    const CCANopenLineStart beyond{2, "can2", 4, 3};
    EXPECT_EQ(6, CCANopenFront_startLine(fronts[1], &beyond)) << "two lines: 0 and 1";
    startLines();
    // The lines wait for the stack.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, CCANopenFront_isRunning(fronts[0]));
    EXPECT_EQ(3, CCANopenFront_getLastError(fronts[0]));
    startStack();
    EXPECT_EQ(1, CCANopenFront_startStack(fronts[1])) << "RootTask serves both lines";
    SimCanFrame f{};
    ASSERT_TRUE(receive(0, 0x701, &f)) << "boot-up of master node 1 on can0";
    ASSERT_TRUE(receive(1, 0x702, &f)) << "boot-up of master node 2 on can1";

    // One read of 0x1000 from node 5 of each line; each peer answers with
    // its own value, least significant byte first.
    const std::uint8_t answers[2][4] = {{0x91, 0x01, 0x02, 0x00}, {0x44, 0x33, 0x22, 0x11}};
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(testing::Message() << "line " << line);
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
        r.timeout = static_cast<std::uint16_t>(std::min(scaledMs(1000), 60000L));  // the peer is this thread
        CCANopenFront_lock(fronts[line]);
        const int slot = CCANopenFront_sdoRequest(fronts[line], &r);
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(receive(line, 0x605, &f));
        EXPECT_EQ(0x40, f.data[0]);
        EXPECT_EQ(0x00, f.data[1]);
        EXPECT_EQ(0x10, f.data[2]);
        const std::uint8_t* a = answers[line];
        send(line, 0x585, {0x43, 0x00, 0x10, 0x00, a[0], a[1], a[2], a[3]});
        std::uint32_t abort = 99;
        EXPECT_EQ(0, CCANopenFront_sdoResult(fronts[line], slot, static_cast<int>(scaledMs(2000)), &abort));
        CCANopenFront_unlock(fronts[line]);
        EXPECT_EQ(0u, abort);
        EXPECT_EQ(4, size);
        EXPECT_EQ((std::vector<std::uint8_t>{a[3], a[2], a[1], a[0]}), std::vector<std::uint8_t>(value, value + 4));
        // Nothing of this transfer on the other line.
        SimCanFrame other{};
        EXPECT_FALSE(receive(1 - line, 0x605, &other, 100));
    }
}

// The main task is held at the dictionary's lock far beyond the transfer's
// bus time-out (a busy host): the write to the own dictionary is carried out
// and confirmed once the task runs, not given up after 4 x the time-out.
TEST_F(TwoLineFront, OwnDictionaryWriteDelayedBeyondTheBusTimeOutIsConfirmed)
{
    startLines();
    startStack();
    std::uint8_t value[2] = {0x03, 0xE8};  // 1000 ms, in the controller's byte order
    const CCANopenSdoRequest r = ownWrite(0x1017, 0, value, 20);
    static constexpr int kHeldMs = 600;
    // The lock is a mutex: one thread takes and gives it back.
    std::promise<void> held;
    std::thread release([&held] {
        CRT_LockObd(0);
        held.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs));
        CRT_UnlockObd(0);
    });
    held.get_future().wait();
    CCANopenFront_lock(fronts[0]);
    const auto start = std::chrono::steady_clock::now();
    const int slot = CCANopenFront_sdoRequest(fronts[0], &r);
    std::uint32_t abort = 99;
    const int result = slot >= 0 ? CCANopenFront_sdoResult(fronts[0], slot, 4 * r.timeout, &abort) : -1;
    const auto waited = std::chrono::steady_clock::now() - start;
    CCANopenFront_unlock(fronts[0]);
    release.join();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(0, result) << "not given up (" << kCoFrontSdoBusy << ") while the task was held";
    EXPECT_EQ(0u, abort);
    EXPECT_GE(waited, std::chrono::milliseconds(kHeldMs - 50)) << "confirmed only once the task ran";
}

// The line's manager asks and commands in its task while a parameter of
// another task writes the master's own network variables through the same
// front (bracketed by the front's lock, as parameter transfers are): every
// master query is answered, and every write lands.
TEST_F(TwoLineFront, ManagerCommandsAndOwnVariableWritesOfAnotherTaskDoNotMix)
{
    startLines();
    startStack();
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::atomic<int> failedWrites{0};
    std::thread writer([&] {
        std::uint16_t value = 0;
        while (!stop.load()) {
            ++value;
            std::uint8_t data[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
            const CCANopenSdoRequest r = ownWrite(0xA0C0, 1, data, 100);
            CCANopenFront_lock(fronts[0]);
            const int slot = CCANopenFront_sdoRequest(fronts[0], &r);
            const int result = slot >= 0 ? CCANopenFront_sdoResult(fronts[0], slot, 400, nullptr) : -1;
            CCANopenFront_unlock(fronts[0]);
            if (result != 0)
                failedWrites.fetch_add(1);
            writes.fetch_add(1);
        }
    });
    ASSERT_TRUE(waitFor([&] { return writes.load() > 0; }));
    int answered = 0;
    constexpr int kQueries = 300;
    while (answered < kQueries && CCANopenFront_isMaster(fronts[0]) == 1)
        ++answered;
    stop = true;
    writer.join();
    EXPECT_EQ(kQueries, answered) << "a master query lost its answer (last result "
                                  << CCANopenFront_getLastError(fronts[0]) << ") beside " << writes.load()
                                  << " writes";
    EXPECT_EQ(0, failedWrites.load()) << "of " << writes.load();
    EXPECT_GT(writes.load(), 1) << "the writes ran beside the queries";
}

TEST_F(TwoLineFront, ALineWithoutTheMasterFunctionRefusesNodesWithoutAskingTheStack)
{
    startLines();
    // can1 is started without the master function. The stack's reset makes
    // every line NMT master whatever the start asked, so the function is
    // taken from the running line as well.
    USR_Lines.lineFlags[1] = USR_FLAG_SYNC_PRODUCER;
    startStack();
    NMT_ClearMasterFlag(1);

    EXPECT_EQ(0, CCANopenFront_isMaster(fronts[1]));
    EXPECT_EQ(5, CCANopenFront_getLastError(fronts[1]));
    CCANopenNodeConfig node{5, 1500};
    EXPECT_EQ(5, CCANopenFront_addNode(fronts[1], &node));
    EXPECT_EQ(5, CCANopenFront_getLastError(fronts[1]));
    // The front's last command is the master query: no node registration was sent.
    EXPECT_EQ(CRT_CMD_IS_MASTER, fronts[1]->command.command);
    EXPECT_LT(NMT_FindNode(1, 5), 0);
    EXPECT_EQ(5, CCANopenFront_nmtCommand(fronts[1], kCoFrontNmtStart, 5, 0));
    EXPECT_EQ(CRT_CMD_IS_MASTER, fronts[1]->command.command) << "no NMT command either";
    SimCanFrame f{};
    EXPECT_FALSE(receive(1, 0x000, &f, 200)) << "no NMT frame on can1";

    // The master line takes the same node.
    EXPECT_EQ(1, CCANopenFront_isMaster(fronts[0]));
    EXPECT_EQ(0, CCANopenFront_addNode(fronts[0], &node));
    EXPECT_GE(NMT_FindNode(0, 5), 0);
}

void anyEmergency(void*, std::uint8_t, const USR_EmergencyRecord*) {}
void anyNodeState(void*, std::uint8_t, std::uint8_t) {}
void anyLineStatus(void*, std::uint16_t) {}
std::uint32_t anyAccess(void*, std::uint16_t, std::uint8_t, const std::uint8_t*, std::uint8_t, std::uint8_t,
                        OBD_CallbackContext*, std::uint16_t, std::uint8_t*)
{
    return 0;
}

// One callback of the line: set by a started front on its own line only,
// cleared (function and instance) by its clear, refused by a front not
// started.
template <typename F>
void checkCallback(const char* name, CCANopenFront* started, CCANopenFront* notStarted,
                   int (*set)(CCANopenFront*, void*, F), int (*clear)(CCANopenFront*), std::atomic<F>* functions,
                   std::atomic<void*>* instances, F function)
{
    SCOPED_TRACE(name);
    int instance = 0;
    const auto isSet = [&](int line) { return functions[line] == function && instances[line] == &instance; };
    const auto isClear = [&](int line) { return !functions[line] && !instances[line]; };
    EXPECT_EQ(2, set(notStarted, &instance, function));
    EXPECT_TRUE(isClear(0) && isClear(1));
    EXPECT_EQ(0, set(started, &instance, function));
    EXPECT_TRUE(isSet(1));
    EXPECT_TRUE(isClear(0)) << "the other line keeps its own";
    EXPECT_EQ(2, clear(notStarted));
    EXPECT_TRUE(isSet(1));
    EXPECT_EQ(0, clear(started));
    EXPECT_TRUE(isClear(1));
}

TEST_F(TwoLineFront, CallbacksAreSetAndClearedPerLine)
{
    CCANopenFront* notStarted = CCANopenFront_Create();
    startLines();
    USR_LineData& d = USR_Lines;
    CCANopenFront* f = fronts[1];
    checkCallback("emergency", f, notStarted, CCANopenFront_setEmergencyCallback,
                  CCANopenFront_clearEmergencyCallback, d.emergencyCallback, d.emergencyInstance, anyEmergency);
    checkCallback("node state", f, notStarted, CCANopenFront_setNodeStateCallback,
                  CCANopenFront_clearNodeStateCallback, d.nodeStateCallback, d.nodeStateInstance, anyNodeState);
    checkCallback("line status", f, notStarted, CCANopenFront_setLineStatusCallback,
                  CCANopenFront_clearLineStatusCallback, d.lineStatusCallback, d.lineStatusInstance, anyLineStatus);
    checkCallback("read access", f, notStarted, CCANopenFront_setReadAccessCallback,
                  CCANopenFront_clearReadAccessCallback, d.readAccessCallback, d.readAccessInstance, anyAccess);
    checkCallback("write access", f, notStarted, CCANopenFront_setWriteAccessCallback,
                  CCANopenFront_clearWriteAccessCallback, d.writeAccessCallback, d.writeAccessInstance, anyAccess);
    CCANopenFront_Destroy(notStarted);
}

}  // namespace
