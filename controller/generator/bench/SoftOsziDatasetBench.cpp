// Writing a local soft-oscilloscope dataset of 100 history items (4
// channels, 25 sampling periods) side by side with its floor, the same
// 2-ms pauses plus plain writes of the same bytes; and the event latency of
// another active object while a dataset is written, against idle. Runs on
// a temporary board with the generator's parameter manager.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "base/CDataType.h"
#include "base/CUtil.h"
#include "base/ModelEvents.h"
#include "framework/Framework.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/OQR77Package.h"
#include "generator/SoftOsziDataset.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "system/logging/CParameterLogItem.h"
#include "system/logging/HistoryDefs.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// With four channels this gives 25 * 4 = 100 history items, and writeDataset expects exactly this
// many records back. The floor benchmark loops over the same constant, so both sides change
// together.
constexpr int kPeriods = 25;
constexpr std::uint16_t kChannels[] = {5100, 5101, 26, 27};  // 2 x UNSIGNED16, 2 x UNSIGNED32
// Runs parallel to kChannels: entry k of both arrays describes the same channel, so they must keep
// the same order and length.
constexpr int kTypes[] = {UINT16, UINT16, UINT32, UINT32};

// Shared set-up of the dataset benchmarks. osc stays null unless every step of the constructor
// succeeded, so a null check on osc is the one test a benchmark needs before it starts.
struct Board {
    std::string root;
    CParameterManager* pm = nullptr;
    CQR77SoftOsziLocal* osc = nullptr;
    Board() {
        root = testMakeTempFolder("km09-oszi-bench");
        if (root.empty()) {
            return;
        }
        simBoardSetRoot(root);
        frameworkInit();
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        pm = CParameterManager_getInstance();
        if (pm == nullptr) {
            return;
        }
        // Selects the channels through the parameter manager before readChannels is called below.
        // Subindexes count from 1: k = 0 stores 5100 under subindex 1, k = 3 stores 27 under
        // subindex 4.
        for (std::uint8_t k = 0; k < 4; ++k) {
            const std::uint16_t index = kChannels[k];
            const std::uint8_t one = 1;
            CParameterManager_setValue(pm, kParamLogSetIds, static_cast<std::uint8_t>(k + 1), &index, sizeof index);
            CParameterManager_setValue(pm, kParamLogSetSubIds, static_cast<std::uint8_t>(k + 1), &one, 1);
        }
        osc = CQR77SoftOsziLocal_Create();
        // A result other than 1 clears the pointer, so the benchmarks skip with an error instead
        // of timing an object without its channels.
        if (osc != nullptr && CQR77SoftOsziLocal_readChannels(osc) != 1) {
            osc = nullptr;
        }
    }
    // The board folder goes with the program.
    ~Board() {
        // An empty root means no folder was made, so there is nothing to remove. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
};

// Built on the first call and shared by the benchmarks that use it, so the set-up cost is paid
// once. It is destroyed at normal program exit.
Board& board() {
    static Board b;
    return b;
}

// Builds a fresh list for one dataset, with the four items of a period sharing one timestamp. The
// value encodes its origin as p * 10 + k: period 3, channel 2 gives 32, and the last item, which
// ends up at the head, gives 243.
RiCList* items() {
    RiCList* list = frameworkListCreate();
    for (int p = 0; p < kPeriods; ++p) {
        for (int k = 0; k < 4; ++k) {
            CParameterLogItem* it = CParameterLogItem_Create(nullptr);
            it->recordType = STRUCT_PARAM_LOG;
            it->index = kChannels[k];
            it->subindex = 1;
            it->dataType = static_cast<std::uint32_t>(kTypes[k]);
            it->valueDataType = it->dataType;
            it->seconds = 1700000000 + p;
            it->microseconds = 0;
            const std::uint32_t value = static_cast<std::uint32_t>(p * 10 + k);
            // Copies four bytes for the 16-bit channels too. The values stay at or below 243, so
            // on a little-endian machine the first two bytes already hold the whole number.
            std::memcpy(it->value, &value, sizeof value);
            frameworkListAddHead(list, it);  // newest first
        }
    }
    return list;
}

// One dataset through the object's own operations; false on a failure.
bool writeDataset(CQR77SoftOsziLocal* osc) {
    if (CQR77SoftOsziLocal_createFile(osc) != 1 || CQR77SoftOsziLocal_writeHeader(osc) != 1) {
        return false;
    }
    // The list is handed over through the object's field, and deleteList and closeFile run whether
    // or not the records were written. That is why the result is kept in done instead of returning
    // at once.
    osc->itemList = items();
    const bool done = CQR77SoftOsziLocal_writeRecords(osc) == 1;
    CQR77SoftOsziLocal_deleteList(osc);
    CQR77SoftOsziLocal_closeFile(osc);
    // Four items form one record, so 100 items must give 25 records; a shorter dataset counts as a
    // failure and would otherwise look like a fast one.
    return done && osc->recordsWritten == kPeriods;
}

void BM_Dataset100Items(benchmark::State& state) {
    Board& b = board();
    if (b.osc == nullptr) {
        state.SkipWithError("no parameter manager");
        return;
    }
    for (auto _ : state) {
        if (!writeDataset(b.osc)) {
            state.SkipWithError("dataset not written");
            return;
        }
    }
}
// Wall-clock time is needed because the work consists largely of pauses, which hardly show up in
// CPU time.
BENCHMARK(BM_Dataset100Items)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The floor: a pause after each item copied and after each item written,
// and the same bytes in one write per record, to a plain file.
void BM_Floor_PausesPlusPlainWrites(benchmark::State& state) {
    const std::string folder = testMakeTempFolder("km09-oszi-floor");
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/floor";
    // The last four terms are the channel widths, two of 2 bytes and two of 4, so a record comes
    // to 24 bytes.
    const std::uint32_t length = 12 + 2 + 2 + 4 + 4;
    // The contents are filler; only the byte counts matter for the floor.
    std::vector<std::uint8_t> header(kSoftOsziHeaderSize + 4 * 4, 1);
    std::vector<std::uint8_t> record(length, 2);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ::write(fd, header.data(), header.size());
        // These 100 pauses stand for copying the items and the 100 in the next loop for writing
        // them. At 2 ms each, one iteration cannot take less than about 400 ms.
        for (int i = 0; i < 4 * kPeriods; ++i) {
            CUtil_sleepNanoseconds(kSoftOsziItemPauseNs);
        }
        for (int p = 0; p < kPeriods; ++p) {
            for (int k = 0; k < 4; ++k) {
                CUtil_sleepNanoseconds(kSoftOsziItemPauseNs);
            }
            ::write(fd, record.data(), record.size());
        }
        ::pwrite(fd, header.data(), 4, kSoftOsziRecordCountOffset);
        ::close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_Floor_PausesPlusPlainWrites)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Another active object that answers each event by waking the sender.
struct Probe {
    // The lock guards answered, which is the predicate of the condition variable. An answer that
    // comes before the sender starts to wait is therefore not lost.
    RiCTask task;
    RiCReactive reactive;
    std::mutex lock;
    std::condition_variable woken;
    bool answered = false;
};

int probeDispatch(void* owner, std::int16_t) {
    auto* probe = static_cast<Probe*>(owner);
    {
        // The flag is set under the lock, and the notification follows after its release so that
        // the woken sender need not block on it. The event id is ignored: whatever is dispatched
        // here counts as an answer.
        std::lock_guard<std::mutex> hold(probe->lock);
        probe->answered = true;
    }
    probe->woken.notify_one();
    return eventConsumed;
}
void probeNothing(void*) {}
const RiCReactiveVtbl kProbeVtbl = {probeDispatch, probeNothing, probeNothing, probeNothing, probeNothing};

Probe* probe() {
    // Created once and not deleted, so the task, mutex and reactive stay valid for as long as
    // events may arrive. The task is initialised before the reactive is bound to it, and started
    // last.
    static Probe* p = [] {
        auto* made = new Probe();
        frameworkTaskInitEx(&made->task, "probe", 0, 0, 0);
        frameworkReactiveInit(&made->reactive, made, &made->task, &kProbeVtbl);
        frameworkStartBehavior(&made->reactive);
        frameworkTaskStart(&made->task);
        return made;
    }();
    return p;
}

// Measures from before the event is created until the sender is running again, so the time covers
// allocation, queueing, dispatch and the wake-up back. One sender at a time is assumed, as there
// is a single answered flag.
double roundTripUs(Probe* p) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(p->lock);
    // Must be cleared before the event is sent. A true left from the previous round would end the
    // wait at once, and a later reset could wipe out the new answer.
    p->answered = false;
    hold.unlock();
    auto* event = evCounterStart_Create();
    frameworkSendEvent(&p->reactive, &event->ric_event, nullptr);
    hold.lock();
    p->woken.wait(hold, [p] { return p->answered; });
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Latency of the probe's events, 200 in a row; with a dataset being
// written on a thread of its own (arg 1) or idle (arg 0).
void BM_EventLatency(benchmark::State& state) {
    Board& b = board();
    Probe* p = probe();
    if (b.osc == nullptr) {
        state.SkipWithError("no parameter manager");
        return;
    }
    const bool writing = state.range(0) == 1;
    roundTripUs(p);  // the probe's first event is not measured
    double worst = 0;
    double total = 0;
    long count = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread writer;
        if (writing) {
            writer = std::thread([&] {
                // The flag is read only between datasets, so the join below waits for the current
                // one to finish. That tail counts in the iteration's real time but not in the
                // latency counters, which are the figures to compare.
                while (!stop.load()) {
                    writeDataset(b.osc);
                }
            });
        }
        for (int i = 0; i < 200; ++i) {
            const double us = roundTripUs(p);
            worst = std::max(worst, us);
            total += us;
            ++count;
        }
        stop.store(true);
        if (writer.joinable()) {
            writer.join();
        }
    }
    // Mean and worst cover all iterations together: 3 * 200 = 600 round trips for each argument.
    state.counters["mean_us"] = total / static_cast<double>(count);
    state.counters["worst_us"] = worst;
}
BENCHMARK(BM_EventLatency)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
