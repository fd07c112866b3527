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

// The two CAN lines as ctrl_platform's CAN testers set them: 500 kbit/s,
// the controller as node 1 on "can0" and as node 7 on "can1"; a simulated
// slave on each.
struct LineSetup {
    const char* name;
    int controllerNode;
    int slaveNode;
};
constexpr LineSetup kLines[] = {{"can0", 1, 2}, {"can1", 7, 10}};
constexpr std::uint32_t kLineBitRate = 500000;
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
        for (SimCanEndpoint* watcher : watchers) {
            SimCanEndpoint_close(watcher);
        }
        program.reset();
        slaves.clear();
        hubs.clear();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A hub on each line, a simulated slave on it and a watcher.
    void startLines() {
        const std::string objects = folder + "/slave.objects";
        std::ofstream(objects) << "0x1017 0 UNSIGNED16 rw 100\n";
        startLinesWith({objects, objects});
    }

    // The board files as scripts/run_platform.sh writes them (platform-config:
    // the slave assignment lists in <board>/opt/ZQ/prog/config, the slaves'
    // objects files in <board>/sim/canopen), then the lines with each slave
    // on its own objects file; the slaves answer commands (slaveCommand).
    // withoutSlaveOf: the index of a line (0 "can0", 1 "can1") whose slave stays away.
    void startBoardLines(int withoutSlaveOf = -1) {
        const std::string objects = board + "/sim/canopen";
        ChildProcess config({KM_PLATFORM_CONFIG_TOOL, board + "/opt/ZQ/prog/config", objects});
        ASSERT_TRUE(config.started());
        ASSERT_EQ(0, config.wait(10000));
        startLinesWith({objects + "/node2.objects", objects + "/node10.objects"}, withoutSlaveOf);
    }

    // One command line to the slave process of the line (0 "can0", 1 "can1")
    // and its answer line; empty when none came.
    std::string slaveCommand(std::size_t line, const std::string& command) {
        if (line >= slaves.size() || slaves[line] == nullptr || !slaves[line]->writeInput(command + "\n")) {
            return std::string();
        }
        std::string answer;
        while (slaves[line]->readLine(&answer, static_cast<int>(scaledMs(5000)))) {
            if (answer.rfind("ok", 0) == 0 || answer.rfind("error", 0) == 0) {
                return answer;
            }
        }
        return std::string();
    }

    // The slaves write their SDO access log to <board>/sim/canopen/sdo-<line>.log,
    // never to standard output: the pipe is read only for command answers, and
    // a slave whose log filled it (64 KB: about two bring-ups of line 1, which
    // a repeated configuration step on a busy machine reaches) would block in
    // its write and answer nothing any more.
    void startLinesWith(const std::vector<std::string>& objectsOfLine, int withoutSlaveOf = -1) {
        const std::string logDir = board + "/sim/canopen";
        std::filesystem::create_directories(logDir);
        for (std::size_t i = 0; i < std::size(kLines); ++i) {
            const LineSetup& line = kLines[i];
            const std::string& objects = objectsOfLine[i];
            hubs.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{KM_CANLINE_HUB_TOOL, "--root", board, line.name}));
            std::string text;
            ASSERT_TRUE(hubs.back()->readLine(&text, 5000)) << "the hub of " << line.name << " started";
            if (static_cast<int>(i) == withoutSlaveOf) {
                slaves.push_back(nullptr);
            } else {
                const std::vector<std::string> argv{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", board, "--bitrate",
                                                    std::to_string(kLineBitRate), "--log",
                                                    logDir + "/sdo-" + line.name + ".log", line.name, "--node",
                                                    std::to_string(line.slaveNode), "--objects", objects};
                slaves.push_back(std::make_unique<ChildProcess>(argv, true, true));
                bool ready = false;
                for (int n = 0; n < 50 && !ready; ++n) {
                    ready = slaves.back()->readLine(&text, 100) && text.find("ready") != std::string::npos;
                }
                ASSERT_TRUE(ready) << "the slave joined " << line.name;
            }
            SimCanEndpoint* watcher = SimCanEndpoint_open(line.name, "watcher");
            ASSERT_NE(nullptr, watcher);
            SimCanEndpoint_setBitRate(watcher, kLineBitRate);
            SimCanEndpoint_setStarted(watcher, 1);
            watchers.push_back(watcher);
        }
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
    std::vector<std::unique_ptr<ChildProcess>> hubs;
    std::vector<std::unique_ptr<ChildProcess>> slaves;
    std::vector<SimCanEndpoint*> watchers;
    std::unique_ptr<CtrlGeneratorProcess> program;
    std::uint16_t servicePort = 0;
    std::uint16_t customerPort = 0;
};

}  // namespace platformprocess
