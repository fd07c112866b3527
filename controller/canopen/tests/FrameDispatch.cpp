// COB-ID registration, reply buffers and the frame dispatch by handler code
// and own NMT state. Frames enter through the receive loop's frame handling.

#include <gtest/gtest.h>

#include <cstring>

#include "canopen/CANDriver.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"
#include "fakes/DataLinkFixture.h"
#include "fakes/RecordingDispatch.h"

namespace {

// Exercises the data link tables and the dispatcher by registering COB-IDs, pushing frames in and
// taking them out one per NMT_DispatchFrame call. Services are replaced by a recorder whose text
// entries show which handler ran and in what order. The Dispatch tests build frames in memory with
// receive(), where data bytes not given stay 0, while DispatchOnTheLine uses a peer endpoint to
// see what is really sent. A COB-ID has to be registered before its frame is dispatched, and the
// line tables are global, so Dispatch resets every line before each test.
void receive(std::uint8_t line, std::uint32_t id, std::uint8_t dlc, std::initializer_list<std::uint8_t> bytes = {}) {
    CAN_Frame f{};
    f.id = id;
    f.dlc = dlc;
    std::size_t i = 0;
    for (std::uint8_t b : bytes) f.data[i++] = b;
    CAN_HandleFrame(line, &f);
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        DLL_InitLines();
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
            resetToEnd(line, DLL_RESET_FULL);
            // Polls until the status reads 0, so no test body starts with a CAN status left over
            // from the reset.
            while (DLL_GetCanStatus(line) != 0) {
            }
        }
    }
    // Ignores every result except empty, so a failing handler does not end the loop early. Tests
    // that care about the result call NMT_DispatchFrame themselves.
    void drain(std::uint8_t line) {
        while (NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY) {
        }
    }
    RecordingDispatch dispatch_;
};

TEST_F(Dispatch, RegistrationAnswers) {
    struct Step {
        const char* what;
        std::uint8_t (*call)();
        std::uint8_t result;
    } steps[] = {
        {"plain", [] { return DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 0x0001); }, 0},
        {"duplicate", [] { return DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 0x0777); }, 1},
        {"kind 2", [] { return DLL_RegisterCobId(0, 0x182, 0, DLL_KIND_NOTHING, 0x0002); }, 0},
        {"COB-ID 2048", [] { return DLL_RegisterCobId(0, 2048, 0, DLL_KIND_PLAIN, 1); }, 2},
        {"rtr 1", [] { return DLL_RegisterCobId(0, 0x281, 2, DLL_KIND_REMOTE_REPLY, 0x1001); }, 0},
        {"rtr 2", [] { return DLL_RegisterCobId(0, 0x282, 2, DLL_KIND_REMOTE_REPLY, 0x1002); }, 0},
        {"rtr 3", [] { return DLL_RegisterCobId(0, 0x283, 8, DLL_KIND_REMOTE_REPLY, 0x1003); }, 0},
        {"rtr duplicate", [] { return DLL_RegisterCobId(0, 0x283, 8, DLL_KIND_REMOTE_REPLY, 0x1009); }, 1},
        {"rtr 4", [] { return DLL_RegisterCobId(0, 0x284, 1, DLL_KIND_REMOTE_REPLY, 0x1004); }, 0},
        {"rtr 5th", [] { return DLL_RegisterCobId(0, 0x285, 1, DLL_KIND_REMOTE_REPLY, 0x1005); }, 1},
        {"unregister never registered", [] { return DLL_UnregisterCobId(0, 0x7FF); }, 0},
        {"unregister 2048", [] { return DLL_UnregisterCobId(0, 2048); }, 2},
        {"unregister rtr 2", [] { return DLL_UnregisterCobId(0, 0x282); }, 0},
        {"rtr 5th now fits", [] { return DLL_RegisterCobId(0, 0x285, 1, DLL_KIND_REMOTE_REPLY, 0x1005); }, 0},
    };
    for (const auto& s : steps) EXPECT_EQ(s.call(), s.result) << s.what;
    EXPECT_EQ(DLL_Lines[0].handlerCode[0x181], 0x0001) << "the first handler code stays";
    EXPECT_EQ(DLL_Lines[0].handlerCode[0x283], 0x1003);
    // Registering with DLL_KIND_NOTHING answers 0 but leaves no entry behind.
    EXPECT_FALSE(DLL_IsRegistered(0, 0x182));
    // One bit for each reply buffer in use: 0x281, 0x283, 0x284 and 0x285 hold the four, the last
    // in the place 0x282 gave up.
    EXPECT_EQ(DLL_Lines[0].replyAllocation, 0x0F);
}

