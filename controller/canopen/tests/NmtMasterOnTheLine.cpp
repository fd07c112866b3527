// The NMT master of line 0 with the peer endpoint as slave 5 (and others):
// adding nodes, heartbeat consumption, node guarding, emergencies and NMT
// commands, on hand-run timer passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "NmtTestSupport.h"
#include "testsupport/ChildProcess.h"

namespace {

constexpr std::uint8_t kHeartbeatMode = 3;

class NmtMaster : public NmtLine {
protected:
    void SetUp() override
    {
        NmtLine::SetUp();
        // A failed ASSERT in the base set-up leaves only that function. Without this check the
        // start would go on with a line that is not ready.
        if (HasFatalFailure())
            return;
        startAndTakeBootUp();
    }

    // Returns a copy, so a list taken earlier stays as it was when a test empties the reports.
    std::vector<NodeStateReport> states() const { return nmtReports().nodeStates; }
};

TEST_F(NmtMaster, AddingNodesRefusesBadIdsAndLeavesTheOwnNodeOut)
{
    // The order counts: 5 is taken the first time and refused as a duplicate the second. 126 and 1
    // are the outermost ids that get a row; the own id 127 is accepted without one.
    struct {
        std::uint8_t node;
        std::uint8_t result;
    } const cases[] = {{0, 2}, {128, 2}, {255, 2}, {5, 0}, {5, 2}, {kOwnNode, 0}, {126, 0}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << int(c.node));
        EXPECT_EQ(c.result, NMT_AddNode(0, c.node, 500, 0, kHeartbeatMode));
    }
    EXPECT_EQ(-1, NMT_FindNode(0, kOwnNode));
    // 0x0FF is 0x080 + 127, the emergency id the own node would have had.
    EXPECT_FALSE(DLL_IsRegistered(0, 0x0FF));
    // Rows in the order of adding.
    EXPECT_EQ(0, NMT_FindNode(0, 5));
    EXPECT_EQ(1, NMT_FindNode(0, 126));
    EXPECT_EQ(2, NMT_FindNode(0, 1));
    // The low part of the handler code differs by kind: error control carries the row (node 126 is
    // in row 1), emergency carries the node id less one (126 - 1 = 125).
    EXPECT_EQ(DLL_HANDLER_ERROR_CONTROL | 1, DLL_Lines[0].handlerCode[0x77E]);
    EXPECT_EQ(DLL_HANDLER_EMERGENCY | 125, DLL_Lines[0].handlerCode[0x0FE]);
    // Every other id fits: the table has a row for each of them.
    for (std::uint8_t node = 2; node < 126; ++node) {
        if (node != 5) {
            ASSERT_EQ(0, NMT_AddNode(0, node, 500, 0, kHeartbeatMode)) << int(node);
        }
    }
    // Three rows were taken, and ids 2 to 125 without 5 add 123, so rows 0 to 125 are full. Node
    // 125 came last, and row 126 is still empty.
    EXPECT_EQ(125, NMT_FindNode(0, 125));
    EXPECT_EQ(0, NMT_GetNodeEntry(0, 126)->nodeId);
}

TEST_F(NmtMaster, ARefusedRegistrationAnswers1AndTheNodeCannotBeAddedAgain)
{
    // Occupies node 5's heartbeat id first, so the registration inside NMT_AddNode is refused.
    ASSERT_EQ(0, DLL_RegisterCobId(0, 0x705, 1, DLL_KIND_PLAIN, 0x0001));
    EXPECT_EQ(CO_FAILED, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    // The failed attempt keeps its row, so the second one is turned down as a duplicate, with a
    // different answer.
    EXPECT_EQ(NMT_REJECTED, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    // The same for the other id a node needs: 0x086 is the emergency id of node 6.
    ASSERT_EQ(0, DLL_RegisterCobId(0, 0x086, 8, DLL_KIND_PLAIN, 0x0002));
    EXPECT_EQ(CO_FAILED, NMT_AddNode(0, 6, 500, 0, kHeartbeatMode));
    const CCANopenNodeEntry* e = NMT_GetNodeEntry(0, static_cast<std::uint8_t>(NMT_FindNode(0, 6)));
    EXPECT_EQ(0, e->flags);
    // A command to it finds an entry that is not configured.
    EXPECT_EQ(NMT_REJECTED, NMT_StartNode(0, 6));
}

TEST_F(NmtMaster, ANodeWithoutHeartbeatTimeIsKnownButOnlyItsEmergenciesAreReceived)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 0, 0, kHeartbeatMode));
    EXPECT_TRUE(DLL_IsRegistered(0, 0x085));
    EXPECT_FALSE(DLL_IsRegistered(0, 0x705));
    // The comparison is exact: with time 0 the heartbeat flag must be missing too.
    EXPECT_EQ(NMT_ENTRY_CONFIGURED, NMT_GetNodeEntry(0, 0)->flags);
}

