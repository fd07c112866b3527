// The slave program download against a simulated slave with boot loaders
// (canopen-slave-sim on the line of testsupport/slaveline), side by side in
// one run:
//   BM_BinaryDownload/N     a binary file of N bytes downloaded by the binary
//                           updater in blocks of 112 bytes: prepare (stop, boot
//                           loader, erase, version), transfer and finish
//   BM_BareSdoWrites/N      the floor: the same N bytes as bare SDO writes of
//                           112 bytes to the program data object of a slave
//                           already in its erased boot loader
//   BM_IntelHexReadPeak/K   an Intel-HEX file of K KiB read line by line with
//                           the record check; counter peakGrowthKiB is the
//                           growth of the process's peak resident size while
//                           reading, which stays flat as the file grows

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "sim/SimBoard.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/slaveline/SlaveSimLine.h"
#include "update/CANopenNodeAccess.h"
#include "update/CBinaryUpdater.h"
#include "update/CIntelHexFileReader.h"
#include "update/CSdoClient.h"
#include "update/UpdateDefs.h"
#include "update/tests/network/fakes/NetworkTestServices.h"

namespace {

constexpr std::uint8_t kNode = 5;
constexpr std::uint8_t kSub = 1;
constexpr std::uint16_t kBlock = kBinaryBlockMax;

// The node: one sub-component with its boot loader.
const SlaveSimComponent kDownloadBenchComponent = {0x0B02, 1, 1, 1, 1};

SlaveSimLine& line() {
    return slaveSimLineOfTheProgram("km09-dlbench", kNode, slaveSimComponentObjects({kDownloadBenchComponent}),
                                    recordingServicesSetParameterManager);
}

std::string writeBinary(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>(i * 13 + 1);
    }
    const std::string name = "./UpdateFiles/bench" + std::to_string(size) + ".bin";
    SimTestRoot::writeFile(name, content);
    return name;
}

void BM_BinaryDownload(benchmark::State& state) {
    SlaveSimLine& l = line();
    const std::string file = writeBinary(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        CBinaryUpdater* updater = CBinaryUpdater_Create();
        CBinaryUpdater_setItsCCANopenNetworkManager(updater, l.manager());
        CBinaryUpdater_setNode(updater, kNode, kSub, 2000, 500);
        CBinaryUpdater_setBlockSize(updater, kBlock);
        CBinaryUpdater_setFileName(updater, file.c_str());
        CBinaryUpdater_setComponentNumber(updater, 2);
        CBinaryUpdater_setNewSoftwareVersion(updater, 2);
        CBinaryUpdater_register(updater);
        if (CBinaryUpdater_prepare(updater) != 0 || CBinaryUpdater_transfer(updater) != 0 ||
            CBinaryUpdater_finish(updater) != 0) {
            state.SkipWithError("download failed");
        }
        CBinaryUpdater_Destroy(updater);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BareSdoWrites(benchmark::State& state) {
    SlaveSimLine& l = line();
    CSdoClient* client = l.client();
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string content(size, '\x5A');
    for (auto _ : state) {
        state.PauseTiming();
        CANopenNode_writeU8(client, kObjProgramControl, kSub, kProgramControlStop);
        CANopenNode_writeU8(client, kObjProgramControl, kSub, kProgramControlErase);
        state.ResumeTiming();
        for (std::size_t at = 0; at < size; at += kBlock) {
            const std::size_t piece = size - at < kBlock ? size - at : kBlock;
            if (CSdoClient_write(client, kObjProgramData, kSub, 15, 1, static_cast<std::uint8_t>(piece),
                                 content.data() + at) != 0) {
                state.SkipWithError("write failed");
            }
        }
        state.PauseTiming();
        CANopenNode_writeU8(client, kObjProgramControl, kSub, kProgramControlStart);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return 0;
}

void BM_IntelHexReadPeak(benchmark::State& state) {
    line();  // the board root
    const long kib = state.range(0);
    const std::string name = "./UpdateFiles/bench" + std::to_string(kib) + ".hex";
    {
        std::ofstream out(simBoardPath(name), std::ios::binary);
        const std::string record = ":10010000214601360121470136007EFE09D2190140\r\n";
        for (long written = 0; written < kib * 1024; written += static_cast<long>(record.size())) {
            out << record;
        }
    }
    const long before = peakResidentKiB();
    long lines = 0;
    for (auto _ : state) {
        CIntelHexFileReader* reader = CIntelHexFileReader_Create(name.c_str());
        char text[kIntelHexLineRoom];
        int length = CIntelHexFileReader_readFirstLine(reader, text, sizeof text);
        while (length >= 0) {
            lines += intelHexRecordIsValid(text, length);
            if (CIntelHexFileReader_isAtEnd(reader)) {
                break;
            }
            length = CIntelHexFileReader_readNextLine(reader, text, sizeof text);
        }
        CIntelHexFileReader_Destroy(reader);
    }
    state.counters["peakGrowthKiB"] = static_cast<double>(peakResidentKiB() - before);
    state.counters["records"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * kib * 1024);
}

}  // namespace

BENCHMARK(BM_BinaryDownload)->Arg(1120)->Arg(4480)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSdoWrites)->Arg(1120)->Arg(4480)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntelHexReadPeak)->Arg(256)->Arg(4096)->Arg(16384)->Iterations(1)->Unit(benchmark::kMillisecond);
