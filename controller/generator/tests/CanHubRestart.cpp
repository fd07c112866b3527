// The CAN line's hub ends and a new one starts on the same board: the
// program notices the loss, joins the new hub, and its SDO server and
// heartbeat are back without a restart of the program.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/SimTestRoot.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBitRate = 125000;  // the switch of a fresh board
constexpr std::uint32_t kNodeGuardId = 0x700 + 1;  // boot-up and heartbeat of node 1
constexpr std::uint32_t kSdoRequestId = 0x600 + 1;
constexpr std::uint32_t kSdoAnswerId = 0x580 + 1;
constexpr std::uint16_t kHeartbeatTimeIndex = 0x1017;
constexpr std::uint16_t kHeartbeatMs = 100;

SimCanEndpoint* joinLine() {
    SimCanEndpoint* peer = SimCanEndpoint_open("can0", "peer");
    if (peer != nullptr) {
        SimCanEndpoint_setBitRate(peer, kBitRate);
        SimCanEndpoint_setStarted(peer, 1);
    }
    return peer;
}

// Waits for a frame of the identifier (and, with firstByte >= 0, that first
// data byte); true when it came.
bool waitForFrame(SimCanEndpoint* peer, std::uint32_t id, int firstByte, int timeoutMs, SimCanFrame* got) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (SimCanEndpoint_receive(peer, got, 50) == 1 && got->id == id &&
            (firstByte < 0 || (got->dlc > 0 && got->data[0] == firstByte))) {
            return true;
        }
    }
    return false;
}

// An expedited SDO exchange with node 1, sent again until answered.
bool sdoExchange(SimCanEndpoint* peer, const SimCanFrame& request, int answerCommand, int timeoutMs, SimCanFrame* got) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (SimCanEndpoint_send(peer, &request) == 0 && waitForFrame(peer, kSdoAnswerId, answerCommand, 300, got)) {
            return true;
        }
    }
    return false;
}

SimCanFrame sdoFrame(std::uint8_t command, std::uint16_t index, std::uint16_t value) {
    SimCanFrame frame{};
    frame.id = kSdoRequestId;
    frame.dlc = 8;
    frame.data[0] = command;
    frame.data[1] = static_cast<std::uint8_t>(index & 0xFF);
    frame.data[2] = static_cast<std::uint8_t>(index >> 8);
    frame.data[4] = static_cast<std::uint8_t>(value & 0xFF);
    frame.data[5] = static_cast<std::uint8_t>(value >> 8);
    return frame;
}

TEST(CanHubRestart, TheProgramRejoinsANewHubAndServesAgain) {
    SimTestRoot board;
    auto hub = std::make_unique<ChildProcess>(std::vector<std::string>{KM_CANLINE_HUB_TOOL, "--root", board.dir(), "can0"});
    std::string line;
    ASSERT_TRUE(hub->readLine(&line, 5000)) << "the hub started";
    SimCanEndpoint* peer = joinLine();
    ASSERT_NE(peer, nullptr);

    CtrlGeneratorProcess program({"--root", board.dir(), "--service-port", "0", "--customer-port", "0"}, {});
    ASSERT_TRUE(program.started());
    SimCanFrame frame{};
    ASSERT_TRUE(waitForFrame(peer, kNodeGuardId, 0, 10000, &frame)) << "boot-up\n" << program.text();
    // heartbeat on, through the SDO server (download of 0x1017, 2 bytes)
    ASSERT_TRUE(sdoExchange(peer, sdoFrame(0x2B, kHeartbeatTimeIndex, kHeartbeatMs), 0x60, 5000, &frame));
    ASSERT_TRUE(waitForFrame(peer, kNodeGuardId, -1, 2000, &frame)) << "heartbeat";

    // the hub ends by its process id; the peer sees the line gone once it
    // has taken the heartbeats the hub passed on before its end
    ASSERT_EQ(0, kill(hub->pid(), SIGKILL));
    hub->wait(5000);
    int received = 0;
    while ((received = SimCanEndpoint_receive(peer, &frame, 2000)) == 1) {
    }
    EXPECT_EQ(-1, received);
    SimCanEndpoint_close(peer);
    ASSERT_TRUE(program.waitForOutput("line can0 lost", 5000)) << program.text();

    hub = std::make_unique<ChildProcess>(std::vector<std::string>{KM_CANLINE_HUB_TOOL, "--root", board.dir(), "can0"});
    ASSERT_TRUE(hub->readLine(&line, 5000)) << "a new hub started";
    peer = joinLine();
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(program.waitForOutput("line can0 back", 5000)) << program.text();
    // the SDO server answers the heartbeat time it was given, and the heartbeat is back
    ASSERT_TRUE(sdoExchange(peer, sdoFrame(0x40, kHeartbeatTimeIndex, 0), 0x4B, 10000, &frame)) << program.text();
    EXPECT_EQ(kHeartbeatMs, frame.data[4] | (frame.data[5] << 8));
    EXPECT_TRUE(waitForFrame(peer, kNodeGuardId, -1, 3000, &frame)) << "heartbeat back";
    SimCanEndpoint_close(peer);
    EXPECT_EQ(0, program.endWith(SIGTERM));
}

}  // namespace
