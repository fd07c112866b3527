// The process-data table side by side with its floors, in one run:
//   building the table for 8 modules (create and destroy) against
//   allocating and freeing as many bare records of the same sizes;
//   one analog input's locked item block read against an unlocked copy of
//   the same block.
// The services the table calls are the test stand-ins (no report, no I/O).

#include <benchmark/benchmark.h>

#include <cstring>

#include "framework/FrameworkMemory.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/tests/fakes/ProcessDataServicesFake.h"

namespace {

constexpr int kModules = 8;
constexpr int kAnalogInputs = 14 + 19 * kModules;
constexpr int kAnalogOutputs = 4;
constexpr int kDigitalIOs = 8 + 8 * kModules;

void BM_TableInitEightModules(benchmark::State& state) {
    fakeServicesReset(kModules);
    for (auto _ : state) {
        fakeEvents().clear();
        CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
        benchmark::DoNotOptimize(table);
        CQR77ProcessDataTable_Destroy(table);
    }
}
BENCHMARK(BM_TableInitEightModules);

void BM_BareRecordsFloor(benchmark::State& state) {
    static void* records[kAnalogInputs + kAnalogOutputs + kDigitalIOs];
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < kAnalogInputs; ++i) {
            records[n++] = frameworkAlloc(sizeof(CQR77ProcessDataAnalogInput));
        }
        for (int i = 0; i < kAnalogOutputs; ++i) {
            records[n++] = frameworkAlloc(sizeof(CQR77ProcessDataAnalogOutput));
        }
        for (int i = 0; i < kDigitalIOs; ++i) {
            records[n++] = frameworkAlloc(sizeof(CQR77ProcessDataDigitalIO));
        }
        benchmark::DoNotOptimize(records);
        for (int i = 0; i < n; ++i) {
            frameworkFree(records[i]);
        }
    }
}
BENCHMARK(BM_BareRecordsFloor);

void BM_LockedItemRead(benchmark::State& state) {
    fakeServicesReset(kModules);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    for (auto _ : state) {
        CQR77ProcessDataEntry values = CQR77ProcessDataTable_getAnalogInputValues(table, 20);
        benchmark::DoNotOptimize(values);
    }
    CQR77ProcessDataTable_Destroy(table);
}
BENCHMARK(BM_LockedItemRead);

void BM_UnlockedCopyFloor(benchmark::State& state) {
    fakeServicesReset(kModules);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    for (auto _ : state) {
        // the same lookup, then the fifteen items copied without the lock
        const CQR77ProcessDataAnalogInput* r = CQR77ProcessDataTable_getItsAnalogInput(table, 20);
        benchmark::DoNotOptimize(r);
        CQR77ProcessDataEntry values{r->minValue,          r->maxValue,          r->alarmLowerLimit,
                                     r->alarmUpperLimit,   r->warningLowerLimit, r->warningUpperLimit,
                                     r->timeValue,         r->timeFactor,        r->flag,
                                     r->exponent,          r->filfacRealValue,   r->filfacDisplayValue,
                                     r->quadfacDisplayValue, r->channelIdent,    r->factorPercent};
        benchmark::DoNotOptimize(values);
    }
    CQR77ProcessDataTable_Destroy(table);
}
BENCHMARK(BM_UnlockedCopyFloor);

}  // namespace
