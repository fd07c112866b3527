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
// The module-data step also holds waits that are the generator's own
// design: it starts on the PLC's error reset (plc_s, 5130 leaving 0), each
// of its three download steps runs 500 ms after its state is entered, and
// every channel is followed by a 5 ms pause (mdf_fixed_waits_s). Its
// transfers (mdf_transfer_s) are the time from the download's first SDO
// request to its last answer, as the watcher saw them, less those waits;
// their floor is their own round trips (mdf_transfer_floor_s). ready_wait_s
// is the time from the download's end to system ready: the root tests
// readiness once a second.
// Second, one 5115 read over TCP (built by the root's observer on every
// read) against a plain parameter read (5110), side by side, one client and
// five clients.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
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
// The download's fixed waits: the timer of each of its three steps and the
// pause after every channel, of which the system block has 14 AI and 8 DIO
// channels, every module 19 AI and 8 DIO channels, and the AO block 4.
constexpr double kDownloadStepDelayS = 0.5;
constexpr int kDownloadSteps = 3;
constexpr double kChannelPauseS = 0.005;
constexpr int kSystemChannels = 14 + 8 + 4;
constexpr int kModuleChannels = 19 + 8;
// Between the network step's last SDO and the download's first there is at
// least one step timer; a silence this long on the line marks the latter.
constexpr double kDownloadSilenceS = 0.45;
constexpr int kWatchSliceMs = 50;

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

// An SDO answer of a slave's server to the master.
bool isSdoResponse(const SimCanFrame& frame) {
    const std::uint32_t id = frame.id & kSimCanSffMask;
    return (frame.id & (kSimCanEffFlag | kSimCanRtrFlag | kSimCanErrFlag)) == 0 && id > 0x580 && id < 0x600;
}

// What the watcher saw on the line, each frame stamped when it was taken.
struct LineTrace {
    Clock::time_point lineUp{};
    std::vector<Clock::time_point> requests;
    std::vector<Clock::time_point> responses;
};

// Takes the watcher's frames in a thread of its own until stopped, so that
// their times do not wait for the steps' polls over the service port.
class LineWatch {
public:
    explicit LineWatch(SimCanEndpoint* watcher)
        : thread_([this, watcher] {
              SimCanFrame frame{};
              while (!stop_.load()) {
                  if (SimCanEndpoint_receive(watcher, &frame, kWatchSliceMs) != 1) {
                      continue;
                  }
                  const Clock::time_point now = Clock::now();
                  std::lock_guard<std::mutex> lock(mutex_);
                  if (trace_.lineUp == Clock::time_point{} && frame.id == kBootUpId) {
                      trace_.lineUp = now;
                  }
                  if (isSdoRequest(frame)) {
                      trace_.requests.push_back(now);
                  } else if (isSdoResponse(frame)) {
                      trace_.responses.push_back(now);
                  }
              }
          }) {}
    ~LineWatch() { finish(); }
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // Stops the watch; what it saw.
    LineTrace finish() {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return trace_;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    LineTrace trace_;
    std::thread thread_;
};

std::size_t countBefore(const std::vector<Clock::time_point>& times, Clock::time_point t) {
    return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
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

        LineWatch watch(watcher);
        const Clock::time_point start = Clock::now();
        board.start();
        const std::uint16_t port = board.servicePort();
        const Clock::time_point chain = Clock::now();
        const int fd = port == 0 ? -1 : connectTo(port);
        if (fd < 0) {
            watch.finish();
            SimCanEndpoint_close(watcher);
            state.SkipWithError("no service port");
            return;
        }
        Clock::time_point network{}, plc{}, mdf{}, ready{};
        const Clock::time_point end = start + std::chrono::milliseconds(kReadyLimitMs);
        while (ready == Clock::time_point{} && Clock::now() < end) {
            if (network == Clock::time_point{} && readByte(fd, kParamApplStatusSystemCan) == kApplStatusReady) {
                network = Clock::now();
            }
            if (mdf == Clock::time_point{}) {
                const int mdfStatus = readByte(fd, kParamPbMdfStatus);
                if (plc == Clock::time_point{} && mdfStatus > 0) {
                    plc = Clock::now();
                }
                if (mdfStatus == kPbMdfDone) {
                    mdf = Clock::now();
                }
            }
            if (readByte(fd, kParamSystemStatus) == kSystemStateReady) {
                ready = Clock::now();
            }
            pollfd none{-1, 0, 0};
            poll(&none, 0, static_cast<int>(kPollMs));  // the next sample
        }
        close(fd);
        const LineTrace line = watch.finish();
        SimCanEndpoint_close(watcher);
        const Clock::time_point lineUp = line.lineUp;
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
        const std::size_t networkEnd = countBefore(line.requests, network);
        const std::size_t mdfEnd = countBefore(line.requests, mdf);
        const double networkTrips = static_cast<double>(networkEnd);
        const double mdfTrips = static_cast<double>(mdfEnd - networkEnd);
        state.counters["network_round_trips"] = networkTrips;
        state.counters["mdf_round_trips"] = mdfTrips;
        state.counters["sdo_floor_us"] = perSdo * 1e6;
        state.counters["echo_us"] = echo * 1e6;
        state.counters["network_floor_s"] = networkTrips * perSdo;
        state.counters["mdf_floor_s"] = mdfTrips * perSdo;
        state.counters["plc_s"] = plc == Clock::time_point{} ? 0 : seconds(start, plc);
        state.counters["ready_wait_s"] = seconds(mdf, ready);
        // The download's first request: the first after the network step
        // that follows a silence of a step timer.
        std::size_t first = networkEnd;
        while (first < mdfEnd && first > 0 &&
               seconds(line.requests[first - 1], line.requests[first]) < kDownloadSilenceS) {
            ++first;
        }
        const std::size_t answered = countBefore(line.responses, mdf);
        if (first < mdfEnd && answered > 0) {
            const double fixedWaits = (kDownloadSteps - 1) * kDownloadStepDelayS +
                                      (kSystemChannels + kModuleChannels * static_cast<int>(modules) - 1) *
                                          kChannelPauseS;
            state.counters["mdf_fixed_waits_s"] = kDownloadSteps * kDownloadStepDelayS +
                                                  (kSystemChannels + kModuleChannels * static_cast<int>(modules)) *
                                                      kChannelPauseS;
            state.counters["mdf_transfer_s"] =
                seconds(line.requests[first], line.responses[answered - 1]) - fixedWaits;
            state.counters["mdf_transfer_round_trips"] = static_cast<double>(mdfEnd - first);
            state.counters["mdf_transfer_floor_s"] = static_cast<double>(mdfEnd - first) * perSdo;
        }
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
