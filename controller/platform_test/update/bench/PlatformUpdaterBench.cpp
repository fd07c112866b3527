// Figures of the test firmware's update manager, each beside its floor in
// the same run:
//  - a 10 MB update archive from the USB stick's intake (command 6) to
//    ready (the copy, the member list, unpacking into the staging folder,
//    the move into ./UpdateFiles, the definition and the checks), against
//    the same copy and a plain "tar -xjf" of the archive;
//  - a definition of 10,000 components read into entries with their
//    presence bits, against one Expat pass over the file without handlers.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "PlatformBenchManager.h"
#include "adapter/OHardware.h"
#include "fakes/PlatformUpdaterServices.h"
#include "framework/Framework.h"
#include "model/CParameterManager.h"
#include "platform_test/update/PlatformSoftwareUpdater.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "testsupport/SimTestRoot.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/UpdateDefs.h"

namespace {

// 10 MiB (10,485,760 bytes) of image before compression. The intake benchmark and its floor both
// base their bytes per second on this figure, not on the size of the packed archive, so the two
// rates compare directly.
constexpr std::size_t kBenchArchivePayload = 10u * 1024u * 1024u;
constexpr int kBenchComponents = 10000;
constexpr char kBenchHeader[] =
    "date=\"2026-12-14\" author=\"km\" version=\"0.1\" IntegrationLevel=\"3\" SystemDeviceTypeZQ=\"0x96\" "
    "SystemProductCode=\"4711\" SoftwareVersion=\"1\" GeneratorSystemId=\"2\"";

// The device type is written in decimal and differs for each n: n = 1 gives 0xA00 + 1 = 2561.
// fileName goes into the attribute as it is, so it must hold no quote, "&" or "<".
std::string benchComponent(const std::string& fileName, int n) {
    return "<Component DeviceTypeZQ=\"" + std::to_string(0xA00 + n) +
           "\" ProductCode=\"256\" requestedHardwareVersion=\"2\" newSoftwareVersion=\"8\" timeoutForErase=\"3000\" "
           "timeoutForTransfer=\"500\" downloadFormat=\"bin\" fileName=\"" + fileName +
           "\" forceUpdate=\"0\" blockSize=\"64\"/>\n";
}

std::string benchDefinition(const std::string& components) {
    return "<?xml version=\"1.0\"?>\n<GenericUpdateInformation " + std::string(kBenchHeader) + ">\n" + components +
           "</GenericUpdateInformation>\n";
}

// The stream is a temporary, flushed and closed at the end of its statement, so a command started
// next finds the whole text. An existing file is replaced.
void benchWrite(const std::string& boardPath, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(simBoardPath(boardPath)).parent_path());
    std::ofstream(simBoardPath(boardPath), std::ios::binary) << text;
}

// A board with the parameters, the recording services and a started manager.
struct BenchBoard {
    // The parameters must exist and be with the recording services before the manager is made,
    // because its constructor already creates and starts it.
    BenchBoard() : root("km09-platform-update-bench") {
        OHardware_init();
        OHardware_setCanFrontOps(nullptr);
        frameworkInit();
        parameters = CParameterManager_Create();
        platformUpdaterSetParameters(parameters);
        updater.reset(new PlatformBenchManager(parameters));
        manager = updater->manager;
    }
    // The manager goes first, while its parameters still exist: its destructor waits for the task
    // to become idle before destroying it. Left to the member's own destruction, this would happen
    // only after the parameters were gone.
    ~BenchBoard() {
        updater.reset();
        platformUpdaterSetParameters(nullptr);
        CParameterManager_Destroy(parameters);
        platformUpdaterDestroyParameters();
        OHardware_destroyAdapter();
    }
    // Waits for the manager's task to settle before it returns, so a state() right after it shows
    // the outcome.
    void command(std::uint8_t value) { updater->command(value); }
    std::uint8_t state() { return updater->state(); }

    SimTestRoot root;
    CParameterManager* parameters = nullptr;
    std::unique_ptr<PlatformBenchManager> updater;
    // Borrowed from updater, which destroys it; not valid after updater.reset().
    PlatformSoftwareUpdater* manager = nullptr;
};

