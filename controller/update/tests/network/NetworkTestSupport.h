#ifndef NETWORK_TEST_SUPPORT_H
#define NETWORK_TEST_SUPPORT_H

// A CAN line for the network manager's tests: a board root, a hub hosted by
// the test, the simulated slaves (canopen-slave-sim as a child process), the
// CANopen front of line 1 with the controller as master node 1, and the
// parameter manager with the member table. Without a line (withLine false)
// no front can be started, so OHardware_getCanLine answers null.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "fakes/NetworkTestServices.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"
#include "testsupport/slaveline/LineOneBoard.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CSdoClient.h"

// Waits for the condition, at most ms stretched by the test time scale (the
// slave processes and the manager run slower in a sanitizer build).
template <typename F>
bool waitUntil(F done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The transitions the state-change callback reports, and the configured and operational callbacks' calls.
struct Transitions {
    std::mutex lock;
    std::vector<std::tuple<int, int, int>> seen;
    int configured = 0;
    int operational = 0;

    static void onChange(void* instance, std::int32_t oldState, std::int32_t newState, std::int32_t code) {
        auto* me = static_cast<Transitions*>(instance);
        std::lock_guard<std::mutex> guard(me->lock);
        me->seen.emplace_back(oldState, newState, code);
    }
    static void onConfigured(void* instance) {
        auto* me = static_cast<Transitions*>(instance);
        std::lock_guard<std::mutex> guard(me->lock);
        ++me->configured;
    }
    static void onOperational(void* instance) {
        auto* me = static_cast<Transitions*>(instance);
        std::lock_guard<std::mutex> guard(me->lock);
        ++me->operational;
    }
    std::vector<std::tuple<int, int, int>> list() {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    bool has(int from, int to, int code) {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& t : seen) {
            if (t == std::make_tuple(from, to, code)) {
                return true;
            }
        }
        return false;
    }
    int configuredCount() {
        std::lock_guard<std::mutex> guard(lock);
        return configured;
    }
    int operationalCount() {
        std::lock_guard<std::mutex> guard(lock);
        return operational;
    }
};

// One simulated slave process serving some nodes, each with its objects text.
class SlaveSim {
public:
    SlaveSim(const std::string& dir, const std::vector<std::pair<int, std::string>>& nodes) {
        // The access log goes to a file: nobody reads standard output between commands.
        std::vector<std::string> argv{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", dir, "--log", dir + "/sdo.log", "can0"};
        for (const auto& node : nodes) {
            const std::string file = dir + "/node" + std::to_string(node.first) + ".txt";
            std::ofstream(file) << node.second;
            argv.push_back("--node");
            argv.push_back(std::to_string(node.first));
            argv.push_back("--objects");
            argv.push_back(file);
        }
        child_.reset(new ChildProcess(argv, true, true));
    }
    // Whether the sim started and said so; the wait is bounded only against
    // a hang, since a busy host (or a sanitizer build) starts it slowly.
    bool ready() { return child_->started() && readUntil("ready", nullptr, 30000 * testTimeScale()); }
    bool command(const std::string& text) { return child_->writeInput(text + "\n"); }
    // Reads lines until one contains text; the line in found. The sim
    // answers every command: the bound only ends a hang, so a busy host
    // (or a sanitizer build) does not run out of it.
    bool readUntil(const std::string& text, std::string* found, int ms = scaledMs(20000)) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            if (child_->readLine(&line, 100) && line.find(text) != std::string::npos) {
                if (found != nullptr) {
                    *found = line;
                }
                return true;
            }
        }
        return false;
    }
    // The value the sim answers to "get NODE INDEX SUB", as printed.
    std::string get(int node, std::uint16_t index, int sub) {
        char name[32];
        std::snprintf(name, sizeof name, "ok 0x%04X:%02X = ", index, sub);
        command("get " + std::to_string(node) + " " + std::to_string(index) + " " + std::to_string(sub));
        std::string line;
        if (!readUntil(name, &line)) {
            return "(no answer)";
        }
        line = line.substr(std::string(name).size());
        return line.substr(0, line.find(' '));  // the number without its hexadecimal form
    }
    void kill() { child_->killNow(); }

private:
    std::unique_ptr<ChildProcess> child_;
};