TEST_F(NmtMaster, HeartbeatConsumerReportsBootUpsStateChangesAndOneLoss)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    // Six frames give four reports: a boot-up counts each time it comes, while a state is reported
    // only when it differs from the one before.
    for (std::uint8_t b : {0x00, 0x00, 0x7F, 0x7F, 0x05, 0x05}) {
        slaveSends(0x705, {b});
        cycle();
    }
    EXPECT_EQ((std::vector<NodeStateReport>{{0, 5, 0}, {0, 5, 0}, {127, 5, 0}, {5, 5, 0}}), states());

    // Silence after the last heartbeat: lost once, within 500 ms + one
    // round of the passive check (127 rows, 3 per cycle).
    nmtReports() = NmtReports{};
    const std::uint16_t last = CRT_Tick.load();
    cycles(200);
    ASSERT_EQ(1u, states().size());
    EXPECT_EQ(NMT_NODE_LOST, states()[0].state);
    // The cast keeps the difference right when the 16-bit tick wraps between the two readings.
    const int delay = static_cast<std::uint16_t>(states()[0].tick - last);
    EXPECT_GE(delay, 500);
    // 127 rows at 3 per cycle take 43 cycles of 10 ms, hence the 430 ms on top.
    EXPECT_LE(delay, 500 + 430);
    // Its next heartbeat reports its state again.
    slaveSends(0x705, {0x05});
    cycle();
    // State 5 was also the last one before the loss. It is reported again because a loss makes the
    // node's next state count as new.
    EXPECT_EQ(5, states().back().state);
    EXPECT_EQ(2u, states().size());
}

TEST_F(NmtMaster, ASupervisedHeartbeatNodeInAnUnexpectedStateIsReportedThenLeavesSupervision)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    ASSERT_EQ(0, NMT_StartSupervision(0, 5));
    EXPECT_EQ(NMT_REJECTED, NMT_StartSupervision(0, 5));
    slaveSends(0x705, {0x7F});
    cycle();
    slaveSends(0x705, {0x04});
    cycle();
    // The frame with state 4 causes two reports: first the change itself, then 12 for a state that
    // differs from the expected one.
    EXPECT_EQ((std::vector<NodeStateReport>{{127, 5, 0}, {4, 5, 0}, {12, 5, 0}}), states());
    EXPECT_EQ(0, NMT_GetNodeEntry(0, 0)->flags & NMT_ENTRY_SUPERVISED);
    // Out of supervision and not heard: no loss report.
    cycles(200);
    EXPECT_EQ(3u, states().size());
}

TEST_F(NmtMaster, ASupervisedHeartbeatNodeThatFallsSilentIsLost)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 300, 0, kHeartbeatMode));
    ASSERT_EQ(0, NMT_StartSupervision(0, 5));
    slaveSends(0x705, {0x7F});
    cycle();
    // The expected state after a start command, while the change is pending.
    ASSERT_EQ(0, NMT_StartNode(0, 5));
    // The node still answers with its old state after the start command. That must not give a 12
    // as long as the change is pending; the 0x05 that follows completes it.
    slaveSends(0x705, {0x7F});
    cycle();
    slaveSends(0x705, {0x05});
    cycle();
    EXPECT_EQ((std::vector<NodeStateReport>{{127, 5, 0}, {5, 5, 0}}), states());
    int lostAt = -1;
    // Looks for node 5 among the supervision answers gathered by each cycle and empties them
    // afterwards, so lostAt is the cycle of the loss.
    for (int k = 0; k < 200 && lostAt < 0; ++k) {
        cycle();
        for (std::uint8_t r : supervision_)
            if (r == 5)
                lostAt = k;
        supervision_.clear();
    }
    EXPECT_GE(lostAt, 0);
    EXPECT_EQ(6, states().back().state);
    EXPECT_EQ(0, NMT_GetNodeEntry(0, 0)->flags & NMT_ENTRY_SUPERVISED);
}

