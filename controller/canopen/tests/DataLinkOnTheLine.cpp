// The data link on the user-space CAN line: reception into the ring,
// stepwise reset, bit rate, status bits, sending.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "canopen/CANDriver.h"
#include "canopen/DLLInterface.h"
#include "fakes/DataLinkFixture.h"
#include "testsupport/TimeScale.h"

namespace {

// Polls for up to 3 seconds (1500 times 2 ms), because the frame is handled on the receive task
// and not in the sending call.
bool waitBusActivity(std::uint8_t line) {
    for (int i = 0; i < 1500; ++i) {
        if (DLL_GetBusActivity(line) == 1) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST_F(DataLink, PeerFrameLandsInTheRingAndFiresTheIndicationOnce) {
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        SCOPED_TRACE(static_cast<int>(line));
        // The last argument is the code DLL_GetNextFrame later hands back for this COB-ID, which
        // is how a reader tells registrations apart.
        ASSERT_EQ(DLL_RegisterCobId(line, 0x181, 0, DLL_KIND_PLAIN, 0x0001), 0);
        const std::uint8_t data[] = {0x34, 0x12};
        peerSend(line, 0x181, 2, data);
        ASSERT_TRUE(waitRxIndications(line, 1));
        std::uint16_t code = 0;
        std::uint8_t length = 0;
        // The pointer is used before DLL_ReleaseFrame gives the slot back; only after the release
        // does the next read find the ring empty.
        const std::uint8_t* got = DLL_GetNextFrame(line, &code, &length);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(code, 0x0001);
        EXPECT_EQ(length, 2);
        EXPECT_EQ(got[0], 0x34);
        EXPECT_EQ(got[1], 0x12);
        DLL_ReleaseFrame(line);
        EXPECT_EQ(DLL_GetNextFrame(line, &code, &length), nullptr);
        // Time for a surplus indication to arrive; without the pause a second one could come after
        // the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(rxIndications(line), 1);
    }
}

TEST_F(DataLink, UnregisteredAndExtendedFramesAreDroppedButCountAsBusActivity) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 0x0001), 0);
    struct Case {
        const char* what;
        std::uint32_t id;
    } cases[] = {{"unregistered", 0x182}, {"extended with registered low bits", 0x00000181u | CAN_EFF_FLAG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The short reset clears the bus activity and the ring but keeps the registration, which
        // the last part of this test needs.
        EXPECT_EQ(resetToEnd(0, DLL_RESET_SHORT), std::vector<std::uint8_t>{0});
        EXPECT_EQ(DLL_GetBusActivity(0), 0);
        peerSend(0, c.id, 1);
        // Bus activity is the only sign that a dropped frame came in, so the test waits for it
        // before looking at the ring.
        EXPECT_TRUE(waitBusActivity(0));
        EXPECT_EQ(DLL_GetNextFrame(0, nullptr, nullptr), nullptr);
    }
    peerSend(0, 0x181, 1);  // reception goes on with the next frame
    EXPECT_TRUE(waitRxIndications(0, 1));
    EXPECT_EQ(rxIndications(0), 1);
}

TEST_F(DataLink, FullRingLosesTheNextFrameAndSetsItsStatusBit) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x281, 0, DLL_KIND_PLAIN, 0x0002), 0);
    // Nothing is read meanwhile, so the ring fills. Each frame carries its number, which later
    // shows that the newest frame was lost and no older one was overwritten. The numbers must fit
    // a byte, so DLL_RING_SIZE may not exceed 256.
    for (int i = 0; i < DLL_RING_SIZE + 1; ++i) {
        std::uint8_t n = static_cast<std::uint8_t>(i);
        peerSend(0, 0x281, 1, &n);
    }
    ASSERT_TRUE(waitRxIndications(0, DLL_RING_SIZE));
    // The extra frame can be handled after the last indication, so its status bit is waited for
    // and not read at once.
    EXPECT_EQ(waitCanStatus(0, CAN_STATUS_RING_FULL), CAN_STATUS_RING_FULL);
    // The lost frame raises no indication.
    EXPECT_EQ(rxIndications(0), DLL_RING_SIZE);
    for (int i = 0; i < DLL_RING_SIZE; ++i) {
        std::uint8_t length = 0;
        const std::uint8_t* got = DLL_GetNextFrame(0, nullptr, &length);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got[0], i);
        DLL_ReleaseFrame(0);
    }
    EXPECT_EQ(DLL_GetNextFrame(0, nullptr, nullptr), nullptr);
}

