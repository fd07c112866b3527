// The remote soft oscilloscope and the log control in ctrl_generator on a
// board set up as scripts/run.sh sets it up (the module DSPs simulated as
// CANopen slaves with their logging, the master DSP board in the program),
// seen from outside: the service port writes the settings and the log
// commands and reads the states, the board's files show the datasets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GeneratorClients.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/ServiceProtocol.h"
#include "sim/SimBoard.h"
#include "sim/SimDspLogging.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"

namespace {

using generatortest::Bytes;
using generatortest::connectTo;
using generatortest::frameExchange;

constexpr long kRemoteOsziStepLimitMs = 30000;
constexpr std::uint8_t kRemoteOsziUnsigned32 = 7;
constexpr std::uint8_t kRemoteOsziInteger32 = 4;
constexpr std::uint32_t kRemoteOsziCode = 2;  // 8 samples per record, 4 us apart
constexpr int kRemoteOsziSamples = 8;
constexpr int kRemoteOsziSpacingUs = 4;
// The DSP board's logging bits of a start command (the word 5143 carries them)
constexpr long kRemoteOsziBoardStart = static_cast<long>(eLogCommandStart) << kSoftOsziLoggingCmdShift;
// A late module's SDO answers: far beyond the upload's wait (4 x its 100 ms time-out)
constexpr long kRemoteOsziLateAnswerMs = 3000;

// The board of one test with its service connection.
class RemoteOsziBoard : public GeneratorTestBoard {
public:
    explicit RemoteOsziBoard(unsigned modules) : GeneratorTestBoard(modules, 0, 125000, true) {}

    // patientSdo: the records come from the slaves' process by SDO, which a
    // busy host may hold back; the late module's test keeps the default.
    bool startAndWait(bool patientSdo = true) {
        if (patientSdo) {
            givePatientSdoTimeout();
        }
        start();
        service = servicePort() == 0 ? -1 : connectTo(servicePort());
        return service >= 0 && systemReadyPrinted() && takeControl() == kItemDone;
    }