// Fixture for guarding, with node 5 in row 0. Time, received frames and supervision steps move
// separately here, so a test decides how late a visit or an answer comes.
class NmtGuarding : public NmtMaster {
protected:
    // One visit of every row (127 supervision steps) at the present time;
    // the answer of the step that visited row 0.
    std::uint8_t visit()
    {
        std::uint8_t atRow0 = 0;
        // A full round brings the rotating index back to where it began, so step 0 of the next
        // visit meets the same row again.
        for (int k = 0; k < NMT_NODE_TABLE_SIZE; ++k) {
            const std::uint8_t r = NMT_SuperviseNodes(0);
            if (k == 0)
                atRow0 = r;
        }
        return atRow0;
    }

    // Runs bare timer passes of 1 ms without cyclic work, so no row is visited while the time
    // passes.
    void advance(int ms)
    {
        for (int k = 0; k < ms; ++k)
            USR_TimerPass();
    }

    // Handles received frames only. A full cycle would also take supervision steps and shift the
    // row that visit() starts with.
    void answer(std::uint8_t b)
    {
        slaveSends(0x705, {b});
        ASSERT_EQ(0, NMT_Process(0, NMT_PROCESS_FRAMES));
    }
};

TEST_F(NmtGuarding, RequestsAtDueVisitsAndLossAtTheFourthWithoutAnswer)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 1000, 3, NMT_MODE_GUARDING));
    NMT_SuperviseNodes(0);   // the rotating index now rests on row 0
    for (int k = 1; k < NMT_NODE_TABLE_SIZE; ++k)
        NMT_SuperviseNodes(0);
    ASSERT_EQ(0, NMT_StartSupervision(0, 5));
    // Starting supervision of a single node sends the first guard request at once, without waiting
    // for a visit.
    EXPECT_EQ(std::vector<std::string>{"705#R1"}, peerTexts());
    answer(0x7F);   // toggle 0: valid
    // The valid answer turns the toggle bit: the next one must be 0x7F with 0x80 set, which is
    // 0xFF.
    EXPECT_EQ(0xFF, NMT_GetNodeEntry(0, 0)->expectedState);

    std::vector<std::string> seen;
    std::vector<int> requestTimes;
    int lostAt = -1;
    // Visits come every 250 ms, but a request is due only every 1000 ms. The life counter falls
    // from 3 to 0 with the requests at 1000, 2000 and 3000, and the due visit at 4000 finds it
    // used up.
    for (int t = 250; t <= 5000 && lostAt < 0; t += 250) {
        advance(250);
        const std::uint8_t r = visit();
        if (r == 5)
            lostAt = t;
        // Waits longer where a request may be due and briefly elsewhere, which keeps the loop
        // short.
        for (const std::string& f : peerTexts(t % 1000 == 0 ? 100 : 10))
            if (f == "705#R1")
                requestTimes.push_back(t);
    }
    EXPECT_EQ((std::vector<int>{1000, 2000, 3000}), requestTimes);
    EXPECT_EQ(4000, lostAt);
    EXPECT_EQ((std::vector<NodeStateReport>{{6, 5, 0}}), states());
    EXPECT_EQ(0, NMT_GetNodeEntry(0, 0)->flags & NMT_ENTRY_SUPERVISED);
    // The loss also puts the toggle back to 0, ready for a new start of supervision.
    EXPECT_EQ(0x7F, NMT_GetNodeEntry(0, 0)->expectedState);
}

