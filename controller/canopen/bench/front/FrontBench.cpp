// Figures of the CANopen front on the generator firmware's one-line stack
// (master node 1 on the user-space line "can0" of a temporary board root),
// each beside its baselines in the same run:
//   - an expedited SDO read of node 5 through the front (request, result)
//     against the same read as a bare command 80 to the main task, and
//     against a bare frame pair between two endpoints of the line (the
//     request frame to node 5's endpoint and its answer back), node 5 being
//     one answering thread for all three;
//   - the latency from a receive PDO frame sent by a peer to the value
//     callback of the parameter bound to the variable it maps.
// Each benchmark reports the load average of the host at its end.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "base/ByteOrder.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/CRTMainTask.h"
#include "canopen/CRTSdoRequest.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint32_t kBitRate = 125000;
constexpr std::uint8_t kMasterNode = 1;
constexpr std::uint8_t kSlaveNode = 5;
constexpr std::uint16_t kBoundParameter = 5102;

void reportLoad(benchmark::State& state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load1"] = load[0];
}

// Node 5: answers every SDO request frame with an expedited upload of four bytes.
struct AnsweringNode {
    AnsweringNode()
    {
        endpoint = SimCanEndpoint_open("can0", "node5");
        SimCanEndpoint_setBitRate(endpoint, kBitRate);
        SimCanEndpoint_setStarted(endpoint, 1);
        thread = std::thread([this] {
            SimCanFrame f{};
            while (!done) {
                if (SimCanEndpoint_receive(endpoint, &f, 10) != 1 || f.id != 0x600u + kSlaveNode)
                    continue;
                SimCanFrame a{};
                a.id = 0x580u + kSlaveNode;
                a.dlc = 8;
                a.data[0] = 0x43;
                a.data[1] = f.data[1];
                a.data[2] = f.data[2];
                a.data[3] = f.data[3];
                a.data[4] = 0x91;
                a.data[5] = 0x01;
                a.data[6] = 0x02;
                SimCanEndpoint_send(endpoint, &a);
            }
        });
    }
    ~AnsweringNode()
    {
        done = true;
        thread.join();
        SimCanEndpoint_close(endpoint);
    }
    SimCanEndpoint* endpoint = nullptr;
    std::atomic<bool> done{false};
    std::thread thread;
};

struct ValueSignal {
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t count = 0;
};

int onValue(void* instance, std::uint16_t, const void*, std::uint16_t)
{
    ValueSignal* s = static_cast<ValueSignal*>(instance);
    std::lock_guard<std::mutex> g(s->lock);
    ++s->count;
    s->changed.notify_all();
    return 0;
}

// The line started once for the run through the front, node 5 answering,
// receive PDO 1 (0x185) of the master mapping 0xA580:01, bound to a parameter.
struct Line {
    Line()
    {
        std::string pattern = testMakeTempFolder("km09-frontbench");
        dir = pattern;
        simBoardSetRoot(dir);
        hub = SimCanHub_start("can0", -1, kBitRate, nullptr);
        node = new AnsweringNode();
        front = CCANopenFront_Create();
        const CCANopenLineStart start{0, "can0", 4, kMasterNode};
        if (!hub || CCANopenFront_startLine(front, &start) != 0)
            return;
        for (int k = 0; k < 5000 && !CCANopenFront_isRunning(front); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!CCANopenFront_isRunning(front))
            return;
        sdoMailbox = CRT_CreateMailbox(4, CRT_SDO_MESSAGE_SIZE, "bench SDO");
        CCANopenFront_setValueCallback(front, &values, onValue);
        CCANopenFront_writeNetworkVariable(front, 0xA580, 1, kBoundParameter);
        struct Write {
            std::uint16_t index;
            std::uint8_t sub;
            std::uint32_t value;
            std::uint8_t size;
        };
        const Write pdo[] = {
            {0x1400, 1, 0x80000185, 4}, {0x1600, 0, 0, 1},     {0x1600, 1, 0xA5800110, 4},
            {0x1600, 0, 1, 1},          {0x1400, 2, 255, 1},   {0x1400, 1, 0x185, 4},
        };
        ok = true;
        for (const Write& w : pdo)
            ok = ok && ownWrite(w.index, w.sub, w.value, w.size) == 0;
        peer = SimCanEndpoint_open("can0", "peer");
        SimCanEndpoint_setBitRate(peer, kBitRate);
        SimCanEndpoint_setStarted(peer, 1);
    }
    ~Line()
    {
        USR_Terminate();
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        CAN_CloseSocket(0);
        delete node;
        if (peer)
            SimCanEndpoint_close(peer);
        if (sdoMailbox)
            CRT_DeleteMailbox(sdoMailbox);
        CCANopenFront_Destroy(front);
        if (hub)
            SimCanHub_stop(hub);
        std::filesystem::remove_all(dir);
    }
    // A download into the master's own dictionary through the front.
    int ownWrite(std::uint16_t index, std::uint8_t sub, std::uint32_t value, std::uint8_t size)
    {
        std::uint8_t bytes[4] = {};
        for (int k = 0; k < size; ++k)
            bytes[k] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - k)));
        CCANopenSdoRequest r{};
        r.nodeId = kMasterNode;
        r.index = index;
        r.subindex = sub;
        r.direction = kSdoWrite;
        r.data = bytes;
        r.size = size;
        r.timeout = 1000;
        const int slot = CCANopenFront_sdoRequest(front, &r);
        return slot < 0 ? -1 : CCANopenFront_sdoResult(front, slot, 2000, nullptr);
    }

    std::string dir;
    SimCanHub* hub = nullptr;
    AnsweringNode* node = nullptr;
    SimCanEndpoint* peer = nullptr;
    CCANopenFront* front = nullptr;
    CRT_Mailbox* sdoMailbox = nullptr;
    ValueSignal values;
    bool ok = false;
};

