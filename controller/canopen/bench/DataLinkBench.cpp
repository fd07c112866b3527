// Frames per second from a peer endpoint through the receive task, the
// ring and the frame dispatch, against the line's own endpoint-to-endpoint
// rate measured the same way (bursts of 64 frames).

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "canopen/CANDriver.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// Both benchmarks send bursts of this size, so their items per second compare directly.
constexpr int kBurst = 64;

std::mutex g_lock;
std::condition_variable g_arrived;
long g_indications = 0;
long g_dispatched = 0;

// Runs for a received frame and only wakes the benchmark loop; the frame itself is taken from the
// ring by NMT_DispatchFrame.
void onFrame(std::uint8_t) {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_indications;
    g_arrived.notify_one();
}
// Reports a fixed own state, because CANopen exchanges PDOs only in the operational state.
std::uint8_t operational(std::uint8_t) { return NMT_STATE_OPERATIONAL; }
std::uint8_t countPdo(std::uint8_t, std::uint16_t, std::uint8_t, const std::uint8_t*) {
    ++g_dispatched;
    return 0;
}

// Makes a fresh folder the board root; the calling benchmark removes it at its end.
std::string makeRoot() {
    std::string pattern = testMakeTempFolder("km09-bench");
    std::string dir = pattern;
    simBoardSetRoot(dir);
    return dir;
}

void BM_PeerThroughRingAndDispatch(benchmark::State& state) {
    std::string dir = makeRoot();
    SimCanHub* hub = SimCanHub_start("can0", -1, 125000, nullptr);
    DLL_InitLines();
    DLL_SetRxCallback(onFrame);
    while (DLL_ResetController(0, DLL_RESET_FULL) == CAN_NOT_FINISHED) {
    }
    // Index 4 has to stand for the 125000 bit/s that the hub and the peer use.
    DLL_SetBitRate(0, 4);
    SimCanHub_waitEndpoints(hub, "ctrl", 1, 125000, 3000);
    // The identifier must equal the one the peer sends: 0x181 is 0x180 plus node 1, the first
    // transmit PDO of that node.
    DLL_RegisterCobId(0, 0x181, 0, DLL_KIND_PLAIN, 0x0001);
    NMT_DispatchHandlers h{};
    h.ownState = operational;
    h.pdoReceive = countPdo;
    NMT_SetDispatchHandlers(&h);
    SimCanEndpoint* peer = SimCanEndpoint_open("can0", "peer");
    SimCanEndpoint_setBitRate(peer, 125000);
    SimCanEndpoint_setStarted(peer, 1);
    SimCanFrame f{};
    f.id = 0x181;
    f.dlc = 8;
    g_dispatched = 0;
    long target = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) SimCanEndpoint_send(peer, &f);
        // The target accumulates like g_dispatched, which is zeroed only before the loop: after
        // the third burst both stand at 192.
        target += kBurst;
        while (g_dispatched < target) {
            if (NMT_DispatchFrame(0) == NMT_DISPATCH_EMPTY) {
                std::unique_lock<std::mutex> guard(g_lock);
                // A frame may arrive between the empty result and this wait, and its notification
                // is then missed; the 1 ms limit makes the loop look at the ring again.
                g_arrived.wait_for(guard, std::chrono::milliseconds(1));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["ring_full"] = (DLL_GetCanStatus(0) & CAN_STATUS_RING_FULL) ? 1 : 0;
    NMT_SetDispatchHandlers(nullptr);
    CAN_CloseSocket(0);
    SimCanEndpoint_close(peer);
    SimCanHub_stop(hub);
    std::filesystem::remove_all(dir);
}
// Wall-clock time, since part of the work happens outside the benchmark's own thread and CPU time
// would leave out the waiting.
BENCHMARK(BM_PeerThroughRingAndDispatch)->UseRealTime();

void BM_LineEndpointToEndpoint(benchmark::State& state) {
    std::string dir = makeRoot();
    SimCanHub* hub = SimCanHub_start("can0", -1, 125000, nullptr);
    SimCanEndpoint* a = SimCanEndpoint_open("can0", "a");
    SimCanEndpoint* b = SimCanEndpoint_open("can0", "b");
    for (auto* e : {a, b}) {
        SimCanEndpoint_setBitRate(e, 125000);
        SimCanEndpoint_setStarted(e, 1);
    }
    SimCanFrame f{};
    f.id = 0x181;
    f.dlc = 8;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) SimCanEndpoint_send(a, &f);
        // Receives into the frame that is also sent; the next burst therefore repeats what
        // arrived.
        for (int i = 0; i < kBurst; ++i) SimCanEndpoint_receive(b, &f, 1000);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    SimCanEndpoint_close(a);
    SimCanEndpoint_close(b);
    SimCanHub_stop(hub);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LineEndpointToEndpoint)->UseRealTime();

}  // namespace
