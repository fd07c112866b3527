// Open + read + close of a small file through the adapter's file device, as
// the histories do several times per record, against the same three calls
// made directly on the operating system (the baseline of the ratio).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// The read buffers have this size too, so one read can take the whole file.
constexpr int kFileSize = 64;

// Temporary board folder with one small file, plus an adapter working on it. The root is set
// before simBoardPath is asked for the file's place, so the file lands in the temporary folder.
struct BenchBoard {
    BenchBoard() {
        std::string pattern = testMakeTempFolder("km09-bench");
        dir = pattern;
        simBoardSetRoot(dir);
        std::ofstream(simBoardPath("./log/small.bin"), std::ios::binary) << std::string(kFileSize, 's');
        frameworkInit();
        adapter = CAdapter_Create(nullptr, 0);
    }
    ~BenchBoard() {
        // The adapter goes first, while the folder it works in still exists.
        CAdapter_Destroy(adapter);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    CAdapter* adapter = nullptr;
};

BenchBoard& board() {
    // Built on the first call and shared by the benchmarks here until the process exits.
    // Initialisation of a local static is thread-safe, so the threads of the four-thread run may
    // arrive here together.
    static BenchBoard instance;
    return instance;
}

void BM_PosixOpenReadClose(benchmark::State& state) {
    std::string path = simBoardPath("./log/small.bin");
    char buffer[kFileSize];
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(read(fd, buffer, sizeof buffer));
        close(fd);
    }
    state.SetItemsProcessed(state.iterations());
}
// This benchmark never calls board() in its body, so Setup does it; otherwise simBoardPath could
// run before the root is set when this one runs first or alone.
BENCHMARK(BM_PosixOpenReadClose)->Setup([](const benchmark::State&) { board(); });

void BM_AdapterOpenReadClose(benchmark::State& state) {
    CAdapter* adapter = board().adapter;
    char buffer[kFileSize];
    for (auto _ : state) {
        AdapterFd fd = CAdapter_open(adapter, 4, "./log/small.bin:0", nullptr, nullptr);
        benchmark::DoNotOptimize(CAdapter_read(adapter, fd, buffer, sizeof buffer));
        CAdapter_close(adapter, fd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdapterOpenReadClose);

// The history's pattern: open for writing, seek to a slot, write a record,
// close.
void BM_AdapterOpenSeekWriteClose(benchmark::State& state) {
    CAdapter* adapter = board().adapter;
    char record[24] = {};
    for (auto _ : state) {
        AdapterFd fd = CAdapter_open(adapter, 4, "./log/small.bin:66:448", nullptr, nullptr);
        // Offset 24 is the second 24-byte slot: the record covers bytes 24 to 47, which lies
        // within the 64 bytes written at set-up.
        CAdapter_lseek(adapter, fd, 24, SEEK_SET);
        benchmark::DoNotOptimize(CAdapter_write(adapter, fd, record, sizeof record));
        CAdapter_close(adapter, fd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdapterOpenSeekWriteClose);

// Many threads at once (the histories and the interfaces share the table).
void BM_AdapterOpenReadCloseThreads(benchmark::State& state) {
    CAdapter* adapter = board().adapter;
    char buffer[kFileSize];
    for (auto _ : state) {
        AdapterFd fd = CAdapter_open(adapter, 4, "./log/small.bin:0", nullptr, nullptr);
        benchmark::DoNotOptimize(CAdapter_read(adapter, fd, buffer, sizeof buffer));
        CAdapter_close(adapter, fd);
    }
    state.SetItemsProcessed(state.iterations());
}
// Each of the four threads has its own descriptor and buffer and shares only the adapter. Wall
// time is used so that time spent waiting for one another counts.
BENCHMARK(BM_AdapterOpenReadCloseThreads)->Threads(4)->UseRealTime();

void BM_ClockRead(benchmark::State& state) {
    CAdapter* adapter = board().adapter;
    // Opened once before the loop, so the timing covers the read alone.
    AdapterFd fd = CAdapter_open(adapter, 14, "", nullptr, nullptr);
    unsigned char stamp[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(CAdapter_read(adapter, fd, stamp, sizeof stamp));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockRead);

}  // namespace
