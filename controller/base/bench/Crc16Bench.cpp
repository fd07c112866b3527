// CRC-16 throughput: the table routine over blocks and byte by byte, against
// the bit-by-bit definition and, as the floor, a plain slicing-by-8 table
// CRC in C, written apart from the project's routine and built at -O2 by
// gcc and by clang as programs of their own (the faster counts).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/CCrc16.h"

namespace {

constexpr std::uint16_t kBlock = 65535;

std::vector<std::uint8_t> data() {
    std::vector<std::uint8_t> bytes(kBlock);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    return bytes;
}

void BM_Crc16Bitwise(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = data();
    for (auto _ : state) {
        std::uint16_t crc = 0xFFFF;
        for (std::uint8_t byte : bytes) {
            crc ^= static_cast<std::uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit) {
                crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            }
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Crc16Bitwise);

// The floor: an independent slicing-by-8 in C (bench/floors/crc16_floor.c),
// built at -O2 by each compiler of the machine as a program of its own; each
// iteration runs every build once over the same block and takes the faster.
double floorSeconds(const std::string& program, long passes) {
    int out[2];
    if (::pipe(out) != 0) {
        return 0;
    }
    const std::string passText = std::to_string(passes);
    const std::string byteText = std::to_string(kBlock);
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(passText.c_str()),
                          const_cast<char*>(byteText.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[128];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return 0;
    }
    return std::strtod(text.c_str(), nullptr) / 1e9;
}

void BM_Floor_Crc16SlicingBy8(benchmark::State& state) {
    constexpr long kPasses = 2000;
    std::vector<std::string> programs;
    std::stringstream list(KM_CRC16_FLOORS);
    for (std::string program; std::getline(list, program, ':');) {
        programs.push_back(program);
    }
    for (auto _ : state) {
        double best = 0;
        for (const std::string& program : programs) {
            const double seconds = floorSeconds(program, kPasses);
            if (seconds > 0 && (best == 0 || seconds < best)) {
                best = seconds;
            }
        }
        if (best == 0) {
            state.SkipWithError("no CRC-16 floor program ran");
            return;
        }
        state.SetIterationTime(best / kPasses);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Floor_Crc16SlicingBy8)->UseManualTime()->Iterations(20);

void BM_Crc16Block(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = data();
    for (auto _ : state) {
        std::uint16_t crc = CCrc16_finalize(CCrc16_updateBlock(CCrc16_init(), bytes.data(), kBlock));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Crc16Block);

void BM_Crc16ByteByByte(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = data();
    for (auto _ : state) {
        std::uint16_t crc = CCrc16_init();
        for (std::uint8_t byte : bytes) {
            crc = CCrc16_update(crc, byte);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Crc16ByteByByte);

}  // namespace
