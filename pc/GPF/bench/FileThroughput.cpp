// A 10,000-entry recipe read and written as a binary and as a CSV file
// through the handler, against bare fread/fwrite of the same bytes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GPF/paramFileHandler.h"

namespace {

// Has to fit the 16-bit m_numberOfEntries of the record, so 65535 is the upper limit for this
// count.
constexpr int kEntries = 10000;

// The files live in a temporary folder removed at exit.
struct Files {
    // Builds the record once and writes it out in both formats, so the binary and CSV benchmarks
    // work on the same entries.
    Files() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string of its
        // own; dir takes the name after the folder has been created.
        std::string pattern = (std::filesystem::temp_directory_path() / "gpf-bench-XXXXXX").string();
        if (::mkdtemp(&pattern[0]) != nullptr) {
            dir = pattern;
        }
        const std::int32_t types[] = {2, 3, 4, 5, 6, 7, 8, 17, 65, 95};
        record.m_fileType = GPF::GPF_FILE_RECIPE;
        record.m_magicNumber = GPF::GPF_MAGIC_NUMBER;
        record.m_fileVersion = GPF::GPF_FILE_VERSION;
        record.m_deviceType = 18;
        record.m_numberOfEntries = kEntries;
        for (int i = 0; i < kEntries; ++i) {
            GPF::paramFileData entry;
            // Four sub-indexes share one index: i = 0 to 3 give 100.1 to 100.4, i = 4 gives 101.1
            // and i = 9999 gives 2599.4. The addresses must stay distinct, because addEntry
            // replaces an entry with the same key and the record would end up with fewer than
            // kEntries.
            entry.m_index = 100 + i / 4;
            entry.m_subIndex = static_cast<std::uint8_t>(1 + i % 4);
            // The ten types take turns, so each occurs 1000 times; the last in the list, 95, falls
            // on i = 9, 19 and so on up to 9999.
            entry.m_dataType = types[i % 10];
            std::uint8_t bytes[32] = {};
            std::uint32_t length = SDT::typeSize(entry.m_dataType);
            if (entry.m_dataType == 95) {
                // The longest text, "text 9999", has 9 characters and so fits the 16 bytes
                // declared as its length; the rest stays zero because bytes is cleared for each
                // entry.
                std::snprintf(reinterpret_cast<char*>(bytes), sizeof bytes, "text %d", i);
                length = 16;
            } else if (entry.m_dataType == 8) {
                const float value = static_cast<float>(i) * 0.5f;
                std::memcpy(bytes, &value, 4);
            } else if (entry.m_dataType == 17) {
                const double value = i * 0.25;
                std::memcpy(bytes, &value, 8);
            } else if (entry.m_dataType == 65) {
                GPF::putLittle(bytes, 1336053727u + static_cast<std::uint32_t>(i), 8);
            } else {
                // The product is computed in 64 bits, since 9999 times the factor no longer fits
                // in 32. Eight bytes are always laid down, lowest first, and setValue is then told
                // the length of the type, so a narrower type gets the low bytes.
                GPF::putLittle(bytes, static_cast<std::uint64_t>(i) * 2654435761u, 8);
            }
            entry.m_length = static_cast<std::uint16_t>(length);
            entry.setValue(bytes, length);
            record.addEntry(entry);
        }
        bin = dir + "/recipe.bin";
        csv = dir + "/recipe.csv";
        GPF::paramFileHandler handler;
        handler.writeBinFile(bin.c_str(), &record);
        handler.writeCsvFile(csv.c_str(), &record);
    }
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of a destructor. The out and floor files of the write benchmarks lie in the same folder
    // and go with it.
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string dir;
    std::string bin;
    std::string csv;
    GPF::paramFile record;
};

// The static local is built on the first call and destroyed at program exit, so the benchmarks
// share one folder and one record and must not change either input file.
Files& files() {
    static Files made;
    return made;
}

// Reads in 64 KiB chunks until fread returns 0, which it does at the end of the file and on an
// error; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.append(chunk, got);
        }
        std::fclose(file);
    }
    return bytes;
}

// Mode "wb" truncates, so repeated calls rewrite the whole file rather than growing it.
void spill(const std::string& path, const std::string& bytes) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void BM_ReadBinary10k(benchmark::State& state) {
    for (auto _ : state) {
        // A new handler for each iteration keeps entries of the previous read out of the next one;
        // its construction and destruction are part of the measured time.
        GPF::paramFileHandler handler;
        if (handler.readBinFile(files().bin.c_str()) != GPF::GPF_NO_ERROR) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(handler.m_paramFile.m_entries.size());
    }
}
BENCHMARK(BM_ReadBinary10k)->Unit(benchmark::kMillisecond);

// Reads the same file as BM_ReadBinary10k without interpreting it, so the difference between the
// two is the cost of parsing and building entries.
void BM_FreadBinaryFloor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(slurp(files().bin).size());
    }
}
BENCHMARK(BM_FreadBinaryFloor)->Unit(benchmark::kMillisecond);

void BM_WriteBinary10k(benchmark::State& state) {
    // Writes beside recipe.bin, not over it, so the read benchmarks keep their input. Calling
    // files() here also puts the building of the record ahead of the timed loop.
    const std::string out = files().dir + "/out.bin";
    for (auto _ : state) {
        GPF::paramFileHandler handler;
        if (handler.writeBinFile(out.c_str(), &files().record) != GPF::GPF_NO_ERROR) {
            state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_WriteBinary10k)->Unit(benchmark::kMillisecond);

void BM_FwriteBinaryFloor(benchmark::State& state) {
    // The bytes are loaded before the loop, which leaves just opening, writing and closing the
    // file to be timed.
    const std::string bytes = slurp(files().bin);
    const std::string out = files().dir + "/floor.bin";
    for (auto _ : state) {
        spill(out, bytes);
    }
}
BENCHMARK(BM_FwriteBinaryFloor)->Unit(benchmark::kMillisecond);

void BM_ReadCsv10k(benchmark::State& state) {
    for (auto _ : state) {
        GPF::paramFileHandler handler;
        if (handler.readRcpCsvFile(files().csv.c_str()) != GPF::GPF_NO_ERROR) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(handler.m_paramFile.m_entries.size());
    }
}
BENCHMARK(BM_ReadCsv10k)->Unit(benchmark::kMillisecond);

void BM_FreadCsvFloor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(slurp(files().csv).size());
    }
}
BENCHMARK(BM_FreadCsvFloor)->Unit(benchmark::kMillisecond);

void BM_WriteCsv10k(benchmark::State& state) {
    const std::string out = files().dir + "/out.csv";
    for (auto _ : state) {
        GPF::paramFileHandler handler;
        if (handler.writeCsvFile(out.c_str(), &files().record) != GPF::GPF_NO_ERROR) {
            state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_WriteCsv10k)->Unit(benchmark::kMillisecond);

void BM_FwriteCsvFloor(benchmark::State& state) {
    // These are the bytes the handler itself produced for the CSV, so this floor and
    // BM_WriteCsv10k compare output of the same size.
    const std::string bytes = slurp(files().csv);
    const std::string out = files().dir + "/floor.csv";
    for (auto _ : state) {
        spill(out, bytes);
    }
}
BENCHMARK(BM_FwriteCsvFloor)->Unit(benchmark::kMillisecond);

}  // namespace
