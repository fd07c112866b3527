// The stack's line against the canline tool in other processes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "canopen/CANDriver.h"
#include "canopen/DLLInterface.h"
#include "fakes/DataLinkFixture.h"
#include "testsupport/ChildProcess.h"

namespace {

// Covers both directions through real processes: a frame the tool sends lands in the stack's
// receive ring, a frame the stack sends is printed by dump, and an injected bus-off shows up in
// the line's CAN status.
TEST_F(DataLink, CanlineToolFramesReachTheStackAndTheStackReachesDump) {
    std::string rootArg = "--root=" + root_.dir();
    // Registered before the tool starts, so that the frame finds its COB-ID entry on arrival.
    ASSERT_EQ(DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 0x0001), 0);
    ChildProcess send({KM_CANLINE_TOOL, rootArg, "send", "can0", "181#3412"});
    EXPECT_EQ(send.wait(5000), 0);
    ASSERT_TRUE(waitRxIndications(0, 1));
    std::uint8_t length = 0;
    const std::uint8_t* data = DLL_GetNextFrame(0, nullptr, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(data[0], 0x34);
    DLL_ReleaseFrame(0);

    ChildProcess dump({KM_CANLINE_TOOL, rootArg, "-n", "1", "dump", "can0"});
    // Dump must be attached to the hub before the stack sends, or the only frame it waits for
    // would pass unseen.
    ASSERT_EQ(SimCanHub_waitEndpoints(hubs_[0], "canline", 1, kFixtureBitRate, 5000), 1);
    const std::uint8_t bootUp[1] = {0x7F};
    ASSERT_EQ(DLL_SendFrame(0, 0x701, 1, bootUp), 0);
    std::string line;
    ASSERT_TRUE(dump.readLine(&line, 3000));
    EXPECT_EQ(line, "  can0  701   [1]  7F");
    EXPECT_EQ(dump.wait(3000), 0);

    ChildProcess inject({KM_CANLINE_TOOL, rootArg, "--to", "ctrl", "inject", "can0", "busoff"});
    EXPECT_EQ(inject.wait(5000), 0);
    EXPECT_EQ(waitCanStatus(0, CAN_STATUS_BUS_OFF), CAN_STATUS_BUS_OFF);
}

}  // namespace
