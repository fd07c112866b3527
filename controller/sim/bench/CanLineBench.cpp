// Frames per second on the user-space CAN line (endpoint -> hub -> endpoint)
// against a bare Unix socket pair carrying the same 16-byte record.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// Both benchmarks push a burst of 64 frames in one direction and then drain it, all from the
// bench's own thread, so one iteration costs 64 sends and 64 receives. The burst is the unit of
// work for both, which keeps their frame rates comparable.
constexpr int kBurst = 64;

void BM_LineEndpointToEndpoint(benchmark::State& state) {
    std::string pattern = testMakeTempFolder("km09-bench");
    std::string dir = pattern;
    simBoardSetRoot(dir);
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
    std::int64_t lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) SimCanEndpoint_send(a, &f);
        for (int i = 0; i < kBurst; ++i) {
            // A frame counts as lost when the receive does not return 1 or when what arrives
            // carries the error flag. A nonzero counter means the rate was measured on a line that
            // dropped traffic.
            if (SimCanEndpoint_receive(b, &f, 1000) != 1 || (f.id & kSimCanErrFlag)) ++lost;
        }
    }
    // Items are frames, not bursts: 10 iterations report 640 items.
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["lost"] = static_cast<double>(lost);
    SimCanEndpoint_close(a);
    SimCanEndpoint_close(b);
    SimCanHub_stop(hub);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LineEndpointToEndpoint)->UseRealTime();

void BM_BareUnixSocketPair(benchmark::State& state) {
    int fds[2];
    // SOCK_SEQPACKET keeps record boundaries, so each recv takes exactly one sent frame, as on the
    // CAN line.
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
    SimCanFrame f{};
    f.id = 0x181;
    f.dlc = 8;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) benchmark::DoNotOptimize(send(fds[0], &f, sizeof f, 0));
        for (int i = 0; i < kBurst; ++i) benchmark::DoNotOptimize(recv(fds[1], &f, sizeof f, 0));
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    close(fds[0]);
    close(fds[1]);
}
BENCHMARK(BM_BareUnixSocketPair)->UseRealTime();

}  // namespace