Line& line()
{
    static Line running;
    return running;
}

void BM_SdoReadThroughTheFront(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line did not start");
        return;
    }
    std::uint8_t value[4] = {};
    std::uint8_t size = 0;
    CCANopenSdoRequest r{};
    r.nodeId = kSlaveNode;
    r.index = 0x1000;
    r.direction = kSdoRead;
    r.dataType = 7;
    r.status = &size;
    r.data = value;
    r.size = 4;
    r.timeout = 1000;
    int failed = 0;
    for (auto _ : state) {
        CCANopenFront_lock(line().front);
        const int slot = CCANopenFront_sdoRequest(line().front, &r);
        failed += CCANopenFront_sdoResult(line().front, slot, 1000, nullptr) != 0;
        CCANopenFront_unlock(line().front);
    }
    if (failed)
        state.SkipWithError("a read failed");
    reportLoad(state);
}
BENCHMARK(BM_SdoReadThroughTheFront)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SdoReadByCommand80(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line did not start");
        return;
    }
    std::uint8_t value[4] = {};
    std::uint8_t size = 0;
    int failed = 0;
    for (auto _ : state) {
        CCANopenCommandMessage m{};
        m.command = CRT_CMD_SDO_ACCESS;
        CCANopenSdoTransfer& t = m.p.sdo.transfer;
        t.node = kSlaveNode;
        t.channel = 1;
        t.direction = kSdoDirectionUpload;
        t.index = 0x1000;
        t.size = 4;
        t.dataType = 7;
        t.data = value;
        t.timeout = 1000;
        t.sizeOut = &size;
        m.p.sdo.sdoResponse = line().sdoMailbox;
        CRT_SendCommand(&m);
        CCANopenSdoMessage c{};
        std::uint8_t result = 255;
        CRT_ReceiveSdoConfirmation(line().sdoMailbox, &c, 1000, &result);
        failed += result != 0;
    }
    if (failed)
        state.SkipWithError("a read failed");
    reportLoad(state);
}
BENCHMARK(BM_SdoReadByCommand80)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Drops what the peer endpoint has heard so far.
void drainPeer()
{
    SimCanFrame f{};
    while (SimCanEndpoint_receive(line().peer, &f, 0) == 1) {
    }
}

void BM_BareFramePairOnTheLine(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line did not start");
        return;
    }
    drainPeer();
    SimCanFrame request{};
    request.id = 0x600u + kSlaveNode;
    request.dlc = 8;
    request.data[0] = 0x40;
    request.data[2] = 0x10;
    int lost = 0;
    for (auto _ : state) {
        SimCanEndpoint_send(line().peer, &request);
        SimCanFrame f{};
        bool answered = false;
        while (!answered && SimCanEndpoint_receive(line().peer, &f, 1000) == 1)
            answered = f.id == 0x580u + kSlaveNode;
        lost += !answered;
    }
    if (lost)
        state.SkipWithError("an answer was lost");
    reportLoad(state);
}
BENCHMARK(BM_BareFramePairOnTheLine)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReceivePdoToValueCallback(benchmark::State& state)
{
    if (!line().ok) {
        state.SkipWithError("line did not start");
        return;
    }
    SimCanFrame pdo{};
    pdo.id = 0x185;
    pdo.dlc = 2;
    int lost = 0;
    std::uint16_t n = 0;
    for (auto _ : state) {
        ValueSignal& s = line().values;
        std::unique_lock<std::mutex> g(s.lock);
        const std::uint64_t before = s.count;
        g.unlock();
        ++n;
        pdo.data[0] = static_cast<std::uint8_t>(n);
        pdo.data[1] = static_cast<std::uint8_t>(n >> 8);
        SimCanEndpoint_send(line().peer, &pdo);
        g.lock();
        lost += !s.changed.wait_for(g, std::chrono::seconds(1), [&] { return s.count != before; });
    }
    if (lost)
        state.SkipWithError("a value did not arrive");
    reportLoad(state);
}
BENCHMARK(BM_ReceivePdoToValueCallback)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
