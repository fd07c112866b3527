/*
 * Builds a simulated generator board out of helper processes and runs ctrl_generator on it. The
 * constructor writes the configuration, starts the CAN hub, then the slaves, then opens the
 * watcher, since the later ones need the line the hub provides; restartHub repeats that order. ok_
 * gathers the results of the set-up steps, and start() launches the program separately. Commands
 * reach the slaves through their standard input and the DSP board through a Unix socket, and most
 * waits are polls against a deadline.
 */
#include "testsupport/GeneratorTestBoard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "sim/SimDspBoard.h"
#include "sim/SimPcf8575.h"
#include "sim/SimPlc.h"
#include "sim/SimPlcSetting.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kControllerBootUpId = 0x700 + 1;  // the controller's boot-up: node 1
constexpr int kMasterDspNode = 2;
constexpr int kFirstModuleDspNode = 10;
constexpr int kFirstHighVoltageNode = 20;
constexpr long kPollPeriodUs = 50000;
constexpr int kToolLimitMs = 10000;
constexpr long kSlaveAnswerLimitMs = 10000;
// The program prints its ports once its servers are bound, early in its
// start-up; a sanitizer build on a busy host takes many seconds to get there.
constexpr long kPortLineLimitMs = 30000;

// The objects file generator-config writes for a slave node.
std::string objectsFile(const std::string& folder, int node) {
    return folder + "/node" + std::to_string(node) + ".objects";
}

}  // namespace

GeneratorTestBoard::GeneratorTestBoard(unsigned modules, unsigned canSwitch, std::uint32_t bitRate,
                                       bool plcRunning) {
    const std::string config = root_.dir() + "/opt/ZQ/prog/config";
    const std::string objects = root_.dir() + "/sim/canopen";
    ChildProcess writer({KM_GENERATOR_CONFIG_TOOL, config, objects});
    // wait() stretches its limit by the test time scale itself; readLine() does not, which is why
    // the calls to it below pass a scaled value.
    ok_ = writer.started() && writer.wait(kToolLimitMs) == 0;
    simPcf8575SetPort(simPcf8575PortForSwitches(modules, 0, canSwitch));
    setPlc(plcRunning);
    // Kept because the watcher opened after a hub restart needs the same rate.
    bitRate_ = bitRate;
    hub_ = std::make_unique<ChildProcess>(std::vector<std::string>{KM_CANLINE_HUB_TOOL, "--root", root_.dir(), "can0"});
    std::string line;
    // The hub's first output line is taken as the sign that it is up; the slaves start only after
    // it.
    ok_ = ok_ && hub_->readLine(&line, static_cast<int>(scaledMs(kToolLimitMs)));
    // the access log to its board file, as scripts/run.sh has it: the
    // output carries only the answers to commands
    slaveArgs_ = {KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root_.dir(), "--bitrate",
                  std::to_string(bitRate), "--log", objects + "/sdo.log", "can0"};
    std::vector<int> nodes{kMasterDspNode};
    // Two modules give the nodes 2, 10, 20, 11 and 21.
    for (unsigned n = 0; n < modules; ++n) {
        nodes.push_back(kFirstModuleDspNode + static_cast<int>(n));
        nodes.push_back(kFirstHighVoltageNode + static_cast<int>(n));
    }
    for (int node : nodes) {
        slaveArgs_.insert(slaveArgs_.end(), {"--node", std::to_string(node), "--objects", objectsFile(objects, node)});
    }
    ok_ = ok_ && startSlaves();
    openWatcher();
}

bool GeneratorTestBoard::startSlaves() {
    // Standard input carries the commands of slaves(); standard error is joined in, so its lines
    // pass through the same readLine().
    slaves_ = std::make_unique<ChildProcess>(slaveArgs_, true, true);
    // the tools start slower in a sanitizer build and on a busy host
    std::string line;
    // One deadline for all lines together: other output before the "ready" line doesn't extend the
    // wait.
    const auto joinDeadline = Clock::now() + std::chrono::milliseconds(scaledMs(kToolLimitMs));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(joinDeadline - Clock::now()).count();
        if (left <= 0 || !slaves_->readLine(&line, static_cast<int>(left)))
            return false;  // not within the time, or the simulation ended
        if (line.find("ready") != std::string::npos)
            return true;
    }
}

bool GeneratorTestBoard::openWatcher() {
    SimCanEndpoint_close(watcher_);
    watcher_ = SimCanEndpoint_open("can0", "watcher");
    if (watcher_ != nullptr) {
        SimCanEndpoint_setBitRate(watcher_, bitRate_);
        SimCanEndpoint_setStarted(watcher_, 1);
    }
    // A failed open leaves watcher_ null, which ok() checks, so the constructor needs no result
    // from here.
    return watcher_ != nullptr;
}

