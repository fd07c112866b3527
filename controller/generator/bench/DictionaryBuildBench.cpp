// Building the generator's dictionary against creating and registering the
// same number of bare parameter objects (one UNSIGNED16 element each, no
// attributes): time per build and heap bytes the built parameters hold. The
// system CAN line runs (a hub hosted here, master node 1), so the mapped
// rows bind to it as at start-up.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "adapter/OHardware.h"
#include "canopen/OCANopenPackage.h"
#include "generator/GeneratorParameterDictionary.h"
#include "framework/Framework.h"
#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// A parameter manager on a temporary board root, its own dictionary removed
// again so that each run fills an empty map.
CParameterManager* benchManager() {
    static CParameterManager* manager = [] {
        std::string pattern = testMakeTempFolder("km09-dictbench");
        if (pattern.empty() || simBoardSetRoot(pattern) != 0) {
            return static_cast<CParameterManager*>(nullptr);
        }
        frameworkInit();
        std::string error;
        unsetenv("KM09_CAN_BACKEND");
        if (SimCanHub_start("can0", -1, 125000, &error) == nullptr) {
            return static_cast<CParameterManager*>(nullptr);
        }
        OHardware_init();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, 4, 1);
        return CParameterManager_Create();
    }();
    return manager;
}

void destroyRegistered(CParameterManager* manager) {
    for (std::size_t i = 0; i < GeneratorParameterDictionary_table().count; ++i) {
        CParameter_Destroy(CParameterManager_findParameter(manager, GeneratorParameterDictionary_table().rows[i].index));
    }
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void buildRows(CParameterManager* manager) {
    benchmark::DoNotOptimize(
        CParameterDictionary_build(manager, GeneratorParameterDictionary_table().rows, GeneratorParameterDictionary_table().count));
}

void createBare(CParameterManager* manager) {
    for (std::size_t i = 0; i < GeneratorParameterDictionary_table().count; ++i) {
        const std::uint16_t index = GeneratorParameterDictionary_table().rows[i].index;
        CParameterManager_addParameter(manager, index, CParameter_Create(index, UINT16, 1));
    }
}

template <void (*Fill)(CParameterManager*)>
void run(benchmark::State& state) {
    CParameterManager* manager = benchManager();
    if (manager == nullptr) {
        state.SkipWithError("no parameter manager");
        return;
    }
    destroyRegistered(manager);
    const std::size_t before = heapInUse();
    Fill(manager);
    const std::size_t bytes = heapInUse() - before;
    destroyRegistered(manager);
    for (auto _ : state) {
        Fill(manager);
        state.PauseTiming();
        destroyRegistered(manager);
        state.ResumeTiming();
    }
    state.counters["parameters"] = static_cast<double>(GeneratorParameterDictionary_table().count);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_BuildDictionaryRows(benchmark::State& state) { run<buildRows>(state); }
void BM_CreateBareParameters(benchmark::State& state) { run<createBare>(state); }

BENCHMARK(BM_BuildDictionaryRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateBareParameters)->Unit(benchmark::kMicrosecond);

}  // namespace
