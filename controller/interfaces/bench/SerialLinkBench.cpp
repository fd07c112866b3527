// Sustained receive rate of the serial link layer with 255-byte requests
// back to back (261-byte frames, each acknowledged and answered with a
// short frame; a batch ends when all its answers are back) against its
// floor, an independent C program doing the same on the same simulated
// port (bench/floors/serial_frame_floor.c: blocks of 256 bytes, the frame
// followed byte by byte, CRC checked, ACK and answer in one write), side by
// side in one run; a plain read() loop of the same bytes is a reference.
// The line must stay far above 115200 baud (11.5 kB/s); the link layer's
// queue must not drop a byte.
// Then one short request at a time through the port's far end (a second
// pseudo-terminal pair behind a relay thread, as a PC client uses it),
// answered by the link layer, against an independent C program with two
// pseudo-terminal pairs, a relay and a responder that sends the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <termios.h>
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

extern char** environ;

namespace {

constexpr int kFramesPerBatch = 64;
constexpr int kPayloadSize = 255;
// What comes back per request: the ACK and the 8-byte frame of a 2-byte answer.
constexpr int kAnswerBytes = 9;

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

// A count that a waiter sleeps on until it reaches a target (no spinning:
// on a busy host a spinning waiter takes the core the measured threads need).
struct CountWaiter {
    void add(std::uint64_t n) {
        const std::uint64_t now = count += n;
        if (now >= target.load()) {
            std::lock_guard<std::mutex> lock(mutex);
            reached.notify_all();
        }
    }
    // true when the count reached expected within the time-out
    bool waitFor(std::uint64_t expected, std::chrono::seconds timeout) {
        target = expected;
        std::unique_lock<std::mutex> lock(mutex);
        return reached.wait_for(lock, timeout, [&] { return count.load() >= expected; });
    }
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> target{~0ULL};
    std::mutex mutex;
    std::condition_variable reached;
};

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
                    count.add(static_cast<std::uint64_t>(got));
                }
            }
        }
    }
    int fd;
    std::atomic<bool> running{true};
    CountWaiter count;
    std::thread thread;
};

struct FrameCounter {
    CountWaiter frames;
    // answers with a 2-byte payload (8-byte response frame after the ACK)
    static void handle(CServiceApplicationLayer* instance, CFrameBuffer* request, CFrameBuffer* response) {
        auto* me = reinterpret_cast<FrameCounter*>(instance);
        if (CFrameBuffer_getLength(request) == kPayloadSize) {
            me->frames.add(1);
        }
        CFrameBuffer_putU8(response, 0x40);
        CFrameBuffer_putU8(response, 0x01);
    }
    static void linkState(CServiceApplicationLayer*, std::int32_t) {}
};

// The link layer of port 0 running at 115200 Bd as slave 2, its frames
// counted; torn down at the end of the benchmark.
struct RunningLink {
    RunningLink() {
        CSerialLinkLayer_setItsCAdapter(link, adapter);
        CSerialLinkLayer_setApplicationCallbacks(link, reinterpret_cast<CServiceApplicationLayer*>(&counter),
                                                 FrameCounter::handle, FrameCounter::linkState);
        CSerialLinkLayer_startBehavior(link);
        CSerialLinkLayer_setSettings(link, 115200, 1, 0, 2, 2);
        frameworkTaskWaitIdle(&link->task, 5000);
    }
    ~RunningLink() {
        CSerialLinkLayer_Destroy(link);
        CAdapter_Destroy(adapter);
    }
    RunningLink(const RunningLink&) = delete;
    RunningLink& operator=(const RunningLink&) = delete;
    BenchBoard& onBoard = board();  // the board first: the link opens its port there
    CAdapter* adapter = CAdapter_Create(nullptr, 0);
    CSerialLinkLayer* link = CSerialLinkLayer_Create(0);
    FrameCounter counter;
};

