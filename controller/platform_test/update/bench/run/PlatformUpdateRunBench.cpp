// A whole update run of the test firmware's update manager over line 1,
// beside its floor, side by side in one run. Node 5 of the simulated line
// (testsupport/slaveline) has a DSP (sub-index 1, Intel-HEX) and two
// programmable-logic components (sub-indexes 2 and 3, binary in blocks of
// 112 bytes), each with its boot loader; the definition forces all three,
// so that every run downloads them.
//   BM_PlatformUpdateRun          the whole run of the manager
//                                 (CGenericSoftwareUpdater_updateAllComponents,
//                                 in the benchmark's thread): the tracker, the
//                                 reset of the published components, the
//                                 controller (matched, not due), nodes 1 to
//                                 127 asked for components, and per component
//                                 of node 5 its reads, matching, updater set-up,
//                                 prepare, transfer and finish
//   BM_PlatformUpdateRunBareSdo   the floor: the same program-data writes (the
//                                 HEX file's records one by one, the binaries
//                                 in blocks of 112 bytes) as bare SDO writes to
//                                 the same components, each already in its
//                                 erased boot loader
// Both count the bytes of the three component files (parameter 26 of the
// run); their ratio of bytes per second is the run's share of the line's
// rate. The run's console goes to /dev/null while it is measured.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PlatformBenchManager.h"
#include "PlatformUpdaterDefinitions.h"
#include "fakes/PlatformUpdaterServices.h"
#include "platform_test/update/PlatformSoftwareUpdater.h"
#include "sim/SimBoard.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/slaveline/SlaveSimLine.h"
#include "update/SlaveDownloadSteps.h"
#include "update/UpdateDefs.h"

namespace {

constexpr std::uint8_t kRunBenchNode = 5;
constexpr char kRunBenchDefinition[] = "./UpdateFiles/UpdateFileDefinition.xml";
constexpr std::uint16_t kRunBenchTransferTimeout = 500;  // the definition's timeoutForTransfer
constexpr std::uint16_t kRunBenchOwnTimeout = 500;
// Sizes of the component files' contents: HEX records of 16 bytes, binaries.
constexpr int kRunBenchHexRecords = 256;
constexpr std::size_t kRunBenchBinaryBytes = 4096;

// One component of node 5: its file and the program-data writes its updater makes.
struct RunBenchComponent {
    std::uint8_t subIndex;
    std::string boardFile;
    std::vector<std::string> writes;
};

std::string runBenchHexByte(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// A HEX file of records of 16 bytes and its end record, one record a line.
std::vector<std::string> runBenchHexRecords(int records) {
    std::vector<std::string> lines;
    for (int r = 0; r < records; ++r) {
        const unsigned address = static_cast<unsigned>(r) * 16u;
        unsigned sum = 16u + (address >> 8) + (address & 0xFFu);
        std::string line = ":10" + runBenchHexByte(address >> 8) + runBenchHexByte(address) + "00";
        for (unsigned i = 0; i < 16u; ++i) {
            const unsigned value = (address + i * 7u + 3u) & 0xFFu;
            sum += value;
            line += runBenchHexByte(value);
        }
        lines.push_back(line + runBenchHexByte(0x100u - (sum & 0xFFu)));
    }
    lines.push_back(":00000001FF");
    return lines;
}

RunBenchComponent runBenchDsp() {
    RunBenchComponent dsp{1, "./UpdateFiles/dsp.hex", runBenchHexRecords(kRunBenchHexRecords)};
    std::string text;
    for (const std::string& line : dsp.writes) {
        text += line + "\n";
    }
    SimTestRoot::writeFile(dsp.boardFile, text);
    return dsp;
}

RunBenchComponent runBenchLogic(std::uint8_t subIndex, unsigned seed) {
    RunBenchComponent logic{subIndex, "./UpdateFiles/pl" + std::to_string(subIndex) + ".bin", {}};
    std::string content(kRunBenchBinaryBytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * seed + 1);
    }
    SimTestRoot::writeFile(logic.boardFile, content);
    for (std::size_t at = 0; at < content.size(); at += kBinaryBlockMax) {
        logic.writes.push_back(content.substr(at, kBinaryBlockMax));
    }
    return logic;
}

// Standard output to /dev/null while it lives.
class RunBenchQuietConsole {
public:
    RunBenchQuietConsole() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~RunBenchQuietConsole() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    RunBenchQuietConsole(const RunBenchQuietConsole&) = delete;
    RunBenchQuietConsole& operator=(const RunBenchQuietConsole&) = delete;

private:
    int saved_ = -1;
};

// The line, the manager linked to its network manager, the files and the definition.
struct RunBench {
    RunBench()
        : line(slaveSimLineOfTheProgram(
              "km09-platform-run-bench", kRunBenchNode,
              slaveSimComponentObjects({{0xA01, 0x100, 7, 1, 2}, {0xB02, 0x200, 7, 1, 1}, {0xB03, 0x300, 7, 1, 1}}),
              platformUpdaterSetParameters)),
          updater(line.parameters()) {
        CGenericSoftwareUpdater_linkNetworkManager(updater.manager, line.manager());
        components = {runBenchDsp(), runBenchLogic(2, 13), runBenchLogic(3, 29)};
        for (const RunBenchComponent& c : components) {
            bytes += static_cast<std::int64_t>(SimTestRoot::readFile(c.boardFile).size());
        }
        // the controller matches with its own version, not forced: not due
        SimTestRoot::writeFile(
            kRunBenchDefinition,
            platformUpdaterDefinition(
                kPlatformUpdaterHeader,
                platformUpdaterEntry(0x96, 4711, 2, 7, "localTarBz", "./UpdateFiles/prog.tar.bz2") +
                    platformUpdaterEntry(0xA01, 0x100, 2, 8, "hex", components[0].boardFile, 1) +
                    platformUpdaterEntry(0xB02, 0x200, 1, 8, "bin", components[1].boardFile, 1, kBinaryBlockMax) +
                    platformUpdaterEntry(0xB03, 0x300, 1, 8, "bin", components[2].boardFile, 1, kBinaryBlockMax)));
        definitionRead = CGenericSoftwareUpdater_readUpdateDefinition(updater.manager, kRunBenchDefinition) == 0;
    }
    bool ok() const { return line.ok() && definitionRead; }