// Objects of a slave as the network manager expects them.
inline std::string slaveObjects(const std::string& deviceTypeZQ, const std::string& extra = "") {
    return "0x1000 0 UNSIGNED32 ro 0x00020191\n"
           "0x5000 0 UNSIGNED32 ro " + deviceTypeZQ + "\n"
           "0x5F50 0 UNSIGNED32 ro 0x11\n"
           "0x5F51 0 UNSIGNED32 ro 0x01000203\n"
           "0x5F52 0 UNSIGNED32 ro 321\n"
           "0x5F53 0 UNSIGNED8 ro 1\n"
           "0x5002 0 UNSIGNED8 rw 0\n"
           "0x1016 0 UNSIGNED8 ro 1\n"
           "0x1016 1 UNSIGNED32 rw 0\n" + extra;
}

// SDO time-out of every client the tests' managers make (also on a reload):
// a slave process that a busy host starves still answers within it, so a
// transfer to an answering slave never times out and no late answer of a
// timed-out transfer meets the next one. Silent slaves are found by the
// identity polls, which keep their own short time-out.
constexpr int kPatientSdoTimeoutMs = 2000;

class NetworkLine : public ::testing::Test {
protected:
    void start(bool withLine, const std::vector<std::pair<int, std::string>>& nodes = {}) {
        serviceRecorder().clear();
        board_.useParameters = recordingServicesSetParameterManager;
        board_.destroyParameters = recordingServicesDestroyParameters;
        std::string error;
        ASSERT_TRUE(openLineOneBoard(&board_, "km09-net", withLine, kPatientSdoTimeoutMs, &error)) << error;
        if (withLine && !nodes.empty()) {
            sim_.reset(new SlaveSim(board_.root->dir(), nodes));
            ASSERT_TRUE(sim_->ready());
        }
        ASSERT_TRUE(startLineOneStack(&board_, kMasterId, &error)) << error;
        CCANopenNetworkManager_setStateChangeCallback(manager_, &transitions_, Transitions::onChange);
        CCANopenNetworkManager_setConfiguredCallback(manager_, &transitions_, Transitions::onConfigured);
        CCANopenNetworkManager_setOperationalCallback(manager_, &transitions_, Transitions::onOperational);
    }

    void TearDown() override { closeLineOneBoard(&board_, [this] { sim_.reset(); }); }

    // Starts the statechart and waits for it to settle in state 4 (or 2).
    void startManager() {
        ASSERT_EQ(1, CCANopenNetworkManager_startBehavior(manager_));
        ASSERT_TRUE(waitUntil([&] {
            const int s = CCANopenNetworkManager_getState(manager_);
            return s == eNetworkWaitAssignment || s == eNetworkNoLine;
        }));
    }

    // Queues an event and waits until the manager has handled it.
    template <typename Event>
    void send(Event* event) {
        ASSERT_NE(nullptr, event);
        frameworkSendEvent(&manager_->ric_reactive, &event->ric_event, nullptr);
        ASSERT_EQ(1, frameworkTaskWaitIdle(&manager_->ric_task, scaledMs(9000)));
    }

    // Writes an assignment list at a board path and answers the path.
    std::string writeList(const std::string& body, const std::string& name = "/opt/ZQ/prog/config/test.xml") {
        SimTestRoot::writeFile(name, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                     "<network line=\"1\" version=\"0.1\">\n" + body + "</network>\n");
        return name;
    }

    std::uint32_t readU32(std::uint16_t index, std::uint8_t sub) {
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(0, CParameterManager_getValue(parameters_, index, sub, &value, sizeof value)) << index;
        return value;
    }
    std::uint8_t readU8(std::uint16_t index, std::uint8_t sub) {
        std::uint8_t value = 0xEE;
        EXPECT_EQ(0, CParameterManager_getValue(parameters_, index, sub, &value, sizeof value)) << index;
        return value;
    }
    std::int32_t nodeState(int id) {
        std::lock_guard<std::mutex> guard(manager_->tableLock);
        return manager_->nodeState[id];
    }
    void setNodeState(int id, std::int32_t state) {
        std::lock_guard<std::mutex> guard(manager_->tableLock);
        manager_->nodeState[id] = state;
    }

    static constexpr std::uint8_t kMasterId = 1;
    LineOneBoard board_;
    std::unique_ptr<SlaveSim> sim_;
    CParameterManager*& parameters_ = board_.parameters;
    CCANopenNetworkManager*& manager_ = board_.manager;
    Transitions transitions_;
};

#endif