void BM_LinkLayerFrames255(benchmark::State& state) {
    RunningLink running;
    CSerialLinkLayer* link = running.link;
    FrameCounter& counter = running.counter;
    const int line = simSerialLineFd(0);
    const std::vector<std::uint8_t> bytes = batch();
    {
        Drain acks(line);
        std::uint64_t expected = 0;
        for (auto _ : state) {
            expected += kFramesPerBatch;
            writeAll(line, bytes);
            // a frame lost on a starved host must not hang the whole run
            if (!counter.frames.waitFor(expected, std::chrono::seconds(10)) ||
                !acks.count.waitFor(expected * kAnswerBytes, std::chrono::seconds(10))) {
                state.SkipWithError("frames lost");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    state.counters["frames"] = static_cast<double>(counter.frames.count.load());
    state.counters["bytes_lost"] = static_cast<double>(link->bytesLost.load());
    state.counters["dropped_events"] = static_cast<double>(frameworkTaskDroppedEvents(&link->task));
    state.counters["queue_high_water"] = static_cast<double>(frameworkTaskQueueHighWater(&link->task));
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
            if (!reader.count.waitFor(expected, std::chrono::seconds(10))) {
                state.SkipWithError("bytes lost");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    close(port);
}
BENCHMARK(BM_PlainReadLoop)->UseRealTime()->MinTime(1.0);

// --- one request at a time through the far end ---------------------------------

// A short request to slave 2 and what comes back: the ACK and the 2-byte answer.
std::vector<std::uint8_t> crcFramed(std::uint8_t address, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> frame = {kSerialStartByte, address, static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::uint16_t crc = CCrc16_init();
    for (std::uint8_t b : frame) {
        crc = CCrc16_update(crc, b);
    }
    crc = CCrc16_finalize(crc);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(kSerialEndByte);
    return frame;
}

const std::vector<std::uint8_t>& farRequest() {
    static const std::vector<std::uint8_t> frame = crcFramed(0x02, {0x01, 0x00, 0x10});
    return frame;
}

const std::vector<std::uint8_t>& farAnswer() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> all = {kSerialAck};
        const std::vector<std::uint8_t> frame = crcFramed(kSerialMasterAddress, {0x40, 0x01});
        all.insert(all.end(), frame.begin(), frame.end());
        return all;
    }();
    return bytes;
}

void makeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
}

// Reads exactly count bytes; false after 5 s without them.
bool readExactly(int fd, std::size_t count) {
    std::uint8_t buffer[512];
    std::size_t got = 0;
    while (got < count) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1) {
            return false;
        }
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got));
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The client: one request, then the whole answer (ACK and answer frame).
void runClient(benchmark::State& state, int fd) {
    const std::vector<std::uint8_t>& request = farRequest();
    for (auto _ : state) {
        writeAll(fd, request);
        if (!readExactly(fd, farAnswer().size())) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

// The port's far end, opened raw by the client for one benchmark.
struct FarClient {
    FarClient() {
        if (simSerialStartFarEnd(0) == 0) {
            fd = open(simBoardPath(simSerialFarEndPath(0)).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                makeRaw(fd);
            }
        }
    }
    ~FarClient() {
        if (fd >= 0) {
            close(fd);
        }
        simSerialStopFarEnd(0);
    }
    void run(benchmark::State& state) {
        if (fd < 0) {
            state.SkipWithError("no far end");
            return;
        }
        runClient(state, fd);
    }
    int fd = -1;
};

void BM_SerialReadThroughFarEnd(benchmark::State& state) {
    RunningLink running;
    FarClient client;
    client.run(state);
}
BENCHMARK(BM_SerialReadThroughFarEnd)->UseRealTime()->MinTime(1.0);

// A floor program started with its arguments; its first line of output is
// kept. It ends when its standard input closes, which the destructor does
// before it waits for the program's end.
class FloorProgram {
public:
    explicit FloorProgram(std::vector<std::string> arguments) {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0) {
            return;
        }
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        if (spawned != 0) {
            pid_ = -1;
        }
        char c = 0;
        while (spawned == 0 && read(output[0], &c, 1) == 1 && c != '\n') {
            line_ += c;
        }
        close(output[0]);
    }
    ~FloorProgram() {
        if (input_ >= 0) {
            close(input_);
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    FloorProgram(const FloorProgram&) = delete;
    FloorProgram& operator=(const FloorProgram&) = delete;
    const std::string& firstLine() const { return line_; }

private:
    int input_ = -1;
    pid_t pid_ = -1;
    std::string line_;
};

// The floor of the in-process rate: the frame floor program on the port,
// the same batches, the same wait for every answer.
void BM_Floor_SerialFramesAnswered(benchmark::State& state) {
    board();
    FloorProgram floor({KM_SERIAL_FRAME_FLOOR, simBoardPath(simSerialPortPath(0)), "2"});
    if (floor.firstLine() != "ready") {
        state.SkipWithError("no floor");
        return;
    }
    const int line = simSerialLineFd(0);
    const std::vector<std::uint8_t> bytes = batch();
    {
        Drain answers(line);
        std::uint64_t expected = 0;
        for (auto _ : state) {
            expected += static_cast<std::uint64_t>(kFramesPerBatch) * kAnswerBytes;
            writeAll(line, bytes);
            if (!answers.count.waitFor(expected, std::chrono::seconds(10))) {
                state.SkipWithError("answers lost");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Floor_SerialFramesAnswered)->UseRealTime()->MinTime(1.0);

// The floor: an independent C program at -O2 (bench/floors/serial_relay_floor.c)
// with two pseudo-terminal pairs, a relay thread each way between them and
// a responder that answers each whole frame with the same bytes in one
// write; the client is the same. Started once, it ends with this program
// (its standard input closes).
class SerialFloor {
public:
    SerialFloor() : program_({KM_SERIAL_RELAY_FLOOR, answerHex()}) {}
    const std::string& clientPath() const { return program_.firstLine(); }

private:
    static std::string answerHex() {
        std::string hex;
        char digits[3];
        for (std::uint8_t b : farAnswer()) {
            std::snprintf(digits, sizeof digits, "%02x", b);
            hex += digits;
        }
        return hex;
    }
    FloorProgram program_;
};

void BM_Floor_SerialRelayOfTwoPtys(benchmark::State& state) {
    static SerialFloor floor;
    const int fd = floor.clientPath().empty() ? -1
                                              : open(floor.clientPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("no floor");
        return;
    }
    makeRaw(fd);
    runClient(state, fd);
    close(fd);
}
BENCHMARK(BM_Floor_SerialRelayOfTwoPtys)->UseRealTime()->MinTime(1.0);

}  // namespace
