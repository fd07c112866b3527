// ctrl_platform's two CAN lines on a board, as scripts/run_platform.sh sets
// them up: a hub on each line ("can0", "can1"), the simulated slave of each
// line on its objects file, and a watcher on each line. Plain C++ and
// POSIX, so the controller's process tests and the PC program's tests
// against ctrl_platform share it; the caller names the tool programs (its
// own source uses the tool macros, so the build defines them there).
//
//     PlatformCanLines lines({KM_CANLINE_HUB_TOOL, KM_CANOPEN_SLAVE_SIM_TOOL, KM_PLATFORM_CONFIG_TOOL});
//     std::string failed = lines.startWithBoardFiles(board);   // empty: all up
//
// A start makes the board the board layer's root (simBoardSetRoot) of this
// process: the watchers join the lines through it. stop() (and the
// destructor) close the watchers and end the slaves and the hubs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

namespace platformprocess {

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
// The longest wait in ms for a slave process to join its line (stretched by
// the test time scale).
constexpr long kSlaveStartWaitMs = 20000;

// Paths of the tool programs.
struct PlatformCanTools {
    const char* hub;       // canline-hub
    const char* slaveSim;  // canopen-slave-sim
    const char* config;    // platform-config
};

class PlatformCanLines {
public:
    explicit PlatformCanLines(const PlatformCanTools& tools) : tools_(tools) {}
    ~PlatformCanLines() { stop(); }
    PlatformCanLines(const PlatformCanLines&) = delete;
    PlatformCanLines& operator=(const PlatformCanLines&) = delete;

    // The board files (platform-config: the slave assignment lists in
    // <board>/opt/ZQ/prog/config, the slaves' objects files in
    // <board>/sim/canopen), then the lines with each slave on its own
    // objects file. withoutSlaveOf: the index of a line (0 "can0", 1 "can1")
    // whose slave stays away. Empty when all is up, else what failed.
    std::string startWithBoardFiles(const std::string& board, int withoutSlaveOf = -1) {
        const std::string objects = board + "/sim/canopen";
        ChildProcess config({tools_.config, board + "/opt/ZQ/prog/config", objects});
        if (!config.started() || config.wait(10000) != 0) {
            return "platform-config did not write the board files";
        }
        return start(board, {objects + "/node2.objects", objects + "/node10.objects"}, withoutSlaveOf);
    }

    // The lines with the slave of line i on objectsOfLine[i]. The slaves
    // write their SDO access log to <board>/sim/canopen/sdo-<line>.log,
    // never to standard output: the pipe is read only for command answers,
    // and a slave whose log filled it (64 KB: about two bring-ups of line 1,
    // which a repeated configuration step on a busy machine reaches) would
    // block in its write and answer nothing any more.
    std::string start(const std::string& board, const std::vector<std::string>& objectsOfLine,
                      int withoutSlaveOf = -1) {
        if (simBoardSetRoot(board) != 0) {
            return "the board root was not taken";
        }
        const std::string logDir = board + "/sim/canopen";
        std::filesystem::create_directories(logDir);
        logDir_ = logDir;
        for (std::size_t i = 0; i < std::size(kLines); ++i) {
            const LineSetup& line = kLines[i];
            hubs.push_back(
                std::make_unique<ChildProcess>(std::vector<std::string>{tools_.hub, "--root", board, line.name}));
            std::string text;
            if (!hubs.back()->readLine(&text, static_cast<int>(scaledMs(5000)))) {
                return std::string("the hub of ") + line.name + " did not start";
            }
            if (static_cast<int>(i) == withoutSlaveOf) {
                slaves.push_back(nullptr);
            } else {
                const std::vector<std::string> argv{tools_.slaveSim, "--root", board, "--bitrate",
                                                    std::to_string(kLineBitRate), "--log",
                                                    logDir + "/sdo-" + line.name + ".log", line.name, "--node",
                                                    std::to_string(line.slaveNode), "--objects", objectsOfLine[i]};
                slaves.push_back(std::make_unique<ChildProcess>(argv, true, true));
                // A start beside a busy host's other work takes seconds: the
                // lines it prints first are read until "ready" or the deadline.
                bool ready = false;
                const auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(kSlaveStartWaitMs));
                while (!ready && std::chrono::steady_clock::now() < deadline) {
                    ready = slaves.back()->readLine(&text, static_cast<int>(scaledMs(100))) &&
                            text.find("ready") != std::string::npos;
                }
                if (!ready) {
                    return std::string("the slave did not join ") + line.name;
                }
            }
            SimCanEndpoint* watcher = SimCanEndpoint_open(line.name, "watcher");
            if (watcher == nullptr) {
                return std::string("no watcher on ") + line.name;
            }
            SimCanEndpoint_setBitRate(watcher, kLineBitRate);
            SimCanEndpoint_setStarted(watcher, 1);
            watchers.push_back(watcher);
        }
        return std::string();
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

    // The value of a slave's "get" answer ("ok 0x2040/1 = 5 ..."); -1 without one.
    static long long slaveValue(const std::string& answer) {
        const std::size_t at = answer.find("= ");
        return answer.rfind("ok", 0) != 0 || at == std::string::npos ? -1 : std::atoll(answer.c_str() + at + 2);
    }

    // The number (1 to 64) of the transmit PDO of the node on the line
    // (0 "can0", 1 "can1") whose first mapping entry is mapping (object
    // << 16 | sub-index << 8 | bits), as the manager configured it; 0 when
    // none has it.
    int transmitPdoMapping(std::size_t line, int node, long long mapping) {
        for (int n = 1; n <= kSlaveLongestPdoSearch; ++n) {
            char get[48];
            std::snprintf(get, sizeof get, "get %d 0x%04X 1", node, kSlaveTxMapBase + n - 1);
            if (slaveValue(slaveCommand(line, get)) == mapping) {
                return n;
            }
        }
        return 0;
    }

    // The end of each slave's SDO access log (the last `bytes` of each), for
    // the message of a failed wait on the lines.
    std::string sdoLogTails(std::size_t bytes = 3000) const {
        std::string text;
        for (const LineSetup& line : kLines) {
            const std::string path = logDir_ + "/sdo-" + line.name + ".log";
            std::ifstream in(path, std::ios::binary);
            std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            text += "--- end of " + path + " ---\n" + (log.size() > bytes ? log.substr(log.size() - bytes) : log);
        }
        return text;
    }

    void stop() {
        for (SimCanEndpoint* watcher : watchers) {
            SimCanEndpoint_close(watcher);
        }
        watchers.clear();
        slaves.clear();
        hubs.clear();
    }

    std::vector<std::unique_ptr<ChildProcess>> hubs;
    std::vector<std::unique_ptr<ChildProcess>> slaves;  // null for a line whose slave stays away
    std::vector<SimCanEndpoint*> watchers;

private:
    static constexpr unsigned kSlaveTxMapBase = 0x1A00;  // the first transmit PDO's mapping
    static constexpr int kSlaveLongestPdoSearch = 64;
    PlatformCanTools tools_;
    std::string logDir_;
};

}  // namespace platformprocess