TEST_F(NmtGuarding, AnAnswerWithTheWrongToggleIsIgnored)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 1000, 3, NMT_MODE_GUARDING));
    ASSERT_EQ(0, NMT_StartSupervision(0, 5));
    // Takes the request sent by the start off the peer, and the answer below belongs to it.
    peerFrames(50);
    answer(0x7F);
    advance(1000);
    visit();   // counter 3 -> 2, request
    EXPECT_EQ(2, NMT_GetNodeEntry(0, 0)->lifeCounter);
    answer(0x7F);   // toggle 0 again: wrong
    EXPECT_EQ(2, NMT_GetNodeEntry(0, 0)->lifeCounter);
    EXPECT_EQ(0xFF, NMT_GetNodeEntry(0, 0)->expectedState);
    answer(0xFF);   // the toggle still expected
    // A valid answer fills the life counter up to 3 again and turns the toggle back.
    EXPECT_EQ(3, NMT_GetNodeEntry(0, 0)->lifeCounter);
    EXPECT_EQ(0x7F, NMT_GetNodeEntry(0, 0)->expectedState);
    EXPECT_TRUE(states().empty());
    // Another state than expected, no change pending: 12.
    answer(0x05);
    EXPECT_EQ((std::vector<NodeStateReport>{{12, 5, 0}}), states());
}

TEST_F(NmtGuarding, AGuardRequestThatCannotBeSentAnswers250AndIsRetried)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 100, 3, NMT_MODE_GUARDING));
    ASSERT_EQ(0, NMT_StartSupervision(0, 5));
    peerFrames(50);
    advance(100);
    // Bus-off keeps the controller from sending, so the request that is now due fails.
    ASSERT_EQ(0, SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrBusOff, 0));
    waitUntilStatusPending();
    EXPECT_EQ(NMT_GUARD_NOT_SENT, visit());
    // The failed request has used up a life all the same, 3 -> 2.
    EXPECT_EQ(2, NMT_GetNodeEntry(0, 0)->lifeCounter);
    // Asks for the status until nothing is pending, so that the line can send again.
    while (DLL_GetCanStatus(0) != 0) {
    }
    // No time has passed since the failed visit, yet the request goes out: a failed send leaves it
    // due. It costs another life, 2 -> 1.
    EXPECT_EQ(0, visit());
    EXPECT_EQ(1, NMT_GetNodeEntry(0, 0)->lifeCounter);
    EXPECT_EQ(std::vector<std::string>{"705#R1"}, peerTexts());
}

// A main task that sleeps through the periods in which the node table has
// nothing due, and moves the row scans on as if it had run them, reports
// every loss and sends every guard request in the very period of a task
// that runs every period. Each case runs both ways from the same start:
// 381 periods (three whole rounds of both scans), heartbeats heard after
// the periods given.
struct QuietPeriodsNode {
    std::uint8_t node;
    // Heartbeat time or guard time in ms, depending on the mode.
    std::uint16_t time;
    std::uint8_t mode;        // kHeartbeatMode or NMT_MODE_GUARDING
    bool supervised;
};

struct QuietPeriodsHeard {
    // Zero-based period; the heartbeat arrives after the work of that period.
    int afterPeriod;
    std::uint8_t node;
    std::uint8_t state;
};

struct QuietPeriodsCase {
    const char* name;
    // Tick at the start of the run. From 64900 the 16-bit tick wraps after 636 ms, in the middle
    // of the run.
    std::uint16_t startTick;
    std::vector<QuietPeriodsNode> nodes;
    std::vector<QuietPeriodsHeard> heard;
};

class NmtMasterQuietPeriods : public NmtMaster, public testing::WithParamInterface<QuietPeriodsCase> {
protected:
    static constexpr int kPeriods = 3 * NMT_NODE_TABLE_SIZE;
    static constexpr std::uint16_t kPeriod = 10;
    static constexpr std::uint8_t kSupervisionRows = 3;
    // Counted in periods like the other limits, so 100 means 1000 ms.
    static constexpr std::uint16_t kLongestSleep = 100;

    struct Run {
        // Holds the tick as well, so comparing two runs also compares the moment of each report.
        std::vector<std::tuple<int, int, int>> reports;   // state, node, tick
        int periodsRun = 0;
    };

    // Hands the heartbeat straight to the receiver instead of sending a frame, so it falls exactly
    // between two periods in both runs.
    void heardAfter(int period)
    {
        for (const QuietPeriodsHeard& h : GetParam().heard) {
            if (h.afterPeriod == period)
                NMT_ReceiveErrorControl(0, static_cast<std::uint8_t>(NMT_FindNode(0, h.node)), h.state);
        }
    }

