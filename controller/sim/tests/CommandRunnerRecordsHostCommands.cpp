/*
 * Checks how the simulated board treats the commands its firmware runs. Commands that would act on
 * the host, such as mount or reboot, are only recorded and answer 0 or a status chosen by the
 * test, while file commands such as rm, cp and dd really run, with their paths moved under the
 * test's root directory. The tests run a command, then compare its status, the command log and the
 * files left behind. The log and the chosen results outlive a single test, so the fixture clears
 * the log before each test and takes the results back after it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "testsupport/SimTestRoot.h"

namespace {

namespace fs = std::filesystem;

class CommandRunner : public ::testing::Test {
protected:
    void SetUp() override { simCommandLogClear(); }
    void TearDown() override {
        // A result of -1 removes the chosen answer. Doing it here covers a test that stops early
        // at a failed assertion.
        for (const char* name : {"mount", "reboot"}) {
            simSetCommandResult(name, -1);
        }
    }
    SimTestRoot board;
};

TEST_F(CommandRunner, HostActingCommandsAreRecordedAndNeverRun) {
    const std::vector<std::vector<std::string>> commands = {
        {"reboot"},
        {"mount", "/dev/sda1", "/mnt/usb-stick"},
        {"umount", "/mnt/usb-stick"},
        {"ifconfig", "eth0", "192.0.2.10", "netmask", "255.255.255.0"},
        {"route", "add", "default", "gw", "192.0.2.1"},
        {"modprobe", "vfat"},
        {"date", "-s", "2024-01-01 00:00:00"},
        {"hwclock", "-w"},
        {"sync"},
        {"tftp", "-g", "-r", "System.tar.bz2", "-l", "./UpdateFiles/System.tar.bz2", "192.0.2.1"},
    };
    for (const auto& argv : commands) {
        EXPECT_EQ(simRunCommand(argv), 0) << argv[0];
    }
    std::vector<SimCommandRecord> log = simCommandLog();
    ASSERT_EQ(log.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(log[i].argv, commands[i]);
        EXPECT_FALSE(log[i].executed);
        EXPECT_EQ(log[i].status, 0);
    }
    // The tftp target is relative, and the board's working directory is /opt/ZQ/prog, so a
    // download that really ran would have left its file here.
    EXPECT_FALSE(fs::exists(simBoardPath("/opt/ZQ/prog/UpdateFiles/System.tar.bz2")));
}

// A firmware runs for months: the board keeps only the newest commands, in
// order, so its record never grows with the commands it ran.
TEST_F(CommandRunner, TheRecordKeepsTheNewestCommandsOnly) {
    // With 100 commands over the limit, numbers 0 to 99 drop out: the oldest entry kept is total -
    // limit = 100 and the newest is total - 1.
    const std::size_t total = kSimCommandLogLimit + 100;
    for (std::size_t i = 0; i < total; ++i) {
        ASSERT_EQ(simRunCommand({"sync", std::to_string(i)}), 0);
    }
    std::vector<SimCommandRecord> log = simCommandLog();
    ASSERT_EQ(log.size(), kSimCommandLogLimit);
    EXPECT_EQ(log.front().argv, (std::vector<std::string>{"sync", std::to_string(total - kSimCommandLogLimit)}));
    EXPECT_EQ(log.back().argv, (std::vector<std::string>{"sync", std::to_string(total - 1)}));
    simCommandLogClear();
    EXPECT_TRUE(simCommandLog().empty());
}

TEST_F(CommandRunner, TestsChooseTheAnswerOfARecordedCommand) {
    simSetCommandResult("mount", 32);
    EXPECT_EQ(simRunCommand({"mount", "/dev/sda1", "/mnt/usb-stick"}), 32);
    // Taking the answer back restores the default status 0.
    simSetCommandResult("mount", -1);
    EXPECT_EQ(simRunCommand({"mount", "/dev/sda1", "/mnt/usb-stick"}), 0);
}

// In a firmware program "reboot" ends the process with its own status once
// it is recorded, after the program's output so far is out; elsewhere it is
// only recorded.
TEST_F(CommandRunner, RebootEndsTheProcessOnlyWhereTheProgramAskedForIt) {
    ASSERT_FALSE(simRebootEndsProcess());
    EXPECT_EQ(simRunCommand({"reboot"}), 0);
    const std::string output = board.dir() + "/program.out";
    // GoogleTest runs this block in a child process, so the flag set there and the commands
    // recorded there never reach the test itself. The _Exit(0) is reached only if the reboot
    // returns.
    EXPECT_EXIT(
        {
            simSetRebootEndsProcess(true);
            simRunCommand({"sync"});
            if (std::freopen(output.c_str(), "w", stdout) != nullptr) {
                std::fputs("written before the reboot", stdout);  // still in the stdio buffer
            }
            simRunCommand({"reboot"});
            std::_Exit(0);
        },
        testing::ExitedWithCode(kSimRebootExitStatus), "");
    std::ifstream in(output);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind with position 0 tests for a prefix, so output that follows the text is accepted.
    EXPECT_EQ(text.rfind("written before the reboot", 0), 0u) << text;
    EXPECT_FALSE(simRebootEndsProcess());
    // The single entry is the reboot run before the child process.
    EXPECT_EQ(simCommandLog().size(), 1u);
}

TEST_F(CommandRunner, FileCommandsRunInsideTheRoot) {
    std::string tmpFile = simBoardPath("/tmp/victim");
    std::ofstream(tmpFile) << "data";
    // simBoardPath() also maps relative paths, so the test and the command reach the same file
    // under the root.
    std::string relative = simBoardPath("./param/flash/ParameterSet1.1");
    std::ofstream(relative) << "set";

    EXPECT_EQ(simRunCommand({"rm", "-f", "/tmp/victim"}), 0);
    EXPECT_FALSE(fs::exists(tmpFile));
    EXPECT_EQ(simRunCommand({"rm", "-f", "./param/flash/ParameterSet1.1"}), 0);
    EXPECT_FALSE(fs::exists(relative));

    EXPECT_EQ(simRunCommand({"dd", "if=/dev/zero", "of=/tmp/zeros", "bs=16", "count=4", "status=none"}), 0);
    // 4 blocks of 16 bytes make 64.
    EXPECT_EQ(fs::file_size(simBoardPath("/tmp/zeros")), 64u);

    EXPECT_EQ(simRunCommand({"cp", "/tmp/zeros", "./log/copy"}), 0);
    EXPECT_EQ(fs::file_size(simBoardPath("./log/copy")), 64u);

    std::vector<SimCommandRecord> log = simCommandLog();
    ASSERT_EQ(log.size(), 4u);
    for (const SimCommandRecord& entry : log) {
        EXPECT_TRUE(entry.executed);
        EXPECT_EQ(entry.status, 0);
    }
    EXPECT_EQ(log[0].argv[2], "/tmp/victim");  // the record keeps the board path
}

TEST_F(CommandRunner, TheOutputFormCollectsWhatACommandWrites) {
    std::ofstream(simBoardPath("/tmp/words")) << "first line\nsecond line\n";
    // The old text must be replaced, not appended to.
    std::string out = "stale";
    EXPECT_EQ(simRunCommandOutput({"dd", "if=/tmp/words", "status=none"}, &out), 0);
    EXPECT_EQ(out, "first line\nsecond line\n");
    // a large output does not stall the command on a full pipe
    EXPECT_EQ(simRunCommand({"dd", "if=/dev/zero", "of=/tmp/big", "bs=65536", "count=8", "status=none"}), 0);
    EXPECT_EQ(simRunCommandOutput({"dd", "if=/tmp/big", "status=none"}, &out), 0);
    // 8 blocks of 65536 bytes make 524288, more than a Linux pipe holds by default, so the output
    // has to be read while dd is still running.
    EXPECT_EQ(out.size(), 8u * 65536u);
    // a failing command's status with what it wrote; a recorded one writes nothing
    EXPECT_EQ(simRunCommandOutput({"cp", "/tmp/does-not-exist", "/tmp/x"}, &out), 1);
    EXPECT_TRUE(out.empty());
    simSetCommandResult("mount", 3);
    // Filled again to show that a command which is only recorded also empties the string.
    out = "stale";
    EXPECT_EQ(simRunCommandOutput({"mount", "/dev/sda1", "/mnt"}, &out), 3);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(simRunCommandOutput({"dd", "if=/tmp/words", "status=none"}, nullptr), 0) << "no output wanted";
}

TEST_F(CommandRunner, ArgumentsAreNeverInterpretedByAShell) {
    std::string odd = simBoardPath("./log/a; reboot");
    std::ofstream(odd) << "x";
    // The whole name, with its semicolon and space, is one argument. A shell would have split it
    // and run reboot as a second command.
    EXPECT_EQ(simRunCommand({"rm", "-f", "./log/a; reboot"}), 0);
    EXPECT_FALSE(fs::exists(odd));
    // No files have these literal names, and -f makes rm succeed on missing ones. A shell would
    // have replaced the first two with the output of reboot and the star with file names.
    EXPECT_EQ(simRunCommand({"rm", "-f", "$(reboot)", "`reboot`", "*"}), 0);
    // A reboot started by any of these arguments would show up as an entry of its own.
    for (const SimCommandRecord& entry : simCommandLog()) {
        EXPECT_EQ(entry.argv[0], "rm");
    }
}

TEST_F(CommandRunner, RefusedAndUnknownCommands) {
    struct Case {
        std::vector<std::string> argv;
        int status;
        bool recorded;
        bool executed;
    };
    // An empty command or name gives -1 and leaves no record. An unknown name gives 127, and so
    // does /sbin/reboot, since the full path does not count as the known "reboot". The tar call
    // with -C/etc is recorded but refused with -1, while the cp does run and fails with its own
    // status 1.
    const Case cases[] = {
        {{}, -1, false, false},
        {{""}, -1, false, false},
        {{"sh", "-c", "reboot"}, 127, true, false},
        {{"/sbin/reboot"}, 127, true, false},
        {{"tar", "-C/etc", "-xf", "x.tar"}, -1, true, false},
        {{"cp", "/tmp/does-not-exist", "/tmp/x"}, 1, true, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the log holds one entry or none and log[0] belongs to this
        // command.
        simCommandLogClear();
        EXPECT_EQ(simRunCommand(c.argv), c.status);
        std::vector<SimCommandRecord> log = simCommandLog();
        ASSERT_EQ(log.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(log[0].executed, c.executed);
            EXPECT_EQ(log[0].status, c.status);
        }
    }
}

}  // namespace
