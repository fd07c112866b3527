// What scripts/run.sh prints on a built tree when a user starts it on a
// fresh board without a display, to system ready and a stop by SIGTERM:
// every line has one of a short list of shapes (what runs where, system
// ready, the stop), each shape once; any other line fails the test.
#include "SetupScriptRun.h"
#include "testsupport/TimeScale.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// The start's limit: the build step finding the tree up to date (the
// configure step included), the factory set-up, the plant to system ready.
constexpr int kRunScriptLimitMs = 240000;

TEST(RunScriptTerminal, StartOnAFreshBoardPrintsOnlyTheExpectedLines)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.filePath("board").toStdString();
    const std::vector<std::string> command =
        setupScriptCommand("run.sh", root,
                           {"KM09_RUN_DIR=" + folder.filePath("run").toStdString(),
                            "KM09_SDO_TIMEOUT_MS=" + std::to_string(scaledMs(2000))});
    const SetupScriptRun run = runSetupScript(command, kRunScriptLimitMs, [](const std::string& line, pid_t pid) {
        if (line == "CQR77Application: system ready")
            kill(pid, SIGTERM);
    });
    EXPECT_EQ(run.status, 0) << run.text();

    const std::vector<std::string> shapes = {
        "run\\.sh: building ctrl_generator, its tools and Pulsaro_Vuvud in .+ \\.\\.\\. up to date",
        "run\\.sh: a fresh board: setting it up as a new generator leaves the factory \\(log: .+/board/sim/"
        "factory-setup\\.log\\)",
        "run\\.sh: master DSP board and PLC simulated inside ctrl_generator \\(dspboard --root .+/board, plc --root "
        ".+/board\\)",
        "run\\.sh: system CAN line can0 with the master DSP \\(node 2\\), 1 module DSP\\(s\\) and 1 high-voltage "
        "supplies",
        "run\\.sh: serial service interface at .+/board/dev/ttyPSC0\\.far, serial customer interface at "
        ".+/board/dev/ttyPSC1\\.far",
        "run\\.sh: no display \\(DISPLAY is not set\\): Pulsaro_Vuvud is not started; the firmware runs on",
        "CEthernetServiceHandler: listening on port [0-9]+",
        "CEthernetHandler: listening on port [0-9]+",
        "CQR77Application: system ready",
        "OSignalHandler_signalHandler: SIGTERM/SIGINT \\(15\\) received!!!",
    };
    std::vector<int> seen(shapes.size(), 0);
    for (const std::string& line : run.lines) {
        bool known = false;
        for (std::size_t i = 0; i < shapes.size() && !known; ++i) {
            if (std::regex_match(line, std::regex(shapes[i]))) {
                ++seen[i];
                known = true;
            }
        }
        EXPECT_TRUE(known) << "a line of no expected shape: \"" << line << "\"\n" << run.text();
    }
    for (std::size_t i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(seen[i], 1) << shapes[i] << "\n" << run.text();
}

} // namespace
