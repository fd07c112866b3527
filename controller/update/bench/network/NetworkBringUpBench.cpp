// Bring-up of a CANopen network by the network manager against simulated
// slaves (canopen-slave-sim), side by side in one run:
//   BM_BringUp17Nodes         load and configuration of master 1 and slaves 2..17
//   BM_SdoRoundTrip           one SDO read of a slave through its client, the
//                             unit the bring-up is made of (the ratio of the two,
//                             divided by the number of transfers of a bring-up, shows
//                             what the manager adds on top of its transfers)
//   BM_ConfigureWithMissingOptionalSlave / BM_ConfigureAllPresent
//                             the cost of one optional slave that does not answer

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRMaster.h"
#include "update/tests/network/fakes/NetworkTestServices.h"
#include "framework/Framework.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenNetworkManager.h"

namespace {

// Slaves 2..16 and the optional slave 40: with the master a network of 17 nodes.
constexpr int kFirstSlave = 2;
constexpr int kLastSlave = 16;
constexpr int kOptionalSlave = 40;

const char kObjects[] =
    "0x1000 0 UNSIGNED32 ro 0x00020191\n"
    "0x5000 0 UNSIGNED32 ro $NODEID\n"
    "0x5F50 0 UNSIGNED32 ro 1\n0x5F51 0 UNSIGNED32 ro 2\n0x5F52 0 UNSIGNED32 ro 3\n0x5F53 0 UNSIGNED8 ro 1\n"
    "0x1016 0 UNSIGNED8 ro 1\n0x1016 1 UNSIGNED32 rw 0\n";

// One line for the whole run: hub, one sim process with every slave, front,
// parameters, and one manager loaded with the list.
struct Line {
    SimTestRoot root{"km09-netbench"};
    SimCanHub* hub = nullptr;
    std::unique_ptr<ChildProcess> sim;
    CParameterManager* parameters = nullptr;
    CCANopenNetworkManager* manager = nullptr;
    double bringUpSeconds = 0;
    long bringUpTransfers = 0;

    Line() {
        unsetenv("KM09_CAN_BACKEND");
        std::string error;
        hub = SimCanHub_start("can0", -1, 125000, &error);
        const std::string file = root.dir() + "/slave.txt";
        std::ofstream(file) << kObjects;
        std::vector<std::string> argv{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root.dir(), "--log", logFile(), "can0"};
        for (int id = kFirstSlave; id <= kLastSlave; ++id) {
            argv.push_back("--node");
            argv.push_back(std::to_string(id));
        }
        argv.push_back("--node");
        argv.push_back(std::to_string(kOptionalSlave));
        argv.push_back("--objects");
        argv.push_back(file);
        sim.reset(new ChildProcess(argv, true, true));
        waitFor("ready");
        OHardware_init();
        NMT_ResetLines();
        OHardware_setCanLineConfig(1, kCanLineDefaultBaudCode, 1);
        OCANopenPackage_init();
        frameworkInit();
        parameters = CParameterManager_Create();
        recordingServicesSetParameterManager(parameters);

        std::string body = "<?xml version=\"1.0\"?>\n<network version=\"0.1\">\n"
                           "  <master nodeId=\"1\" heartbeatTime=\"100\"/>\n";
        for (int id = kFirstSlave; id <= kLastSlave; ++id) {
            body += "  <slave nodeId=\"" + std::to_string(id) + "\" heartbeatTime=\"200\"/>\n";
        }
        body += "  <slave nodeId=\"" + std::to_string(kOptionalSlave) + "\" nmtOptional=\"yes\"/>\n</network>\n";
        SimTestRoot::writeFile(kPath, body);

        // The bring-up: start, load and configure, timed once.
        const long before = transfers();
        const auto begin = std::chrono::steady_clock::now();
        manager = CCANopenNetworkManager_Create(1, 0);
        CCANopenNetworkManager_startBehavior(manager);
        frameworkTaskWaitIdle(&manager->ric_task, 10000);
        send(evLoadNetworkAssignment_Create(kPath));
        send(evNetworkConfigure_Create());
        bringUpSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        bringUpTransfers = transfers() - before;
    }

    std::string logFile() const { return root.dir() + "/sdo.log"; }
    // SDO transfers the slaves have served so far (one log line each).
    long transfers() const {
        std::ifstream in(logFile());
        long count = 0;
        std::string line;
        while (std::getline(in, line)) {
            count += line.rfind("sdo node", 0) == 0 ? 1 : 0;
        }
        return count;
    }
    void waitFor(const std::string& text) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end && !(sim->readLine(&line, 100) && line.find(text) != std::string::npos)) {
        }
    }
    void command(const std::string& text) {
        sim->writeInput(text + "\n");
        waitFor("ok");
    }
    template <typename Event>
    void send(Event* event) {
        frameworkSendEvent(&manager->ric_reactive, &event->ric_event, nullptr);
        frameworkTaskWaitIdle(&manager->ric_task, 60000);
    }

    static constexpr const char* kPath = "/opt/ZQ/prog/config/bench.xml";
};

Line& line() {
    static Line* instance = new Line;  // lives until the process ends, with the stack's tasks
    return *instance;
}

void BM_BringUp17Nodes(benchmark::State& state) {
    Line& l = line();
    for (auto _ : state) {
        state.SetIterationTime(l.bringUpSeconds);
    }
    state.counters["slaveSdoTransfers"] = static_cast<double>(l.bringUpTransfers);
    if (CCANopenNetworkManager_getState(l.manager) != eNetworkConfigured) {
        state.SkipWithError("not configured");
    }
}

void BM_SdoRoundTrip(benchmark::State& state) {
    CSdoClient* client = CCANopenNetworkManager_getSdoClient(line().manager, kFirstSlave);
    for (auto _ : state) {
        std::uint32_t value = 0;
        if (CANopenNode_readU32(client, 0x1000, 0, &value) != 0) {
            state.SkipWithError("read failed");
        }
    }
}

// Back to "loaded" and configured again, with the optional slave answering or silent.
void configure(benchmark::State& state, bool silent) {
    Line& l = line();
    l.command(std::string("silence ") + std::to_string(kOptionalSlave) + (silent ? " on" : " off"));
    for (auto _ : state) {
        state.PauseTiming();
        l.send(evNetworkPreOperational_Create());
        state.ResumeTiming();
        l.send(evNetworkConfigure_Create());
    }
    if (CCANopenNetworkManager_getState(l.manager) != eNetworkConfigured) {
        state.SkipWithError("not configured");
    }
}

void BM_ConfigureAllPresent(benchmark::State& state) { configure(state, false); }
void BM_ConfigureWithMissingOptionalSlave(benchmark::State& state) { configure(state, true); }

}  // namespace

BENCHMARK(BM_BringUp17Nodes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdoRoundTrip)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigureAllPresent)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigureWithMissingOptionalSlave)->Iterations(3)->Unit(benchmark::kMillisecond);
