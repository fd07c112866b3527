// Cost of asking a package getter for an object that exists: the getters
// read a filled slot without the package lock. Baseline: the same read
// under an uncontended mutex, as a getter that locks on every call would do.

#include <benchmark/benchmark.h>

#include <mutex>

#include "system/services/OSystemServicesPackage.h"

namespace {

int gObject;

int* obtain() {
    return packageSingletonObtain<int>(
        eSlotAccessCodeCalculator, [] { return &gObject; }, [](int*) {});
}

void BM_GetterOnAFilledSlot(benchmark::State& state) {
    if (state.thread_index() == 0) {
        initPackageSingletons();
        obtain();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(obtain());
    }
}
BENCHMARK(BM_GetterOnAFilledSlot)->Threads(1)->Threads(4);

std::mutex gMutex;

void BM_SlotReadUnderAMutex(benchmark::State& state) {
    if (state.thread_index() == 0) {
        initPackageSingletons();
        obtain();
    }
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(gMutex);
        benchmark::DoNotOptimize(packageSingletonGet(eSlotAccessCodeCalculator));
    }
}
BENCHMARK(BM_SlotReadUnderAMutex)->Threads(1)->Threads(4);

}  // namespace