    SlaveSimLine& line;
    PlatformBenchManager updater;
    std::vector<RunBenchComponent> components;
    std::int64_t bytes = 0;
    bool definitionRead = false;
};

RunBench& runBench() {
    static RunBench* bench = new RunBench;  // with the line, until the process ends
    return *bench;
}

// The image node 5 keeps of a component: what the program-data writes carried.
bool runBenchImageIsWhatWasWritten(const RunBenchComponent& c) {
    std::ifstream in(simBoardPath("/sim/canopen/node" + std::to_string(kRunBenchNode) + "_" +
                                  std::to_string(c.subIndex) + ".image"),
                     std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string written;
    for (const std::string& w : c.writes) {
        written += w;
    }
    return image == written;
}

void BM_PlatformUpdateRun(benchmark::State& state) {
    RunBench& bench = runBench();
    if (!bench.ok()) {
        state.SkipWithError("no line or no definition");
        return;
    }
    PlatformSoftwareUpdater* me = bench.updater.manager;
    bool sound = true;
    {
        RunBenchQuietConsole quiet;
        for (auto _ : state) {
            CGenericSoftwareUpdater_updateAllComponents(me);
            state.PauseTiming();
            // every component updated, its bytes counted (27) and of the run's total (26)
            sound = sound && me->dueComponentsFailed == 0 &&
                    bench.updater.u32(kParamCurrentDownloadAmount) == static_cast<std::uint32_t>(bench.bytes) &&
                    bench.updater.u32(kParamTotalDownloadAmount) == static_cast<std::uint32_t>(bench.bytes);
            state.ResumeTiming();
        }
    }
    for (const RunBenchComponent& c : bench.components) {
        sound = sound && runBenchImageIsWhatWasWritten(c);
    }
    if (!sound) {
        state.SkipWithError("the run did not download every component");
    }
    state.SetBytesProcessed(state.iterations() * bench.bytes);
}

void BM_PlatformUpdateRunBareSdo(benchmark::State& state) {
    RunBench& bench = runBench();
    if (!bench.ok()) {
        state.SkipWithError("no line or no definition");
        return;
    }
    CSdoClient* client = bench.line.client();
    bool sound = true;
    for (auto _ : state) {
        for (const RunBenchComponent& c : bench.components) {
            state.PauseTiming();
            slaveWriteU8(client, kRunBenchOwnTimeout, kObjProgramControl, c.subIndex, kProgramControlStop);
            slaveWriteU8(client, kRunBenchOwnTimeout, kObjProgramControl, c.subIndex, kProgramControlErase);
            state.ResumeTiming();
            for (const std::string& w : c.writes) {
                sound = sound && slaveWriteProgramData(client, kRunBenchTransferTimeout, c.subIndex, w.data(),
                                                       static_cast<std::uint8_t>(w.size())) == 0;
            }
            state.PauseTiming();
            slaveWriteU8(client, kRunBenchOwnTimeout, kObjProgramControl, c.subIndex, kProgramControlStart);
            state.ResumeTiming();
        }
    }
    if (!sound) {
        state.SkipWithError("a write failed");
    }
    state.SetBytesProcessed(state.iterations() * bench.bytes);
}

}  // namespace

BENCHMARK(BM_PlatformUpdateRun)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlatformUpdateRunBareSdo)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
