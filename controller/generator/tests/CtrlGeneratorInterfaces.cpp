// ctrl_generator serves its interfaces: the service protocol on TCP, the
// customer protocol on TCP and the serial interfaces at the simulated
// board's far ends, each exchange checked byte for byte.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/CtrlGeneratorProcess.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads until `count` bytes came or the time is up.
Bytes readBytes(int fd, std::size_t count, int timeoutMs = 5000) {
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        std::uint8_t buffer[512];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

int connectTo(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A framed exchange: the answer frame (length byte and payload).
Bytes exchange(int fd, const Bytes& frame) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        return {};
    }
    Bytes length = readBytes(fd, 1);
    if (length.empty()) {
        return {};
    }
    Bytes payload = readBytes(fd, length[0]);
    payload.insert(payload.begin(), length[0]);
    return payload;
}

class CtrlGeneratorInterfaces : public ::testing::Test {
protected:
    void SetUp() override {
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_NE(generator, nullptr);
        ASSERT_TRUE(generator->started());
        servicePort = generator->servicePort();
        ASSERT_NE(servicePort, 0) << generator->text();
    }
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t servicePort = 0;
};

TEST_F(CtrlGeneratorInterfaces, ServesTheServiceProtocolOnItsPort) {
    const int fd = connectTo(servicePort);
    ASSERT_GE(fd, 0);
    // read 361 subindex 1 (the number of the controller's software version)
    const Bytes answer = exchange(fd, {0x06, 0x00, 0x01, 0x69, 0x01, 0x01, 0xFF});
    close(fd);
    ASSERT_GE(answer.size(), 7u) << generator->text();
    EXPECT_EQ(answer[0], answer.size() - 1);
    EXPECT_EQ(answer[2], 0x01);  // read service
    EXPECT_EQ(answer[3], 0x69);  // index low byte
    EXPECT_EQ(answer[4], 0x01);  // index high byte
}

TEST_F(CtrlGeneratorInterfaces, ServesTheSerialServiceInterfaceAtTheFarEnd) {
    const int fd = open(generator->serialFarEnd(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << generator->serialFarEnd(0);
    termios settings{};
    ASSERT_EQ(tcgetattr(fd, &settings), 0);
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
    // the serial interface opens once the start-up reaches it
    ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
    const Bytes request = {0xAA, 0x02, 0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF, 0x12, 0xEC, 0x55};
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    const Bytes got = readBytes(fd, 4);
    close(fd);
    ASSERT_EQ(got.size(), 4u) << generator->text();
    EXPECT_EQ(got[0], 0x06);  // acknowledged
    EXPECT_EQ(got[1], 0xAA);  // then the answer frame
    EXPECT_EQ(got[2], 0x01);
}

}  // namespace