    // index.1 as an unsigned number (little-endian answer); -1 on a failure.
    long value(std::uint16_t index) {
        const Bytes answer =
            frameExchange(service, {0x06, 0x00, SERVICE_READ_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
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
    int write(std::uint16_t index, std::uint32_t v, std::uint8_t type = kRemoteOsziUnsigned32) {
        const Bytes answer = frameExchange(
            service, {0x0B, 0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                      static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, type, static_cast<std::uint8_t>(v),
                      static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 24)});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    int command(std::int32_t c) { return write(kParamLogCommand, static_cast<std::uint32_t>(c), kRemoteOsziInteger32); }
    int takeControl() {
        const Bytes answer = frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    bool reaches(std::uint16_t index, long expected, long ms = kRemoteOsziStepLimitMs) {
        return within(scaledMs(ms), [&] { return value(index) == expected; });
    }
    bool printed(const std::string& text, long ms = kRemoteOsziStepLimitMs) {
        return program()->waitForOutput(text, scaledMs(ms));
    }
    // The logging bits of the last request the DSP board took; -1 without an answer.
    long boardLogging() {
        const std::string status = dspBoard("status");
        const std::size_t at = status.find("control=0x");
        return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 10, nullptr, 16) & kSpiLoggingCmdMask;
    }
    // The modules record once the board has passed the start on to them;
    // before that, a new start there would clear a trigger they report. The
    // log state says Running as soon as the log control has started, which
    // can be before the board took the start.
    bool modulesRecording(long ms = kRemoteOsziStepLimitMs) {
        return within(scaledMs(ms), [&] { return boardLogging() == kRemoteOsziBoardStart; });
    }

    // Where a start stopped on its way: the logging command the oscilloscope
    // wrote (5143), the control word the arbiter made of it (5180), the board.
    std::string startTrail() {
        return "5143=" + std::to_string(value(kParamSpiLoggingCmd)) +
               " 5180=" + std::to_string(value(kParamSpiControlModeTotal)) + " board: " + dspBoard("status");
    }

    int service = -1;
};

Bytes remoteOsziFile(const char* path) {
    std::ifstream in(simBoardPath(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool remoteOsziExists(const char* path) {
    struct stat st{};
    return ::lstat(simBoardPath(path).c_str(), &st) == 0;
}

std::uint64_t remoteOsziBe(const Bytes& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    }
    return v;
}

// The dataset of `modules` modules with `records` records of the fixed
// pattern each: header, channel table, and rows in time order 4 us apart
// with every module's four samples side by side.
void expectRemoteDataset(const Bytes& file, unsigned modules, int records) {
    const std::size_t channels = 4 * modules;
    const std::size_t rowLength = 12 + 8 * modules;
    const std::size_t rows = static_cast<std::size_t>(records * kRemoteOsziSamples);
    ASSERT_EQ(27 + 4 * channels + rowLength * rows, file.size());
    EXPECT_EQ(1u, file[0]);
    EXPECT_EQ(1u, file[1]);
    EXPECT_EQ(channels, remoteOsziBe(file, 19, 2));
    EXPECT_EQ(rowLength, remoteOsziBe(file, 21, 2));
    EXPECT_EQ(rows, remoteOsziBe(file, 23, 4));
    EXPECT_EQ(kRemoteOsziSpacingUs * 1000u, remoteOsziBe(file, 11, 4)) << "the sample period in ns";
    const unsigned order[4] = {0, 2, 1, 3};  // PI 1, PR 1, PI 2, PR 2
    for (unsigned m = 0; m < modules; ++m) {
        for (unsigned c = 0; c < 4; ++c) {
            const std::size_t at = 27 + 4 * (4 * m + c);
            EXPECT_EQ(kParamLogFirstDspChannel + 4 * m + order[c], remoteOsziBe(file, at, 2)) << m << "/" << c;
            EXPECT_EQ(0u, file[at + 2]);
            EXPECT_EQ(6u, file[at + 3]) << "UNSIGNED16";
        }
    }
    const std::size_t first = 27 + 4 * channels;
    const std::uint64_t t0 = remoteOsziBe(file, first, 8) * 1000000 + remoteOsziBe(file, first + 8, 4);
    for (std::size_t k = 0; k < rows; ++k) {
        const std::size_t row = first + k * rowLength;
        const std::uint64_t t = remoteOsziBe(file, row, 8) * 1000000 + remoteOsziBe(file, row + 8, 4);
        ASSERT_EQ(t0 + kRemoteOsziSpacingUs * k, t) << "row " << k;
        for (unsigned m = 0; m < modules; ++m) {
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(simDspLogSample(static_cast<int>(kFirstModuleDspNodeId + m), c, static_cast<int>(k)),
                          remoteOsziBe(file, row + 12 + 8 * m + 2 * static_cast<std::size_t>(c), 2))
                    << "row " << k << " module " << m + 1 << " channel " << c + 1;
            }
        }
    }
}

class RemoteSoftOscilloscopeOnTheBoard : public ::testing::TestWithParam<unsigned> {};

TEST_P(RemoteSoftOscilloscopeOnTheBoard, TriggersBringTheModulesSamplesSideBySideIntoTheSelectedDataset) {
    const unsigned modules = GetParam();
    RemoteOsziBoard board(modules);
    ASSERT_TRUE(board.ok());
    ASSERT_TRUE(board.startAndWait()) << board.program()->text();
    EXPECT_TRUE(board.reaches(kParamLogState, eLogStateRunning));
    EXPECT_TRUE(board.reaches(kParamSpiSync, 0)) << "the request withdrawn once the board confirmed it";
    EXPECT_TRUE(remoteOsziExists(kLoggingCtrlReadPath)) << "an empty read file while running";
    ASSERT_TRUE(board.modulesRecording()) << board.startTrail();

    // the settings reach every module
    ASSERT_EQ(kItemDone, board.write(kParamLogCycleTimeRemote, kRemoteOsziCode));
    ASSERT_EQ(kItemDone, board.write(kParamLogTriggerEventRemote, 7));
    for (unsigned m = 0; m < modules; ++m) {
        EXPECT_EQ(static_cast<long>(kRemoteOsziCode), board.value(kParamDspLoggingCycleTime + 330 * m)) << m;
        EXPECT_EQ(7, board.value(kParamDspLoggingTriggerEvent + 330 * m)) << m;
    }

    // the trigger command: the board makes the modules fire, the dataset
    // follows; a trigger that was commanded names no module
    ASSERT_EQ(kItemDone, board.command(eLogCommandTrigger));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateDatasetsReady)) << board.program()->text();
    EXPECT_EQ(eSelectRemoteDataset, board.value(kParamLogFileSelectionReady));
    EXPECT_EQ(kSoftOsziRemoteDatasetReady, board.value(kParamLogDatasetReadyRemote));
    EXPECT_EQ(0, board.value(kParamLogTriggeredEventRemote));
    EXPECT_EQ(0, board.value(kParamLogModuleIdTriggered));
    const Bytes dataset = remoteOsziFile(kSoftOsziRemotePath);
    expectRemoteDataset(dataset, modules, kSimDspLogDefaultRecords);
    EXPECT_EQ(dataset, remoteOsziFile(kLoggingCtrlReadPath)) << "the read file is the selected dataset";

    // a new run clears the selection; a module that fires by itself is named
    ASSERT_EQ(kItemDone, board.command(eLogCommandStart));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateRunning));
    EXPECT_EQ(0, board.value(kParamLogFileSelectionReady));
    EXPECT_TRUE(remoteOsziFile(kLoggingCtrlReadPath).empty());
    ASSERT_TRUE(board.modulesRecording()) << board.startTrail();
    const int firing = static_cast<int>(kFirstModuleDspNodeId + modules - 1);
    ASSERT_EQ("ok", board.slaves("set " + std::to_string(firing) + " 0x5112 0 1").substr(0, 2));
    // fewer records on the last module: every module is cut to the shortest list
    ASSERT_EQ("ok", board.slaves("set " + std::to_string(firing) + " 0x5113 1 3").substr(0, 2));
    ASSERT_EQ("ok", board.dspBoard("trigger").substr(0, 2));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateDatasetsReady))
        << board.dspBoard("status") << "\n"
        << board.program()->text();
    EXPECT_EQ(1, board.value(kParamLogTriggeredEventRemote));
    EXPECT_EQ(firing, board.value(kParamLogModuleIdTriggered));
    EXPECT_EQ(eSelectRemoteDataset, board.value(kParamLogFileSelectionReady));
    const Bytes second = remoteOsziFile(kLoggingCtrlReadPath);
    if (modules == 1) {
        expectRemoteDataset(second, modules, 3);
    } else {
        // the others keep their three newest records: samples 8.. of the pattern
        ASSERT_EQ(27 + 16 * modules + (12 + 8 * modules) * 24u, second.size());
        EXPECT_EQ(24u, remoteOsziBe(second, 23, 4));
    }

    // the local dataset was never armed: selecting it copies nothing and
    // says so, without a software fault
    ASSERT_EQ(kItemDone, board.write(kParamLogSelectFile, eSelectLocalDataset));
    EXPECT_TRUE(board.printed("CQR77LoggingCtrl: no dataset to offer, /tmp/GenericReadFileLocal was not made"));
    EXPECT_FALSE(board.printed("software fault reported", 200));
    EXPECT_TRUE(board.reaches(kParamLogFileSelectionReady, 0));
    EXPECT_TRUE(remoteOsziFile(kLoggingCtrlReadPath).empty()) << "nothing stale stays selected";
    ASSERT_EQ(kItemDone, board.write(kParamLogSelectFile, eSelectRemoteDataset));
    EXPECT_TRUE(board.reaches(kParamLogFileSelectionReady, eSelectRemoteDataset));
    EXPECT_EQ(second, remoteOsziFile(kLoggingCtrlReadPath));

    // a stop removes the files
    ASSERT_EQ(kItemDone, board.command(eLogCommandStop));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateStopped));
    EXPECT_FALSE(remoteOsziExists(kLoggingCtrlReadPath));
    EXPECT_TRUE(board.within(scaledMs(5000), [] { return !remoteOsziExists(kSoftOsziRemotePath); }));
    EXPECT_EQ(static_cast<long>(eLogCommandStop << kSoftOsziLoggingCmdShift), board.value(kParamSpiLoggingCmd));
    close(board.service);
    EXPECT_EQ(0, board.program()->endWith(SIGTERM));
}

