// Read and write of a parameter without observers, against a bare
// lock-copy-unlock as the baseline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>

#include "model/CParameter.h"
#include "model/ParameterManagerInterface.h"

namespace {

std::uint8_t noFlags(CParameterManager*) { return 0; }
std::uint16_t noLogFlags(CParameterManager*) { return 0; }
int remoteOff(CParameterManager*) { return 0; }
int nothingLinked(CParameterManager*, std::uint16_t, std::uint8_t, void*, std::uint16_t) { return 12; }
void forget(CParameterManager*, std::uint16_t, CParameter*) {}

const ParameterManagerInterface kManager = {noFlags, noLogFlags, remoteOff, nothingLinked, forget};
int gManagerRecord;  // stands for the manager the parameter belongs to

struct BenchParameter {
    CParameter* parameter;
    explicit BenchParameter(int type = UINT32) {
        CParameter_setManagerInterface(&kManager);
        parameter = CParameter_Create(100, type, 1);
        CParameter_setItsParameterManager(parameter, reinterpret_cast<CParameterManager*>(&gManagerRecord));
        const bool numeric = type != VECTOR;
        CParameter_setAttributes(parameter, "Bench", 3, 1, 1, nullptr, 0, numeric ? 2 : 0, 0, 0, 0, 0, 1);
        std::uint8_t literal[kVectorSize] = {};
        if (numeric) {
            CDataType_parseLiteral(type, "0", literal);
            CParameter_addLimit(parameter, literal, CParameter_getElementSize(parameter));
            CDataType_parseLiteral(type, "4000000000", literal);
            CParameter_addLimit(parameter, literal, CParameter_getElementSize(parameter));
        }
        CDataType_parseLiteral(type, numeric ? "5" : "text", literal);
        CParameter_setDefault(parameter, literal, CParameter_getElementSize(parameter));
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
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BaselineLockedCopy);

void BM_ReadLevel7(benchmark::State& state) {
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
        ++value;
        int result = CParameter_write(p.parameter, 1, kAccessLevelApplication, 0, &value, sizeof value);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WriteLevel7Changed);

void BM_WriteLevel7Unchanged(benchmark::State& state) {
    BenchParameter p;
    const std::uint32_t value = 42;
    for (auto _ : state) {
        int result = CParameter_write(p.parameter, 1, kAccessLevelApplication, 0, &value, sizeof value);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WriteLevel7Unchanged);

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
    std::uint8_t value[kVectorSize];
    for (auto _ : state) {
        int result = CParameter_read(p.parameter, 1, kAccessLevelApplication, 0, value, sizeof value);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadTextLevel7);

}  // namespace
