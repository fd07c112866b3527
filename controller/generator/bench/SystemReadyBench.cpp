// ctrl_generator from its start to system ready (5110 = 3) on a board set
// up as scripts/run.sh sets it up, for one and eight modules, beside the
// steps on its way, each timed from the same start in the same run:
//   chain_s    the creation chain up to the open service port,
//   line_s     the controller's boot-up on the CAN line,
//   network_s  the module network operational (5129 = 1),
//   mdf_s      the PLC connected and the module data downloaded (5130 = 2),
//   ready_s    5110 = 3.
// The steps are polled over the service port every 20 ms, so they carry that
// much uncertainty. A watcher on the line counts the SDO round trips of the
// network step (boot-up to 5129 = 1) and of the module-data step (to 5130 =
// 2); each step's floor is its round trips at what one costs the line:
// the two 8-byte frames on the wire at the line's bit rate plus the median
// round trip of a bare echo through the same hub, measured in the same run
// (network_floor_s, mdf_floor_s, sdo_floor_us). The board is that of the
// process tests (GeneratorTestBoard), the program runs with their patient
// SDO time-out.
// Second, one 5115 read over TCP (built by the root's observer on every
// read) against a plain parameter read (5110), side by side, one client and
// five clients.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "sim/SimCanLine.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"
#include "../tests/GeneratorClients.h"

namespace {

using generatortest::Bytes;
using generatortest::connectTo;
using generatortest::frameExchange;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBootUpId = 0x701;
constexpr long kPollMs = 20;
constexpr long kReadyLimitMs = 180000;
constexpr std::uint32_t kLineBitRate = 125000;
// A classic data frame of 8 bytes without stuffing: 111 bits.
constexpr double kFrameBits = 111.0;
constexpr int kEchoRounds = 400;
constexpr std::uint32_t kEchoId = 0x7E0;   // no slave of the line listens to it

Bytes readRequest(std::uint16_t index) {
    return {0x06, 0x00, 0x01, static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8), 0x01,
            0xFF};
}

