// Bad input to the remote soft oscilloscope and the log control in
// ctrl_generator on a two-module board: a cycle-time code outside 1 to 5
// (refused at the write), a module that logs at a code it does not know,
// one whose records do not have the length asked for, a module that does
// not answer, no module naming its trigger, a selection other than 1 or 2,
// and log commands in states that ignore them. Each failed dataset is said
// with its cause and raises no software fault; its file is removed, and
// the log control still reaches "datasets ready" with no dataset selected.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "GeneratorClients.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CServiceInterface.h"
#include "generator/GeneratorSupportDefs.h"
#include "interfaces/ServiceProtocol.h"
#include "sim/SimBoard.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"

namespace {

using generatortest::Bytes;
using generatortest::connectTo;
using generatortest::frameExchange;

constexpr long kRefusalStepLimitMs = 30000;
constexpr long kRefusalQuietMs = 1500;  // a state that must not change is watched this long
constexpr std::uint8_t kRefusalUnsigned32 = 7;
constexpr std::uint8_t kRefusalInteger32 = 4;
constexpr char kRefusalNeverPrinted[] = "\x01 not printed";

class RefusalBoard : public GeneratorTestBoard {
public:
    RefusalBoard() : GeneratorTestBoard(2, 0, 125000, true) {}

    bool startAndWait() {
        // the records come from the slaves' process by SDO
        givePatientSdoTimeout();
        start();
        service = servicePort() == 0 ? -1 : connectTo(servicePort());
        const Bytes control = service < 0 ? Bytes{}
                                          : frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00,
                                                                    0x00, 0xFF});
        return systemReadyPrinted() && control.size() >= 7 && control[6] == kItemDone;
    }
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
    int write(std::uint16_t index, std::uint32_t v, std::uint8_t type = kRefusalUnsigned32) {
        const Bytes answer = frameExchange(
            service, {0x0B, 0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                      static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, type, static_cast<std::uint8_t>(v),
                      static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 24)});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    int command(std::int32_t c) { return write(kParamLogCommand, static_cast<std::uint32_t>(c), kRefusalInteger32); }
    bool reaches(std::uint16_t index, long expected) {
        return within(kRefusalStepLimitMs, [&] { return value(index) == expected; });
    }
    bool stays(std::uint16_t index, long expected) {
        return !within(kRefusalQuietMs, [&] { return value(index) != expected; });
    }
    // How often the program printed the text so far.
    int printedCount(const std::string& text) {
        program()->waitForOutput(kRefusalNeverPrinted, 50);
        const std::string all = program()->text();
        int count = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
    // The text printed once more than `before` times, within the step limit.
    bool printedAgain(const std::string& text, int before) {
        return within(kRefusalStepLimitMs, [&] { return printedCount(text) > before; });
    }

    int service = -1;
};

bool refusalExists(const char* path) {
    struct stat st{};
    return ::lstat(simBoardPath(path).c_str(), &st) == 0;
}

std::size_t refusalSize(const char* path) {
    std::ifstream in(simBoardPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).size();
}

