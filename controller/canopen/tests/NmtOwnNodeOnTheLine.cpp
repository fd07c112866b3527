// NMT of the controller's own node on the user-space CAN line: the line
// start through the whole reset sequence, the heartbeat producer on hand-run
// timer passes, own NMT commands, resets of the own node, 0x1F80, the
// controller restart and the line status.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "NmtTestSupport.h"
#include "canopen/Sync.h"

namespace {

TEST_F(NmtLine, NetworkStartRunsTheWholeResetSequenceAndEndsPreOperationalAsMaster)
{
    DLL_Lines[0].resetStep = 1;   // a full reset of the driver takes its steps
    std::vector<std::uint8_t> answers = startLine();
    ASSERT_EQ(CO_DONE, answers.back());
    // One call per step at least: 13 steps, the driver's stepwise reset and
    // the sub-steps of the dictionary and PDO set-up.
    EXPECT_GE(answers.size(), 20u);
    EXPECT_TRUE(std::all_of(answers.begin(), answers.end() - 1, [](std::uint8_t a) { return a == CO_PENDING; }));
    EXPECT_EQ(NMT_STATE_PRE_OPERATIONAL, NMT_GetOwnState(0));
    EXPECT_EQ(1, NMT_IsMaster(0));
    EXPECT_TRUE(SYNC_IsProducer(0));
    EXPECT_EQ(kOwnNode, NMT_GetNodeId(0));
    EXPECT_EQ(kFixtureBitRateIndex, NMT_GetBitRateIndex(0));
    EXPECT_EQ(NMT_PRODUCER_OFF, NMT_GetProducerState(0));
    // The node's services are registered: SDO server requests, SYNC is produced.
    EXPECT_TRUE(DLL_IsRegistered(0, 0x67F));
    EXPECT_EQ(std::vector<std::string>{"77F#00"}, peerTexts());
    // No heartbeat by default (0x1017 = 0).
    EXPECT_EQ(0, readObject(0x1017, 0));
    cycles(300);
    EXPECT_TRUE(peerTexts(50).empty());
}

struct OptionCase {
    std::uint8_t options;
    std::uint8_t node;
    std::uint8_t firstAnswer;
    std::uint8_t masterAfterFirstCall;
    bool syncProducer;
};

TEST_F(NmtLine, StartOptionsAndNodeIds)
{
    const OptionCase cases[] = {
        {0x00, 127, CO_PENDING, 0, false},
        {0x01, 127, CO_PENDING, 1, false},
        {0x02, 5, CO_PENDING, 0, true},
        {0x03, 1, CO_PENDING, 1, true},
        {0x07, 127, NMT_BAD_ARGUMENT, 1, true},
        {0x04, 127, NMT_BAD_ARGUMENT, 0, false},
        {0x08, 127, NMT_BAD_ARGUMENT, 0, false},
        {0x10, 127, NMT_BAD_ARGUMENT, 0, false},
        {0x20, 127, NMT_BAD_ARGUMENT, 0, false},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << int(c.options) << " node " << int(c.node));
        NMT_ResetLines();
        EXPECT_EQ(c.firstAnswer, NMT_StartNetwork(0, c.options, image_.data(), c.node, kFixtureBitRateIndex));
        EXPECT_EQ(c.masterAfterFirstCall, NMT_IsMaster(0));
        EXPECT_EQ(c.syncProducer, SYNC_IsProducer(0));
        if (c.firstAnswer != CO_PENDING)
            continue;
        std::uint8_t r;
        int calls = 0;
        do {
            r = NMT_StartNetwork(0, c.options, image_.data(), c.node, kFixtureBitRateIndex);
        } while (r == CO_PENDING && ++calls < 20000);
        EXPECT_EQ(CO_DONE, r);
        // Every line ends its start as NMT master, whatever the option said.
        EXPECT_EQ(1, NMT_IsMaster(0));
        SimCanFrame f{};
        ASSERT_TRUE(peerReceive(0, &f));
        EXPECT_EQ(0x700u + c.node, f.id);
        EXPECT_EQ(1, f.dlc);
        EXPECT_EQ(0, f.data[0]);
    }
}

