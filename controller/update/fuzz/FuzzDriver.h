/*
 * Runs a mutation loop against a fuzz target linked into the same program. Each round draws a
 * corpus entry, mutates a copy and hands it over; some inputs join the corpus, so later rounds
 * build on earlier changes. The target's return value is ignored, so it has to report a failure
 * itself, for example by aborting. Corpus and words must not be empty, since both sizes are used
 * as divisors.
 */
#ifndef UPDATE_FUZZ_DRIVER_H
#define UPDATE_FUZZ_DRIVER_H

// The driver of the update folder's fuzz targets where no libFuzzer is at
// hand: mutates a corpus (byte flips, cuts, repeated pieces, words of the
// input's vocabulary, digit runs, a cut end) and hands every input to
// LLVMFuzzerTestOneInput for the given time ([--seconds N] [--seed S]).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

inline std::string fuzzMutate(std::string s, std::mt19937& random, const std::vector<std::string>& words) {
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < steps; ++k) {
        // May equal the length, which insert, substr, erase and resize accept as the end. Only the
        // byte flip needs the extra modulo: with "abc" and at = 3 it changes byte 0.
        const std::size_t at = s.empty() ? 0 : random() % (s.size() + 1);
        switch (random() % 6) {
            case 0:
                if (!s.empty())
                    s[at % s.size()] = static_cast<char>(random());
                break;
            case 1:
                s.erase(at, random() % 64);
                break;
            case 2: {
                const std::string piece = s.substr(at, random() % 256);
                s.insert(random() % (s.size() + 1), piece);
                break;
            }
            case 3:
                s.insert(at, words[random() % words.size()]);
                break;
            case 4:
                s.insert(at, std::to_string(random()));
                break;
            default:
                s.resize(at);
                break;
        }
    }
    return s;
}

inline int fuzzDriverMain(const char* name, int argc, char** argv, std::vector<std::string> corpus,
                          const std::vector<std::string>& words) {
    double seconds = 2.0;
    unsigned seed = std::random_device{}();
    // Options are read in pairs, so a last option without its value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        // Base 0 accepts decimal, 0x and octal seeds.
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
    }
    std::printf("%s: seed %u, %.1f s\n", name, seed, seconds);
    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    // Caps growth at 256 entries beyond the seeds: 2 seeds allow at most 258.
    const std::size_t seeds = corpus.size();
    while (std::chrono::steady_clock::now() < end) {
        std::string input = fuzzMutate(corpus[random() % corpus.size()], random, words);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        if (corpus.size() < seeds + 256 && input.size() < 65536 && random() % 4 == 0)
            corpus.push_back(input);
        ++runs;
    }
    std::printf("%s: %ld inputs\n", name, runs);
    return 0;
}

#endif
