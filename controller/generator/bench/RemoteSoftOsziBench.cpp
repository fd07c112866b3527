// The remote soft oscilloscope in ctrl_generator on an eight-module board
// (scripts/run.sh's set-up: the module DSPs as simulated CANopen slaves),
// each figure beside its floor from the same run:
//   dataset_us / uploads_us   one dataset of 8 modules x 4 records (16
//       samples each) as the program timed it, against the sum of its 32
//       DOMAIN uploads (ratio_dataset_over_uploads: what reading settings,
//       pauses, equalising and writing the rows add);
//   ready_to_selected_us / bare_copy_us   from 5139 = 1 seen to 5141 = 1
//       seen over the service port (polled back to back), against a bare
//       copy of the same dataset file in this process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/GeneratorClients.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "interfaces/ServiceProtocol.h"
#include "sim/SimBoard.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"

namespace {

using generatortest::Bytes;
using generatortest::frameExchange;
using OsziBenchClock = std::chrono::steady_clock;

constexpr unsigned kOsziBenchModules = 8;
constexpr long kOsziBenchReadyMs = 180000;
constexpr long kOsziBenchStepMs = 60000;
constexpr char kOsziBenchTimingLine[] = "CQR77SoftOsziRemote: dataset of ";

long osziBenchValue(int fd, std::uint16_t index) {
    const Bytes answer = frameExchange(fd, {0x06, 0x00, SERVICE_READ_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                                            static_cast<std::uint8_t>(index >> 8), 0x01, 0xFF});
    if (answer.size() < 9 || answer[6] != 0x00) {
        return -1;
    }
    long result = 0;
    for (std::size_t i = answer.size(); i > 8; --i) {
        result = (result << 8) | answer[i - 1];
    }
    return result;
}

int osziBenchWrite(int fd, std::uint16_t index, std::uint32_t v, std::uint8_t type) {
    const Bytes answer = frameExchange(
        fd, {0x0B, 0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
             static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, type, static_cast<std::uint8_t>(v),
             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
    return answer.size() >= 7 ? answer[6] : -1;
}

bool osziBenchUntil(int fd, std::uint16_t index, long expected, OsziBenchClock::time_point* seen) {
    const auto end = OsziBenchClock::now() + std::chrono::milliseconds(kOsziBenchStepMs);
    while (OsziBenchClock::now() < end) {
        if (osziBenchValue(fd, index) == expected) {
            *seen = OsziBenchClock::now();
            return true;
        }
    }
    return false;
}

// The last timing line of the program: dataset and upload microseconds.
bool osziBenchTiming(CtrlGeneratorProcess* program, std::size_t from, long long* dataset, long long* uploads) {
    program->waitForOutput("\x01 not printed", 50);
    const std::string text = program->text();
    const std::size_t at = text.rfind(kOsziBenchTimingLine);
    if (at == std::string::npos || at < from) {
        return false;
    }
    unsigned rows = 0;
    unsigned count = 0;
    return std::sscanf(text.c_str() + at, "CQR77SoftOsziRemote: dataset of %u rows in %lld us, %u record uploads in %lld us",
                       &rows, dataset, &count, uploads) == 4;
}

void BM_RemoteDatasetOfEightModules(benchmark::State& state) {
    GeneratorTestBoard board(kOsziBenchModules, 0, 125000, true);
    if (!board.ok()) {
        state.SkipWithError("board not set up");
        return;
    }
    // the program's timing line is developer output: its process alone
    // gets it, the other benchmarks' programs run as a user's do
    const char* verbose = std::getenv("KM09_VERBOSE");
    const std::string previous = verbose ? verbose : "";
    setenv("KM09_VERBOSE", "1", 1);
    board.start();
    if (verbose)
        setenv("KM09_VERBOSE", previous.c_str(), 1);
    else
        unsetenv("KM09_VERBOSE");
    const int fd = board.servicePort() == 0 ? -1 : generatortest::connectTo(board.servicePort());
    if (fd < 0 || !board.program()->waitForOutput("CQR77Application: system ready", kOsziBenchReadyMs)) {
        state.SkipWithError("the program did not become ready");
        return;
    }
    frameExchange(fd, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF});
    osziBenchWrite(fd, kParamLogCycleTimeRemote, 1, 7);
    const std::string copyPath = board.root() + "/bench-copy";
    double dataset = 0, uploads = 0, ready = 0, bare = 0;
    for (auto _ : state) {
        const std::size_t from = board.program()->text().size();
        osziBenchWrite(fd, kParamLogCommand, eLogCommandTrigger, 4);
        OsziBenchClock::time_point written{};
        OsziBenchClock::time_point selected{};
        if (!osziBenchUntil(fd, kParamLogDatasetReadyRemote, kSoftOsziRemoteDatasetReady, &written) ||
            !osziBenchUntil(fd, kParamLogFileSelectionReady, eSelectRemoteDataset, &selected)) {
            state.SkipWithError("no dataset");
            break;
        }
        long long datasetUs = 0;
        long long uploadsUs = 0;
        if (!osziBenchTiming(board.program(), from, &datasetUs, &uploadsUs)) {
            state.SkipWithError("no timing line");
            break;
        }
        const auto copyBegin = OsziBenchClock::now();
        std::filesystem::copy_file(board.root() + kSoftOsziRemotePath, copyPath,
                                   std::filesystem::copy_options::overwrite_existing);
        const auto copyEnd = OsziBenchClock::now();
        dataset += static_cast<double>(datasetUs);
        uploads += static_cast<double>(uploadsUs);
        ready += std::chrono::duration<double, std::micro>(selected - written).count();
        bare += std::chrono::duration<double, std::micro>(copyEnd - copyBegin).count();
        state.SetIterationTime(static_cast<double>(datasetUs) / 1e6);
        // the next run: 5139 and 5141 are written anew
        osziBenchWrite(fd, kParamLogDatasetReadyRemote, 0, 7);
        osziBenchWrite(fd, kParamLogCommand, eLogCommandStart, 4);
        OsziBenchClock::time_point running{};
        osziBenchUntil(fd, kParamLogState, eLogStateRunning, &running);
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && uploads > 0 && bare > 0) {
        state.counters["dataset_us"] = dataset / n;
        state.counters["uploads_us"] = uploads / n;
        state.counters["ratio_dataset_over_uploads"] = dataset / uploads;
        state.counters["ready_to_selected_us"] = ready / n;
        state.counters["bare_copy_us"] = bare / n;
        state.counters["ratio_selected_over_copy"] = ready / bare;
    }
}
BENCHMARK(BM_RemoteDatasetOfEightModules)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
