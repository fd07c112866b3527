// The generator firmware's one-line stack: RootTask brings "can0" up through
// its states, the own node boots and is started, and a reset of the own node
// goes through the resume back to running.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "canopen/CANDriver.h"
#include "canopen/CRTMainTask.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "sim/SimCanLine.h"
#include "testsupport/SimTestRoot.h"

namespace {

// Runs the stack against a simulated CAN line hosted in the test's own process, with a second
// endpoint listening as the peer. The test polls for each state with waitForProcess, then compares
// the whole recorded sequence from trace(), so a state too short for polling still counts. Hub and
// peer are brought up before the root task starts, so the peer can catch the first frame.
template <typename F>
bool waitForProcess(F done, int ms = 5000)
{
    for (int k = 0; k < ms; ++k) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep, so a condition met during it still counts.
    return done();
}

std::vector<std::uint8_t> trace()
{
    std::uint8_t states[64];
    const int n = USR_GetStateTrace(0, states, 64);
    return std::vector<std::uint8_t>(states, states + n);
}

TEST(OneLineMasterProcess, LineComesUpAndResumesAfterAResetOfItsOwnNode)
{
    SimTestRoot root;
    unsetenv("KM09_CAN_BACKEND");
    std::string error;
    SimCanHub* hub = SimCanHub_start("can0", -1, 125000, &error);
    ASSERT_NE(nullptr, hub) << error;
    SimCanEndpoint* peer = SimCanEndpoint_open("can0", "peer");
    SimCanEndpoint_setBitRate(peer, 125000);
    SimCanEndpoint_setStarted(peer, 1);

    NMT_ResetLines();
    USR_InitLineData();
    USR_InstallHooks();
    ASSERT_NE(nullptr, USR_StartRootTask());
    EXPECT_TRUE(waitForProcess([] { return USR_Lines.lineState[0] == USR_LINE_RUNNING; }));
    EXPECT_TRUE(waitForProcess([] { return NMT_GetOwnState(0) == NMT_STATE_OPERATIONAL; }));
    SimCanFrame f{};
    ASSERT_EQ(1, SimCanEndpoint_receive(peer, &f, 2000));
    // 0x77F is 0x700 + 127, the CANopen boot-up identifier of node 127, which the reset below
    // addresses.
    EXPECT_EQ(0x77Fu, f.id);

    CRT_Mailbox* response = CRT_CreateMailbox(4, sizeof(CCANopenCommandMessage), "test response");
    CCANopenCommandMessage m{};
    m.command = CRT_CMD_NMT_RESET;
    m.p.nmt.nodeId = 127;
    m.p.nmt.subCode = 3;
    EXPECT_EQ(CO_DONE, CRT_SendCommandAndWait(&m, response, 3000, 1));
    // The last state alone proves nothing, since the line was running before the reset; the length
    // settles it: 5 states of the first start plus 6 of the resume make 11.
    EXPECT_TRUE(waitForProcess([] { return trace().size() >= 11 && trace().back() == USR_LINE_RUNNING; }));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 2, 3, 4, 16, 17, 5, 2, 3, 4}), trace());

    USR_Terminate();
    USR_WaitTerminated();
    USR_SetHooks(nullptr);
    CRT_DeleteMailbox(response);
    CAN_CloseSocket(0);
    SimCanEndpoint_close(peer);
    SimCanHub_stop(hub);
}

}  // namespace
