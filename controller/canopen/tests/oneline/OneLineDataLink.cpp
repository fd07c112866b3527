// The one-line build answers for line 1 as a line it does not have, and the
// SocketCAN backend on this machine (no kernel CAN) fails its start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "canopen/CANDriver.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"

namespace {

TEST(OneLineDataLink, ALineTheBuildLacksGetsTheFixedAnswers) {
    DLL_InitLines();
    const std::uint8_t data[2] = {1, 2};
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    std::uint8_t count = 0;
    EXPECT_EQ(DLL_RegisterCobId(1, 0x181, 0, DLL_KIND_PLAIN, 1), 1);
    EXPECT_EQ(DLL_UnregisterCobId(1, 0x181), 1);
    EXPECT_EQ(DLL_SetRemoteReplyData(1, 0x181, 2, data), 1);
    EXPECT_EQ(DLL_GetNextFrame(1, &code, &length), nullptr);
    DLL_ReleaseFrame(1);
    EXPECT_EQ(DLL_SendFrame(1, 0x181, 2, data), 1);
    EXPECT_EQ(DLL_SendRemoteRequest(1, 0x181, 2), 1);
    EXPECT_EQ(DLL_GetCanStatus(1), 1);
    EXPECT_EQ(DLL_GetBusActivity(1), 0);
    EXPECT_EQ(DLL_ResetController(1, DLL_RESET_FULL), 1);
    EXPECT_EQ(DLL_SetBitRate(1, 4), 1);
    EXPECT_EQ(DLL_StartController(1), 1);
    EXPECT_EQ(DLL_CheckBitRateIndex(1, 4), 1);
    DLL_GetFreeTxBuffers(1, &count);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(NMT_DispatchFrame(1), NMT_DISPATCH_EMPTY);
    EXPECT_EQ(CRT_LINE_COUNT, 1);
}

void noIndication(std::uint8_t) {}

TEST(OneLineDataLink, SocketCanWithoutKernelCanFailsTheLineStart) {
    setenv("KM09_CAN_BACKEND", "socketcan", 1);
    DLL_InitLines();
    unsetenv("KM09_CAN_BACKEND");
    // A name no host interface has, so no interface call touches the host.
    std::strcpy(CAN_LineNames[0], "kmx0");
    DLL_SetRxCallback(noIndication);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DLL_OpenSocket(0), 1);
    EXPECT_EQ(CAN_SetBitRate(0, 4), 1);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("socket: ", 0), 0u) << printed;
    EXPECT_EQ(DLL_Lines[0].rxTask, nullptr) << "no receive task on a dead line";
    EXPECT_EQ(CAN_LineRecords[0].socketDescriptor, -1);
    EXPECT_EQ(CAN_SetBitRate(0, 1), 2) << "an unusable index is refused first";
}

}  // namespace
