// Read and write of a parameter without observers, against a bare
// lock-copy-unlock as the baseline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>

#include "model/CParameter.h"
#include "model/ParameterManagerInterface.h"
#include "model/ParameterTypes.h"
#include "testsupport/dictionary/TestDictionary.h"

namespace {

// These functions answer what a parameter asks of its manager with the least possible work, so the
// timings hold little beyond the parameter's own code.
std::uint8_t noFlags(CParameterManager*) { return 0; }
std::uint16_t noLogFlags(CParameterManager*) { return 0; }
int remoteOff(CParameterManager*) { return 0; }
int nothingLinked(CParameterManager*, std::uint16_t, std::uint8_t, void*, std::uint16_t) { return 12; }
void forget(CParameterManager*, std::uint16_t, CParameter*) {}

const ParameterManagerInterface kManager = {noFlags, noLogFlags, remoteOff, nothingLinked, forget};
int gManagerRecord;  // stands for the manager the parameter belongs to

// Builds one parameter for the length of a benchmark. The manager interface is set globally,
// before the parameter is made, and cleared after it is destroyed. Two of these objects must
// therefore not overlap: the first to go would take the interface from the other.
struct BenchParameter {
    CParameter* parameter;
    explicit BenchParameter(int type = UINT32) {
        CParameter_setManagerInterface(&kManager);
        // A VECTOR row gets null in place of the two numeric strings, and a text as its last
        // value.
        const bool numeric = type != VECTOR;
        const TestDictionaryRow row{100, "Bench", type, 1, TestSegment::None, eSetPoint, 1, 1,
                                    numeric ? "0" : nullptr, numeric ? "4000000000" : nullptr,
                                    numeric ? "5" : "text"};
        parameter = testDictionaryMakeParameterIn(row, nullptr);
        // Only the address of the record matters to the functions above, which ignore their
        // manager argument.
        CParameter_setItsParameterManager(parameter, reinterpret_cast<CParameterManager*>(&gManagerRecord));
    }
    ~BenchParameter() {
        CParameter_Destroy(parameter);
        CParameter_setManagerInterface(nullptr);
    }
};

void BM_BaselineLockedCopy(benchmark::State& state) {
    std::mutex mutex;
    std::uint32_t value = 5, out = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            std::memcpy(&out, &value, sizeof out);
        }
        // Makes the compiler treat the copy as used, so it cannot drop the work being timed.
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BaselineLockedCopy);

void BM_ReadLevel7(benchmark::State& state) {
    // Built ahead of the loop, so making the parameter is not part of the measured time.
    BenchParameter p;
    std::uint32_t value = 0;
    for (auto _ : state) {
        int result = CParameter_read(p.parameter, 1, kAccessLevelApplication, 0, &value, sizeof value);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadLevel7);

void BM_WriteLevel7Changed(benchmark::State& state) {
    BenchParameter p;
    std::uint32_t value = 0;
    for (auto _ : state) {
        // Counting up first makes each write differ from the one before it.
        ++value;
        int result = CParameter_write(p.parameter, 1, kAccessLevelApplication, 0, &value, sizeof value);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WriteLevel7Changed);

void BM_WriteLevel7Unchanged(benchmark::State& state) {
    BenchParameter p;
    // Only the first write can change the parameter; from the second on, 42 is written over 42.
    const std::uint32_t value = 42;
    for (auto _ : state) {
        int result = CParameter_write(p.parameter, 1, kAccessLevelApplication, 0, &value, sizeof value);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WriteLevel7Unchanged);

// Differs from BM_ReadLevel7 in the access level alone, so the two times compare directly.
void BM_ReadLevel9(benchmark::State& state) {
    BenchParameter p;
    std::uint32_t value = 0;
    for (auto _ : state) {
        int result = CParameter_read(p.parameter, 1, kAccessLevelInternal, 0, &value, sizeof value);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadLevel9);

void BM_ReadTextLevel7(benchmark::State& state) {
    BenchParameter p(VECTOR);
    // Holds a whole VECTOR element, so against BM_ReadLevel7 this shows what the larger value
    // costs.
    std::uint8_t value[kVectorSize];
    for (auto _ : state) {
        int result = CParameter_read(p.parameter, 1, kAccessLevelApplication, 0, value, sizeof value);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadTextLevel7);

}  // namespace
