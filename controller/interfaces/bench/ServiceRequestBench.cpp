// A multi-read of 25 UNSIGNED32 parameters (a 227-byte answer) through
// handleRequest against the same 25 reads called directly on the service
// interface, side by side. A counting allocator counts the heap allocations
// of the calling thread per request: the one queued restart event of the
// supervision, and now and then a new block of the event queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "framework/Framework.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "interfaces/tests/fakes/RecordingServiceInterface.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KM_BENCH_NO_COUNTING 1
#endif

namespace {
thread_local bool tl_counting = false;
thread_local std::uint64_t tl_allocations = 0;

void countOne() {
    if (tl_counting) {
        ++tl_allocations;
    }
}

struct CountScope {
    CountScope() {
        tl_allocations = 0;
        tl_counting = true;
    }
    ~CountScope() { tl_counting = false; }
};
}  // namespace

#ifndef KM_BENCH_NO_COUNTING
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);

void* malloc(std::size_t size) {
    countOne();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countOne();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    countOne();
    return __libc_realloc(memory, size);
}
}
#endif

namespace {

constexpr int kItems = 25;
constexpr std::uint16_t kFirstIndex = 5000;
// Requests between two waits for the supervision's queue to drain; a link
// layer never sends this fast, and a queue that overran would drop events.
constexpr std::uint64_t kDrainEvery = 512;

std::atomic<int> g_frameworkReports{0};
void countReport(const char*) { ++g_frameworkReports; }

void prepare(RecordingServiceInterface& fake) {
    fake.record = false;
    for (int i = 0; i < kItems; ++i) {
        fake.setValue(kFirstIndex + i, 1, 7, {static_cast<std::uint8_t>(i), 0x22, 0x33, 0x44});
    }
}

void BM_MultiReadThroughApplicationLayer(benchmark::State& state) {
    frameworkSetErrorHook(countReport);
    RecordingServiceInterface fake;
    prepare(fake);
    CServiceApplicationLayer* layer = CServiceApplicationLayer_Create(EthernetIFC);
    CServiceApplicationLayer_setServiceInterface(layer, fake.table());
    CServiceApplicationLayer_startBehavior(layer);

    CFrameBuffer request;
    CFrameBuffer response;
    CFrameBuffer_Init(&request);
    CFrameBuffer_Init(&response);
    CFrameBuffer_putU8(&request, 0x00);
    CFrameBuffer_putU8(&request, SERVICE_READ_PARAMETERS);
    for (int i = 0; i < kItems; ++i) {
        CFrameBuffer_putU16(&request, static_cast<std::uint16_t>(kFirstIndex + i));
        CFrameBuffer_putU8(&request, 1);
        CFrameBuffer_putU8(&request, kServiceFlagNoValue);
    }
    CServiceApplicationLayer_handleRequest(layer, &request, &response);
    if (CFrameBuffer_getLength(&response) != 227) {
        state.SkipWithError("the answer is not 227 bytes");
    }

    std::uint64_t allocations = 0;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        {
            CountScope count;
            CServiceApplicationLayer_handleRequest(layer, &request, &response);
            allocations += tl_allocations;
        }
        benchmark::DoNotOptimize(response.data[226]);
        if (++sent % kDrainEvery == 0) {
            // let the supervision take the queued restarts, outside the timing
            state.PauseTiming();
            frameworkTaskWaitIdle(&layer->task, 5000);
            state.ResumeTiming();
        }
    }
    frameworkTaskWaitIdle(&layer->task, 5000);
    state.counters["allocs_per_request"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["dropped_events"] = g_frameworkReports.load();
    CServiceApplicationLayer_Destroy(layer);
    frameworkSetErrorHook(nullptr);
}
BENCHMARK(BM_MultiReadThroughApplicationLayer);

void BM_SameReadsDirectlyOnTheInterface(benchmark::State& state) {
    RecordingServiceInterface fake;
    prepare(fake);
    IServiceInterface* iface = fake.table();
    std::uint8_t value[kServiceValueBufferSize];
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        CountScope count;
        for (int i = 0; i < kItems; ++i) {
            std::int32_t typeCode = 0;
            benchmark::DoNotOptimize(IServiceInterface_readParameter(
                iface, static_cast<std::uint16_t>(kFirstIndex + i), 1, EthernetIFC, &typeCode, value));
            benchmark::DoNotOptimize(value[0]);
        }
        allocations += tl_allocations;
    }
    state.counters["allocs_per_request"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SameReadsDirectlyOnTheInterface);

}  // namespace
