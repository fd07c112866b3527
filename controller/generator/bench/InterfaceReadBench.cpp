// One-parameter read round trips on the running ctrl_generator, side by side:
// the customer protocol (port 60002's protocol) and the service protocol
// (port 60001's), the same parameter (105, UNSIGNED32), over loopback with
// TCP_NODELAY, one client and five clients at once (each its own connection
// and thread). The floor is the simplest independent server doing the same
// work: a C program built at -O2 (bench/floors/tcp_pingpong_floor.c) that
// answers every request frame with a frame of the project's answer size,
// each connection in a blocking thread of its own. The same driver (blocking
// send and receive) times the project and the floor. The service port is
// also held against libmodbus reading one holding register from its own
// server (a thread per connection), where libmodbus is installed. The median
// and 99th percentile of the round trips are counted, and the reads per
// second. The program is started once on a temporary board with free ports.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/GeneratorClients.h"
#include "testsupport/CtrlGeneratorProcess.h"

#ifdef KM_HAVE_LIBMODBUS
#include <modbus.h>
#endif

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kCustomerRead{0x04, 0x01, 0x69, 0x00, 0x01};
const Bytes kServiceRead{0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};
// The answers' sizes in bytes, length byte included (what the firmware sends
// for parameter 105.1): the floor answers with frames of the same size.
constexpr int kCustomerAnswerSize = 10;
constexpr int kServiceAnswerSize = 12;

// The running program and its two ports, found once (the threads of a
// benchmark ask at the same time; the process helper is not theirs to share).
struct Generator {
    std::unique_ptr<CtrlGeneratorProcess> process;
    std::uint16_t servicePort = 0;
    std::uint16_t customerPort = 0;
};

const Generator& generator() {
    static const Generator running = [] {
        Generator started;
        started.process = CtrlGeneratorProcess::startOnTemporaryBoard();
        if (started.process != nullptr && started.process->started()) {
            started.servicePort = started.process->servicePort();
            started.customerPort = started.process->customerPort();
        }
        return started;
    }();
    return running;
}

