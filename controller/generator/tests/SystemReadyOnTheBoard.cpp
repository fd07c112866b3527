// ctrl_generator on a board set up as scripts/run.sh sets it up (module
// configuration and objects files, the rotary switches, the CAN line's hub
// with the simulated slaves of the module count, the PLC's setting), seen
// from outside: over the service port, on the CAN line, and through the
// simulated master DSP board's control socket.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GeneratorClients.h"
#include "generator/GeneratorConfigFiles.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "generator/standins/PlcStandIn.h"
#include "interfaces/CServiceInterface.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "sim/SimDspBoard.h"
#include "sim/SimPcf8575.h"
#include "system/counters/OperatingTimeCounterDefs.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/SimTestRoot.h"

namespace {

using generatortest::Bytes;
using generatortest::connectTo;
using generatortest::frameExchange;
using Clock = std::chrono::steady_clock;

constexpr const char kSystemReadyLine[] = "CQR77Application: system ready";
constexpr std::uint32_t kBootUpId = 0x700 + 1;  // the controller's boot-up: node 1
constexpr std::uint8_t kServiceRead = 0x01;
constexpr std::uint8_t kServiceWrite = 0x02;
constexpr std::uint8_t kServiceControl = 0x05;
constexpr std::uint8_t kItemDone = 0xFF;
constexpr std::uint8_t kTypeUnsigned32 = 7;
constexpr std::uint8_t kTypeInteger32 = 4;
constexpr std::uint8_t kServiceStatusPowerOn = 0x10;
constexpr long kReadyLimitMs = 90000;  // one module comes up in a few seconds; a busy host takes longer

// The board of one test: files, switches, the line's hub and slaves, the
// PLC's setting, and the program.
class Board {
public:
    Board(unsigned modules, unsigned canSwitch, std::uint32_t bitRate, bool plcRunning) {
        const std::string config = root_.dir() + "/opt/ZQ/prog/config";
        const std::string objects = root_.dir() + "/sim/canopen";
        ok_ = GeneratorConfigFiles_write(config, objects) == 0;
        simPcf8575SetPort(simPcf8575PortForSwitches(modules, 0, canSwitch));
        setPlc(plcRunning);
        hub_ = std::make_unique<ChildProcess>(std::vector<std::string>{KM_CANLINE_HUB_TOOL, "--root", root_.dir(), "can0"});
        std::string line;
        ok_ = ok_ && hub_->readLine(&line, 5000);
        std::vector<std::string> args{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root_.dir(), "--bitrate",
                                      std::to_string(bitRate), "can0"};
        std::vector<int> nodes{2};
        for (unsigned n = 0; n < modules; ++n) {
            nodes.push_back(10 + static_cast<int>(n));
            nodes.push_back(20 + static_cast<int>(n));
        }
        for (int node : nodes) {
            args.insert(args.end(), {"--node", std::to_string(node), "--objects",
                                     objects + "/" + GeneratorConfigFiles_objectsName(node)});
        }
        slaves_ = std::make_unique<ChildProcess>(args, true, true);
        bool joined = false;
        for (int i = 0; i < 50 && !joined; ++i) {
            joined = slaves_->readLine(&line, 100) && line.find("ready") != std::string::npos;
        }
        ok_ = ok_ && joined;
        watcher_ = SimCanEndpoint_open("can0", "watcher");
        if (watcher_ != nullptr) {
            SimCanEndpoint_setBitRate(watcher_, bitRate);
            SimCanEndpoint_setStarted(watcher_, 1);
        }
    }
    ~Board() {
        if (program != nullptr) {
            program->endWith(SIGTERM);
        }
        SimCanEndpoint_close(watcher_);
    }
    bool ok() const { return ok_ && watcher_ != nullptr; }