// The 10 MB archive on the stick: the definition and one component of
// random bytes (as compressed images are), by the real tar and bzip2.
void benchStickArchive() {
    std::string image(kBenchArchivePayload, '\0');
    // The fixed seed gives the same bytes in every call, so both intake benchmarks work on the
    // same image.
    std::mt19937 random(1234);
    for (char& c : image) {
        c = static_cast<char>(random() & 0xFF);
    }
    // The definition names the component by its place after the move, while tar's -C stores the
    // bare name "fpga.bin"; unpacked into ./UpdateFiles, the two meet.
    benchWrite("/stage/UpdateFileDefinition.xml", benchDefinition(benchComponent("./UpdateFiles/fpga.bin", 1)));
    benchWrite("/stage/fpga.bin", image);
    simRunCommand({"tar", "-cjf", "/mnt/usb-stick/System.tar.bz2", "-C", "/stage", "UpdateFileDefinition.xml",
                   "fpga.bin"});
}

void BM_PlatformIntakeToReady10MB(benchmark::State& state) {
    BenchBoard board;
    benchStickArchive();
    for (auto _ : state) {
        board.command(ePlatformCommandRequest);
        board.command(ePlatformCommandUsbStick);
        if (board.state() != ePlatformStateReadyToUpdate) {
            state.SkipWithError("the archive did not reach ready");
            break;
        }
        // The abort is kept out of the measured time; the next iteration begins with a fresh
        // request.
        state.PauseTiming();
        board.command(ePlatformCommandAbort);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBenchArchivePayload));
}
// Real time, because the work is done in the manager's task while this thread only waits; its own
// CPU time would miss it.
BENCHMARK(BM_PlatformIntakeToReady10MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlatformIntakeFloorCopyAndTar10MB(benchmark::State& state) {
    BenchBoard board;
    benchStickArchive();
    for (auto _ : state) {
        simRunCommand({"cp", "/mnt/usb-stick/System.tar.bz2", "./UpdateFiles/System.tar.bz2"});
        simRunCommand({"tar", "-xjf", "./UpdateFiles/System.tar.bz2", "-C", "./UpdateFiles"});
        state.PauseTiming();
        // Untimed, so that each iteration copies and unpacks into a folder without the files of
        // the one before.
        simRunCommand({"rm", "-f", "./UpdateFiles/System.tar.bz2", "./UpdateFiles/UpdateFileDefinition.xml",
                       "./UpdateFiles/fpga.bin"});
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBenchArchivePayload));
}
BENCHMARK(BM_PlatformIntakeFloorCopyAndTar10MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

std::string benchManyComponents() {
    std::string components;
    for (int n = 0; n < kBenchComponents; ++n) {
        components += benchComponent("./UpdateFiles/c" + std::to_string(n) + ".bin", n);
    }
    return benchDefinition(components);
}

void BM_PlatformRead10000Components(benchmark::State& state) {
    BenchBoard board;
    benchWrite("./UpdateFiles/UpdateFileDefinition.xml", benchManyComponents());
    for (auto _ : state) {
        // Called directly in the benchmark's thread, without a command. Each pass must leave
        // exactly 10,000 entries, so the check also fails if a pass added to the list of the one
        // before: the second would end at 20,000.
        const int result = CGenericSoftwareUpdater_readUpdateDefinition(board.manager,
                                                                        "./UpdateFiles/UpdateFileDefinition.xml");
        if (result != 0 || board.manager->definitionList.size() != static_cast<std::size_t>(kBenchComponents)) {
            state.SkipWithError("the definition was not read");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchComponents);
}
BENCHMARK(BM_PlatformRead10000Components)->Unit(benchmark::kMillisecond);

void BM_PlatformExpatPassFloor10000Components(benchmark::State& state) {
    // Only the board's folders are needed here; the manager stays idle during the passes.
    BenchBoard board;
    benchWrite("./UpdateFiles/UpdateFileDefinition.xml", benchManyComponents());
    const std::string path = simBoardPath("./UpdateFiles/UpdateFileDefinition.xml");
    std::vector<char> block(kUpdateDefinitionBlock);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "r");
        // A parser takes one document, so each pass makes its own; that and opening the file count
        // towards the floor.
        XML_Parser parser = XML_ParserCreate(nullptr);
        for (;;) {
            const std::size_t count = std::fread(block.data(), 1, block.size(), file);
            // A short block marks the end. A file that is an exact multiple of the block size
            // takes one more read of 0 bytes, which is passed on as the final, empty piece.
            const int final = count < block.size() ? 1 : 0;
            XML_Parse(parser, block.data(), static_cast<int>(count), final);
            if (final != 0) {
                break;
            }
        }
        XML_ParserFree(parser);
        std::fclose(file);
    }
    state.SetItemsProcessed(state.iterations() * kBenchComponents);
}
BENCHMARK(BM_PlatformExpatPassFloor10000Components)->Unit(benchmark::kMillisecond);

}  // namespace