// A module that answers its record uploads later than the controller waits
// fails the whole dataset: the records of the modules that did answer are
// dropped, nothing is written or selected, the log control still finishes,
// and the oscilloscope is free for the next start.
TEST(RemoteSoftOscilloscopeWithALateModule, FailsTheDatasetSelectsNothingAndStartsAgain) {
    constexpr unsigned modules = 2;
    RemoteOsziBoard board(modules);
    ASSERT_TRUE(board.ok());
    ASSERT_TRUE(board.startAndWait(false)) << board.program()->text();
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateRunning));
    ASSERT_TRUE(board.modulesRecording()) << board.startTrail();
    ASSERT_EQ(kItemDone, board.write(kParamLogCycleTimeRemote, kRemoteOsziCode));

    // the last module is read last, after the first answered in time
    const std::string late = std::to_string(kFirstModuleDspNodeId + modules - 1);
    const std::string lateBy = std::to_string(scaledMs(kRemoteOsziLateAnswerMs));
    ASSERT_EQ("ok", board.slaves("delay " + late + " " + lateBy).substr(0, 2));
    ASSERT_EQ(kItemDone, board.command(eLogCommandTrigger));
    ASSERT_TRUE(board.printed("CQR77SoftOsziRemote: dataset failed, file removed")) << board.program()->text();
    EXPECT_TRUE(board.printed("CQR77SoftOsziRemote: no recording: module 2 (node 11) "));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateDatasetsReady)) << board.program()->text();
    EXPECT_TRUE(board.printed("CQR77LoggingCtrl: no dataset to offer")) << "the copy of no dataset";
    EXPECT_FALSE(board.printed("software fault reported", 200)) << "a late module is no fault of the program";
    EXPECT_EQ(0, board.value(kParamLogFileSelectionReady));
    EXPECT_EQ(0, board.value(kParamLogDatasetReadyRemote));
    EXPECT_FALSE(remoteOsziExists(kSoftOsziRemotePath));
    EXPECT_TRUE(remoteOsziFile(kLoggingCtrlReadPath).empty()) << "nothing half-read is offered";
    EXPECT_EQ(std::string::npos, board.program()->text().find("CQR77SoftOsziRemote: dataset of "));

    // a new start reaches the modules: the oscilloscope did not stay busy
    ASSERT_EQ("ok", board.slaves("delay " + late + " 0").substr(0, 2));
    ASSERT_EQ(kItemDone, board.command(eLogCommandStart));
    EXPECT_TRUE(board.reaches(kParamLogState, eLogStateRunning));
    EXPECT_TRUE(board.modulesRecording()) << board.startTrail();
    close(board.service);
    EXPECT_EQ(0, board.program()->endWith(SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Modules, RemoteSoftOscilloscopeOnTheBoard, ::testing::Values(1u, 3u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + (info.param == 1 ? "Module" : "Modules");
                         });

}  // namespace