    void start() {
        program = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root_.dir(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        port = program->servicePort();
        service = port == 0 ? -1 : connectTo(port);
    }
    void setPlc(bool running) {
        std::ofstream(simBoardPath(kPlcStandInSetting)) << (running ? kPlcStandInRun : kPlcStandInStop) << "\n";
    }
    // One command line to the DSP board's control socket; its answer line.
    std::string dspBoard(const std::string& command) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = simBoardPath(kSimDspBoardSocket);
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return "";
        }
        const std::string line = command + "\n";
        std::string answer;
        if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            char c = 0;
            while (::read(fd, &c, 1) == 1 && c != '\n') {
                answer += c;
            }
        }
        close(fd);
        return answer;
    }
    // Boot-up frame of the controller seen on the line within the time.
    bool bootUpSeen(long timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            SimCanFrame frame{};
            if (SimCanEndpoint_receive(watcher_, &frame, 100) == 1 && frame.id == kBootUpId && frame.dlc == 1 &&
                frame.data[0] == 0) {
                return true;
            }
        }
        return false;
    }

    // --- service protocol ------------------------------------------------------------------

    // Reads index.1: the value bytes (little-endian), empty on a failure.
    Bytes read(std::uint16_t index) {
        const Bytes answer = frameExchange(service, {0x06, 0x00, kServiceRead, static_cast<std::uint8_t>(index & 0xFF),
                                                     static_cast<std::uint8_t>(index >> 8), 0x01, 0xFF});
        lastStatus = answer.size() > 1 ? answer[1] : 0;
        if (answer.size() < 9 || answer[6] != 0x00) {
            return {};
        }
        return Bytes(answer.begin() + 8, answer.end());
    }
    int value(std::uint16_t index) {
        const Bytes bytes = read(index);
        int result = 0;
        for (std::size_t i = bytes.size(); i > 0; --i) {
            result = (result << 8) | bytes[i - 1];
        }
        return bytes.empty() ? -1 : result;
    }
    // Writes an UNSIGNED32 to index.1: the item's result byte (255 done), -1 without an answer.
    int write32(std::uint16_t index, std::uint32_t v) { return write(index, kTypeUnsigned32, v); }
    int writeSigned32(std::uint16_t index, std::uint32_t v) { return write(index, kTypeInteger32, v); }
    int write(std::uint16_t index, std::uint8_t type, std::uint32_t v) {
        const Bytes answer = frameExchange(
            service, {0x0B, 0x00, kServiceWrite, static_cast<std::uint8_t>(index & 0xFF),
                      static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, type,
                      static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
        lastStatus = answer.size() > 1 ? answer[1] : 0;
        return answer.size() >= 7 ? answer[6] : -1;
    }
    int takeControl() {
        const Bytes answer = frameExchange(service, {0x06, 0x00, kServiceControl, 0x01, 0x00, 0x00, 0xFF});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    // Polls until the condition holds; false when the time is up.
    bool within(long ms, const std::function<bool()>& condition) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (condition()) {
                return true;
            }
            usleep(50000);  // the next poll of a remote value
        }
        return condition();
    }

    std::unique_ptr<CtrlGeneratorProcess> program;
    std::uint16_t port = 0;
    int service = -1;
    std::uint8_t lastStatus = 0;

private:
    SimTestRoot root_;
    bool ok_ = false;
    std::unique_ptr<ChildProcess> hub_;
    std::unique_ptr<ChildProcess> slaves_;
    SimCanEndpoint* watcher_ = nullptr;
};

struct ReadyCase {
    unsigned modules;
    unsigned canSwitch;
    std::uint32_t bitRate;
};

class SystemReadyOnTheBoard : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(SystemReadyOnTheBoard, TheSystemBecomesReadyAndTheStatusByteShowsIt) {
    const ReadyCase c = GetParam();
    Board board(c.modules, c.canSwitch, c.bitRate, true);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program->text();
    EXPECT_TRUE(board.bootUpSeen(20000)) << "node 1 at the switch's bit rate";
    ASSERT_TRUE(board.program->waitForOutput(kSystemReadyLine, kReadyLimitMs)) << board.program->text();
    EXPECT_EQ(kSystemStateReady, board.value(kParamSystemStatus));
    EXPECT_EQ(static_cast<int>(c.modules), board.value(kParamNrOf12kWModules));
    const int status = board.value(kParamGeneratorStatus);
    ASSERT_GE(status, 0);
    // a fresh board starts with standing alarms (no stored segments yet), so
    // the safe-mode handler holds its lock until an error reset: bit 5 and
    // the error bits are the handler's and the error handler's, not readiness
    EXPECT_EQ(kGenStatusSystemCanReady | kGenStatusProfibusConnected | kGenStatusMdfDone,
              status & ~(kGenStatusAlarm | kGenStatusWarning | kGenStatusSafeModeLock))
        << "system CAN ready, PLC connected, download done, no RF";
    EXPECT_EQ(1, board.value(kParamApplicationStatusPb));
    EXPECT_EQ(1, board.value(kParamSpiConnectionStatus));
    close(board.service);
    EXPECT_EQ(0, board.program->endWith(SIGTERM)) << "ends cleanly with the PLC exchanging";
}