    // Plays the scenario from a fresh line start. When sleeping, it asks how many periods have
    // nothing due, passes them with timer passes alone, moves the row scans on and then runs the
    // period that has work.
    Run run(bool sleeping)
    {
        const QuietPeriodsCase& c = GetParam();
        startAndTakeBootUp();
        CRT_Tick = c.startTick;
        for (const QuietPeriodsNode& n : c.nodes) {
            EXPECT_EQ(0, NMT_AddNode(0, n.node, n.time, 2, n.mode));
            if (n.supervised)
                EXPECT_EQ(0, NMT_StartSupervision(0, n.node));
        }
        Run r;
        for (int period = 0; period < kPeriods;) {
            if (sleeping) {
                // A sleep must end with the next period that hears something, or with the last
                // period of the run.
                int nextHeard = kPeriods - 1;
                for (const QuietPeriodsHeard& h : c.heard) {
                    if (h.afterPeriod >= period && h.afterPeriod < nextHeard)
                        nextHeard = h.afterPeriod;
                }
                const std::uint16_t first = static_cast<std::uint16_t>(CRT_Tick.load() + kPeriod);
                // Counts the periods up to and including the one with the heartbeat: in period 1,
                // with the next one after period 40, that is 40 - 1 + 1 = 40.
                const std::uint16_t limit = static_cast<std::uint16_t>(std::min(nextHeard - period + 1, int(kLongestSleep)));
                std::uint16_t quiet = NMT_CyclicFirstDuePass(0, first, kPeriod, limit);
                // Takes the first result as its limit, so quiet ends up as the smaller of the two.
                quiet = NMT_MasterFirstDuePass(0, first, kPeriod, kSupervisionRows, quiet);
                for (int k = 0; k < quiet * kPeriod; ++k)
                    USR_TimerPass();
                // Must follow the timer passes with the same count, otherwise the scans would meet
                // their rows in other periods than in the run that stays awake.
                NMT_MasterSkipPasses(0, quiet, kSupervisionRows);
                for (int k = 0; k < quiet; ++k)
                    heardAfter(period++);
                // Nothing was due within the limit, so a new limit is worked out before any period
                // is run.
                if (quiet == limit)
                    continue;
            }
            cycle();
            ++r.periodsRun;
            heardAfter(period++);
        }
        for (const NodeStateReport& s : states())
            r.reports.emplace_back(s.state, s.node, s.tick);
        // Leaves no reports or frames behind for the second run of the same test.
        nmtReports() = NmtReports{};
        peerFrames(10);
        return r;
    }
};

TEST_P(NmtMasterQuietPeriods, LossesComeInTheSamePeriodWhenQuietPeriodsAreSleptThrough)
{
    const Run everyPeriod = run(false);
    const Run sleeping = run(true);
    EXPECT_EQ(everyPeriod.reports, sleeping.reports);
    int losses = 0;
    for (const auto& report : everyPeriod.reports)
        losses += std::get<0>(report) == NMT_NODE_LOST ? 1 : 0;
    // Without a loss in the scenario, two empty lists would compare equal and prove nothing.
    EXPECT_GE(losses, 1);
    EXPECT_EQ(kPeriods, everyPeriod.periodsRun);
    // Shows that the sleeping run really slept: fewer than 76 of the 381 periods may be run.
    EXPECT_LT(sleeping.periodsRun, kPeriods / 5);
}

// The case name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Tables, NmtMasterQuietPeriods,
    testing::Values(
        QuietPeriodsCase{"OneHeartbeatWatched", 100, {{5, 500, kHeartbeatMode, false}},
                         {{0, 5, 0x05}, {40, 5, 0x05}, {200, 5, 0x05}}},
        QuietPeriodsCase{"ThreeHeartbeatsAcrossTheTickWrap", 64900,
                         {{5, 300, kHeartbeatMode, false}, {9, 1200, kHeartbeatMode, false},
                          {20, 70, kHeartbeatMode, false}},
                         {{0, 5, 0x7F}, {0, 9, 0x05}, {0, 20, 0x05}, {3, 20, 0x05}, {50, 9, 0x05}, {100, 9, 0x05},
                          {150, 9, 0x05}, {300, 5, 0x05}}},
        QuietPeriodsCase{"ActiveSupervisionAndGuarding", 0,
                         {{5, 300, kHeartbeatMode, true}, {7, 200, NMT_MODE_GUARDING, true},
                          {11, 450, kHeartbeatMode, false}},
                         {{0, 5, 0x7F}, {0, 11, 0x05}, {20, 5, 0x7F}, {60, 11, 0x05}}}),
    [](const testing::TestParamInfo<QuietPeriodsCase>& info) { return std::string(info.param.name); });