TEST_F(DataLink, StepwiseResetNormalSevenCallsQuickOne) {
    // A full reset reports CAN_NOT_FINISHED six times and then 0, seven calls in all.
    std::vector<std::uint8_t> normal(6, CAN_NOT_FINISHED);
    normal.push_back(0);
    // A remote reply with 2 data bytes, so that the full reset has reply space to give back; the
    // check of replyAllocation below depends on it.
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 2, DLL_KIND_REMOTE_REPLY, 0x1001), 0);
    peerSend(0, 0x181, 0);
    ASSERT_TRUE(waitRxIndications(0, 1));

    EXPECT_EQ(resetToEnd(0, DLL_RESET_SHORT), std::vector<std::uint8_t>{0});
    EXPECT_EQ(DLL_GetNextFrame(0, nullptr, nullptr), nullptr) << "the quick reset empties the ring";
    EXPECT_TRUE(DLL_IsRegistered(0, 0x181)) << "and keeps the registrations";

    EXPECT_EQ(resetToEnd(0, DLL_RESET_FULL), normal);
    EXPECT_FALSE(DLL_IsRegistered(0, 0x181));
    EXPECT_EQ(DLL_Lines[0].replyAllocation, 0);
    EXPECT_EQ(DLL_GetBusActivity(0), 0);
    EXPECT_EQ(resetToEnd(0, DLL_RESET_FULL), normal) << "again from the start";
    EXPECT_EQ(CAN_ResetController(0, nullptr, 0), CAN_FAILED);
}

TEST_F(DataLink, BitRateIndexesAndUnusableOnesLeaveTheInterfaceUntouched) {
    struct Case {
        std::uint8_t index;
        std::uint8_t result;
        std::uint32_t bitRate;
    } cases[] = {
        {1, 2, 0}, {5, 2, 0}, {8, 2, 0}, {9, 2, 0}, {255, 2, 0},
        {0, 0, 1000000}, {2, 0, 500000}, {3, 0, 250000}, {4, 0, 125000},
    };
    // The order of the rows matters: the last one leaves the line at 125 kbit/s, which the check
    // after the loop builds on.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.index));
        int before = CAN_LineRecords[0].socketDescriptor;
        // The check answers only 0 or 1, while DLL_SetBitRate reports an unusable index as 2.
        EXPECT_EQ(DLL_CheckBitRateIndex(0, c.index), c.result == 0 ? 0 : 1);
        EXPECT_EQ(DLL_SetBitRate(0, c.index), c.result);
        if (c.result != 0) {
            EXPECT_EQ(CAN_LineRecords[0].socketDescriptor, before) << "socket reopened";
        } else {
            // The hub itself confirms the new rate, so this covers the opened endpoint and not
            // just the return value.
            EXPECT_EQ(SimCanHub_waitEndpoints(hubs_[0], "ctrl", 1, c.bitRate, 3000), 1);
        }
    }
    // At 125 kbit/s again: a peer at another rate is not heard.
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 1), 0);
    SimCanEndpoint_setBitRate(peers_[0], 250000);
    peerSend(0, 0x181, 0);
    // Nothing signals a frame that is not heard, so a fixed pause has to do.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rxIndications(0), 0);
    EXPECT_EQ(DLL_GetBusActivity(0), 0);
}

TEST_F(DataLink, InjectedBusOffRefusesSendingUntilTheStatusIsRead) {
    ASSERT_EQ(SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrBusOff, 0), 0);
    std::uint8_t result = 0;
    // The injected error is handled on the receive task, so sending is retried until it is
    // refused. Attempts before that may still go out.
    for (int i = 0; i < 1500 && result != CAN_BUS_OFF; ++i) {
        result = CAN_Send(0, 0x181, 1, nullptr, 0);
        if (result != CAN_BUS_OFF) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(result, CAN_BUS_OFF);
    EXPECT_EQ(DLL_SendFrame(0, 0x181, 1, nullptr), CAN_BUS_OFF);
    // This read reports the bus-off and also ends it; the same send succeeds afterwards.
    EXPECT_EQ(DLL_GetCanStatus(0), CAN_STATUS_BUS_OFF);
    SimCanFrame f{};
    // Throws away the frames the retries got through, so that the next one received is surely the
    // one sent after the status read.
    while (peerReceive(0, &f, 50)) {
    }
    EXPECT_EQ(DLL_SendFrame(0, 0x181, 1, nullptr), 0);
    ASSERT_TRUE(peerReceive(0, &f));
    EXPECT_EQ(f.id, 0x181u);
    if (CRT_LINE_COUNT > 1) {
        EXPECT_EQ(DLL_GetCanStatus(1), 0) << "only the target line";
    }
}

