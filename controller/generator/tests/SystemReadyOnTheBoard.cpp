// ctrl_generator on a board set up as scripts/run.sh sets it up
// (GeneratorTestBoard: module configuration and objects files, the rotary
// switches, the CAN line's hub with the simulated slaves of the module
// count, the PLC's setting), seen
// from outside: over the service port, on the CAN line, and through the
// simulated master DSP board's control socket.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "GeneratorClients.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/ServiceProtocol.h"
#include "system/counters/OperatingTimeCounterDefs.h"
#include "system/logging/HistoryDefs.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"

namespace {

using generatortest::Bytes;
using generatortest::connectTo;
using generatortest::frameExchange;

constexpr std::uint8_t kReadyBoardUnsigned32 = 7;
constexpr std::uint8_t kReadyBoardInteger32 = 4;
constexpr std::uint8_t kReadyBoardStatusPowerOn = 0x10;

// The root's traces (codes 0x01000000..0x01FFFFFF) in the board's event
// history file, oldest first: the file's 24-byte big-endian header, then
// 20-byte records with the event code at offset 8.
std::vector<std::uint32_t> readyBoardRootTraces(const std::string& boardRoot) {
    std::ifstream file(boardRoot + "/opt/ZQ/prog/log/EventHistory.log", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    std::vector<std::uint32_t> traces;
    if (bytes.size() < kHistoryHeaderSize) {
        return traces;
    }
    const std::uint32_t capacity = word(kHistoryCapacityOffset);
    const std::uint32_t wrapped = word(kHistoryWrappedOffset);
    const std::uint32_t next = word(kHistoryNextOffset);
    const std::uint32_t count = wrapped != 0 ? capacity : next;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t slot = wrapped != 0 ? (next + k) % capacity : k;
        const std::size_t at = kHistoryHeaderSize + slot * kEventHistoryEntrySize + 8;
        if (at + 4 > bytes.size()) {
            break;
        }
        const std::uint32_t code = word(at);
        if ((code >> 24) == 0x01) {
            traces.push_back(code);
        }
    }
    return traces;
}

// The board of one test (the shared set-up) and its service connection.
class ReadyBoard : public GeneratorTestBoard {
public:
    ReadyBoard(unsigned modules, unsigned canSwitch, std::uint32_t bitRate, bool plcRunning)
        : GeneratorTestBoard(modules, canSwitch, bitRate, plcRunning) {}

    void start() {
        GeneratorTestBoard::start();
        program = GeneratorTestBoard::program();
        port = servicePort();
        service = port == 0 ? -1 : connectTo(port);
    }

    // --- service protocol ------------------------------------------------------------------

