// scripts/run.sh stopped by SIGTERM while its firmware hangs in its stop:
// a stand-in firmware (KM_CTRL_GENERATOR) that ignores SIGTERM and SIGINT.
// The script waits for it only up to its bound, kills it, says so, and
// ends with a status other than 0; nothing of the run is left running.
#include "SetupScriptRun.h"
#include "testsupport/TimeScale.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The start's limit: the build step finding the tree up to date (the
// configure step included) and the helpers' start.
constexpr int kStopBoundRunLimitMs = 240000;
// The script's bound on the firmware's end after the stop, in s (README).
constexpr int kStopBoundS = 10;
// What the script takes besides: the window (none here), then the relay
// with the slaves and the hub after them, each step bounded by the script
// at 5 s, and room for starting and ending processes on a busy host.
constexpr int kEndOfTheRestS = 15;

const char kStopBoundStandIn[] = "#!/bin/sh\n"
                        "# a firmware hung in its stop: SIGTERM and SIGINT ignored\n"
                        "trap '' TERM INT\n"
                        "echo $$ > \"$2/sim/stand-in.pid\"\n"
                        "echo 'stand-in firmware: ignoring SIGTERM and SIGINT'\n"
                        "exec sleep 3600\n";

// The ids of running processes whose command line names text.
std::vector<std::string> stopBoundProcessesNaming(const std::string& text)
{
    std::vector<std::string> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number || entry.toInt() == getpid())
            continue;
        std::ifstream file("/proc/" + entry.toStdString() + "/cmdline");
        std::stringstream content;
        content << file.rdbuf();
        if (content.str().find(text) != std::string::npos)
            found.push_back(entry.toStdString() + ": " + content.str());
    }
    return found;
}

TEST(RunScriptStopBound, FirmwareHungInItsStopIsKilledWithinTheBound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.filePath("board").toStdString();
    // a board the factory has set up: the start goes straight to the firmware
    ASSERT_TRUE(QDir().mkpath(folder.filePath("board/sim")));
    {
        std::ofstream mark(root + "/sim/factory-setup");
        mark << "set up\n";
    }
    const std::string standIn = folder.filePath("ctrl_generator_stand_in").toStdString();
    {
        std::ofstream script(standIn);
        script << kStopBoundStandIn;
    }
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(standIn),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const std::vector<std::string> command = setupScriptCommand(
        "run.sh", root, {"KM09_RUN_DIR=" + folder.filePath("run").toStdString(), "KM_CTRL_GENERATOR=" + standIn});

    std::chrono::steady_clock::time_point stopped{};
    const SetupScriptRun run = runSetupScript(command, kStopBoundRunLimitMs, [&](const std::string& line, pid_t pid) {
        if (line == "stand-in firmware: ignoring SIGTERM and SIGINT") {
            stopped = std::chrono::steady_clock::now();
            kill(pid, SIGTERM);
        }
    });
    const long tookMs = long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count());
    ASSERT_NE(stopped.time_since_epoch().count(), 0) << "the stand-in never ran\n" << run.text();

    EXPECT_EQ(run.status, 128 + SIGKILL) << "the firmware's end as the script tells it\n" << run.text();
    EXPECT_LT(tookMs, scaledMs((kStopBoundS + kEndOfTheRestS) * 1000)) << run.text();
    EXPECT_GE(tookMs, kStopBoundS * 1000) << "the firmware got its time to end\n" << run.text();
    bool told = false;
    for (const std::string& line : run.lines)
        told = told || line == "run.sh: ctrl_generator did not end within 10 s of the stop; killed (SIGKILL)";
    EXPECT_TRUE(told) << run.text();

    // nothing of the run is left: the stand-in, the relay, the slaves, the hub
    std::ifstream pidFile(root + "/sim/stand-in.pid");
    int standInPid = 0;
    pidFile >> standInPid;
    ASSERT_GT(standInPid, 0);
    std::ifstream standInLine("/proc/" + std::to_string(standInPid) + "/cmdline");
    std::string left;
    std::getline(standInLine, left);
    EXPECT_EQ(left.rfind("sleep", 0), std::string::npos) << "the stand-in still runs: " << left;
    const std::vector<std::string> rest = stopBoundProcessesNaming(root);
    for (const std::string& process : rest)
        ADD_FAILURE() << "left running: " << process;
}

} // namespace