TEST_F(NmtLine, NodeIdZeroOrAbove127IsRefusedWithoutTouchingTheController)
{
    const std::int32_t resetStep = DLL_Lines[0].resetStep;
    for (std::uint8_t node : {0, 128, 200, 255}) {
        EXPECT_EQ(NMT_BAD_ARGUMENT, NMT_StartNetwork(0, kStartOptions, image_.data(), node, kFixtureBitRateIndex));
        // Still in phase 0: the next call checks again.
        EXPECT_EQ(NMT_BAD_ARGUMENT, NMT_StartNetwork(0, kStartOptions, image_.data(), node, kFixtureBitRateIndex));
    }
    EXPECT_EQ(resetStep, DLL_Lines[0].resetStep);
    EXPECT_EQ(NMT_STATE_INITIALISING, NMT_GetOwnState(0));
    EXPECT_TRUE(peerTexts(50).empty());
}

TEST_F(NmtLine, AnUnusableBitRateFailsTheStartWith6AndKeepsTheStep)
{
    NMT_ClearResetPhase(0);
    std::uint8_t r;
    int calls = 0;
    do {
        r = NMT_StartNetwork(0, kStartOptions, image_.data(), kOwnNode, 1);
    } while (r == CO_PENDING && ++calls < 100);
    EXPECT_EQ(NMT_START_CAN_FAILED, r);
    EXPECT_EQ(NMT_START_CAN_FAILED, NMT_StartNetwork(0, kStartOptions, image_.data(), kOwnNode, 1));
    EXPECT_EQ(NMT_STATE_INITIALISING, NMT_GetOwnState(0));
}

TEST_F(NmtLine, HeartbeatsFollow0x1017AcrossTheTickWrapAndStopAt0)
{
    startAndTakeBootUp();
    // 0x1017 is written 1.5 heartbeats before the tick wraps.
    CRT_Tick = 65536 - 1500;
    ASSERT_EQ(0, writeObject(0x1017, 0, 1000));
    EXPECT_EQ(NMT_PRODUCER_ON, NMT_GetProducerState(0));
    EXPECT_EQ(1000, NMT_GetProducerTime(0));
    // At once with the next cyclic work, then every 1000 ms.
    cycle();
    EXPECT_EQ(std::vector<std::string>{"77F#7F"}, peerTexts());
    for (int k = 0; k < 3; ++k)
        expectHeartbeatAfter(100, "77F#7F");
    EXPECT_LT(CRT_Tick.load(), 5000);   // the wrap lay in between
    // The heartbeat carries the own state.
    NMT_StartNode(0, kOwnNode);
    EXPECT_EQ(std::vector<std::string>{"000#017F"}, peerTexts());
    expectHeartbeatAfter(100, "77F#05");
    // 0 stops it.
    ASSERT_EQ(0, writeObject(0x1017, 0, 0));
    EXPECT_EQ(NMT_PRODUCER_OFF, NMT_GetProducerState(0));
    cycles(300);
    EXPECT_TRUE(peerTexts(50).empty());
}

TEST_F(NmtLine, HeartbeatPeriodHoldsWhenTheCyclicWorkComesLate)
{
    startAndTakeBootUp();
    // 25 ms heartbeats seen only by 10 ms cycles: each goes out up to 5 ms
    // after it was due, the next is still due 25 ms after the last was due.
    ASSERT_EQ(0, writeObject(0x1017, 0, 25));
    std::size_t beats = 0;
    for (int k = 0; k < 30; ++k) {
        cycles(10);
        for (const std::string& t : peerTexts(30))
            beats += t == "77F#7F" ? 1 : 0;
    }
    // 3000 ms of 25 ms periods; timed from each late send it would be 100.
    EXPECT_NEAR(120.0, static_cast<double>(beats), 1.0);
}

struct OwnCommandCase {
    const char* name;
    std::vector<std::uint8_t> before;   // specifiers that bring the node to its state
    std::uint8_t specifier;
    std::uint8_t stateAfter;
    std::vector<std::uint16_t> reports;   // reports of the last command
};