TEST_F(DataLink, ControllerStatusErrorFramesSetTheirBits) {
    struct Case {
        std::uint8_t ctrl;
        // 0x05 combines 0x01 for the overflow with 0x04 for the warning, 0x20 also counts as a
        // warning, and 0x40 sets no bit.
        std::uint8_t status;
    } cases[] = {{0x00, CAN_STATUS_ACTIVE}, {0x05, CAN_STATUS_RX_OVERFLOW | CAN_STATUS_WARNING},
                 {0x01, CAN_STATUS_RX_OVERFLOW}, {0x20, CAN_STATUS_WARNING}, {0x40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ctrl));
        // The warning state outlives a case and influences the status handling, so each case
        // starts from 0.
        DLL_Lines[0].warningState = 0;
        ASSERT_EQ(SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrCtrl, c.ctrl), 0);
        // A frame after it tells when the error frame was handled.
        ASSERT_EQ(DLL_RegisterCobId(0, 0x300, 0, DLL_KIND_PLAIN, 1), 0);
        // Indications add up over the cases, so the wait is for one more than before.
        int before = rxIndications(0);
        peerSend(0, 0x300, 0);
        ASSERT_TRUE(waitRxIndications(0, before + 1));
        DLL_ReleaseFrame(0);
        DLL_UnregisterCobId(0, 0x300);
        // The receive task shares this field, hence the lock. It is read directly because
        // DLL_GetCanStatus would consume bits and spread them over several reads.
        std::lock_guard<std::mutex> guard(DLL_Lines[0].statusLock);
        EXPECT_EQ(DLL_Lines[0].status, c.status);
        // Cleared by hand so that the bits of this case do not show in the next.
        DLL_Lines[0].status = 0;
    }
}

// Feeds pending bits in directly and checks what successive reads return. In these rows a read
// with 0x08 is followed by one with 0x10, even if only 0x08 was pending. With 0x18 pending,
// warningState 0 gives 0x08, 0x10, 0, while warningState 1 puts another 0x10 in front.
TEST(CanStatusRead, WarningAndActiveSequences) {
    struct Case {
        std::uint8_t pending;
        std::uint8_t warningState;
        std::vector<std::uint8_t> reads;
    } cases[] = {
        {0x08, 0, {0x08, 0x10, 0x00}},
        {0x18, 0, {0x08, 0x10, 0x00}},
        {0x18, 1, {0x10, 0x08, 0x10, 0x00}},
        {0x10, 1, {0x10, 0x00}},
        {0x04, 0, {0x04, 0x00}},
        {0x0C, 0, {0x0C, 0x10, 0x00}},
    };
    DLL_InitLines();
    for (const auto& c : cases) {
        // One number names both inputs: pending 0x18 with warningState 1 shows as 241.
        SCOPED_TRACE(static_cast<int>(c.pending) * 10 + c.warningState);
        DLL_Lines[0].status = c.pending;
        DLL_Lines[0].warningState = c.warningState;
        std::vector<std::uint8_t> reads;
        // Reads exactly as often as the row expects; the closing 0 shows that the sequence has
        // ended.
        for (std::size_t i = 0; i < c.reads.size(); ++i) reads.push_back(DLL_GetCanStatus(0));
        EXPECT_EQ(reads, c.reads);
    }
}

TEST_F(DataLink, DataLengthAbove8NeverCopiesMoreThan8Bytes) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x201, 0, DLL_KIND_PLAIN, 3), 0);
    ASSERT_EQ(DLL_RegisterCobId(0, 0x202, 0, DLL_KIND_PLAIN, 4), 0);
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The length 15 has to arrive as 8, with just the 8 data bytes copied.
    peerSend(0, 0x201, 15, data);
    peerSend(0, 0x202 | CAN_RTR_FLAG, 2);
    ASSERT_TRUE(waitRxIndications(0, 2));
    // Looks into the ring entry itself, because the stored length byte also carries the remote
    // mark: 0x10 plus length 2 gives 0x12.
    const DLL_RxEntry& first = DLL_Lines[0].ring[DLL_Lines[0].ringRead];
    EXPECT_EQ(first.length, 8);
    EXPECT_EQ(std::memcmp(first.data, data, 8), 0);
    DLL_ReleaseFrame(0);
    const DLL_RxEntry& remote = DLL_Lines[0].ring[DLL_Lines[0].ringRead];
    EXPECT_EQ(remote.length, 0x12) << "remote frame of length 2";
    DLL_ReleaseFrame(0);

    struct Case {
        std::uint8_t lengthByte;
        std::uint32_t id;
        std::uint8_t dlc;
        bool zeroData;
    } cases[] = {{0x0F, 0x181, 8, false}, {0x13, 0x181 | CAN_RTR_FLAG, 3, true}, {0x02, 0x181, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lengthByte));
        ASSERT_EQ(CAN_Send(0, 0x181, c.lengthByte, data, 0), 0);
        SimCanFrame f{};
        ASSERT_TRUE(peerReceive(0, &f));
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.dlc, c.dlc);
        EXPECT_EQ(f.data[0], c.zeroData ? 0 : 1);
        // Checks a second byte inside the frame: for length 8 it is data[2] with value 3, for
        // length 2 it is data[1] with value 2.
        EXPECT_EQ(f.data[c.dlc > 2 ? 2 : 1], c.zeroData ? 0 : (c.dlc > 2 ? 3 : 2));
    }
    EXPECT_EQ(CAN_Send(0, 0x800, 0, nullptr, 0), CAN_FAILED) << "no 11-bit COB-ID";
}