TEST_F(Dispatch, ReplyDataIsCheckedAndABadCallLeavesTheBuffer) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x281, 8, DLL_KIND_REMOTE_REPLY, 0x1001), 0);
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 0x0001), 0);
    const std::uint8_t good[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(DLL_SetRemoteReplyData(0, 0x281, 8, good), 0);
    // The length must equal the registered one, so 6 is refused for a buffer of 8. COB-ID 0x181 is
    // registered, but as a plain one it owns no buffer.
    struct Case {
        const char* what;
        std::uint16_t cobId;
        std::uint8_t length;
        std::uint8_t result;
    } cases[] = {
        {"length 0", 0x281, 0, 2}, {"6 of 8", 0x281, 6, 2}, {"COB-ID 2048", 2048, 8, 2},
        {"not registered", 0x282, 8, 2}, {"without reply buffer", 0x181, 8, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DLL_SetRemoteReplyData(0, c.cobId, c.length, other), c.result) << c.what;
        // replyBuffer maps the COB-ID to its index in reply. The buffer of 0x281 is compared after
        // each case, including those that name another COB-ID.
        std::uint8_t buffer = DLL_Lines[0].replyBuffer[0x281];
        EXPECT_EQ(std::memcmp(DLL_Lines[0].reply[buffer].data, good, 8), 0) << c.what;
    }
}

TEST_F(Dispatch, ServicesByOwnStateTable) {
    // The upper part of the code selects the service and the low part carries its channel, row or
    // node. Code 0x8004 is recorded as heartbeat row 4 although the COB-ID is 0x705, so the number
    // comes from the code and not from the COB-ID.
    struct Frame {
        std::uint16_t cobId;
        std::uint16_t code;
    } frames[] = {
        {0x201, 0x0003}, {0x080, 0x2000}, {0x601, 0x4001}, {0x581, 0x5002}, {0x705, 0x8004}, {0x085, 0xA004},
    };
    // Pre-operational drops the PDO and turns the sync into a mere indication; stopped and
    // initialising let only heartbeat and emergency through. State 170 is the first data byte,
    // 0xAA.
    struct Case {
        std::uint8_t state;
        std::vector<std::string> calls;
    } cases[] = {
        {NMT_STATE_OPERATIONAL,
         {"pdo 0 0x0003 len 2", "sync 0", "sdo-server 0 ch 1 first 0xAA", "sdo-client 0 ch 2 first 0xAA",
          "hb 0 row 4 state 170", "emcy 0 node 4 len 2"}},
        {NMT_STATE_PRE_OPERATIONAL,
         {"sync-indication 0", "sdo-server 0 ch 1 first 0xAA", "sdo-client 0 ch 2 first 0xAA",
          "hb 0 row 4 state 170", "emcy 0 node 4 len 2"}},
        {NMT_STATE_STOPPED, {"hb 0 row 4 state 170", "emcy 0 node 4 len 2"}},
        {NMT_STATE_INITIALISING, {"hb 0 row 4 state 170", "emcy 0 node 4 len 2"}},
    };
    for (const auto& f : frames) ASSERT_EQ(DLL_RegisterCobId(0, f.cobId, 0, DLL_KIND_PLAIN, f.code), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        RecordingDispatch::clear();
        RecordingDispatch::setState(c.state);
        for (const auto& f : frames) receive(0, f.cobId, 2, {0xAA, 0xBB});
        // Emptying the ring here keeps frames of one state from being counted under the next.
        drain(0);
        EXPECT_EQ(RecordingDispatch::calls(), c.calls);
    }
}

TEST_F(Dispatch, FailedPdoOrSyncHandlerFailsTheDispatchAndReleasesTheFrame) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x201, 0, DLL_KIND_PLAIN, 0x0003), 0);
    ASSERT_EQ(DLL_RegisterCobId(0, 0x080, 0, DLL_KIND_PLAIN, 0x2000), 0);
    // This answer makes the sync handler fail as well, which the second dispatch below relies on.
    RecordingDispatch::setPdoAnswer(1);
    receive(0, 0x201, 1);
    receive(0, 0x080, 0);
    EXPECT_EQ(NMT_DispatchFrame(0), NMT_DISPATCH_HANDLER_FAILED);
    EXPECT_EQ(NMT_DispatchFrame(0), NMT_DISPATCH_HANDLER_FAILED);
    // A failed frame that stayed in the ring would be dispatched again here instead of leaving it
    // empty.
    EXPECT_EQ(NMT_DispatchFrame(0), NMT_DISPATCH_EMPTY);
}

