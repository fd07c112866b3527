// One-parameter read round trips over loopback: the Ethernet data link layer
// with the application layer and a recording service interface, against the
// bare TCP floor (7-byte request, 13-byte answer on a plain socket pair with
// TCP_NODELAY) and against libmodbus reading one holding register from its
// own server. Also five clients in parallel and the cost of one bus-log line.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "../tests/fakes/RecordingServiceInterface.h"
#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "interfaces/CBusComLogger.h"
#include "interfaces/CEthernetDataLinkLayer.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "interfaces/ServiceProtocol.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

#ifdef KM_HAVE_LIBMODBUS
#include <modbus.h>
#endif

namespace {

// Length byte 6, then six payload bytes: start byte 0x00, service 1 (read), index 0x69 0x00 with
// the low byte first = 105, subindex 1, and flag 0xFF because no value follows.
const std::uint8_t kRequest[7] = {0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};
// Length byte, status, service number, two index bytes, subindex, result, type code and four value
// bytes: 1 + 1 + 1 + 2 + 1 + 1 + 1 + 4 = 12. A change of the value's size in accept() must be
// followed here, or the reads lose step with the answers.
constexpr int kAnswerSize = 12;

// Returns a connected blocking socket, or -1 with the socket already closed. TCP_NODELAY sends
// each small request at once; otherwise the kernel may hold it back until earlier data is
// acknowledged, and that wait would be measured too.
int connectTo(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// TCP is a byte stream, so one recv may deliver only part of an answer: with 12 bytes wanted and 5
// received, the next call asks for 7 at buffer + 5. A closed connection (0) or an error (-1) gives
// false, and the buffer may then be partly filled.
bool readExactly(int fd, std::uint8_t* buffer, int count) {
    int got = 0;
    while (got < count) {
        const ssize_t n = ::recv(fd, buffer + got, static_cast<std::size_t>(count - got), 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<int>(n);
    }
    return true;
}

// --- the service chain on the adapter's TCP server -----------------------------------

struct Chain {
    RecordingServiceInterface serviceInterface;
    CServiceApplicationLayer* applicationLayer = nullptr;
    CEthernetDataLinkLayer* linkLayer = nullptr;
    // Stays null without the bus log; accept() registers logBusTraffic only after setting it.
    CBusComLogger* logger = nullptr;
};

// With the bus log on: both lines of each request go to the chain's logger.
void logBusTraffic(void* instance, std::uint8_t, const std::uint8_t* bytes, std::uint16_t count,
                   std::uint8_t direction, const std::uint8_t* secretMask) {
    CBusComLogger_logDataMasked(static_cast<Chain*>(instance)->logger, bytes, count,
                                direction == BUS_LOG_CALLBACK_RECEIVED ? BUS_LOG_IN : BUS_LOG_OUT, secretMask);
}

struct ServiceServer {
    std::string root;
    AdapterFd server = -1;
    std::uint16_t port = 0;
    // Entries are neither removed nor deleted, so the pointers given to callbacks stay valid and
    // size() yields the number of the next connection.
    std::vector<Chain*> chains;
    std::atomic<int> closed{0};
    std::atomic<bool> busLog{false};  // for connections accepted from now on

    static void onClosed(void* instance, std::uint8_t) { ++static_cast<ServiceServer*>(instance)->closed; }

    // Callback for a new connection; instance is the ServiceServer passed to CAdapter_open. It
    // builds one complete chain per connection, joins the two layers in both directions, and
    // starts them only when all callbacks are in place.
    static int accept(void* instance, void* peer, int fd) {
        auto* me = static_cast<ServiceServer*>(instance);
        auto* chain = new Chain;
        chain->serviceInterface.record = false;
        // The parameter that kRequest reads: index 105, subindex 1, type code 4, value 2 with the
        // low byte first.
        chain->serviceInterface.setValue(105, 1, 4, {0x02, 0x00, 0x00, 0x00});
        chain->applicationLayer = CServiceApplicationLayer_Create(EthernetIFC);
        chain->linkLayer = CEthernetDataLinkLayer_Create(fd, peer, static_cast<std::uint8_t>(me->chains.size()));
        CServiceApplicationLayer_setServiceInterface(chain->applicationLayer, chain->serviceInterface.table());
        CServiceApplicationLayer_setLinkLayer(chain->applicationLayer, &chain->linkLayer->linkLayer);
        CEthernetDataLinkLayer_setConnectionClosedCallback(chain->linkLayer, me, onClosed);
        if (me->busLog.load()) {
            const std::string path = "/tmp/busLog/BenchChain" + std::to_string(me->chains.size()) + ".busLog";
            chain->logger = CBusComLogger_Create(path.c_str());
            // The largest 32-bit value, since nothing renews the logging of a chain while a
            // benchmark runs.
            CBusComLogger_setLogging(chain->logger, 0xFFFFFFFFu);
            CEthernetDataLinkLayer_setBusLogCallback(chain->linkLayer, chain, logBusTraffic);
        }
        // The application layer starts before the link layer that brings it requests.
        CServiceApplicationLayer_startBehavior(chain->applicationLayer);
        CEthernetDataLinkLayer_startBehavior(chain->linkLayer);
        me->chains.push_back(chain);
        return 0;
    }

    // The board root is set before the framework and the adapter come up. Port 0 in the address
    // lets the kernel choose a free port, so the benchmark does not collide with another server.
    ServiceServer() {
        std::string pattern = testMakeTempFolder("km09-ethbench");
        root = pattern;
        simBoardSetRoot(root);
        frameworkInit();
        server = CAdapter_open(OHardware_getAdapter(), kHwEthS, "127.0.0.1:0", accept, this);
        // The adapter returns its own descriptor; getsockname needs the socket behind it, which
        // the FileOp holds. The port read back is in network byte order, hence ntohs.
        FileOp* op = Cfd_getFileOp(CAdapter_getItsCfd(OHardware_getAdapter()), server);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(op->fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
};

// The first call builds the server. Initialisation of a local static is thread-safe, so the five
// client threads may arrive here together.
ServiceServer& serviceServer() {
    static ServiceServer* server = new ServiceServer;  // lives to the end of the process
    return *server;
}

// The library may call this several times with different iteration counts; each call opens a new
// connection, and so a new chain, outside the timed loop. One iteration is one request and its
// full answer, with never more than one request under way.
void BM_ServiceReadOverTcp(benchmark::State& state) {
    const int fd = connectTo(serviceServer().port);
    std::uint8_t answer[kAnswerSize];
    for (auto _ : state) {
        ::send(fd, kRequest, sizeof kRequest, MSG_NOSIGNAL);
        if (!readExactly(fd, answer, kAnswerSize)) {
            // SkipWithError does not leave the loop by itself, so the break must follow. A failed
            // connectTo also ends up here, because reading from descriptor -1 fails.
            state.SkipWithError("no answer");
            break;
        }
    }
    // kIsRate divides the count by the elapsed time: 20000 iterations in 2 s are shown as 10000
    // per second.
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    ::close(fd);
}
// Real time is needed because the client mostly sleeps in recv; its own CPU time would leave out
// the server's work and the waiting.
BENCHMARK(BM_ServiceReadOverTcp)->UseRealTime();

// The same with the bus log on: an "in" and an "out" line per request.
void BM_ServiceReadOverTcpWithBusLog(benchmark::State& state) {
    serviceServer().busLog = true;
    const int fd = connectTo(serviceServer().port);
    serviceServer().busLog = false;
    std::uint8_t answer[kAnswerSize];
    for (auto _ : state) {
        ::send(fd, kRequest, sizeof kRequest, MSG_NOSIGNAL);
        if (!readExactly(fd, answer, kAnswerSize)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    ::close(fd);
}
BENCHMARK(BM_ServiceReadOverTcpWithBusLog)->UseRealTime();

// Five clients, each in its own thread, each with its own connection.
void BM_ServiceReadFiveClientsInParallel(benchmark::State& state) {
    // One socket per thread keeps the answers of the clients apart; a thread that enters again
    // goes on with the connection it has.
    thread_local int fd = -1;
    if (fd < 0) {
        fd = connectTo(serviceServer().port);
    }
    std::uint8_t answer[kAnswerSize];
    for (auto _ : state) {
        ::send(fd, kRequest, sizeof kRequest, MSG_NOSIGNAL);
        if (!readExactly(fd, answer, kAnswerSize)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    // The library adds up the counters of the threads, so this is the rate of all five clients
    // together, not of one.
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServiceReadFiveClientsInParallel)->Threads(5)->UseRealTime();

// --- the bare TCP floor ------------------------------------------------------------------

void BM_BareTcpFloor(benchmark::State& state) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    // The address was bound with port 0; getsockname supplies the port the kernel chose, which
    // connectTo needs below.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The peer answers without looking at the request, so only the socket calls, the kernel and
    // the thread switches are measured. The client may connect before accept runs, as the listen
    // queue already takes the connection.
    std::thread peer([listener] {
        int fd = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::uint8_t request[7];
        // 0x0C counts the 12 bytes after it, which are all zero.
        const std::uint8_t answer[13] = {0x0C};
        while (readExactly(fd, request, 7)) {
            ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
        }
        ::close(fd);
    });
    const int fd = connectTo(ntohs(address.sin_port));
    std::uint8_t answer[13];
    for (auto _ : state) {
        ::send(fd, kRequest, sizeof kRequest, MSG_NOSIGNAL);
        readExactly(fd, answer, 13);
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    ::close(fd);
    // The client socket must be closed first: the peer's recv then returns 0, its loop ends and
    // join can return. In the other order both sides would wait for ever.
    peer.join();
    ::close(listener);
}
BENCHMARK(BM_BareTcpFloor)->UseRealTime();

#ifdef KM_HAVE_LIBMODBUS
void BM_LibmodbusReadOneRegister(benchmark::State& state) {
    modbus_t* server = modbus_new_tcp("127.0.0.1", 0);
    int listener = modbus_tcp_listen(server, 1);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Only holding registers are set up, 16 of them; register 0 holds 2, the same number the
    // service chain delivers.
    modbus_mapping_t* mapping = modbus_mapping_new(0, 0, 16, 0);
    mapping->tab_registers[0] = 2;
    // The thread uses server, listener and mapping by reference, so they must outlive it; they are
    // released only after the join.
    std::thread peer([&] {
        int socket = listener;
        modbus_tcp_accept(server, &socket);
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            // -1 means an error or a closed connection and ends the thread; 0 means a request to
            // be ignored, so there is no reply and the loop goes on.
            const int n = modbus_receive(server, query);
            if (n == -1) {
                break;
            }
            if (n > 0) {
                modbus_reply(server, query, n, mapping);
            }
        }
    });
    modbus_t* client = modbus_new_tcp("127.0.0.1", ntohs(address.sin_port));
    modbus_connect(client);
    std::uint16_t value = 0;
    for (auto _ : state) {
        // The call returns the number of registers read, so anything but 1 is a failure.
        if (modbus_read_registers(client, 0, 1, &value) != 1) {
            state.SkipWithError("modbus read failed");
            break;
        }
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    // Closing the client makes modbus_receive fail in the peer, which lets the join below return.
    modbus_close(client);
    modbus_free(client);
    peer.join();
    ::close(listener);
    modbus_close(server);
    modbus_free(server);
    modbus_mapping_free(mapping);
}
BENCHMARK(BM_LibmodbusReadOneRegister)->UseRealTime();
#endif

// --- one bus-log line (date, identity and size of the file, one write) ---------------------

void BM_BusLogOneLine(benchmark::State& state) {
    serviceServer();  // board root and adapter
    CBusComLogger* logger = CBusComLogger_Create("/tmp/busLog/Bench.busLog");
    // An answer as the service chain sends it: length 11, service 1, index 105, subindex 1, result
    // 0 (read), type code 4 and value 2.
    const std::uint8_t frame[12] = {0x0B, 0x48, 0x01, 0x69, 0x00, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00};
    CBusComLogger_setLogging(logger, 100000);
    for (auto _ : state) {
        // Logging can run out during a long run, and the loop would then time calls that log
        // nothing. It is renewed with the timer paused, so the renewal does not count.
        if (CBusComLogger_isLogging(logger) == 0) {
            state.PauseTiming();
            CBusComLogger_setLogging(logger, 100000);
            state.ResumeTiming();
        }
        CBusComLogger_logData(logger, frame, sizeof frame, BUS_LOG_OUT);
    }
    CBusComLogger_Destroy(logger);
}
BENCHMARK(BM_BusLogOneLine)->UseRealTime();

// Formats the same frame as BM_BusLogOneLine but touches no file; the difference between the two
// results is roughly the cost of the file work.
void BM_BusLogLineFormatOnly(benchmark::State& state) {
    const std::uint8_t frame[12] = {0x0B, 0x48, 0x01, 0x69, 0x00, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00};
    char line[kBusLogLineCapacity + 1];
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a call whose result is not used.
        benchmark::DoNotOptimize(CBusComLogger_formatLine(line, BUS_LOG_OUT, 12, 5, frame, sizeof frame, nullptr));
    }
}
BENCHMARK(BM_BusLogLineFormatOnly);

}  // namespace