TEST_F(DataLink, ReopeningTheSocketUnderTrafficClosesTheOldOneAndReceptionGoesOn) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 1), 0);
    std::atomic<bool> stop{false};
    // Sends and empties the ring in the same thread, so the ring does not stay full while the
    // sockets change. Until the join this thread alone uses peers_[0].
    std::thread traffic([&] {
        SimCanFrame f{};
        f.id = 0x181;
        f.dlc = 1;
        while (!stop) {
            SimCanEndpoint_send(peers_[0], &f);
            while (DLL_GetNextFrame(0, nullptr, nullptr) != nullptr) DLL_ReleaseFrame(0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Each call opens a new socket even though the rate stays the same, so the receive task has to
    // change over 20 times under load.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(DLL_SetBitRate(0, kFixtureBitRateIndex), 0);
    }
    stop = true;
    traffic.join();
    // The first wait finds the new endpoint at its rate, the second makes sure that no more than
    // one is left.
    EXPECT_EQ(SimCanHub_waitEndpoints(hubs_[0], "ctrl", 1, kFixtureBitRate, scaledMs(2000)), 1);
    EXPECT_EQ(SimCanHub_waitEndpointsAtMost(hubs_[0], "ctrl", 1, 0, scaledMs(2000)), 1) << "an old socket is still open";
    while (DLL_GetNextFrame(0, nullptr, nullptr) != nullptr) DLL_ReleaseFrame(0);
    // Counted after the traffic has ended, so the frames it sent are not taken for the one that
    // follows.
    int before = rxIndications(0);
    peerSend(0, 0x181, 0);
    EXPECT_TRUE(waitRxIndications(0, before + 1));
}

TEST_F(DataLink, CleanupEndsATaskWaitingForItsLostLineAndTheNextOpenStartsOneThatReceives) {
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 1), 0);
    // The peer is closed before its hub stops, and both members are set to null so that no later
    // code uses the dead handles.
    SimCanEndpoint_close(peers_[0]);
    peers_[0] = nullptr;
    SimCanHub_stop(hubs_[0]);
    hubs_[0] = nullptr;
    // the task saw the line go and waits for it to return
    ASSERT_EQ(waitCanStatus(0, CAN_STATUS_BUS_OFF, scaledMs(5000)), CAN_STATUS_BUS_OFF);
    // Has to end the receive task while that is still waiting for the line, and leave each line
    // without task and socket.
    DLL_CleanupLines();
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        SCOPED_TRACE(static_cast<int>(line));
        EXPECT_EQ(DLL_Lines[line].rxTask, nullptr);
        EXPECT_EQ(CAN_LineRecords[line].socketDescriptor.load(), -1);
    }
    DLL_CleanupLines();  // nothing left to end

    std::string error;
    hubs_[0] = SimCanHub_start("can0", -1, kFixtureBitRate, &error);
    ASSERT_NE(hubs_[0], nullptr) << error;
    // Setting the bit rate opens the socket again and starts a new receive task.
    ASSERT_EQ(DLL_SetBitRate(0, kFixtureBitRateIndex), 0);
    EXPECT_NE(DLL_Lines[0].rxTask, nullptr);
    peers_[0] = SimCanEndpoint_open("can0", "peer");
    ASSERT_NE(peers_[0], nullptr);
    // A new peer needs the line's rate and has to be started before its frames are heard.
    SimCanEndpoint_setBitRate(peers_[0], kFixtureBitRate);
    SimCanEndpoint_setStarted(peers_[0], 1);
    peerSend(0, 0x181, 0);
    // 0x181 is not registered a second time, so this also shows that the registration outlived the
    // cleanup.
    EXPECT_TRUE(waitRxIndications(0, 1));
}

TEST_F(DataLink, SecondLineIsItsOwnInterface) {
    if (CRT_LINE_COUNT < 2) GTEST_SKIP();
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 1), 0);
    ASSERT_EQ(DLL_RegisterCobId(1, 0x181, 0, DLL_KIND_PLAIN, 2), 0);
    peerSend(1, 0x181, 0);
    ASSERT_TRUE(waitRxIndications(1, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(rxIndications(0), 0);
    std::uint16_t code = 0;
    EXPECT_NE(DLL_GetNextFrame(1, &code, nullptr), nullptr);
    EXPECT_EQ(code, 2);
}

}  // namespace