TEST_F(Dispatch, WithdrawnCobIdsAndRemoteRequestsWithoutBufferAreDropped) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x201, 0, DLL_KIND_PLAIN, 0x0003), 0);
    ASSERT_EQ(DLL_RegisterCobId(0, 0x705, 0, DLL_KIND_PLAIN, 0x8004), 0);
    receive(0, 0x201, 1);
    // 0x705 has a handler code but no reply buffer, so the request is neither answered nor taken
    // for a heartbeat.
    receive(0, 0x705 | CAN_RTR_FLAG, 1);
    // Withdrawn only after its frame was received: the registration that counts is the one at
    // dispatch time.
    ASSERT_EQ(DLL_UnregisterCobId(0, 0x201), 0);
    drain(0);
    EXPECT_TRUE(RecordingDispatch::calls().empty());
}

class DispatchOnTheLine : public DataLink {
protected:
    RecordingDispatch dispatch_;
};

TEST_F(DispatchOnTheLine, RemoteRequestIsAnsweredFromItsBufferBeforeOtherFrames) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 2, DLL_KIND_REMOTE_REPLY, 0x1001), 0);
    ASSERT_EQ(DLL_RegisterCobId(0, 0x705, 0, DLL_KIND_PLAIN, 0x8004), 0);
    const std::uint8_t reply[2] = {0xAA, 0xBB};
    ASSERT_EQ(DLL_SetRemoteReplyData(0, 0x181, 2, reply), 0);
    peerSend(0, 0x181 | CAN_RTR_FLAG, 2);
    const std::uint8_t heartbeat[1] = {5};
    peerSend(0, 0x705, 1, heartbeat);
    // Both frames must be waiting before the first dispatch, otherwise the empty recording below
    // would not show that the request was handled first.
    ASSERT_TRUE(waitRxIndications(0, 2));

    EXPECT_EQ(NMT_DispatchFrame(0), NMT_DISPATCH_DONE);
    SimCanFrame answer{};
    ASSERT_TRUE(peerReceive(0, &answer));
    // The answer carries the plain COB-ID, without the remote flag of the request.
    EXPECT_EQ(answer.id, 0x181u);
    EXPECT_EQ(answer.dlc, 2);
    EXPECT_EQ(answer.data[0], 0xAA);
    EXPECT_EQ(answer.data[1], 0xBB);
    EXPECT_TRUE(RecordingDispatch::calls().empty()) << "answered before any service saw a frame";
    EXPECT_EQ(NMT_DispatchFrame(0), NMT_DISPATCH_DONE);
    EXPECT_EQ(RecordingDispatch::calls(), std::vector<std::string>{"hb 0 row 4 state 5"});
    EXPECT_EQ(NMT_DispatchFrame(0), NMT_DISPATCH_EMPTY);
}

TEST_F(DispatchOnTheLine, UnsendableRemoteAnswerIsDroppedSoHeartbeatsStillArrive) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 2, DLL_KIND_REMOTE_REPLY, 0x1001), 0);
    ASSERT_EQ(DLL_RegisterCobId(0, 0x705, 0, DLL_KIND_PLAIN, 0x8004), 0);
    ASSERT_EQ(SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrBusOff, 0), 0);
    peerSend(0, 0x181 | CAN_RTR_FLAG, 2);
    const std::uint8_t heartbeat[1] = {127};
    for (int i = 0; i < 3; ++i) peerSend(0, 0x705, 1, heartbeat);
    // The bus-off error frame is indicated as well (a quiet main task wakes
    // for it): five in all once the last heartbeat is in the ring.
    ASSERT_TRUE(waitRxIndications(0, 5));
    // Confirms that the driver already refuses to send, so the dispatch below meets the bus-off
    // state.
    ASSERT_EQ(CAN_Send(0, 0x100, 0, nullptr, 0), CAN_BUS_OFF);

    int dispatched = 0;
    // Goes on until the dispatcher reports empty and every ring slot is free again, so a slot
    // still held by the unsent answer counts as unfinished. The limit of 10 turns an endless retry
    // into a failure instead of a hang.
    while (NMT_DispatchFrame(0) != NMT_DISPATCH_EMPTY || DLL_Lines[0].ringFree != DLL_RING_SIZE) {
        ASSERT_LT(++dispatched, 10) << "the ring is stuck";
    }
    // Exactly three entries: no heartbeat is lost behind the dropped answer and none is delivered
    // twice.
    EXPECT_EQ(RecordingDispatch::calls(), std::vector<std::string>(3, "hb 0 row 4 state 127"));
    SimCanFrame f{};
    EXPECT_FALSE(peerReceive(0, &f, 50)) << "nothing sent while bus-off";
}

}  // namespace