TEST_F(NmtLine, OwnNmtCommandsMoveTheOwnStateAsTheTableSays)
{
    const OwnCommandCase cases[] = {
        {"start from pre-operational", {}, NMT_CS_START, 5, {0x0100}},
        {"start from stopped", {NMT_CS_STOP}, NMT_CS_START, 5, {0x0100}},
        {"start while operational", {NMT_CS_START}, NMT_CS_START, 5, {}},
        {"stop from operational", {NMT_CS_START}, NMT_CS_STOP, 4, {0x0200}},
        {"stop from pre-operational", {}, NMT_CS_STOP, 4, {0x0200}},
        {"stop while stopped", {NMT_CS_STOP}, NMT_CS_STOP, 4, {}},
        {"pre-operational from operational", {NMT_CS_START}, NMT_CS_PRE_OPERATIONAL, 127, {0x1000}},
        {"pre-operational from stopped", {NMT_CS_STOP}, NMT_CS_PRE_OPERATIONAL, 127, {0x1000}},
        {"pre-operational while pre-operational", {}, NMT_CS_PRE_OPERATIONAL, 127, {}},
    };
    startAndTakeBootUp();
    for (const OwnCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to pre-operational through a command of the table itself.
        const std::uint8_t preOp[2] = {NMT_CS_PRE_OPERATIONAL, kOwnNode};
        NMT_ReceiveCommand(0, preOp);
        ASSERT_EQ(0, cycle());
        for (std::uint8_t s : c.before) {
            const std::uint8_t frame[2] = {s, 0};
            NMT_ReceiveCommand(0, frame);
            ASSERT_EQ(0, cycle());
        }
        nmtReports() = NmtReports{};
        const std::uint8_t frame[2] = {c.specifier, kOwnNode};
        NMT_ReceiveCommand(0, frame);
        EXPECT_EQ(0, cycle());
        EXPECT_EQ(c.stateAfter, NMT_GetOwnState(0));
        EXPECT_EQ(c.reports, nmtReports().lineStatus);
        EXPECT_EQ(NMT_OWN_NONE, NMT_GetPendingCommand(0));
        // Emergencies are sent while operational or pre-operational only.
        EXPECT_EQ(c.stateAfter == 4 ? 0 : 0xFF, EMCY_GetCobId(0));
    }
}

TEST_F(NmtLine, StartIsIgnoredWhileInitialisingAndOtherNodeIdsAreIgnored)
{
    const std::uint8_t start[2] = {NMT_CS_START, 0};
    NMT_ReceiveCommand(0, start);
    EXPECT_EQ(CO_DONE, NMT_ProcessCommand(0));
    EXPECT_EQ(NMT_STATE_INITIALISING, NMT_GetOwnState(0));
    EXPECT_TRUE(nmtReports().lineStatus.empty());

    startAndTakeBootUp();
    const std::uint8_t other[2] = {NMT_CS_START, 5};
    NMT_ReceiveCommand(0, other);
    EXPECT_EQ(NMT_OWN_NONE, NMT_GetPendingCommand(0));
    // An unknown specifier drops a pending own command.
    const std::uint8_t own[2] = {NMT_CS_START, kOwnNode};
    NMT_ReceiveCommand(0, own);
    EXPECT_EQ(NMT_OWN_START, NMT_GetPendingCommand(0));
    const std::uint8_t unknown[2] = {0x83, kOwnNode};
    NMT_ReceiveCommand(0, unknown);
    EXPECT_EQ(NMT_OWN_NONE, NMT_GetPendingCommand(0));
    EXPECT_EQ(0, cycle());
    EXPECT_EQ(NMT_STATE_PRE_OPERATIONAL, NMT_GetOwnState(0));
}

TEST_F(NmtLine, MasterCommandNamingTheOwnNodeStartsItAndSendsTheFrame)
{
    startAndTakeBootUp();
    EXPECT_EQ(CO_DONE, NMT_StartNode(0, kOwnNode));
    EXPECT_EQ(0, cycle());
    EXPECT_EQ(NMT_STATE_OPERATIONAL, NMT_GetOwnState(0));
    EXPECT_EQ(std::vector<std::uint16_t>{NMT_STATUS_OPERATIONAL}, nmtReports().lineStatus);
    EXPECT_EQ(std::vector<std::string>{"000#017F"}, peerTexts());
}

struct OwnResetCase {
    const char* name;
    std::uint8_t (*command)(std::uint8_t, std::uint8_t);
    std::uint16_t report;
    bool outputsRestored;
};

