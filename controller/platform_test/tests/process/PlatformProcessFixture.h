// ctrl_platform started as a process of its own on a temporary board, with
// the access-code settings (test constants T1) in place, a hub on each CAN
// line ("can0", "can1") with one simulated node on it, and a watcher on
// each line; plus the service protocol's framed exchange on TCP.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformCanLines.h"
#include "interfaces/AccessCode.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"

namespace platformprocess {

using Bytes = std::vector<std::uint8_t>;

// Test constant set T1 (tests only; never shipped to a device).
constexpr AccessCodeConstants kT1 = {0x1F3D, 0x2A5B, 0x3C47, 0x0D19, 0x00B5, 0x4E1F, 0x7A31, 0x5AA5};
constexpr const char kT1Text[] =
    "M1 = 0x1F3D\nA1 = 0x2A5B\nM2 = 0x3C47\nA2 = 0x0D19\n"
    "M3 = 0x00B5\nM4 = 0x4E1F\nA3 = 0x7A31\nK = 0x5AA5\n";

constexpr std::uint32_t kBootUpBase = 0x700;
constexpr long kPortWaitMs = 10000;  // until both ports are bound, before the time scale

inline Bytes readBytes(int fd, std::size_t count, int timeoutMs = 5000) {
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

// A TCP connection to the port on loopback; -1 when refused.
inline int connectTo(std::uint16_t port) {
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

// One service request (its payload; the length byte is put in front) and
// its answer without the length byte and the status byte; empty when none
// came in time.
inline Bytes serviceExchange(int fd, const Bytes& payload) {
    Bytes frame = payload;
    frame.insert(frame.begin(), static_cast<std::uint8_t>(payload.size()));
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        return {};
    }
    Bytes length = readBytes(fd, 1);
    if (length.empty()) {
        return {};
    }
    Bytes answer = readBytes(fd, length[0]);
    if (answer.size() != length[0] || answer.empty()) {
        return {};
    }
    answer.erase(answer.begin());  // the status byte: the board's own alarms decide it
    return answer;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PlatformProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testMakeTempFolder("km09-platform");
        ASSERT_FALSE(folder.empty());
        board = folder + "/board";
        const std::string config = board + "/opt/ZQ/prog/config";
        std::filesystem::create_directories(config);
        const std::string file = config + "/AccessCode.conf";
        std::ofstream(file) << kT1Text;
        ASSERT_EQ(0, chmod(file.c_str(), 0600));
        ASSERT_EQ(0, simBoardSetRoot(board));
    }

    void TearDown() override {
        program.reset();
        lines.stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A hub on each line, a simulated slave on it and a watcher.
    void startLines() {
        const std::string objects = folder + "/slave.objects";
        std::ofstream(objects) << "0x1017 0 UNSIGNED16 rw 100\n";
        const std::string failed = lines.start(board, {objects, objects});
        ASSERT_TRUE(failed.empty()) << failed;
    }

    // The board files as scripts/run_platform.sh writes them, then the lines
    // with each slave on its own objects file (PlatformCanLines); the slaves
    // answer commands (slaveCommand). withoutSlaveOf: the index of a line
    // (0 "can0", 1 "can1") whose slave stays away.
    void startBoardLines(int withoutSlaveOf = -1) {
        const std::string failed = lines.startWithBoardFiles(board, withoutSlaveOf);
        ASSERT_TRUE(failed.empty()) << failed;
    }

    // One command line to the slave process of the line (0 "can0", 1 "can1")
    // and its answer line; empty when none came.
    std::string slaveCommand(std::size_t line, const std::string& command) {
        return lines.slaveCommand(line, command);
    }

    // ctrl_platform on the board with free ports.
    void startProgram() {
        program = std::make_unique<CtrlGeneratorProcess>(
            KM_CTRL_PLATFORM_PATH,
            std::vector<std::string>{"--root", board, "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09_MOUNTED_NFS=1"});
        ASSERT_TRUE(program->started());
    }

    // Both ports, once bound (the start-up sequence is then past its
    // Ethernet step).
    // The start takes seconds under a sanitizer on a busy machine: the
    // wait grows with the time scale.
    void waitForPorts() {
        servicePort = program->servicePort(static_cast<int>(scaledMs(kPortWaitMs)));
        ASSERT_NE(0, servicePort) << program->text();
        customerPort = program->customerPort(static_cast<int>(scaledMs(kPortWaitMs)));
        ASSERT_NE(0, customerPort) << program->text();
    }

    std::string folder;
    std::string board;
    PlatformCanLines lines{{KM_CANLINE_HUB_TOOL, KM_CANOPEN_SLAVE_SIM_TOOL, KM_PLATFORM_CONFIG_TOOL}};
    std::unique_ptr<CtrlGeneratorProcess> program;
    std::uint16_t servicePort = 0;
    std::uint16_t customerPort = 0;
};

}  // namespace platformprocess
