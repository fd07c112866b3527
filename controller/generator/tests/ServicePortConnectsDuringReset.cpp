// Clients connecting to the service port while another client resets the
// parameters: the reset reaches the bus-log observer of the service port
// inside a connection's request while the accept thread wires up the next
// connection. Both must go on; neither may hang the port.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/AccessCode.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "GeneratorClients.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"

namespace {

using namespace generatortest;

constexpr int kConnections = 200;

constexpr std::uint8_t kLevel = 5;
const Bytes kReadInterfaceId = {0x06, 0x00, 0x01, 0x9B, 0x01, 0x01, 0xFF};   // 411
const Bytes kReadDeviceType = {0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};    // 105
// 99 := 2, every parameter back to its linked value or default
const Bytes kResetAll = {0x0B, 0x00, 0x02, 0x63, 0x00, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00};

// A write acknowledged: length, status, command, index, subindex, 0xFF.
bool acknowledged(const Bytes& answer) { return answer.size() == 7u && answer.back() == 0xFF; }

class ServicePortConnectsDuringReset : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testMakeTempFolder("km09-reset");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(installAccessCodeSettingsT1(folder + "/board"));
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", folder + "/board", "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        servicePort = generator->servicePort();
        ASSERT_NE(servicePort, 0) << generator->text();
    }
    void TearDown() override {
        generator.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Logs the connection on at kLevel and takes control: true when done.
    bool logOnAndTakeControl(int fd) {
        const Bytes idAnswer = frameExchange(fd, kReadInterfaceId);
        if (idAnswer.size() != 9u) {
            return false;
        }
        const std::uint8_t id = idAnswer[8];
        frameExchange(fd, {0x08, 0x00, 0x02, 0x97, 0x01, id, 0x00, 0x05, kLevel});
        const Bytes challenge = frameExchange(fd, {0x06, 0x00, 0x01, 0x94, 0x01, id, 0xFF});
        if (challenge.size() != 10u) {
            return false;
        }
        const std::uint16_t r = static_cast<std::uint16_t>(challenge[8] | (challenge[9] << 8));
        const std::uint16_t code = static_cast<std::uint16_t>(accessCodeForLevel(kLevel, r, kT1));
        frameExchange(fd, {0x09, 0x00, 0x02, 0x95, 0x01, id, 0x00, 0x06, static_cast<std::uint8_t>(code & 0xFF),
                           static_cast<std::uint8_t>(code >> 8)});
        const Bytes control = frameExchange(fd, {0x08, 0x00, 0x02, 0x90, 0x01, 0x01, 0x00, 0x05, id});
        return control.size() == 7u && control[2] == 0x02;
    }

    std::string folder;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t servicePort = 0;
};

TEST_F(ServicePortConnectsDuringReset, ClientsAreServedWhileAnotherResetsTheParameters) {
    const int resetter = connectTo(servicePort);
    ASSERT_GE(resetter, 0);
    ASSERT_TRUE(logOnAndTakeControl(resetter)) << generator->text();
    ASSERT_TRUE(acknowledged(frameExchange(resetter, kResetAll))) << generator->text();

    std::atomic<bool> connecting{true};
    std::atomic<int> resets{0};
    std::atomic<bool> resetUnanswered{false};
    std::thread resetting([&] {
        while (connecting.load()) {
            if (!acknowledged(frameExchange(resetter, kResetAll))) {
                resetUnanswered = true;
                return;
            }
            ++resets;
        }
    });
    // A slot whose last client has only just left may still be taken (the
    // port sees the close on its own thread, later on a busy host): such a
    // connection is closed at once, and the client tries again, as a real
    // one would. A port that hangs serves none within the bound.
    int refused = 0;
    auto servedWithinTheBound = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(10000));
        while (!resetUnanswered.load() && std::chrono::steady_clock::now() < deadline) {
            const int fd = connectTo(servicePort);
            if (fd < 0) {
                return false;
            }
            const bool answered = frameExchange(fd, kReadDeviceType).size() == 12u;
            close(fd);
            if (answered) {
                return true;
            }
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    int served = 0;
    while (served < kConnections && servedWithinTheBound()) {
        ++served;
    }
    connecting = false;
    resetting.join();
    close(resetter);
    std::printf("service port: %d of %d connections served, %d refused on the way, %d resets meanwhile\n",
                served, kConnections, refused, resets.load());
    EXPECT_FALSE(resetUnanswered.load()) << "a reset went unanswered" << generator->text();
    EXPECT_GT(resets.load(), 0);
    EXPECT_EQ(served, kConnections) << "connections served" << generator->text();
    // the port still serves
    EXPECT_TRUE(servedWithinTheBound()) << generator->text();
}

}  // namespace
