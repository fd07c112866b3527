// One-parameter read round trips on the running ctrl_generator, side by side:
// the customer protocol (port 60002's protocol) against the service protocol
// (port 60001's), the same parameter (105, UNSIGNED32), one client each over
// loopback with TCP_NODELAY, and as the floor a plain TCP ping-pong with a
// server thread in this process that answers each request frame at once.
// The median and 99th percentile of the round trips are counted, and five
// clients at once against the same with five floor clients. The program is
// started once on a temporary board with free ports.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/GeneratorClients.h"
#include "testsupport/CtrlGeneratorProcess.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

CtrlGeneratorProcess* generator() {
    static std::unique_ptr<CtrlGeneratorProcess> process = [] {
        auto started = CtrlGeneratorProcess::startOnTemporaryBoard();
        if (started != nullptr && (!started->started() || started->servicePort() == 0 ||
                                   started->customerPort() == 0)) {
            started.reset();
        }
        return started;
    }();
    return process.get();
}

using generatortest::connectTo;

bool readAll(int fd, std::uint8_t* out, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, out + got, count - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// One request frame, one answer frame; false on any failure.
bool roundTrip(int fd, const Bytes& frame) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        return false;
    }
    std::uint8_t buffer[256];
    return readAll(fd, buffer, 1) && readAll(fd, buffer + 1, buffer[0]);
}

// Median and 99th percentile of the round trips, in microseconds.
void countLatencies(benchmark::State& state, std::vector<double>& trips) {
    if (trips.empty()) {
        return;
    }
    std::sort(trips.begin(), trips.end());
    state.counters["median_us"] = trips[trips.size() / 2];
    state.counters["p99_us"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
}

// The floor: a server thread that reads each request of the customer read's
// size and answers with a frame of the customer answer's size.
class PingPongServer {
public:
    static constexpr std::size_t kRequest = 5;
    static constexpr std::uint8_t kAnswer[] = {0x07, 0x01, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00};

    PingPongServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~PingPongServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : clients_) {
            shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : servers_) {
            t.join();
        }
        for (int fd : clients_) {
            close(fd);
        }
        close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    void acceptLoop() {
        while (!stop_) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> lock(mutex_);
            clients_.push_back(fd);
            servers_.emplace_back([fd] {
                std::uint8_t request[kRequest];
                while (readAll(fd, request, kRequest)) {
                    if (write(fd, kAnswer, sizeof kAnswer) != static_cast<ssize_t>(sizeof kAnswer)) {
                        return;
                    }
                }
            });
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;  // guards clients_ and servers_
    std::vector<int> clients_;
    std::vector<std::thread> servers_;
};

PingPongServer& pingPong() {
    static PingPongServer server;
    return server;
}

const Bytes kCustomerRead{0x04, 0x01, 0x69, 0x00, 0x01};
const Bytes kServiceRead{0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};

// Round trips of one frame on a new connection to port, each timed.
void tripLoop(benchmark::State& state, std::uint16_t port, const Bytes& frame) {
    const int fd = connectTo(port);
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<double> trips;
    trips.reserve(100000);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!roundTrip(fd, frame)) {
            state.SkipWithError("no answer");
            break;
        }
        trips.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    close(fd);
    countLatencies(state, trips);
    state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void readLoop(benchmark::State& state, bool customer) {
    CtrlGeneratorProcess* process = generator();
    if (process == nullptr) {
        state.SkipWithError("ctrl_generator did not start");
        return;
    }
    tripLoop(state, customer ? process->customerPort() : process->servicePort(), customer ? kCustomerRead : kServiceRead);
}

void BM_CustomerPortReadOneParameter(benchmark::State& state) { readLoop(state, true); }
void BM_ServicePortReadOneParameter(benchmark::State& state) { readLoop(state, false); }
void BM_Floor_TcpPingPong(benchmark::State& state) {
    if (pingPong().port() == 0) {
        state.SkipWithError("no floor server");
        return;
    }
    tripLoop(state, pingPong().port(), kCustomerRead);
}

// Five clients at once, each its own connection: reads per second of all.
void BM_CustomerPortFiveClients(benchmark::State& state) { readLoop(state, true); }
void BM_Floor_TcpPingPongFiveClients(benchmark::State& state) { BM_Floor_TcpPingPong(state); }

BENCHMARK(BM_Floor_TcpPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CustomerPortReadOneParameter)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ServicePortReadOneParameter)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_TcpPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CustomerPortReadOneParameter)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ServicePortReadOneParameter)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_TcpPingPongFiveClients)->Threads(5)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CustomerPortFiveClients)->Threads(5)->UseRealTime()->MinTime(2.0);

}  // namespace