TEST(RemoteSoftOscilloscopeRefusals, BadSettingsAndRecordsFailTheDatasetAndTheLogControlStillFinishes) {
    RefusalBoard board;
    ASSERT_TRUE(board.ok());
    ASSERT_TRUE(board.startAndWait()) << board.program()->text();
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateRunning));

    // a start while running changes nothing
    ASSERT_EQ(kItemDone, board.command(eLogCommandStart));
    EXPECT_TRUE(board.stays(kParamLogState, eLogStateRunning));

    // A cycle-time code outside 1 to 5 is refused at the write.
    EXPECT_NE(kItemDone, board.write(kParamLogCycleTimeRemote, 9));
    EXPECT_NE(kItemDone, board.write(kParamLogCycleTimeRemote, 6));

    // Recordings the modules cannot give: said with their cause, no
    // software fault, the log control finishes with nothing selected and an
    // empty read file, and the next arming records anew.
    const std::string anyFault = ": software fault reported, place ";
    struct Case {
        const char* what;
        const char* slaveCommand;   // given to the slaves before the trigger
        const char* undo;           // and after the run
        const char* cause;          // the firmware's line
    };
    const Case cases[] = {
        {"module 1 logs at a code it was never given", "set 10 0x5110 0 9", "set 10 0x5110 0 1",
         "no recording: the modules log at cycle-time code 9, not one of 1 to 5"},
        {"module 2 logs at another code: its records are short", "set 11 0x5110 0 3", "set 11 0x5110 0 1",
         "no recording: module 2 (node 11) sent"},
        {"module 2 does not answer", "silence 11 on", "silence 11 off", "no recording: module 2 (node 11)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int causes = board.printedCount(c.cause);
        const int faults = board.printedCount(anyFault);
        ASSERT_EQ(kItemDone, board.write(kParamLogCycleTimeRemote, 1));
        ASSERT_EQ("ok", board.slaves(c.slaveCommand).substr(0, 2));
        ASSERT_EQ(kItemDone, board.command(eLogCommandTrigger));
        // the log control finishes although no remote dataset came
        ASSERT_TRUE(board.reaches(kParamLogState, eLogStateDatasetsReady)) << board.program()->text();
        EXPECT_TRUE(board.printedAgain(c.cause, causes)) << board.program()->text();
        EXPECT_EQ(faults, board.printedCount(anyFault)) << board.program()->text();
        EXPECT_EQ(0, board.value(kParamLogFileSelectionReady));
        EXPECT_EQ(0, board.value(kParamLogDatasetReadyRemote));
        EXPECT_FALSE(refusalExists(kSoftOsziRemotePath)) << "a failed dataset leaves no file";
        EXPECT_EQ(0u, refusalSize(kLoggingCtrlReadPath)) << "nothing stale in the read file";
        ASSERT_EQ("ok", board.slaves(c.undo).substr(0, 2));
        // a module silent past the heartbeat consumer's time takes the
        // generator out of ready (a slow host gets there): the error reset,
        // as a user gives it, configures the module again
        if (board.value(kParamSystemStatus) != kSystemStateReady) {
            ASSERT_EQ(kItemDone, board.write(kParamErrorReset, kErrorResetValue, kRefusalInteger32));
            ASSERT_TRUE(board.reaches(kParamSystemStatus, kSystemStateReady)) << board.program()->text();
        }
        // the remote oscilloscope is idle again: a start records anew
        ASSERT_EQ(kItemDone, board.command(eLogCommandStart));
        ASSERT_TRUE(board.reaches(kParamLogState, eLogStateRunning));
        EXPECT_TRUE(board.reaches(kParamSpiLoggingCmd, eLogCommandStart << kSoftOsziLoggingCmdShift));
        EXPECT_TRUE(board.within(5000, [] { return refusalExists(kSoftOsziRemotePath); }));
    }

    // no module names its trigger: said, no module id, the dataset is still made
    const std::string noModule = "no module names the trigger";
    const int noModules = board.printedCount(noModule);
    const int faults = board.printedCount(anyFault);
    ASSERT_EQ("ok", board.dspBoard("trigger").substr(0, 2));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateDatasetsReady)) << board.program()->text();
    EXPECT_TRUE(board.printedAgain(noModule, noModules));
    EXPECT_EQ(faults, board.printedCount(anyFault)) << board.program()->text();
    EXPECT_EQ(1, board.value(kParamLogTriggeredEventRemote));
    EXPECT_EQ(0, board.value(kParamLogModuleIdTriggered));
    EXPECT_EQ(eSelectRemoteDataset, board.value(kParamLogFileSelectionReady)) << board.program()->text();
    EXPECT_GT(refusalSize(kLoggingCtrlReadPath), 0u);

    // a selection other than 1 or 2 copies nothing, now or on the next run
    ASSERT_EQ(kItemDone, board.write(kParamLogSelectFile, 3));
    EXPECT_TRUE(board.stays(kParamLogFileSelectionReady, eSelectRemoteDataset));
    ASSERT_EQ(kItemDone, board.command(eLogCommandStart));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateRunning));
    ASSERT_EQ(kItemDone, board.command(eLogCommandTrigger));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateDatasetsReady)) << board.program()->text();
    EXPECT_EQ(0, board.value(kParamLogFileSelectionReady)) << "cleared by the run, not set without a copy";
    EXPECT_EQ(0u, refusalSize(kLoggingCtrlReadPath));
    EXPECT_TRUE(refusalExists(kSoftOsziRemotePath)) << "the dataset itself was made\n" << board.program()->text();

    // stopped: a trigger and another stop change nothing, the read file stays away
    ASSERT_EQ(kItemDone, board.command(eLogCommandStop));
    ASSERT_TRUE(board.reaches(kParamLogState, eLogStateStopped));
    ASSERT_EQ(kItemDone, board.command(eLogCommandTrigger));
    ASSERT_EQ(kItemDone, board.command(eLogCommandStop));
    EXPECT_TRUE(board.stays(kParamLogState, eLogStateStopped));
    EXPECT_FALSE(refusalExists(kLoggingCtrlReadPath));
    close(board.service);
    EXPECT_EQ(0, board.program()->endWith(SIGTERM));
}

}  // namespace
