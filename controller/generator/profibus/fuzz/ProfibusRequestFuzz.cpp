// Fuzz target of the Profibus DP application's request decoding: a valid
// request record of each kind, mutated by the input (byte overwrites
// anywhere in the package, the L byte included), goes through the decoding,
// the response building and the state information as the DP link hands
// them over, in 100-byte packages of their own on the heap, so that an
// access beyond a package is found by AddressSanitizer. A response length
// above 80 or a status other than 0 and 16 aborts. Built with ASan and
// UBSan; libFuzzer with clang, else the random-input driver.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "generator/profibus/tests/fakes/ProcessDataServicesFake.h"
#include "generator/profibus/tests/fakes/ProfibusApplicationServicesFake.h"
namespace {

constexpr std::size_t kPackage = 100;
constexpr std::size_t kRecordOffset = 7;
constexpr std::size_t kStateOffset = 96;

// Seeds: kind, then data bytes (L = their count).
const std::vector<std::vector<std::uint8_t>> kSeeds = {
    {1, 1, 0, 0, 0},
    {1, 2, 0, 0, 0},
    {3, 1, 0, 0, 0, 2, 0, 5, 4, 100, 0, 0, 0, 13, 0xFE, 0xFF, 0xFF, 0xFF},
    {3, 1, 0, 0, 0, 3, 0, 2, 8, 7, 0, 0, 0},
    {3, 1, 0, 0, 0, 4, 0, 9, 6, 7, 0, 0, 0},
    {3, 1, 0, 0, 0, 0xFF, 0, 0},
    {4, 1, 0, 0, 0, 0x00, 0xF1, 0x53, 0x65},
    {5, 1, 0, 0, 0},
    {5, 2, 0, 1, 0},
    {6, 1},
    {7, 1, 0, 0, 0, 0},
    {7, 2, 0, 0, 0, 3, 0, 0, 40, 0, 0},
    {9, 2, 0, 0, 0, 0, 1, 0x10, 0, 0, 0, 4, 7, 0, 0, 0, 24, 2, 0, 0, 0, 21, 0xEB, 0x03, 0, 0},
    {9, 1, 0, 0, 0, 0, 20, 0, 0, 0, 0, 2, 0, 0, 0, 0},
    {250, 0, 0, 1},
    {250, 0, 0},
    {250, 1, 0, 0},
};

struct FuzzRig {
    CQR77ProfibusApplication* app = nullptr;

    // The application, its handlers (whose threads may still download) and
    // the table, before the fakes' statics go.
    ~FuzzRig() {
        CQR77ProcessDataTable* table = app->itsCQR77ProcessDataTable;
        CQR77ProfibusOutputHandler* output = app->itsCQR77ProfibusOutputHandler;
        CQR77ProfibusInputHandler* input = app->itsCQR77ProfibusInputHandler;
        CQR77ProfibusApplication_Destroy(app);
        CQR77ProfibusOutputHandler_Destroy(output);
        CQR77ProfibusInputHandler_Destroy(input);
        CQR77ProcessDataTable_Destroy(table);
    }

    FuzzRig() {
        fakeServicesReset(2);
        fakeApplicationServicesReset();
        fakeWritesRecorded() = false;
        fakeSetU8(5110, 3);
        fakeSetU16(5105, 0x0003);
        fakeSetU16(5102, 0);
        fakeSetU8(5130, 0);
        FakeParameter version{0, std::vector<std::uint8_t>(4)};
        fakeParameters()[396] = version;
        FakeParameter time{0, std::vector<std::uint8_t>(16)};
        fakeParameters()[337] = time;
        for (std::uint32_t i = 0; i < 25; ++i) {
            fakeApplicationServices().activeErrors.push_back(
                {static_cast<ErrorClass>(i % 3 == 0 ? 0 : 1), 61000 + i, i, i, static_cast<std::int32_t>(i)});
        }
        app = CQR77ProfibusApplication_Create(nullptr);
        CQR77ProfibusApplication_startBehavior(app);
    }
};

void check(const std::vector<std::uint8_t>& response, const char* step) {
    const std::uint8_t length = response[kRecordOffset + 7];
    const std::uint8_t status = response[kRecordOffset + 3];
    if (length > 80 || (status != 0 && status != 16)) {
        std::fprintf(stderr, "profibus request fuzz: %s answered L %u, status %u\n", step, length, status);
        std::abort();
    }
}

FuzzRig*& fuzzRig() {
    static FuzzRig* rig = nullptr;
    return rig;
}

// The handlers' tasks stop with the rig; the fuzzer ends the process with
// exit(), whose handlers would otherwise free the fakes' statics under a
// task that still dispatches. Registered once the rig (and with it the
// fakes' statics) exists, so it runs before their destructors.
void deleteFuzzRig() {
    delete fuzzRig();
    fuzzRig() = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzRig() == nullptr) {
        fuzzRig() = new FuzzRig();
        std::atexit(deleteFuzzRig);
    }
    FuzzRig* rig = fuzzRig();
    static unsigned long runs = 0;
    if (++runs % 256 == 0) {
        fakeClearRecords();
    }
    if (size == 0) {
        return 0;
    }
    std::vector<std::uint8_t> request(kPackage, 0);
    std::vector<std::uint8_t> response(kPackage, 0);
    const std::vector<std::uint8_t>& seed = kSeeds[data[0] % kSeeds.size()];
    request[kRecordOffset + 6] = seed[0];
    request[kRecordOffset + 7] = static_cast<std::uint8_t>(seed.size() - 1);
    std::memcpy(&request[kRecordOffset + 8], seed.data() + 1, seed.size() - 1);
    // then (offset, value) pairs over the whole package
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        request[data[i] % kPackage] = data[i + 1];
    }
    if (size > 1) {
        fakeApplicationServices().controllingInterface.store((data[1] & 1) != 0 ? 255 : 4);
        fakeApplicationServices().writeProtectFlags.store(data[size - 1] & 0x02);
    }
    CQR77ProfibusApplication_dispatchOutputDataReceived(rig->app, &request[kRecordOffset], &response[kRecordOffset]);
    check(response, "decoding");
    CQR77ProfibusApplication_dispatchInputDataRequest(rig->app, &request[kRecordOffset], &response[kRecordOffset]);
    check(response, "answer");
    std::vector<std::uint8_t> answer(4, 0);
    CQR77ProfibusApplication_dispatchStateInfo(rig->app, &request[kStateOffset], answer.data());
    return 0;
}

#ifndef KM_LIBFUZZER
// Without libFuzzer: random inputs of up to 200 bytes (a seed choice and
// up to 99 byte overwrites) for a time. Options: --seconds S (default 2),
// --seed N (default random, printed).
int main(int argc, char** argv) {
    double seconds = 2.0;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
        }
    }
    std::printf("generator_profibus_fuzz: seed %u, %.1f s\n", seed, seconds);
    std::mt19937 random(seed);
    std::vector<std::uint8_t> input;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        input.resize(1 + random() % 200);
        for (auto& byte : input) {
            byte = static_cast<std::uint8_t>(random());
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("generator_profibus_fuzz: %ld inputs\n", runs);
    deleteFuzzRig();
    return 0;
}
#endif
