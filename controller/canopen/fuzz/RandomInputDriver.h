#ifndef RANDOM_INPUT_DRIVER_H
#define RANDOM_INPUT_DRIVER_H

// The stand-in for libFuzzer's driver where the compiler has none: random
// inputs of up to maxSize bytes into LLVMFuzzerTestOneInput for a time.
// Options: --seconds S (default 2), --seed N (default random, printed).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

inline int runRandomInputs(int argc, char** argv, const char* name, std::size_t maxSize) {
    double seconds = 2.0;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
    }
    std::printf("%s: seed %u, %.1f s\n", name, seed, seconds);
    std::mt19937 random(seed);
    std::vector<std::uint8_t> buffer;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        buffer.resize(random() % maxSize);
        for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
        LLVMFuzzerTestOneInput(buffer.data(), buffer.size());
        ++runs;
    }
    std::printf("%s: %ld inputs\n", name, runs);
    return 0;
}

#endif
