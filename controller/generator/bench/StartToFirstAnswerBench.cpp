// From exec to the first answer of the service protocol: ctrl_generator on a
// fresh temporary board, asked one parameter read on its service port as
// soon as it prints the port, against the floor: a minimal TCP server in C
// built at -O2 apart from the tree (bench/floors/minimal_service_server.c)
// that binds, prints its port the same way and answers one frame. Both are
// started and watched through the same process helper.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr int kStartWaitMs = 20000;
// One service-protocol read of parameter 105.1.
const std::vector<std::uint8_t> kStartBenchRead{0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};

bool startBenchReadAll(int fd, std::uint8_t* out, std::size_t count, int waitMs) {
    std::size_t got = 0;
    while (got < count) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0) {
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

// One service read on a new connection: true when answered.
bool firstAnswer(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, kStartBenchRead.data(), kStartBenchRead.size()) == static_cast<ssize_t>(kStartBenchRead.size())) {
        std::uint8_t buffer[256];
        answered = startBenchReadAll(fd, buffer, 1, kStartWaitMs) &&
                   startBenchReadAll(fd, buffer + 1, buffer[0], kStartWaitMs);
    }
    close(fd);
    return answered;
}

// Counts, besides the whole time, how long the port took to be printed and
// how long after it the first answer came (milliseconds, mean of the starts).
void startToFirstAnswer(benchmark::State& state, bool floor) {
    double toPortMs = 0;
    double toAnswerMs = 0;
    for (auto _ : state) {
        const std::string folder = testMakeTempFolder("km09-first-answer-bench");
        if (folder.empty()) {
            state.SkipWithError("no temporary folder");
            break;
        }
        bool answered = false;
        const auto start = std::chrono::steady_clock::now();
        {
            CtrlGeneratorProcess process =
                floor ? CtrlGeneratorProcess(KM_START_FLOOR_SERVER, {}, {})
                      : CtrlGeneratorProcess(CtrlGeneratorProcess::programPath(),
                                             {"--root", folder + "/board", "--service-port", "0", "--customer-port",
                                              "0"},
                                             {"KM09_MOUNTED_NFS=1"});
            const std::uint16_t port = process.servicePort(kStartWaitMs);
            const auto printed = std::chrono::steady_clock::now();
            answered = port != 0 && firstAnswer(port);
            const auto end = std::chrono::steady_clock::now();
            toPortMs += std::chrono::duration<double, std::milli>(printed - start).count();
            toAnswerMs += std::chrono::duration<double, std::milli>(end - printed).count();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!answered) {
            state.SkipWithError("no answer in time");
            break;
        }
    }
    if (state.iterations() > 0) {
        state.counters["to_port_ms"] = toPortMs / static_cast<double>(state.iterations());
        state.counters["port_to_answer_ms"] = toAnswerMs / static_cast<double>(state.iterations());
    }
}

void BM_StartToFirstAnswer60001(benchmark::State& state) { startToFirstAnswer(state, false); }
void BM_Floor_MinimalServerStartToAnswer(benchmark::State& state) { startToFirstAnswer(state, true); }

BENCHMARK(BM_Floor_MinimalServerStartToAnswer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstAnswer60001)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