// A connection for the driver: TCP_NODELAY, and a receive that gives up
// after 5 s instead of hanging the run.
int connectClient(std::uint16_t port) {
    const int fd = generatortest::connectTo(port);
    if (fd >= 0) {
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    return fd;
}

bool receiveAll(int fd, std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        const ssize_t n = recv(fd, out, count, 0);
        if (n <= 0) {
            return false;
        }
        out += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// One request frame, one answer frame (length byte first); false on any
// failure.
bool roundTrip(int fd, const Bytes& frame) {
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        return false;
    }
    std::uint8_t buffer[256];
    return receiveAll(fd, buffer, 1) && receiveAll(fd, buffer + 1, buffer[0]);
}

// A connection whose first request was answered. The service port serves
// five connections at once and frees the slot of a closed one in its own
// time: a connection refused meanwhile is tried again, for up to 5 s.
int connectAnswered(std::uint16_t port, const Bytes& frame) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const int fd = connectClient(port);
        if (fd >= 0 && roundTrip(fd, frame)) {
            return fd;
        }
        if (fd >= 0) {
            close(fd);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The floor server for answers of one size: started once, it lives to the
// end of this program (it ends when its standard input closes with us).
class FloorServer {
public:
    explicit FloorServer(int answerSize) {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        const std::string program = KM_TCP_PINGPONG_FLOOR;
        const std::string size = std::to_string(answerSize);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(size.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        std::string line;
        char c = 0;
        while (spawned == 0 && read(output[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(output[0]);
        port_ = static_cast<std::uint16_t>(std::atoi(line.c_str()));
    }
    ~FloorServer() {
        if (input_ >= 0) {
            close(input_);
        }
    }
    std::uint16_t port() const { return port_; }

private:
    int input_ = -1;
    std::uint16_t port_ = 0;
};

FloorServer& customerFloor() {
    static FloorServer server(kCustomerAnswerSize);
    return server;
}

FloorServer& serviceFloor() {
    static FloorServer server(kServiceAnswerSize);
    return server;
}

// Round trips of one frame on a connection of this thread to port, each
// timed. With several threads, reads_per_s adds up the reads of all.
void tripLoop(benchmark::State& state, std::uint16_t port, const Bytes& frame) {
    std::vector<double> trips;
    if (port == 0) {
        state.SkipWithError("no server");
        for (auto _ : state) {
        }
        return;
    }
    const int fd = connectAnswered(port, frame);
    if (fd < 0) {
        state.SkipWithError("no connection");
        for (auto _ : state) {
        }
        return;
    }
    trips.reserve(200000);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!roundTrip(fd, frame)) {
            state.SkipWithError("no answer");
            break;
        }
        trips.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    close(fd);
    std::sort(trips.begin(), trips.end());
    if (!trips.empty()) {
        state.counters["median_us"] = benchmark::Counter(trips[trips.size() / 2], benchmark::Counter::kAvgThreads);
        state.counters["p99_us"] = benchmark::Counter(trips[std::min(trips.size() - 1, trips.size() * 99 / 100)],
                                                      benchmark::Counter::kAvgThreads);
    }
    state.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(trips.size()), benchmark::Counter::kIsRate);
}

std::uint16_t projectPort(benchmark::State& state, bool customer) {
    const Generator& running = generator();
    if (running.servicePort == 0 || running.customerPort == 0) {
        state.SkipWithError("ctrl_generator did not start");
        return 0;
    }
    return customer ? running.customerPort : running.servicePort;
}

void BM_CustomerPortReadOneParameter(benchmark::State& state) {
    tripLoop(state, projectPort(state, true), kCustomerRead);
}
void BM_ServicePortReadOneParameter(benchmark::State& state) {
    tripLoop(state, projectPort(state, false), kServiceRead);
}
void BM_Floor_TcpPingPong(benchmark::State& state) { tripLoop(state, customerFloor().port(), kCustomerRead); }
void BM_Floor_TcpPingPongServiceAnswer(benchmark::State& state) {
    tripLoop(state, serviceFloor().port(), kServiceRead);
}

// Five clients at once, each its own connection: reads per second of all.
void BM_CustomerPortFiveClients(benchmark::State& state) { BM_CustomerPortReadOneParameter(state); }
void BM_ServicePortFiveClients(benchmark::State& state) { BM_ServicePortReadOneParameter(state); }
void BM_Floor_TcpPingPongFiveClients(benchmark::State& state) { BM_Floor_TcpPingPong(state); }
void BM_Floor_TcpPingPongServiceAnswerFiveClients(benchmark::State& state) {
    BM_Floor_TcpPingPongServiceAnswer(state);
}

#ifdef KM_HAVE_LIBMODBUS
// libmodbus's server for the reads of one holding register: a thread per
// connection, each with a context of its own on the accepted socket.
class ModbusServer {
public:
    ModbusServer() {
        context_ = modbus_new_tcp("127.0.0.1", 0);
        mapping_ = modbus_mapping_new(0, 0, 16, 0);
        if (context_ == nullptr || mapping_ == nullptr) {
            return;
        }
        mapping_->tab_registers[0] = 2;
        listener_ = modbus_tcp_listen(context_, 16);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (listener_ < 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        std::thread([this] { acceptLoop(); }).detach();  // lives to the end of the program, as the server
    }
    std::uint16_t port() const { return port_; }

private:
    void acceptLoop() {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread([this, fd] {
                modbus_t* connection = modbus_new_tcp("127.0.0.1", port_);
                modbus_set_socket(connection, fd);
                std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
                for (;;) {
                    const int n = modbus_receive(connection, query);
                    if (n == -1) {
                        break;
                    }
                    if (n > 0) {
                        modbus_reply(connection, query, n, mapping_);
                    }
                }
                modbus_close(connection);
                modbus_free(connection);
            }).detach();
        }
    }

    modbus_t* context_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
};

ModbusServer& modbusServer() {
    static ModbusServer* server = new ModbusServer;  // lives to the end of the program
    return *server;
}

void BM_Floor_LibmodbusReadOneRegister(benchmark::State& state) {
    modbus_t* client = modbusServer().port() == 0 ? nullptr : modbus_new_tcp("127.0.0.1", modbusServer().port());
    if (client == nullptr || modbus_connect(client) != 0) {
        state.SkipWithError("no libmodbus connection");
        for (auto _ : state) {
        }
        if (client != nullptr) {
            modbus_free(client);
        }
        return;
    }
    modbus_set_response_timeout(client, 5, 0);
    std::uint16_t value = 0;
    std::int64_t reads = 0;
    for (auto _ : state) {
        if (modbus_read_registers(client, 0, 1, &value) != 1) {
            state.SkipWithError("libmodbus read failed");
            break;
        }
        ++reads;
    }
    modbus_close(client);
    modbus_free(client);
    state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsRate);
}
void BM_Floor_LibmodbusFiveClients(benchmark::State& state) { BM_Floor_LibmodbusReadOneRegister(state); }
#endif

// The program is tied to the thread that starts it: the main thread, before
// the threads of a benchmark run.
void startGenerator(const benchmark::State&) { generator(); }

// Interleaved: each project figure beside its floor, twice.
void registerRound() {
    benchmark::RegisterBenchmark("BM_Floor_TcpPingPong", BM_Floor_TcpPingPong)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_CustomerPortReadOneParameter", BM_CustomerPortReadOneParameter)->Setup(startGenerator)
        ->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_Floor_TcpPingPongServiceAnswer", BM_Floor_TcpPingPongServiceAnswer)
        ->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_ServicePortReadOneParameter", BM_ServicePortReadOneParameter)->Setup(startGenerator)
        ->UseRealTime()->MinTime(2.0);
#ifdef KM_HAVE_LIBMODBUS
    benchmark::RegisterBenchmark("BM_Floor_LibmodbusReadOneRegister", BM_Floor_LibmodbusReadOneRegister)
        ->UseRealTime()->MinTime(2.0);
#endif
    benchmark::RegisterBenchmark("BM_Floor_TcpPingPongFiveClients", BM_Floor_TcpPingPongFiveClients)
        ->Threads(5)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_CustomerPortFiveClients", BM_CustomerPortFiveClients)->Setup(startGenerator)
        ->Threads(5)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_Floor_TcpPingPongServiceAnswerFiveClients",
                                 BM_Floor_TcpPingPongServiceAnswerFiveClients)
        ->Threads(5)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_ServicePortFiveClients", BM_ServicePortFiveClients)->Setup(startGenerator)
        ->Threads(5)->UseRealTime()->MinTime(2.0);
#ifdef KM_HAVE_LIBMODBUS
    benchmark::RegisterBenchmark("BM_Floor_LibmodbusFiveClients", BM_Floor_LibmodbusFiveClients)
        ->Threads(5)->UseRealTime()->MinTime(2.0);
#endif
}

const bool kRegistered = [] {
    registerRound();
    registerRound();
    return true;
}();

}  // namespace