int readByte(int fd, std::uint16_t index) {
    const Bytes answer = frameExchange(fd, readRequest(index));
    return answer.size() >= 9 && answer[6] == 0 ? answer[8] : -1;
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// An SDO request of the master (node 1) to a slave's server.
bool isSdoRequest(const SimCanFrame& frame) {
    const std::uint32_t id = frame.id & kSimCanSffMask;
    return (frame.id & (kSimCanEffFlag | kSimCanRtrFlag | kSimCanErrFlag)) == 0 && id > 0x600 && id < 0x680;
}

// The median round trip in seconds of a frame through the line's hub to an
// endpoint that sends it straight back: what one SDO costs the line besides
// its frames' bits. 0 when the line does not carry it.
double echoRoundTrip() {
    SimCanEndpoint* client = SimCanEndpoint_open("can0", "echo client");
    SimCanEndpoint* server = SimCanEndpoint_open("can0", "echo server");
    double result = 0;
    if (client != nullptr && server != nullptr) {
        for (SimCanEndpoint* e : {client, server}) {
            SimCanEndpoint_setBitRate(e, kLineBitRate);
            SimCanEndpoint_setStarted(e, 1);
        }
        std::thread echo([server] {
            SimCanFrame frame{};
            for (int n = 0; n < kEchoRounds;) {
                if (SimCanEndpoint_receive(server, &frame, 2000) != 1) {
                    return;
                }
                if ((frame.id & kSimCanSffMask) == kEchoId) {
                    frame.id = kEchoId + 1;
                    SimCanEndpoint_send(server, &frame);
                    ++n;
                }
            }
        });
        std::vector<double> trips;
        SimCanFrame frame{};
        for (int n = 0; n < kEchoRounds; ++n) {
            SimCanFrame request{};
            request.id = kEchoId;
            request.dlc = 8;
            const Clock::time_point sent = Clock::now();
            SimCanEndpoint_send(client, &request);
            bool back = false;
            while (!back && SimCanEndpoint_receive(client, &frame, 2000) == 1) {
                back = (frame.id & kSimCanSffMask) == kEchoId + 1;
            }
            if (!back) {
                break;
            }
            trips.push_back(seconds(sent, Clock::now()));
        }
        echo.join();
        if (!trips.empty()) {
            std::sort(trips.begin(), trips.end());
            result = trips[trips.size() / 2];
        }
    }
    if (client != nullptr) {
        SimCanEndpoint_close(client);
    }
    if (server != nullptr) {
        SimCanEndpoint_close(server);
    }
    return result;
}

void startToSystemReady(benchmark::State& state, unsigned modules) {
    for (auto _ : state) {
        // The board as the process tests have it (scripts/run.sh's set-up).
        GeneratorTestBoard board(modules, 0, kLineBitRate, true);
        SimCanEndpoint* watcher = board.ok() ? SimCanEndpoint_open("can0", "step watcher") : nullptr;
        if (watcher == nullptr) {
            state.SkipWithError("no board");
            return;
        }
        SimCanEndpoint_setBitRate(watcher, kLineBitRate);
        SimCanEndpoint_setStarted(watcher, 1);
        // A patient SDO time-out: on a busy host a transfer that the starved
        // slaves answer late would start its whole step again, and the
        // figure would measure the load rather than the program.
        board.givePatientSdoTimeout();

        const Clock::time_point start = Clock::now();
        board.start();
        const std::uint16_t port = board.servicePort();
        const Clock::time_point chain = Clock::now();
        const int fd = port == 0 ? -1 : connectTo(port);
        if (fd < 0) {
            SimCanEndpoint_close(watcher);
            state.SkipWithError("no service port");
            return;
        }
        Clock::time_point lineUp{}, network{}, mdf{}, ready{};
        double networkTrips = 0, mdfTrips = 0;
        const Clock::time_point end = start + std::chrono::milliseconds(kReadyLimitMs);
        while (ready == Clock::time_point{} && Clock::now() < end) {
            SimCanFrame frame{};
            while (SimCanEndpoint_receive(watcher, &frame, 0) == 1) {
                if (lineUp == Clock::time_point{} && frame.id == kBootUpId) {
                    lineUp = Clock::now();
                }
                if (isSdoRequest(frame)) {
                    (network == Clock::time_point{} ? networkTrips : mdfTrips) += 1;
                }
            }
            if (network == Clock::time_point{} && readByte(fd, kParamApplStatusSystemCan) == kApplStatusReady) {
                network = Clock::now();
            }
            if (mdf == Clock::time_point{} && readByte(fd, kParamPbMdfStatus) == kPbMdfDone) {
                mdf = Clock::now();
            }
            if (readByte(fd, kParamSystemStatus) == kSystemStateReady) {
                ready = Clock::now();
            }
            pollfd none{-1, 0, 0};
            poll(&none, 0, static_cast<int>(kPollMs));  // the next sample
        }
        close(fd);
        SimCanEndpoint_close(watcher);
        board.program()->endWith(SIGTERM);
        const double echo = echoRoundTrip();
        if (ready == Clock::time_point{}) {
            auto at = [start](Clock::time_point t) {
                return t == Clock::time_point{} ? std::string("-") : std::to_string(seconds(start, t)) + " s";
            };
            const std::string steps = "not ready in time (line " + at(lineUp) + ", network " + at(network) +
                                      ", module data " + at(mdf) + ")";
            state.SkipWithError(steps.c_str());
            return;
        }
        state.counters["chain_s"] = seconds(start, chain);
        state.counters["line_s"] = lineUp == Clock::time_point{} ? 0 : seconds(start, lineUp);
        state.counters["network_s"] = seconds(start, network);
        state.counters["mdf_s"] = seconds(start, mdf);
        state.counters["ready_s"] = seconds(start, ready);
        const Clock::time_point stepStart = lineUp == Clock::time_point{} ? chain : lineUp;
        const double perSdo = 2 * kFrameBits / kLineBitRate + echo;
        state.counters["network_step_s"] = seconds(stepStart, network);
        state.counters["mdf_step_s"] = seconds(network, mdf);
        state.counters["network_round_trips"] = networkTrips;
        state.counters["mdf_round_trips"] = mdfTrips;
        state.counters["sdo_floor_us"] = perSdo * 1e6;
        state.counters["echo_us"] = echo * 1e6;
        state.counters["network_floor_s"] = networkTrips * perSdo;
        state.counters["mdf_floor_s"] = mdfTrips * perSdo;
        state.SetIterationTime(seconds(start, ready));
    }
}

void BM_StartToSystemReady1Module(benchmark::State& state) { startToSystemReady(state, 1); }
void BM_StartToSystemReady8Modules(benchmark::State& state) { startToSystemReady(state, 8); }

// --- a 5115 read against a plain read ------------------------------------------------

CtrlGeneratorProcess* generator() {
    static std::unique_ptr<CtrlGeneratorProcess> process = [] {
        auto started = CtrlGeneratorProcess::startOnTemporaryBoard();
        if (started != nullptr && (!started->started() || started->servicePort() == 0)) {
            started.reset();
        }
        return started;
    }();
    return process.get();
}

void readLoop(benchmark::State& state, std::uint16_t index) {
    CtrlGeneratorProcess* program = generator();
    const Bytes request = readRequest(index);
    // a slot of the previous run's clients may still be closing: a new
    // connection over the five is closed at once, so connect until answered
    int fd = -1;
    for (int attempt = 0; attempt < 40 && program != nullptr && fd < 0; ++attempt) {
        fd = connectTo(program->servicePort());
        if (fd >= 0 && frameExchange(fd, request).size() < 9) {
            close(fd);
            fd = -1;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 50);
        }
    }
    if (fd < 0) {
        state.SkipWithError("no service port");
        return;
    }
    std::vector<double> trips;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const Bytes answer = frameExchange(fd, request);
        trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (answer.size() < 9) {
            std::string bytes;
            for (std::uint8_t b : answer) {
                bytes += std::to_string(b) + " ";
            }
            state.SkipWithError(("no value in the answer: " + bytes).c_str());
            break;
        }
    }
    close(fd);
    if (!trips.empty()) {
        std::sort(trips.begin(), trips.end());
        state.counters["median_us"] = trips[trips.size() / 2];
        state.counters["p99_us"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
    }
    state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Floor_ReadSystemStatus(benchmark::State& state) { readLoop(state, kParamSystemStatus); }
void BM_ReadGeneratorStatus(benchmark::State& state) { readLoop(state, kParamGeneratorStatus); }

BENCHMARK(BM_Floor_ReadSystemStatus)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReadGeneratorStatus)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Floor_ReadSystemStatus)->Threads(5)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReadGeneratorStatus)->Threads(5)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_StartToSystemReady1Module)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StartToSystemReady8Modules)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