TEST_F(NmtLine, ResetOfTheOwnNodeRunsTheSequenceAgainThenBootUpAndPreOperational)
{
    const OwnResetCase cases[] = {
        {"reset communication", &NMT_ResetCommunication, NMT_STATUS_RESET_COMMUNICATION, false},
        {"reset node", &NMT_ResetNode, NMT_STATUS_RESET_NODE, true},
    };
    startAndTakeBootUp();
    for (const OwnResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CO_DONE, NMT_StartNode(0, kOwnNode));
        ASSERT_EQ(0, cycle());
        ASSERT_EQ(NMT_STATE_OPERATIONAL, NMT_GetOwnState(0));
        ASSERT_EQ(0, writeObject(0x1017, 0, 1000));
        ASSERT_EQ(0, writeObject(0xA680, 1, 0x11223344));   // an output of the process image
        ASSERT_EQ(CO_DONE, NMT_AddNode(0, 5, 500, 0, 3));
        peerFrames(50);
        nmtReports() = NmtReports{};

        EXPECT_EQ(CO_DONE, c.command(0, kOwnNode));
        std::vector<std::uint8_t> answers;
        do {
            answers.push_back(NMT_Process(0, NMT_PROCESS_CYCLIC));
        } while (answers.back() == CO_PENDING && answers.size() < 20000);
        EXPECT_EQ(CO_DONE, answers.back());
        EXPECT_GE(answers.size(), 14u);
        EXPECT_EQ(std::vector<std::uint16_t>{c.report}, nmtReports().lineStatus);
        EXPECT_EQ(NMT_STATE_PRE_OPERATIONAL, NMT_GetOwnState(0));
        // The NMT frame, then the boot-up; no heartbeat (0x1017 is back to 0).
        EXPECT_EQ((std::vector<std::string>{c.command == &NMT_ResetNode ? "000#817F" : "000#827F", "77F#00"}),
                  peerTexts());
        EXPECT_EQ(0, readObject(0x1017, 0));
        EXPECT_EQ(-1, NMT_FindNode(0, 5));
        EXPECT_EQ(c.outputsRestored ? 0 : 0x11223344, readObject(0xA680, 1));
        cycles(150);
        EXPECT_TRUE(peerTexts(30).empty());
    }
}

TEST_F(NmtLine, StartupObjectFollowsItsWriteRules)
{
    startAndTakeBootUp();
    EXPECT_EQ(1, readObject(0x1F80, 0));
    EXPECT_EQ(-3, readObject(0x1F80, 1));
    struct {
        std::uint32_t value;
        std::uint8_t result;
        std::uint32_t readBack;
    } const cases[] = {
        {0x21, 2, 1}, {3, 0, 1}, {4, 2, 1}, {8, 0, 8}, {0x20, 2, 8}, {2, 0, 2},
        {0, 0, 0},    {0x0F, 0, 1}, {0x0A, 2, 1}, {0x100, 0, 0}, {0xFFFFFF01, 0, 1}, {0x40, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(c.result, writeObject(0x1F80, 0, c.value));
        EXPECT_EQ(c.readBack, readObject(0x1F80, 0));
        // The master flag does not follow the written value.
        EXPECT_EQ(1, NMT_IsMaster(0));
    }
    // The next reset sets 1 again.
    ASSERT_EQ(0, writeObject(0x1F80, 0, 8));
    ASSERT_EQ(CO_DONE, NMT_ResetCommunication(0, kOwnNode));
    while (NMT_Process(0, NMT_PROCESS_CYCLIC) == CO_PENDING) {
    }
    EXPECT_EQ(1, readObject(0x1F80, 0));
}

TEST_F(NmtLine, RestartAnswersAtOnceKeepsRegistrationsAndLineStatusFollowsTraffic)
{
    startAndTakeBootUp();
    ASSERT_EQ(CO_DONE, NMT_AddNode(0, 5, 500, 0, 3));
    EXPECT_EQ(CO_DONE, NMT_RestartController(0));
    EXPECT_TRUE(DLL_IsRegistered(0, 0x705));
    EXPECT_TRUE(DLL_IsRegistered(0, 0x085));
    EXPECT_TRUE(DLL_IsRegistered(0, 0x67F));

    std::uint8_t status = 0;
    NMT_GetLineStatus(0, &status);
    EXPECT_EQ(CO_PENDING, status);
    slaveSends(0x705, {0x7F});
    NMT_GetLineStatus(0, &status);
    EXPECT_EQ(0, status);

    // Bus-off and an error warning: 1 once, the status is consumed.
    ASSERT_EQ(0, SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrBusOff, 0));
    waitUntilStatusPending();
    NMT_GetLineStatus(0, &status);
    EXPECT_EQ(1, status);
    NMT_GetLineStatus(0, &status);
    EXPECT_EQ(0, status);
    ASSERT_EQ(0, SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrCtrl, 0x05));
    waitUntilStatusPending();
    NMT_GetLineStatus(0, &status);
    EXPECT_EQ(1, status);
    // Nothing was reported by the query.
    EXPECT_TRUE(nmtReports().lineStatus.empty());
}

TEST_F(NmtLine, CanStatusIsReportedByTheCyclicWork)
{
    startAndTakeBootUp();
    ASSERT_EQ(0, SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrBusOff, 0));
    for (int k = 0; k < 500 && nmtReports().lineStatus.empty(); ++k) {
        cycle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(nmtReports().lineStatus.empty());
    EXPECT_EQ(CAN_STATUS_BUS_OFF, nmtReports().lineStatus.front());
}

}  // namespace