    // Reads index.1: the value bytes (little-endian), empty on a failure.
    Bytes read(std::uint16_t index) {
        const Bytes answer = frameExchange(service, {0x06, 0x00, SERVICE_READ_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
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
    int write32(std::uint16_t index, std::uint32_t v) { return write(index, kReadyBoardUnsigned32, v); }
    int writeSigned32(std::uint16_t index, std::uint32_t v) { return write(index, kReadyBoardInteger32, v); }
    int write(std::uint16_t index, std::uint8_t type, std::uint32_t v) {
        const Bytes answer = frameExchange(
            service, {0x0B, 0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                      static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, type,
                      static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
        lastStatus = answer.size() > 1 ? answer[1] : 0;
        return answer.size() >= 7 ? answer[6] : -1;
    }
    int takeControl() {
        const Bytes answer = frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF});
        return answer.size() >= 7 ? answer[6] : -1;
    }

    CtrlGeneratorProcess* program = nullptr;
    std::uint16_t port = 0;
    int service = -1;
    std::uint8_t lastStatus = 0;
};

struct ReadyBoardCase {
    unsigned modules;
    unsigned canSwitch;
    std::uint32_t bitRate;
};

class SystemReadyOnTheBoard : public ::testing::TestWithParam<ReadyBoardCase> {};

TEST_P(SystemReadyOnTheBoard, TheSystemBecomesReadyAndTheStatusByteShowsIt) {
    const ReadyBoardCase c = GetParam();
    ReadyBoard board(c.modules, c.canSwitch, c.bitRate, true);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program->text();
    EXPECT_TRUE(board.bootUpSeen(scaledMs(20000))) << "node 1 at the switch's bit rate";
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program->text();
    // up: ready (3), or ready while the safe-mode handler holds its lock (4)
    // for the fresh board's standing alarms; the lock may come just before
    // or after this read, and the PLC's error reset at its start may lift it
    const int systemStatus = board.value(kParamSystemStatus);
    EXPECT_TRUE(systemStatus >= 0 && QR77SystemState_isUp(static_cast<std::uint8_t>(systemStatus))) << systemStatus;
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
    // the whole creation chain, then readiness, in the event history; its
    // records come from a writer of their own, so the file is polled
    const std::vector<std::uint32_t> chain = {
        kTraceRootStarted,          kTraceRootSystemStartup,        kTraceRootRfOnObserver,
        kTraceRootFanHourCounter,   kTraceRootLoggingCtrl,          kTraceRootStatusLed,
        kTraceRootApplicationInfo,  kTraceRootSafeModeHandler,      kTraceRootSerialInterfaces,
        kTraceRootEthernetInterfaces, kTraceRootSpiApplication,     kTraceRootSystemCanApplication,
        kTraceRootSystemReady};
    std::vector<std::uint32_t> traces;
    for (int i = 0; i < 1000 && traces != chain; ++i) {
        traces = readyBoardRootTraces(board.root());
        if (traces != chain) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(chain, traces) << "the root's traces in the order of its steps";
    close(board.service);
    EXPECT_EQ(0, board.program->endWith(SIGTERM)) << "ends cleanly with the PLC exchanging";
}

INSTANTIATE_TEST_SUITE_P(SwitchPositions, SystemReadyOnTheBoard,
                         ::testing::Values(ReadyBoardCase{1, 0, 125000}, ReadyBoardCase{2, 2, 500000}),
                         [](const ::testing::TestParamInfo<ReadyBoardCase>& info) {
                             return std::to_string(info.param.modules) + "ModulesAt" +
                                    std::to_string(info.param.bitRate / 1000) + "kbit";
                         });

TEST(SystemReadyOnTheBoardFaults, NotReadyWhileThePlcIsStoppedOrTheDspBoardSilent) {
    ReadyBoard board(1, 0, 125000, false);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program->text();
    ASSERT_EQ("ok", board.dspBoard("fault absent").substr(0, 2));
    // the SPI supervision notices the silent board within its 5 s
    ASSERT_TRUE(board.within(scaledMs(20000), [&] { return board.value(kParamSpiConnectionStatus) == 0; }));
    ASSERT_TRUE(board.within(scaledMs(60000), [&] { return board.value(kParamApplStatusSystemCan) == 1; }));
    EXPECT_EQ(0, board.value(kParamProfibusConnectionStatus)) << "no PLC";
    EXPECT_EQ(kSystemStateStarting, board.value(kParamSystemStatus));

    board.setPlc(true);
    // the download is most of a bring-up: it takes the same bound
    ASSERT_TRUE(board.within(GeneratorTestBoard::systemReadyLimitMs(),
                             [&] { return board.value(kParamPbMdfStatus) == kPbMdfDone; }));
    EXPECT_EQ(1, board.value(kParamProfibusConnectionStatus));
    EXPECT_FALSE(board.within(2500, [&] { return board.value(kParamSystemStatus) == kSystemStateReady; }))
        << "two readiness ticks with the DSP board silent";

    ASSERT_EQ("ok", board.dspBoard("fault none").substr(0, 2));
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program->text();
    // ready, or locked (4) while the silent board's alarm holds safe mode
    // until its error reset; the lock may set or lift between two reads
    const int systemStatus = board.value(kParamSystemStatus);
    EXPECT_TRUE(systemStatus >= 0 && QR77SystemState_isUp(static_cast<std::uint8_t>(systemStatus))) << systemStatus;
}

TEST(SystemReadyOnTheBoardPower, ThePowerButtonSwitchesRfAtTheBoardExceptInSafeMode) {
    ReadyBoard board(1, 0, 125000, true);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program->text();
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program->text();
    ASSERT_EQ(kItemDone, board.takeControl());
    // in safe mode from a standing alarm: the PLC's error reset at its start
    // cleared the fresh board's alarms, so its packages stop (the Profibus
    // connection's alarm after 10 s); the button is refused
    ASSERT_EQ("ok", board.plc("stop"));
    ASSERT_TRUE(board.within(scaledMs(30000), [&] { return (board.value(kParamGeneratorStatus) & kGenStatusSafeModeLock) != 0; }))
        << board.program->text();
    EXPECT_NE(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOn)) << "refused in safe mode";
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=0"));
    EXPECT_TRUE(board.program->waitForOutput("CQR77PowerBridge: safe mode, RF request refused",
                                             static_cast<int>(scaledMs(5000))));
    // the packages back (the connection's alarm withdrawn), the operator's error reset ends safe mode
    ASSERT_EQ("ok", board.plc("resume"));
    ASSERT_TRUE(board.within(scaledMs(20000), [&] { return board.value(kParamProfibusConnectionStatus) == kProfibusConnected; }));
    ASSERT_EQ(kItemDone, board.writeSigned32(kParamErrorReset, kErrorResetValue));
    ASSERT_TRUE(board.within(scaledMs(20000), [&] { return (board.value(kParamGeneratorStatus) & kGenStatusSafeModeLock) == 0; }))
        << board.program->text();

    ASSERT_EQ(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOn));
    EXPECT_TRUE(board.within(scaledMs(5000), [&] {
        board.read(kParamSystemStatus);
        return (board.lastStatus & kReadyBoardStatusPowerOn) != 0;
    })) << "status bit 4";
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=1")) << board.dspBoard("status");
    EXPECT_NE(0, board.value(kParamGeneratorStatus) & kGenStatusRfOn);
    // on a failure the count tells the fault: 0 no period started (the
    // observer still waiting for readiness, or the start lost), 2 or more
    // a period counted that the board never had
    int periods = -1;
    EXPECT_TRUE(board.within(scaledMs(5000), [&] {
        periods = board.value(kParamVuvudCycleCount);
        return periods == 1;
    })) << "RF-on period counted: " << periods << " periods (backup " << board.value(kParamVuvudCycleCountBackup)
        << "), RF-on time " << board.value(kParamVuvudOnTime) << " min, DSP status 5105 = " << board.value(kParamSpiStatus)
        << ", system state " << board.value(kParamSystemStatus) << "\n"
        << board.program->text();

    ASSERT_EQ(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOff));
    EXPECT_TRUE(board.within(scaledMs(5000), [&] {
        board.read(kParamSystemStatus);
        return (board.lastStatus & kReadyBoardStatusPowerOn) == 0;
    }));
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=0")) << board.dspBoard("status");

    // an alarm of the board: the safe-mode handler locks, the button requests nothing
    ASSERT_EQ("ok", board.dspBoard("alarm on").substr(0, 2));
    ASSERT_TRUE(board.within(scaledMs(10000), [&] { return (board.value(kParamGeneratorStatus) & kGenStatusSafeModeLock) != 0; }));
    EXPECT_NE(kItemDone, board.write32(kParamGeneratorVuvudState, kPowerButtonOn)) << "refused";
    EXPECT_FALSE(board.within(1000, [&] {
        board.read(kParamSystemStatus);
        return (board.lastStatus & kReadyBoardStatusPowerOn) != 0;
    }));
    EXPECT_NE(std::string::npos, board.dspBoard("status").find("rf=0"));
    EXPECT_EQ(0, board.value(kParamSpiControlMode) & kSpiRfOnRequest);
}

}  // namespace
