// One-parameter read round trips on the running ctrl_generator, side by side:
// the customer protocol (port 60002's protocol) against the service protocol
// (port 60001's), the same parameter (105, UNSIGNED32), one client each over
// loopback with TCP_NODELAY. The program is started once on a temporary
// board with free ports.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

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

int connectTo(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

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

void readLoop(benchmark::State& state, bool customer) {
    CtrlGeneratorProcess* process = generator();
    if (process == nullptr) {
        state.SkipWithError("ctrl_generator did not start");
        return;
    }
    const int fd = connectTo(customer ? process->customerPort() : process->servicePort());
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    const Bytes frame = customer ? Bytes{0x04, 0x01, 0x69, 0x00, 0x01} : Bytes{0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};
    for (auto _ : state) {
        if (!roundTrip(fd, frame)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    close(fd);
    state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CustomerPortReadOneParameter(benchmark::State& state) { readLoop(state, true); }
void BM_ServicePortReadOneParameter(benchmark::State& state) { readLoop(state, false); }

BENCHMARK(BM_CustomerPortReadOneParameter)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ServicePortReadOneParameter)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CustomerPortReadOneParameter)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ServicePortReadOneParameter)->UseRealTime()->MinTime(2.0);

}  // namespace
