// Round trips on the user-space CAN line against a simulated CANopen slave:
// an expedited SDO upload and a 64-byte segmented upload answered by the
// simulator in its own thread, against a bare frame pair echoed by a thread
// that does nothing else.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "sim/SimCanopenSlave.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// Each benchmark builds a Line, a hub with a client and a server endpoint, and runs the answering
// side in the line's thread while the bench thread sends a request and waits for the answer. The
// bare echo gives the cost of two line crossings and a thread switch; the SDO benchmarks add the
// simulator's work to that. The simulator is created and started before its thread and destroyed
// after that thread is joined, so the two threads never work on it at once.
constexpr std::uint32_t kRate = 125000;

struct Line {
    std::string dir;
    SimCanHub* hub = nullptr;
    SimCanEndpoint* client = nullptr;
    SimCanEndpoint* server = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;

    Line() {
        std::string pattern = testMakeTempFolder("km09-bench");
        dir = pattern;
        simBoardSetRoot(dir);
        hub = SimCanHub_start("can0", -1, kRate, nullptr);
        client = open("client");
        server = open("server");
    }
    // The thread must be joined before the endpoints close, since it still receives on the server
    // endpoint. The joinable test covers the simulator benchmarks, which have already joined it
    // themselves.
    ~Line() {
        stop = true;
        if (thread.joinable()) thread.join();
        SimCanEndpoint_close(client);
        SimCanEndpoint_close(server);
        SimCanHub_stop(hub);
        std::filesystem::remove_all(dir);
    }
    static SimCanEndpoint* open(const char* name) {
        SimCanEndpoint* e = SimCanEndpoint_open("can0", name);
        SimCanEndpoint_setBitRate(e, kRate);
        SimCanEndpoint_setStarted(e, 1);
        return e;
    }
};

std::uint64_t nowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The context is the server endpoint handed to SimCoSim_Create, so the simulator's answers leave
// from the endpoint its requests arrive on.
void sendToServer(void* context, const SimCanFrame* f) {
    SimCanEndpoint_send(static_cast<SimCanEndpoint*>(context), f);
}

bool receive(SimCanEndpoint* e, SimCanFrame* f) {
    return SimCanEndpoint_receive(e, f, 1000) == 1;
}

void BM_BareFramePairEchoed(benchmark::State& state) {
    Line line;
    line.thread = std::thread([&] {
        SimCanFrame f{};
        while (!line.stop) {
            // The 20 ms limit bounds how long the thread can miss the stop flag once the client
            // has gone quiet.
            if (SimCanEndpoint_receive(line.server, &f, 20) == 1) {
                // Only the id changes, to 0x580 + 5, the answer id of node 5; the request's data
                // goes back as it came.
                f.id = 0x585;
                SimCanEndpoint_send(line.server, &f);
            }
        }
    });
    SimCanFrame req{0x605, 8, {}, {0x40, 0x00, 0x10, 0, 0, 0, 0, 0}};
    std::int64_t lost = 0;
    for (auto _ : state) {
        SimCanEndpoint_send(line.client, &req);
        SimCanFrame answer{};
        if (!receive(line.client, &answer)) ++lost;
    }
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_BareFramePairEchoed)->UseRealTime();

void runSimulator(Line& line, SimCoSim* sim) {
    line.thread = std::thread([&line, sim] {
        SimCanFrame f{};
        while (!line.stop) {
            if (SimCanEndpoint_receive(line.server, &f, 20) == 1) SimCoSim_receive(sim, &f, nowMs());
            // The tick runs on each pass, with or without a frame, so work that depends on time
            // does not wait for traffic.
            SimCoSim_tick(sim, nowMs());
        }
    });
}

SimCoSim* makeSimulator(Line& line) {
    std::string objects = line.dir + "/objects.txt";
    // The 128 hex digits make a DOMAIN value of 64 bytes, too long for an expedited answer.
    std::ofstream(objects) << "0x1000 0 UNSIGNED32 ro 0x191\n0x2000 0 DOMAIN ro "
                           << std::string(128, 'A') << "\n";
    SimCoSim* sim = SimCoSim_Create(sendToServer, line.server);
    std::string error;
    SimCoSim_addNode(sim, 5, objects, &error);
    SimCoSim_start(sim, nowMs());
    SimCanFrame bootUp{};
    // Takes the boot-up frame off the client's queue; left there, it would be read as the answer
    // to the first request.
    receive(line.client, &bootUp);
    return sim;
}

void BM_SdoExpeditedUploadFromTheSimulator(benchmark::State& state) {
    Line line;
    SimCoSim* sim = makeSimulator(line);
    runSimulator(line, sim);
    SimCanFrame req{0x605, 8, {}, {0x40, 0x00, 0x10, 0, 0, 0, 0, 0}};
    std::int64_t lost = 0;
    for (auto _ : state) {
        SimCanEndpoint_send(line.client, &req);
        SimCanFrame answer{};
        // 0x43 marks an expedited answer with 4 data bytes, so an abort (0x80) counts as lost too.
        if (!receive(line.client, &answer) || answer.data[0] != 0x43) ++lost;
    }
    state.counters["lost"] = static_cast<double>(lost);
    line.stop = true;
    // The thread uses sim, so it has to end before the destroy; the join in the destructor of Line
    // would come too late.
    line.thread.join();
    SimCoSim_Destroy(sim);
}
BENCHMARK(BM_SdoExpeditedUploadFromTheSimulator)->UseRealTime();

void BM_SdoSegmentedUpload64BytesFromTheSimulator(benchmark::State& state) {
    Line line;
    SimCoSim* sim = makeSimulator(line);
    runSimulator(line, sim);
    std::int64_t lost = 0;
    for (auto _ : state) {
        SimCanFrame req{0x605, 8, {}, {0x40, 0x00, 0x20, 0, 0, 0, 0, 0}};
        SimCanEndpoint_send(line.client, &req);
        SimCanFrame answer{};
        if (!receive(line.client, &answer)) ++lost;
        bool toggle = false;
        // 64 bytes at 7 per segment take 10 segments (9 x 7 = 63, then 1), so an iteration is 11
        // round trips with the initiate. The toggle bit alternates from 0 and bit 0 of the answer
        // marks the last segment.
        for (bool last = false; !last;) {
            SimCanFrame seg{0x605, 8, {}, {static_cast<std::uint8_t>(toggle ? 0x70 : 0x60), 0, 0, 0, 0, 0, 0, 0}};
            SimCanEndpoint_send(line.client, &seg);
            if (!receive(line.client, &answer)) {
                ++lost;
                break;
            }
            last = (answer.data[0] & 0x01) != 0;
            toggle = !toggle;
        }
    }
    state.counters["lost"] = static_cast<double>(lost);
    line.stop = true;
    line.thread.join();
    SimCoSim_Destroy(sim);
}
BENCHMARK(BM_SdoSegmentedUpload64BytesFromTheSimulator)->UseRealTime();

}  // namespace
