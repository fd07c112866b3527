// ctrl_generator at system ready with RF on, on a board set up as
// scripts/run.sh sets it up (hub, simulated slaves, DSP board, PLC); then
// the power modules' CAN nodes restart under it: the slaves' whole process
// (at once and with 2 s between end and start), one node alone (the
// simulator's restart command), and the line's hub with the slaves. The
// restarted nodes boot and stay pre-operational, their process data
// stopped: the generator reports 60708 for each within the heartbeat
// consumer's time, is no longer ready and switches RF off, and refuses RF
// on. The error reset has the slaves configured and started again, clears
// 60708, downloads the module data again (a restarted DSP board has lost
// them) and the generator is ready again and takes RF on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GeneratorClients.h"
#include "ServiceConnectedBoard.h"
#include "base/ErrorNumbers.h"
#include "base/HistoryEntries.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/ServiceProtocol.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "system/logging/HistoryDefs.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"
#include "update/CANopenNetworkDefs.h"

namespace {

using Clock = std::chrono::steady_clock;
using generatortest::Bytes;
using generatortest::frameExchange;
using generatortest::serviceReadValue;
using generatortest::serviceWriteValue;

constexpr std::uint8_t kRestartUnsigned32 = 7;
constexpr std::uint16_t kRestartRfOnWord = kSpiCloseInterlockRequest | kSpiRfOnRequest;
constexpr std::uint32_t kRestartMasterId = 1;
// The slaves' heartbeat (their objects files: 500 ms) and the consumer time
// the master watches them with: ten of their periods.
constexpr long kHeartbeatMs = 500;
constexpr long kConsumerTimeMs = 5000;
constexpr long kRestartStepMs = 20000;
const std::vector<int> kAllSlaves = {2, 10, 20};
constexpr int kModuleDsp = 10;
const std::string kHeartbeatObject = "0x1017:00";
const std::string kModuleDataObject = "0x5200:01";

// (its patient SDO time-outs: the module-data download must not fail on a
// slave a busy host holds back)
class RestartBoard : public generatortest::ServiceConnectedBoard {
public:
    // index.sub over the service port, -1 when not read.
    long value(std::uint16_t index, std::uint8_t sub = 1) { return serviceReadValue(service, index, sub); }
    int write(std::uint16_t index, std::uint8_t type, std::uint32_t v) { return serviceWriteValue(service, index, type, v); }
    int takeControl() {
        const Bytes answer = frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    bool reaches(std::uint16_t index, long expected, long ms = kRestartStepMs) {
        return within(scaledMs(ms), [&] { return value(index) == expected; });
    }
    bool errorReset() { return write(kParamErrorReset, generatortest::kServiceInteger32, kErrorResetValue) == kItemDone; }
    bool rfAtTheBoard(bool on) {
        return within(scaledMs(5000),
                      [&] { return dspBoard("status").find(on ? "rf=1" : "rf=0") != std::string::npos; });
    }

    // Node id -> (node state 51, real NMT state 53) of every row of the member table.
    std::map<int, std::pair<long, long>> members() {
        std::map<int, std::pair<long, long>> rows;
        const long count = value(kParamSyscanMembers);
        for (long row = 1; row <= count; ++row) {
            const auto sub = static_cast<std::uint8_t>(row);
            rows[static_cast<int>(value(kParamSyscanNodeId, sub))] = {value(kParamSyscanNodeState, sub),
                                                                      value(kParamSyscanRealNodeState, sub)};
        }
        return rows;
    }
    bool slavesIn(const std::vector<int>& nodes, long nodeState, long nmtState) {
        const auto rows = members();
        for (int node : nodes) {
            const auto at = rows.find(node);
            if (at == rows.end() || at->second != std::make_pair(nodeState, nmtState)) {
                return false;
            }
        }
        return true;
    }

    // Reports of (error, value, source) in the error history file so far.
    int historyCount(std::uint32_t error, std::uint32_t value, std::uint32_t source) {
        std::ifstream file(root() + "/opt/ZQ/prog/log/ErrorHistory.log", std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        auto word = [&](std::size_t at) {
            return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                   static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        };
        if (bytes.size() < kHistoryHeaderSize) {
            return 0;
        }
        const std::uint32_t count = word(kHistoryWrappedOffset) != 0 ? word(kHistoryCapacityOffset)
                                                                     : word(kHistoryNextOffset);
        int found = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::size_t at = kHistoryHeaderSize + k * kErrorHistoryEntrySize;
            if (at + kErrorHistoryEntrySize <= bytes.size() && word(at + 12) == error && word(at + 16) == value &&
                word(at + 20) == source) {
                ++found;
            }
        }
        return found;
    }
    // The error history's records, one line each: class, error, value, source.
    std::string historyText() {
        std::ifstream file(root() + "/opt/ZQ/prog/log/ErrorHistory.log", std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::string text;
        for (std::size_t at = kHistoryHeaderSize; at + kErrorHistoryEntrySize <= bytes.size(); at += kErrorHistoryEntrySize) {
            for (std::size_t w = 8; w < kErrorHistoryEntrySize; w += 4) {
                const std::uint32_t v = static_cast<std::uint32_t>(bytes[at + w]) << 24 |
                                        static_cast<std::uint32_t>(bytes[at + w + 1]) << 16 |
                                        static_cast<std::uint32_t>(bytes[at + w + 2]) << 8 | bytes[at + w + 3];
                text += std::to_string(v) + (w + 4 < kErrorHistoryEntrySize ? " " : "\n");
            }
        }
        return text;
    }
    // Writes of a slave's object in the slaves' SDO log: of 0x1017:00 (its
    // heartbeat) once per configuration, of 0x5200:01 (a module DSP's first
    // item) once per module-data download.
    int writes(int node, const std::string& object) {
        std::ifstream log(root() + "/sim/canopen/sdo.log");
        const std::string mark = "sdo node " + std::to_string(node) + " write " + object;
        int count = 0;
        for (std::string line; std::getline(log, line);) {
            count += line.rfind(mark, 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

struct RestartCase {
    const char* name;
    std::vector<int> nodes;                      // the nodes that restart
    long offMs;                                  // from the restart's call to the nodes' boot-up
    std::function<bool(RestartBoard&)> restart;  // true when done
    // What the master makes of it: 60708 and node state 7 for a boot; a node
    // silent beyond the consumer's time is lost first (60706), and its
    // boot-up then only brings it back to node state 4.
    std::uint32_t error = kErrorNodeBooted;
};

bool slaveCommand(RestartBoard& board, const std::string& command) {
    return board.slaves(command).rfind("ok", 0) == 0;
}

// One generator, brought to ready; then each case in turn, from ready with RF on.
void restartEach(const std::vector<RestartCase>& cases) {
    RestartBoard board;
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program()->text();
    for (int node : kAllSlaves) {
        EXPECT_EQ(0, board.historyCount(kErrorNodeBooted, kRestartMasterId, static_cast<std::uint32_t>(node)))
            << "the slaves' boot-up before their configuration is no restart: node " << node;
    }
    ASSERT_EQ(kItemDone, board.takeControl());
    // a fresh board's start leaves standing alarms and safe mode: the error reset ends them
    ASSERT_TRUE(board.errorReset());
    ASSERT_TRUE(board.within(scaledMs(kRestartStepMs), [&] {
        const long status = board.value(kParamGeneratorStatus);
        return status >= 0 && (status & kGenStatusSafeModeLock) == 0;
    })) << board.program()->text();
    usleep(1000000);  // the reset's window
    const long warnings = board.value(kParamNumberOfWarnings);

    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(kSystemStateReady, board.value(kParamSystemStatus)) << board.program()->text();
        ASSERT_TRUE(board.within(scaledMs(kRestartStepMs), [&] {
            return board.write(kParamSpiControlMode, kRestartUnsigned32, kRestartRfOnWord) == kItemDone;
        })) << board.program()->text();
        ASSERT_TRUE(board.rfAtTheBoard(true)) << board.dspBoard("status");
        ASSERT_TRUE(board.slavesIn(kAllSlaves, eNodeOperational, kNmtOperational));
        // the history's count of an error for a node
        const auto count = [&](std::uint32_t error, int node) {
            return board.historyCount(error, kRestartMasterId, static_cast<std::uint32_t>(node));
        };
        std::map<std::pair<std::uint32_t, int>, int> before;
        std::map<int, int> configured;
        for (int node : c.nodes) {
            for (std::uint32_t error : {kErrorNodeBooted, kErrorNodeGuarding}) {
                before[{error, node}] = count(error, node);
            }
            configured[node] = board.writes(node, kHeartbeatObject);
        }
        const auto rose = [&](std::uint32_t error, int node) { return count(error, node) > before[{error, node}]; };
        const int downloads = board.writes(kModuleDsp, kModuleDataObject);

        const auto ending = Clock::now();
        ASSERT_TRUE(c.restart(board)) << board.program()->text();
        const auto restarted = Clock::now() + std::chrono::milliseconds(c.offMs);
        // The nodes are silent from their last heartbeat (at most one period
        // before the end) to their boot-up after the start. Where the host
        // took so long to end and start the process that this may have passed
        // the consumer's time, the master may have lost them first (60706,
        // then node state 4), as after a longer gap: either road is right
        // then. Below it only the boot is.
        const long silentAtMostMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ending).count() + kHeartbeatMs;
        const bool eitherRoad = c.error == kErrorNodeBooted && silentAtMostMs >= kConsumerTimeMs;
        // 60708 for each restarted node within the consumer's time of its
        // boot-up (60706 for a node silent longer than that)
        EXPECT_TRUE(board.within(scaledMs(c.offMs + kConsumerTimeMs), [&] {
            for (int node : c.nodes) {
                if (!rose(c.error, node) && !(eitherRoad && rose(kErrorNodeGuarding, node))) {
                    return false;
                }
            }
            return true;
        })) << "silent for " << silentAtMostMs << " ms at most\n" << board.program()->text();
        // the nodes by their road: each has its own last heartbeat
        std::vector<int> booted;
        std::vector<int> lost;
        for (int node : c.nodes) {
            (c.error == kErrorNodeGuarding || (eitherRoad && rose(kErrorNodeGuarding, node)) ? lost : booted)
                .push_back(node);
        }
        const std::uint32_t error = lost.empty() ? kErrorNodeBooted : kErrorNodeGuarding;
        const long reportedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted).count();
        EXPECT_TRUE(board.reaches(kParamSystemStatus, kSystemStateStarting, 2000)) << "no longer ready";
        const long notReadyMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted).count();
        EXPECT_TRUE(board.rfAtTheBoard(false)) << board.dspBoard("status");
        EXPECT_EQ(0, board.value(kParamSpiControlMode) & kSpiRfOnRequest) << "the RF request taken back";
        EXPECT_EQ(0, board.value(kParamApplStatusSystemCan));
        EXPECT_TRUE(board.reaches(kParamPbMdfStatus, kPbMdfRunning, 2000)) << "the module data are due again";
        EXPECT_EQ(0, board.value(kParamGeneratorStatus) & kGenStatusSystemCanReady);
        // the boot-up, then pre-operational heartbeats every 0.5 s
        EXPECT_TRUE(board.within(scaledMs(2000), [&] {
            return (booted.empty() || board.slavesIn(booted, eNodeBooted, kNmtPreOperational)) &&
                   (lost.empty() || board.slavesIn(lost, eNodeConfigured, kNmtPreOperational));
        }));
        EXPECT_GT(board.value(kParamNumberOfWarnings), warnings) << error << " active";
        EXPECT_NE(kItemDone, board.write(kParamSpiControlMode, kRestartUnsigned32, kRestartRfOnWord))
            << "RF on refused while a module is out of operation";
        EXPECT_TRUE(board.rfAtTheBoard(false));
        std::printf("[ restart  ] %s: %u after %ld ms, 5110 = 2 after %ld ms\n", c.name, static_cast<unsigned>(error),
                    reportedMs, notReadyMs);

        // the nodes stay as they are (pre-operational, 60708) until the error reset
        usleep(static_cast<useconds_t>(scaledMs(1000) * 1000));
        EXPECT_EQ(kSystemStateStarting, board.value(kParamSystemStatus));
        const auto reset = Clock::now();
        ASSERT_TRUE(board.errorReset());
        // the slaves configured and started, then the module data downloaded again
        EXPECT_TRUE(board.reaches(kParamSystemStatus, kSystemStateReady, kGeneratorSystemReadyLimitMs))
            << board.program()->text();
        const long readyMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - reset).count();
        std::printf("[ restart  ] %s: ready again %ld ms after the error reset\n", c.name, readyMs);
        EXPECT_TRUE(board.within(scaledMs(kRestartStepMs),
                                 [&] { return board.slavesIn(kAllSlaves, eNodeOperational, kNmtOperational); }))
            << "configured and operational again";
        for (int node : c.nodes) {
            EXPECT_GT(board.writes(node, kHeartbeatObject), configured[node]) << "node " << node << " configured";
        }
        EXPECT_GT(board.writes(kModuleDsp, kModuleDataObject), downloads) << "the module data downloaded again";
        EXPECT_EQ(kPbMdfDone, board.value(kParamPbMdfStatus));
        EXPECT_EQ(kApplStatusReady, board.value(kParamApplStatusSystemCan));
        EXPECT_TRUE(board.within(scaledMs(2000), [&] { return board.value(kParamNumberOfWarnings) == warnings; }))
            << error << " no longer active: " << board.value(kParamNumberOfWarnings) << " warnings, " << warnings
            << " before; history:\n" << board.historyText();
    }
    EXPECT_EQ(0, board.program()->endWith(SIGTERM));
}

TEST(ModuleNodesRestartUnderARunningGenerator, TheSlavesProcessRestarting) {
    restartEach({
        {"the slaves' process, started again at once", kAllSlaves, 0, [](RestartBoard& b) { return b.restartSlaves(0); }},
        {"the slaves' process, 2 s between end and start", kAllSlaves, 0,
         [](RestartBoard& b) { return b.restartSlaves(2000); }},
        {"the slaves' process, 7 s between end and start", kAllSlaves, 0,
         [](RestartBoard& b) { return b.restartSlaves(kConsumerTimeMs + 2000); }, kErrorNodeGuarding},
    });
}

TEST(ModuleNodesRestartUnderARunningGenerator, OneModulesNodeOrTheHubRestarting) {
    restartEach({
        {"one module's DSP node alone", {10}, 0, [](RestartBoard& b) { return slaveCommand(b, "restart 10"); }},
        {"one module's high-voltage supply, 2 s off", {20}, 2000,
         [](RestartBoard& b) { return slaveCommand(b, "restart 20 2000"); }},
        {"the hub, and the slaves with it", kAllSlaves, 0, [](RestartBoard& b) { return b.restartHub(0); }},
    });
}

}  // namespace
