// Sustained receive rate of the serial link layer with 255-byte requests
// back to back (261-byte frames, one queued event per byte, an ACK per
// frame and a short answer) against a plain read() loop on the same simulated port, side by
// side in one run. The line must stay far above 115200 baud (11.5 kB/s);
// the link layer's queue must not drop a byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "adapter/CAdapter.h"
#include "base/CCrc16.h"
#include "framework/Framework.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/CSerialLinkLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimSerial.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr int kFramesPerBatch = 64;
constexpr int kPayloadSize = 255;

// A board root for the whole run, removed at the end.
struct BenchBoard {
    BenchBoard() {
        std::string pattern = testMakeTempFolder("km09-serialbench");
        if (!pattern.empty()) {
            dir = pattern;
            simBoardSetRoot(dir);
        }
        frameworkInit();
    }
    ~BenchBoard() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

BenchBoard& board() {
    static BenchBoard instance;
    return instance;
}

// One batch of request frames of 255-byte payloads to slave 2.
std::vector<std::uint8_t> batch() {
    std::vector<std::uint8_t> bytes;
    for (int f = 0; f < kFramesPerBatch; ++f) {
        std::vector<std::uint8_t> frame = {kSerialStartByte, 0x02, static_cast<std::uint8_t>(kPayloadSize)};
        for (int i = 0; i < kPayloadSize; ++i) {
            frame.push_back(static_cast<std::uint8_t>((i * 7 + f) & 0xFF));
        }
        std::uint16_t crc = CCrc16_init();
        for (std::uint8_t b : frame) {
            crc = CCrc16_update(crc, b);
        }
        crc = CCrc16_finalize(crc);
        frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        frame.push_back(kSerialEndByte);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

void writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<std::size_t>(put);
    }
}

// Reads a descriptor in its own thread until stopped; counts the bytes.
struct Drain {
    explicit Drain(int descriptor) : fd(descriptor), thread([this] { run(); }) {}
    ~Drain() {
        running = false;
        thread.join();
    }
    void run() {
        std::uint8_t buffer[4096];
        while (running) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 10) == 1) {
                ssize_t got = read(fd, buffer, sizeof buffer);
                if (got > 0) {
                    count += static_cast<std::uint64_t>(got);
                }
            }
        }
    }
    int fd;
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> count{0};
    std::thread thread;
};

struct FrameCounter {
    std::atomic<std::uint64_t> frames{0};
    // answers with a 2-byte payload (8-byte response frame after the ACK)
    static void handle(CServiceApplicationLayer* instance, CFrameBuffer* request, CFrameBuffer* response) {
        auto* me = reinterpret_cast<FrameCounter*>(instance);
        if (CFrameBuffer_getLength(request) == kPayloadSize) {
            ++me->frames;
        }
        CFrameBuffer_putU8(response, 0x40);
        CFrameBuffer_putU8(response, 0x01);
    }
    static void linkState(CServiceApplicationLayer*, std::int32_t) {}
};

void BM_LinkLayerFrames255(benchmark::State& state) {
    board();
    CAdapter* adapter = CAdapter_Create(nullptr, 0);
    CSerialLinkLayer* link = CSerialLinkLayer_Create(0);
    FrameCounter counter;
    CSerialLinkLayer_setItsCAdapter(link, adapter);
    CSerialLinkLayer_setApplicationCallbacks(link, reinterpret_cast<CServiceApplicationLayer*>(&counter),
                                             FrameCounter::handle, FrameCounter::linkState);
    CSerialLinkLayer_startBehavior(link);
    CSerialLinkLayer_setSettings(link, 115200, 1, 0, 2, 2);
    frameworkTaskWaitIdle(&link->task, 5000);
    const int line = simSerialLineFd(0);
    const std::vector<std::uint8_t> bytes = batch();
    {
        Drain acks(line);
        std::uint64_t expected = 0;
        for (auto _ : state) {
            expected += kFramesPerBatch;
            writeAll(line, bytes);
            // a frame lost on a starved host must not hang the whole run
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (counter.frames.load() < expected && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::yield();
            }
            if (counter.frames.load() < expected) {
                state.SkipWithError("frames lost");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    state.counters["frames"] = static_cast<double>(counter.frames.load());
    state.counters["bytes_lost"] = static_cast<double>(link->bytesLost.load());
    state.counters["dropped_events"] = static_cast<double>(frameworkTaskDroppedEvents(&link->task));
    state.counters["queue_high_water"] = static_cast<double>(frameworkTaskQueueHighWater(&link->task));
    CSerialLinkLayer_Destroy(link);
    CAdapter_Destroy(adapter);
}
BENCHMARK(BM_LinkLayerFrames255)->UseRealTime()->MinTime(1.0);

// The same bytes read by a plain read() loop on the port's terminal side.
void BM_PlainReadLoop(benchmark::State& state) {
    board();
    const std::string path = simBoardPath(simSerialPortPath(0));
    const int port = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int line = simSerialLineFd(0);
    const std::vector<std::uint8_t> bytes = batch();
    {
        Drain reader(port);
        std::uint64_t expected = 0;
        for (auto _ : state) {
            expected += bytes.size();
            writeAll(line, bytes);
            while (reader.count.load() < expected) {
                std::this_thread::yield();
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    close(port);
}
BENCHMARK(BM_PlainReadLoop)->UseRealTime()->MinTime(1.0);

}  // namespace