bool GeneratorTestBoard::restartSlaves(long gapMs) {
    // Status 0 is required, so the simulation must end normally on SIGTERM; wait() gives -1 for
    // one that a signal ended.
    if (slaves_ == nullptr || kill(slaves_->pid(), SIGTERM) != 0 || slaves_->wait(kToolLimitMs) != 0) {
        return false;
    }
    usleep(static_cast<useconds_t>(gapMs * 1000));
    return startSlaves();
}

bool GeneratorTestBoard::restartHub(long gapMs) {
    if (hub_ == nullptr || kill(hub_->pid(), SIGKILL) != 0) {
        return false;
    }
    // Reaps the hub. The result is -1 after SIGKILL and says nothing, so it is not checked.
    hub_->wait(kToolLimitMs);
    if (slaves_ != nullptr) {
        slaves_->wait(kToolLimitMs);  // ends by itself once the line is gone
    }
    SimCanEndpoint_close(watcher_);
    // The steps below can fail before openWatcher(); a null pointer then keeps the closed endpoint
    // from being closed again and makes ok() false.
    watcher_ = nullptr;
    usleep(static_cast<useconds_t>(gapMs * 1000));
    hub_ = std::make_unique<ChildProcess>(std::vector<std::string>{KM_CANLINE_HUB_TOOL, "--root", root_.dir(), "can0"});
    std::string line;
    return hub_->readLine(&line, static_cast<int>(scaledMs(kToolLimitMs))) && startSlaves() && openWatcher();
}

GeneratorTestBoard::~GeneratorTestBoard() {
    if (program_ != nullptr) {
        // The program ends first, while its line and slaves still exist. The members then go in
        // reverse order of declaration: slaves, hub, and the board root last.
        program_->endWith(SIGTERM);
    }
    SimCanEndpoint_close(watcher_);
}

bool GeneratorTestBoard::ok() const { return ok_ && watcher_ != nullptr; }

void GeneratorTestBoard::start() {
    program_ = std::make_unique<CtrlGeneratorProcess>(
        std::vector<std::string>{"--root", root_.dir(), "--service-port", "0", "--customer-port", "0"},
        programEnvironment_);
    // Returns once the port is known or the time is up, which is well before the system is ready;
    // systemReadyPrinted() waits for that.
    servicePort_ = program_->servicePort(static_cast<int>(scaledMs(kPortLineLimitMs)));
}

void GeneratorTestBoard::givePatientSdoTimeout() {
    programEnvironment_.push_back(CtrlGeneratorProcess::patientSdoTimeout());
}

void GeneratorTestBoard::setPlc(bool running) {
    // Opening truncates the old setting, and the temporary stream is closed at the end of the
    // statement, so the file is complete on return.
    std::ofstream(simBoardPath(kSimPlcSetting)) << (running ? kSimPlcRun : kSimPlcStop) << "\n";
}

std::string GeneratorTestBoard::plc(const std::string& command) { return simPlcSend(root(), command); }

std::string GeneratorTestBoard::slaves(const std::string& command) {
    if (slaves_ == nullptr || !slaves_->writeInput(command + "\n")) {
        return "";
    }
    std::string line;
    std::string answer;
    within(kSlaveAnswerLimitMs, [&] {
        // Each poll takes one line; lines that start with neither "ok" nor "error" are other
        // output and are dropped.
        if (slaves_->readLine(&line, 100) && (line.rfind("ok", 0) == 0 || line.rfind("error", 0) == 0)) {
            answer = line;
        }
        return !answer.empty();
    });
    return answer;
}

std::string GeneratorTestBoard::dspBoard(const std::string& command) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = simBoardPath(kSimDspBoardSocket);
    // The structure is zeroed and one byte is left free, so the path stays terminated.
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
        // Reads up to the line feed, which is not part of the answer, or to the end of the
        // connection.
        while (::read(fd, &c, 1) == 1 && c != '\n') {
            answer += c;
        }
    }
    close(fd);
    return answer;
}

bool GeneratorTestBoard::bootUpSeen(long timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        SimCanFrame frame{};
        // In CANopen a node's heartbeat has the same identifier, 0x701 here; the single data byte
        // 0 marks the boot-up, while a heartbeat carries the node's state.
        if (SimCanEndpoint_receive(watcher_, &frame, 100) == 1 && frame.id == kControllerBootUpId &&
            frame.dlc == 1 && frame.data[0] == 0) {
            return true;
        }
    }
    return false;
}

bool GeneratorTestBoard::systemReadyPrinted() {
    return program_ != nullptr &&
           program_->waitForOutput(kGeneratorSystemReadyLine, static_cast<int>(systemReadyLimitMs()));
}

long GeneratorTestBoard::systemReadyLimitMs() { return scaledMs(kGeneratorSystemReadyLimitMs); }

bool GeneratorTestBoard::within(long ms, const std::function<bool()>& condition) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (condition()) {
            return true;
        }
        usleep(kPollPeriodUs);  // the next poll of a remote value
    }
    // A last check after the deadline catches a condition that came true during the final sleep,
    // and means that even a limit of 0 ms checks once.
    return condition();
}
