// SYNC production by line role and NMT state, emergencies with the error
// register and the two-entry error history of 0x1003.

#include "ObdTestSupport.h"

namespace {

// The members from producer to busOff set up the line; the last three are what SYNC_Produce must
// answer and cause. In the table 0 means sent, 1 refused by the line and 2 not produced.
struct SyncCase {
    const char* what;
    bool producer;
    std::uint32_t cobId;       // value of 0x1005
    std::uint8_t state;        // own NMT state
    bool busOff;               // the line refuses to send
    std::uint8_t result;
    bool frameSent;
    int pdoSyncs;
};

TEST_F(DictionaryLine, SyncProductionByRoleStateAndCobId)
{
    const SyncCase cases[] = {
        {"producer, pre-operational", true, 0x40000080, 127, 0, 0, true, 0},
        {"producer, operational", true, 0x40000080, 5, 0, 0, true, 1},
        {"producer, stopped", true, 0x40000080, 4, 0, 2, false, 0},
        {"producer, initialising", true, 0x40000080, 0, 0, 2, false, 0},
        {"producer without bit 30", true, 0x00000080, 127, 0, 2, false, 0},
        {"producer, frame refused", true, 0x40000080, 5, true, 1, false, 0},
        {"consumer", false, 0x40000080, 127, 0, 2, false, 0},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts the line anew in its own role, so 0x080 is released first and no
        // registration from an earlier start is left.
        DLL_UnregisterCobId(0, 0x80);
        startDictionaryLine(0, image_.data(), c.producer);
        // Written after the start so that the row's value is the one in force. 0x40000080 is
        // identifier 0x080 with the producer bit 30 set; 0x00000080 lacks only that bit.
        ASSERT_EQ(0, writeNumber(0x1005, 0, c.cobId));
        if (c.busOff)
            makeBusOff();
        hookRecorder().nmtState = c.state;
        hookRecorder().pdoSyncs = 0;

        EXPECT_EQ(c.result, SYNC_Produce(0));
        std::vector<SimCanFrame> frames = peerFramesExpecting(c.frameSent ? 1 : 0);
        ASSERT_EQ(c.frameSent ? 1u : 0u, frames.size());
        if (c.frameSent) {
            EXPECT_EQ(0x080u, frames[0].id);
            EXPECT_EQ(0, frames[0].dlc);
        }
        // The own PDO engine gets the SYNC only in state 5 and only after the frame went out: the
        // refused row is operational too, yet expects 0.
        EXPECT_EQ(c.pdoSyncs, hookRecorder().pdoSyncs);
        endBusOff();
    }
}

TEST_F(DictionaryLine, EmergencyIsSentUnchangedAndRecorded)
{
    // Bytes 0 and 1 are the error code, low byte first (0x2310), byte 2 is the error register, and
    // the rest is manufacturer specific.
    const std::uint8_t message[8] = {0x10, 0x23, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    ASSERT_EQ(0, EMCY_Write(0, message));
    std::vector<SimCanFrame> frames = peerFramesExpecting(1);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(0x80u + kTestNodeId, frames[0].id);
    EXPECT_EQ(8, frames[0].dlc);
    EXPECT_EQ(std::vector<std::uint8_t>(message, message + 8),
              std::vector<std::uint8_t>(frames[0].data, frames[0].data + 8));
    EXPECT_EQ(1u, readNumber(0x1003, 0));
    // A history entry holds the code in its low half and message bytes 3 and 4 above it: 0xAA and
    // 0xBB give 0xBBAA, so the entry is 0xBBAA2310.
    EXPECT_EQ(0xBBAA2310u, readNumber(0x1003, 1));
    EXPECT_EQ(1u, readNumber(0x1001, 0));
    EXPECT_EQ(1, EMCY_GetErrorRegister(0));
}

TEST_F(DictionaryLine, ErrorHistoryKeepsTheTwoNewestNewestFirst)
{
    // Three errors for two places: the third pushes out 0x1000, the count stays at 2, and
    // sub-index 1 holds the newest code.
    const std::uint16_t codes[] = {0x1000, 0x2310, 0x8110};
    for (std::uint16_t code : codes) {
        const std::uint8_t message[8] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8), 0x81,
                                         0, 0, 0, 0, 0};
        ASSERT_EQ(0, EMCY_Write(0, message));
    }
    EXPECT_EQ(2u, readNumber(0x1003, 0));
    EXPECT_EQ(0x8110u, readNumber(0x1003, 1));
    EXPECT_EQ(0x2310u, readNumber(0x1003, 2));
    EXPECT_EQ(0x81u, readNumber(0x1001, 0));
}