TEST_F(NmtMaster, EmergenciesAreReportedWithCodeRegisterAndFiveBytes)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 0, 0, kHeartbeatMode));
    // The code comes low byte first, so 0x10, 0x81 is 0x8110. The third byte is the error register
    // and the other five are the manufacturer's.
    slaveSends(0x085, {0x10, 0x81, 0x11, 0, 0, 0, 0, 0});
    slaveSends(0x085, {0x00, 0x50, 0x01, 1, 2, 3, 4, 5});
    slaveSends(0x085, {0x01, 0x20, 0x04});   // short: the missing bytes are 0
    slaveSends(0x085, {});
    cycle();
    const std::vector<EmergencyReport>& e = nmtReports().emergencies;
    // Four frames were sent, and the empty one gives no emergency. The list of states checked at
    // the end holds one boot-up.
    ASSERT_EQ(3u, e.size());
    EXPECT_EQ(5, e[0].node);
    EXPECT_EQ(0x8110, e[0].code);
    EXPECT_EQ(0x11, e[0].errorRegister);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0, 0}), e[0].manufacturer);
    EXPECT_EQ(0x5000, e[1].code);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4, 5}), e[1].manufacturer);
    EXPECT_EQ(0x2001, e[2].code);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0, 0}), e[2].manufacturer);
    EXPECT_EQ((std::vector<NodeStateReport>{{0, 5, 0}}), states());
}

TEST_F(NmtMaster, AHeartbeatFrameWithoutDataIsNoBootUp)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    // An empty frame has no state byte. Taken as 0 it would look like a boot-up, but just the 127
    // of the next frame may be reported.
    slaveSends(0x705, {});
    slaveSends(0x705, {0x7F});
    cycle();
    EXPECT_EQ((std::vector<NodeStateReport>{{127, 5, 0}}), states());
}

TEST_F(NmtMaster, NmtCommandsToAllToOneAndToUnknownNodes)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    ASSERT_EQ(0, NMT_AddNode(0, 9, 1000, 3, NMT_MODE_GUARDING));
    struct {
        const char* name;
        std::uint8_t (*command)(std::uint8_t, std::uint8_t);
        std::uint8_t node;
        std::uint8_t result;
        std::vector<std::string> frames;
        // The expected states build up from case to case: a command changes the rows it addresses,
        // and a refused one leaves both as they were. After a reset the node is expected in 127.
        std::uint8_t expected5;
        std::uint8_t expected9;
    } const cases[] = {
        {"start all", &NMT_StartNode, 0, 0, {"000#0100"}, 5, 5},
        {"stop 5", &NMT_StopNode, 5, 0, {"000#0205"}, 4, 5},
        {"pre-operational 9", &NMT_EnterPreOperational, 9, 0, {"000#8009"}, 4, 127},
        {"stop unknown 7", &NMT_StopNode, 7, 2, {}, 4, 127},
        {"start 200", &NMT_StartNode, 200, 2, {}, 4, 127},
        {"reset node 5", &NMT_ResetNode, 5, 0, {"000#8105"}, 127, 127},
        {"reset communication all", &NMT_ResetCommunication, 0, 0, {"000#8200"}, 127, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.command(0, c.node));
        EXPECT_EQ(c.frames, peerTexts(c.frames.empty() ? 30 : 100));
        // The mask removes the top bit, which is not part of the state; in guarding it is the
        // toggle.
        EXPECT_EQ(c.expected5, NMT_GetNodeEntry(0, 0)->expectedState & 0x7F);
        EXPECT_EQ(c.expected9, NMT_GetNodeEntry(0, 1)->expectedState & 0x7F);
        EXPECT_EQ(0, cycle());
        // The own node is commanded only by its own id.
        EXPECT_EQ(NMT_STATE_PRE_OPERATIONAL, NMT_GetOwnState(0));
    }
}

