// Loopback throughput of a TCP connection through the adapter: the client
// device (hardware 1) writes 256-byte chunks, the server device's connection
// (hardware 2) receives them on its own thread and hands every chunk to its
// receive callback. The baseline moves the same data in the same chunks
// between two plain sockets: send on one side, recv of at most 256 bytes on
// a receiving thread on the other. Compare bytes_per_second of the two runs.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr int kChunk = 256;
constexpr long kChunksPerIteration = 4096;  // 1 MiB
constexpr long kBytesPerIteration = kChunk * kChunksPerIteration;

// Counts received bytes; the sender waits until a target is reached.
class ByteCounter {
public:
    void add(long bytes) {
        // fetch_add returns the old value, so the bytes are added again to get the new total.
        long now = received_.fetch_add(bytes) + bytes;
        if (now >= target_.load()) {
            // The total changes outside the mutex, so the lock is needed before notifying: a
            // waiter that has just found the total too small holds the mutex until it sleeps, and
            // without the lock the notification could fall into that gap and be lost.
            std::lock_guard<std::mutex> lock(mutex_);
            reached_.notify_all();
        }
    }
    // Waits until `bytes` more than at the last call have arrived.
    void waitFor(long bytes) {
        // Totals are never reset, so goals add up: with 1 MiB per call the first goal is 1048576
        // and the second 2097152. Bytes that arrived before the call count towards the goal, and
        // the wait may end at once.
        long goal = target_.fetch_add(bytes) + bytes;
        std::unique_lock<std::mutex> lock(mutex_);
        reached_.wait(lock, [&] { return received_.load() >= goal; });
    }

private:
    std::atomic<long> received_{0};
    std::atomic<long> target_{0};
    std::mutex mutex_;
    std::condition_variable reached_;
};

std::uint16_t localPort(int socketFd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    // Returned in host byte order, so a caller filling a sockaddr_in has to convert it back.
    return ntohs(address.sin_port);
}

// --- plain sockets ------------------------------------------------------------

struct PlainPair {
    PlainPair() {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks a free one, which localPort then reads
        // back.
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        address.sin_port = htons(localPort(listener));
        sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // One thread can connect and then accept, because the kernel completes the connection in
        // the listen queue.
        connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
        receiver = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        reader = std::thread([this] {
            char buffer[kChunk];
            for (;;) {
                ssize_t n = recv(receiver, buffer, sizeof buffer, 0);
                // 0 means the sender has shut down; a short read is fine, as bytes are counted and
                // not chunks.
                if (n <= 0) {
                    return;
                }
                benchmark::DoNotOptimize(buffer);
                counter.add(n);
            }
        });
    }
    ~PlainPair() {
        // Shutting down the sender makes recv return 0, which ends the reader. The descriptors are
        // closed only after the join, so the reader never uses a closed one.
        shutdown(sender, SHUT_RDWR);
        reader.join();
        close(sender);
        close(receiver);
    }
    int sender = -1;
    int receiver = -1;
    ByteCounter counter;
    std::thread reader;
};

void BM_PlainSocketCopy(benchmark::State& state) {
    PlainPair pair;
    char chunk[kChunk];
    std::memset(chunk, 'p', sizeof chunk);
    for (auto _ : state) {
        for (long i = 0; i < kChunksPerIteration; ++i) {
            send(pair.sender, chunk, sizeof chunk, MSG_NOSIGNAL);
        }
        // Waiting for the last byte puts the receiving side into the measured time, not just the
        // filling of socket buffers.
        pair.counter.waitFor(kBytesPerIteration);
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}
// Wall time is needed because the receiver works on another thread, whose work the sender's CPU
// time would miss.
BENCHMARK(BM_PlainSocketCopy)->UseRealTime();

// --- through the adapter ------------------------------------------------------

struct AdapterPair {
    AdapterPair() {
        std::string pattern = testMakeTempFolder("km09-bench");
        dir = pattern;
        simBoardSetRoot(dir);
        frameworkInit();
        // Has to be set before the listener opens, since onAccept uses it.
        adapter = CAdapter_Create(nullptr, 0);
        listener = CAdapter_open(adapter, 2, "127.0.0.1:", onAccept, this);
        // The adapter's descriptor is looked up to get the system socket behind it, because the
        // listen address names no port and the client needs the chosen one.
        int listening = Cfd_getFileOp(CAdapter_getItsCfd(adapter), listener)->fd;
        std::string address = "127.0.0.1:" + std::to_string(localPort(listening));
        sender = CAdapter_open(adapter, 1, address.c_str(), nullptr, nullptr);
        std::unique_lock<std::mutex> lock(acceptMutex);
        // The condition also holds if the accept came before this wait, so an early notification
        // is not missed.
        accepted.wait(lock, [&] { return connection >= 0; });
    }
    ~AdapterPair() {
        CAdapter_Destroy(adapter);
        std::filesystem::remove_all(dir);
    }
    static int onAccept(void* instance, void* /*peer*/, int fd) {
        auto* me = static_cast<AdapterPair*>(instance);
        // The receive callback is set before the connection is announced. The constructor returns
        // only after that, so no benchmark chunk is sent before onData can count it; an uncounted
        // chunk would leave waitFor waiting forever.
        CAdapter_setCallback(me->adapter, fd, onData, me);
        std::lock_guard<std::mutex> lock(me->acceptMutex);
        me->connection = fd;
        me->accepted.notify_all();
        return 0;
    }
    static int onData(void* instance, void* data, int length) {
        auto* me = static_cast<AdapterPair*>(instance);
        // The block belongs to this callback and is freed whatever the length; only positive
        // lengths are counted.
        frameworkFree(data);
        if (length > 0) {
            me->counter.add(length);
        }
        return 0;
    }

    std::string dir;
    CAdapter* adapter = nullptr;
    AdapterFd listener = -1;
    AdapterFd sender = -1;
    AdapterFd connection = -1;
    std::mutex acceptMutex;
    std::condition_variable accepted;
    ByteCounter counter;
};

void BM_AdapterTcpCopy(benchmark::State& state) {
    // Built anew each time the library calls this function, so the byte totals start at zero, and
    // set-up stays outside the timed loop.
    AdapterPair pair;
    char chunk[kChunk];
    std::memset(chunk, 'a', sizeof chunk);
    for (auto _ : state) {
        for (long i = 0; i < kChunksPerIteration; ++i) {
            CAdapter_write(pair.adapter, pair.sender, chunk, sizeof chunk);
        }
        pair.counter.waitFor(kBytesPerIteration);
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}
BENCHMARK(BM_AdapterTcpCopy)->UseRealTime();

}  // namespace
