// The Profibus DP application side by side with its floor, in one run: the
// state information with its answer, and the decoding plus answer of one
// request of each kind, against a copy of the 100-byte package (what the
// link does with every package at the least). The services are the test
// stand-ins (parameters in a map, no report, no I/O).

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "generator/profibus/tests/fakes/ProcessDataServicesFake.h"
#include "generator/profibus/tests/fakes/ProfibusApplicationServicesFake.h"

namespace {

using PbBenchPackage = std::array<std::uint8_t, 100>;

CQR77ProfibusApplication* pbBenchApplication() {
    static CQR77ProfibusApplication* app = [] {
        fakeServicesReset(8);
        fakeApplicationServicesReset();
        fakeWritesRecorded() = false;
        fakeSetU8(5110, 3);
        fakeSetU16(5105, 0x0904);
        fakeSetU16(5102, 0);
        fakeSetU8(5130, 2);
        fakeParameters()[396] = FakeParameter{0, std::vector<std::uint8_t>(4)};
        fakeParameters()[337] = FakeParameter{0, std::vector<std::uint8_t>(16)};
        for (std::uint32_t i = 0; i < 20; ++i) {
            fakeApplicationServices().activeErrors.push_back({1, 61000 + i, i, i, 0});
        }
        CQR77ProfibusApplication* created = CQR77ProfibusApplication_Create(nullptr);
        CQR77ProfibusApplication_startBehavior(created);
        return created;
    }();
    return app;
}

// A package holding a request of the kind with the data bytes.
PbBenchPackage pbBenchRequest(std::uint8_t kind, const std::vector<std::uint8_t>& data) {
    PbBenchPackage package{};
    package[7 + 6] = kind;
    package[7 + 7] = static_cast<std::uint8_t>(data.size());
    std::memcpy(&package[7 + 8], data.data(), data.size());
    return package;
}

void BM_PbFloor_PackageCopy(benchmark::State& state) {
    PbBenchPackage in{};
    in[50] = 1;
    PbBenchPackage out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.data());
        std::memcpy(out.data(), in.data(), out.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PbFloor_PackageCopy);

void BM_PbStateInfoAndAnswer(benchmark::State& state) {
    CQR77ProfibusApplication* app = pbBenchApplication();
    std::uint8_t info[4] = {0x03, 0, 0x02, 0x01};
    std::uint8_t answer[4] = {};
    int i = 0;
    for (auto _ : state) {
        info[0] = static_cast<std::uint8_t>((++i & 1) != 0 ? 0x03 : 0x01);  // a change every package
        CQR77ProfibusApplication_dispatchStateInfo(app, info, answer);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_PbStateInfoAndAnswer);

// Decoding and answer of one request; the argument is the kind.
void BM_PbDecodeAndAnswer(benchmark::State& state) {
    CQR77ProfibusApplication* app = pbBenchApplication();
    PbBenchPackage request{};
    switch (state.range(0)) {
    case 1: request = pbBenchRequest(1, {2, 0, 0, 0}); break;
    case 3: request = pbBenchRequest(3, {1, 0, 0, 0, 2, 0, 20, 4, 100, 0, 0, 0, 5, 200, 0, 0, 0}); break;
    case 4: request = pbBenchRequest(4, {1, 0, 0, 0, 0, 0, 0, 0}); break;
    case 5: request = pbBenchRequest(5, {1, 0, 0, 0}); break;
    case 6: request = pbBenchRequest(6, {2}); break;
    case 7: request = pbBenchRequest(7, {1, 0, 0, 0, 0}); break;
    case 9: request = pbBenchRequest(9, {2, 0, 0, 0, 0xFF, 1, 100, 0, 0, 0, 5, 50, 0, 0, 0, 25, 1, 0, 0, 0}); break;
    default: request = pbBenchRequest(250, {0, 0, 1}); break;
    }
    PbBenchPackage response{};
    for (auto _ : state) {
        std::memset(&response[7 + 8], 0, 80);
        CQR77ProfibusApplication_dispatchOutputDataReceived(app, &request[7], &response[7]);
        CQR77ProfibusApplication_dispatchInputDataRequest(app, &request[7], &response[7]);
        benchmark::DoNotOptimize(response.data());
    }
}
BENCHMARK(BM_PbDecodeAndAnswer)->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(9)->Arg(250);

}  // namespace