INSTANTIATE_TEST_SUITE_P(SwitchPositions, SystemReadyOnTheBoard,
                         ::testing::Values(ReadyCase{1, 0, 125000}, ReadyCase{2, 2, 500000}),
                         [](const ::testing::TestParamInfo<ReadyCase>& info) {
                             return std::to_string(info.param.modules) + "ModulesAt" +
                                    std::to_string(info.param.bitRate / 1000) + "kbit";
                         });

TEST(SystemReadyOnTheBoardFaults, NotReadyWhileThePlcIsStoppedOrTheDspBoardSilent) {
    Board board(1, 0, 125000, false);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program->text();
    ASSERT_EQ("ok", board.dspBoard("fault absent").substr(0, 2));
    // the SPI supervision notices the silent board within its 5 s
    ASSERT_TRUE(board.within(20000, [&] { return board.value(kParamSpiConnectionStatus) == 0; }));
    ASSERT_TRUE(board.within(60000, [&] { return board.value(kParamApplStatusSystemCan) == 1; }));
    EXPECT_EQ(0, board.value(kParamProfibusConnectionStatus)) << "no PLC";
    EXPECT_EQ(kSystemStateStarting, board.value(kParamSystemStatus));

    board.setPlc(true);
    ASSERT_TRUE(board.within(20000, [&] { return board.value(kParamPbMdfStatus) == kPbMdfDone; }));
    EXPECT_EQ(1, board.value(kParamProfibusConnectionStatus));
    EXPECT_FALSE(board.within(2500, [&] { return board.value(kParamSystemStatus) == kSystemStateReady; }))
        << "two readiness ticks with the DSP board silent";

    ASSERT_EQ("ok", board.dspBoard("fault none").substr(0, 2));
    ASSERT_TRUE(board.program->waitForOutput(kSystemReadyLine, 20000)) << board.program->text();
    EXPECT_EQ(kSystemStateReady, board.value(kParamSystemStatus));
}

TEST(SystemReadyOnTheBoardPower, ThePowerButtonSwitchesRfAtTheBoardExceptInSafeMode) {
    Board board(1, 0, 125000, true);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program->text();
    ASSERT_TRUE(board.program->waitForOutput(kSystemReadyLine, kReadyLimitMs)) << board.program->text();
    ASSERT_EQ(kItemDone, board.takeControl());
    // in safe mode from the fresh board's standing alarms: the button is refused
    ASSERT_NE(0, board.value(kParamGeneratorStatus) & kGenStatusSafeModeLock);
    EXPECT_NE(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOn)) << "refused in safe mode";
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=0"));
    EXPECT_TRUE(board.program->waitForOutput("CQR77PowerBridge: safe mode, RF request refused", 5000));
    // the operator's error reset ends safe mode
    ASSERT_EQ(kItemDone, board.writeSigned32(kParamErrorReset, kErrorResetValue));
    ASSERT_TRUE(board.within(20000, [&] { return (board.value(kParamGeneratorStatus) & kGenStatusSafeModeLock) == 0; }))
        << board.program->text();

    ASSERT_EQ(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOn));
    EXPECT_TRUE(board.within(5000, [&] {
        board.read(kParamSystemStatus);
        return (board.lastStatus & kServiceStatusPowerOn) != 0;
    })) << "status bit 4";
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=1")) << board.dspBoard("status");
    EXPECT_NE(0, board.value(kParamGeneratorStatus) & kGenStatusRfOn);
    EXPECT_TRUE(board.within(5000, [&] { return board.value(kParamVuvudCycleCount) == 1; })) << "RF-on period counted";

    ASSERT_EQ(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOff));
    EXPECT_TRUE(board.within(5000, [&] {
        board.read(kParamSystemStatus);
        return (board.lastStatus & kServiceStatusPowerOn) == 0;
    }));
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=0")) << board.dspBoard("status");

    // an alarm of the board: the safe-mode handler locks, the button requests nothing
    ASSERT_EQ("ok", board.dspBoard("alarm on").substr(0, 2));
    ASSERT_TRUE(board.within(10000, [&] { return (board.value(kParamGeneratorStatus) & kGenStatusSafeModeLock) != 0; }));
    EXPECT_NE(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOn)) << "refused";
    EXPECT_FALSE(board.within(1000, [&] {
        board.read(kParamSystemStatus);
        return (board.lastStatus & kServiceStatusPowerOn) != 0;
    }));
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=0"));
    EXPECT_EQ(0, board.value(kParamSpiControlMode) & kSpiRfOnRequest);
}

}  // namespace