TEST_F(NmtMaster, NotMasterAnswers252AndSupervisionRestsWithoutTheFlag)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 1000, 3, NMT_MODE_GUARDING));
    NMT_ClearMasterFlag(0);
    // Starts at 1 so that the 0 written by the call can be seen.
    std::uint8_t flag = 1;
    EXPECT_EQ(0, NMT_GetMasterFlag(0, &flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(NMT_NOT_MASTER, NMT_StartNode(0, 5));
    EXPECT_EQ(NMT_NOT_MASTER, NMT_ResetNode(0, 0));
    EXPECT_EQ(NMT_NOT_MASTER, NMT_StartSupervision(0, 5));
    EXPECT_EQ(NMT_NOT_MASTER, NMT_StopSupervision(0, 5));
    EXPECT_EQ(0, NMT_SuperviseNodes(0));
    EXPECT_TRUE(peerTexts(30).empty());
    NMT_SetMasterFlag(0);
    EXPECT_EQ(0, NMT_GetMasterFlag(0, &flag));
    EXPECT_EQ(1, flag);
}

TEST_F(NmtMaster, SupervisionOfAllNodesAndOfTheOwnNode)
{
    ASSERT_EQ(0, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    ASSERT_EQ(0, NMT_AddNode(0, 9, 1000, 3, NMT_MODE_GUARDING));
    // With time 0 there is nothing to watch, so starting supervision for all nodes passes this row
    // over.
    ASSERT_EQ(0, NMT_AddNode(0, 11, 0, 0, NMT_MODE_GUARDING));
    // The own node has no row, yet its id is accepted, whereas the unknown id 7 below is refused.
    EXPECT_EQ(0, NMT_StartSupervision(0, kOwnNode));
    EXPECT_EQ(0, NMT_StartSupervision(0, 0));
    EXPECT_EQ(NMT_ENTRY_HEARTBEAT | NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED, NMT_GetNodeEntry(0, 0)->flags);
    EXPECT_EQ(NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED, NMT_GetNodeEntry(0, 1)->flags);
    EXPECT_EQ(NMT_ENTRY_CONFIGURED, NMT_GetNodeEntry(0, 2)->flags);
    // No guard request for all at once.
    EXPECT_TRUE(peerTexts(30).empty());
    EXPECT_EQ(NMT_REJECTED, NMT_StartSupervision(0, 7));
    EXPECT_EQ(NMT_REJECTED, NMT_StopSupervision(0, 7));
    EXPECT_EQ(0, NMT_StopSupervision(0, 0));
    EXPECT_EQ(0, NMT_GetNodeEntry(0, 0)->flags & NMT_ENTRY_SUPERVISED);
    EXPECT_EQ(0, NMT_GetNodeEntry(0, 1)->flags & NMT_ENTRY_SUPERVISED);
}

TEST_F(NmtMaster, CanlineToolAsSlave5)
{
    const std::string rootArg = "--root=" + root_.dir();
    ASSERT_EQ(0, NMT_AddNode(0, 5, 500, 0, kHeartbeatMode));
    // Must be read before the tool sends. Waiting for two more indications then makes sure that
    // both frames are there for the single cycle.
    const int before = rxIndications(0);
    ChildProcess bootUp({KM_CANLINE_TOOL, rootArg, "send", "can0", "705#00"});
    // Waiting for the first process to end keeps the boot-up ahead of the heartbeat on the line.
    EXPECT_EQ(0, bootUp.wait(5000));
    ChildProcess heartbeat({KM_CANLINE_TOOL, rootArg, "send", "can0", "705#7F"});
    EXPECT_EQ(0, heartbeat.wait(5000));
    ASSERT_TRUE(waitRxIndications(0, before + 2));
    cycle();
    EXPECT_EQ((std::vector<NodeStateReport>{{0, 5, 0}, {127, 5, 0}}), states());

    ChildProcess dump({KM_CANLINE_TOOL, rootArg, "-n", "1", "dump", "can0"});
    // The dump must have joined the line before the command goes out, or it would miss the one
    // frame it waits for.
    ASSERT_EQ(1, SimCanHub_waitEndpoints(hubs_[0], "canline", 1, kFixtureBitRate, 5000));
    EXPECT_EQ(0, NMT_StartNode(0, 0));
    std::string line;
    ASSERT_TRUE(dump.readLine(&line, 3000));
    EXPECT_EQ("  can0  000   [2]  01 00", line);
    EXPECT_EQ(0, dump.wait(3000));
}

}  // namespace