TEST_F(DictionaryLine, ErrorResetEmergencyOnlyUpdatesTheRegister)
{
    const std::uint8_t error[8] = {0x10, 0x23, 0x01, 0, 0, 0, 0, 0};
    // Error code 0 reports that the error is gone. It adds no history entry, but its byte 2 still
    // becomes the register, which falls from 1 to 0.
    const std::uint8_t reset[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(0, EMCY_Write(0, error));
    ASSERT_EQ(0, EMCY_Write(0, reset));
    EXPECT_EQ(1u, readNumber(0x1003, 0));
    EXPECT_EQ(0x2310u, readNumber(0x1003, 1));
    EXPECT_EQ(0u, readNumber(0x1001, 0));
    EXPECT_EQ(2u, peerFramesExpecting(2).size());
}

TEST_F(DictionaryLine, RefusedEmergencyIsReportedAndNotRecorded)
{
    const std::uint8_t message[8] = {0x10, 0x23, 0x05, 0, 0, 0, 0, 0};
    makeBusOff();
    // The answer is 2 when the line refuses the frame. Register byte 0x05 must not reach 0x1001
    // then, and the history stays empty.
    EXPECT_EQ(2, EMCY_Write(0, message));
    endBusOff();
    EXPECT_EQ(0u, readNumber(0x1003, 0));
    EXPECT_EQ(0u, readNumber(0x1001, 0));
}

TEST_F(DictionaryLine, WithoutEmergencyCobIdTheErrorIsStillRecorded)
{
    // Bit 31 marks the emergency COB-ID as not valid. EMCY_Write then still records the error and
    // answers 0 without a frame, while EMCY_Send, which has only the frame to deliver, answers 2.
    ASSERT_EQ(0, writeNumber(0x1014, 0, 0x80000000 | (0x80 + kTestNodeId)));
    const std::uint8_t message[8] = {0x10, 0x23, 0x01, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, EMCY_Write(0, message));
    EXPECT_TRUE(peerFrames().empty());
    EXPECT_EQ(1u, readNumber(0x1003, 0));
    EXPECT_EQ(2, EMCY_Send(0, message));
}

TEST_F(DictionaryLine, WritingZeroToTheHistoryCountClearsItAndSendsAnErrorReset)
{
    const std::uint8_t message[8] = {0x10, 0x23, 0x01, 0, 0, 0, 0, 0};
    ASSERT_EQ(0, EMCY_Write(0, message));
    ASSERT_EQ(0, EMCY_Write(0, message));
    // Takes the two error frames off the peer, so that the next frame read can only be the error
    // reset caused by the write.
    ASSERT_EQ(2u, peerFramesExpecting(2).size());

    ASSERT_EQ(0, writeNumber(0x1003, 0, 0));
    EXPECT_EQ(0u, readNumber(0x1003, 0));
    EXPECT_EQ(0u, readNumber(0x1003, 1));
    EXPECT_EQ(0u, readNumber(0x1003, 2));
    std::vector<SimCanFrame> frames = peerFramesExpecting(1);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(0x80u + kTestNodeId, frames[0].id);
    EXPECT_EQ(8, frames[0].dlc);
    // The reset frame is zero throughout, its register byte included, although 0x1001 still reads
    // 1 afterwards.
    EXPECT_EQ(std::vector<std::uint8_t>(8, 0), std::vector<std::uint8_t>(frames[0].data, frames[0].data + 8));
    EXPECT_EQ(1, hookRecorder().errorResets);
    // The error register follows the application, not the history.
    EXPECT_EQ(1u, readNumber(0x1001, 0));
}

TEST_F(DictionaryLine, ErrorHistoryRefusesEveryOtherWrite)
{
    const std::uint8_t message[8] = {0x10, 0x23, 0x01, 0, 0, 0, 0, 0};
    ASSERT_EQ(0, EMCY_Write(0, message));
    ASSERT_EQ(1u, peerFramesExpecting(1).size());
    // Sub-index 0 accepts nothing but 0, and the entries refuse even 0. Each refusal answers 23
    // and leaves count, bus and reset hook untouched.
    const WriteCase cases[] = {{0x1003, 0, 1, 23}, {0x1003, 0, 2, 23}, {0x1003, 1, 0, 23}, {0x1003, 2, 5, 23}};
    for (const auto& c : cases)
        EXPECT_EQ(c.result, writeNumber(c.index, c.sub, c.value));
    EXPECT_EQ(1u, readNumber(0x1003, 0));
    EXPECT_TRUE(peerFrames().empty());
    EXPECT_EQ(0, hookRecorder().errorResets);
}

} // namespace

namespace {

TEST_F(DictionaryLine, SyncFromThePeerReachesThePdoEngineOfAnOperationalConsumerLine)
{
    DLL_UnregisterCobId(0, 0x80);
    startDictionaryLine(0, image_.data(), false);
    hookRecorder().nmtState = NMT_STATE_OPERATIONAL;
    peerSend(0, 0x080, 0);
    // The frame arrives through the receive task, so the dispatch must wait for its indication;
    // called earlier it could find nothing to handle.
    ASSERT_TRUE(waitRxIndications(0, 1));
    EXPECT_EQ(NMT_DISPATCH_DONE, NMT_DispatchFrame(0));
    EXPECT_EQ(1, hookRecorder().pdoSyncs);
    EXPECT_EQ(kSyncNotProduced, SYNC_Produce(0));
    EXPECT_TRUE(peerFrames(50).empty());
}

} // namespace
