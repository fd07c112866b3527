// Building ctrl_platform's 377 rows against building ctrl_generator's 3,842,
// side by side, as time per row; and the first read of every platform
// parameter (which takes its value from its segment, linked parameter or
// default) against a second read of all of them. The generator's rows build
// as at its start-up, with the system CAN line running (a hub hosted here,
// master node 1), so that its mapped rows bind.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "adapter/OHardware.h"
#include "canopen/OCANopenPackage.h"
#include "framework/Framework.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "platform_test/dictionary/PlatformFirmware.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "system/errors/CErrorDefinitionTable.h"
#include "testsupport/TestBoardRoot.h"

// The generator's table, linked beside the platform's (its header lives in
// the generator's folder, which this one does not include).
struct GeneratorDictionaryTable {
    const ParameterDefinition* rows;
    std::size_t count;
};
GeneratorDictionaryTable GeneratorParameterDictionary_table(void);

namespace {

struct Rows {
    const ParameterDefinition* rows;
    std::size_t count;
};

Rows platformRows() {
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    return {table.rows, table.count};
}

Rows generatorRows() {
    const GeneratorDictionaryTable table = GeneratorParameterDictionary_table();
    return {table.rows, table.count};
}

// One parameter manager on a temporary board root with the CAN line of the
// generator's mapped rows; no dictionary source, so its map starts empty.
CParameterManager* benchManager() {
    static CParameterManager* manager = [] {
        std::string root = testMakeTempFolder("km09-platform-dictbench");
        if (root.empty() || simBoardSetRoot(root) != 0) {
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
        CParameterDictionary_setSource(nullptr);
        return CParameterManager_Create();
    }();
    return manager;
}

void destroyRegistered(CParameterManager* manager, const Rows& rows) {
    for (std::size_t i = 0; i < rows.count; ++i) {
        const std::uint16_t index = rows.rows[i].index;
        CParameter* parameter = CParameterManager_findParameter(manager, index);
        CParameterManager_removeParameter(manager, index);
        CParameter_Destroy(parameter);
    }
}

// Selects the firmware whose rows build: the platform's variant or the
// generator's.
void selectFirmware(bool platform) {
    if (platform) {
        PlatformFirmware_select();
    } else {
        CParameter_selectPlatformVariant(0);
        CErrorDefinitionTable_install(nullptr, 0);
    }
}

template <bool Platform>
void BM_BuildRows(benchmark::State& state) {
    CParameterManager* manager = benchManager();
    if (manager == nullptr) {
        state.SkipWithError("no parameter manager");
        return;
    }
    selectFirmware(Platform);
    const Rows rows = Platform ? platformRows() : generatorRows();
    std::uint16_t built = 0;
    for (auto _ : state) {
        built = CParameterDictionary_build(manager, rows.rows, rows.count);
        state.PauseTiming();
        destroyRegistered(manager, rows);
        state.ResumeTiming();
    }
    if (built != rows.count) {
        state.SkipWithError("rows dropped");
    }
    state.counters["rows"] = static_cast<double>(rows.count);
    state.counters["per_row"] = benchmark::Counter(static_cast<double>(rows.count),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    selectFirmware(false);
}

// Reads subindex 1 of every platform parameter once.
void readAll(CParameterManager* manager, const Rows& rows) {
    std::vector<std::uint8_t> buffer(256);
    for (std::size_t i = 0; i < rows.count; ++i) {
        CParameter* parameter = CParameterManager_findParameter(manager, rows.rows[i].index);
        const auto size = static_cast<std::uint16_t>(CParameter_getElementSize(parameter));
        benchmark::DoNotOptimize(CParameterManager_getValue(manager, rows.rows[i].index, 1, buffer.data(), size));
    }
}

template <bool First>
void BM_ReadEveryPlatformParameter(benchmark::State& state) {
    CParameterManager* manager = benchManager();
    if (manager == nullptr) {
        state.SkipWithError("no parameter manager");
        return;
    }
    selectFirmware(true);
    const Rows rows = platformRows();
    for (auto _ : state) {
        state.PauseTiming();
        CParameterDictionary_build(manager, rows.rows, rows.count);
        if (!First) {
            readAll(manager, rows);
        }
        state.ResumeTiming();
        readAll(manager, rows);
        state.PauseTiming();
        destroyRegistered(manager, rows);
        state.ResumeTiming();
    }
    state.counters["per_read"] = benchmark::Counter(static_cast<double>(rows.count),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    selectFirmware(false);
}

BENCHMARK_TEMPLATE(BM_BuildRows, true)->Name("BM_BuildPlatformRows")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BuildRows, false)->Name("BM_BuildGeneratorRows")->Unit(benchmark::kMicrosecond);
// Each iteration builds the table first (untimed), so a fixed number of
// iterations keeps the run short.
constexpr int kReadIterations = 30;
BENCHMARK_TEMPLATE(BM_ReadEveryPlatformParameter, true)
    ->Name("BM_FirstReadOfEveryParameter")
    ->Iterations(kReadIterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ReadEveryPlatformParameter, false)
    ->Name("BM_SecondReadOfEveryParameter")
    ->Iterations(kReadIterations)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
