/*
 * Exercises the file-based models of a simulated board: UIO devices seen as sysfs text files plus
 * a FIFO for each device, and an I/O expander seen as one file to read and one to write. Each test
 * has its own SimTestRoot, and simBoardPath turns board paths into paths below it. The interrupt
 * tests raise through the simUio calls and then look at the outcome as a driver would, through the
 * FIFO or the event file. Two tests add concurrency, one with a raising thread and one with forked
 * processes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimPcf8575.h"
#include "testsupport/SimTestRoot.h"
#include "sim/SimUio.h"

namespace {

// Takes a path as the board sees it and returns the file's bytes unchanged, newline included. A
// file that cannot be opened gives an empty string.
std::string fileText(const std::string& boardPath) {
    std::ifstream in(simBoardPath(boardPath), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether a read of the descriptor would complete now.
bool readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    // A timeout of 0 makes this a pure check that never blocks. A hang-up or error also counts as
    // ready, since a read returns at once then too.
    return poll(&ready, 1, 0) == 1;
}

class UioModel : public ::testing::Test {
protected:
    // Built anew for each test. The tests find the default devices without a preparing call of
    // their own, so they rely on this member to have made them.
    SimTestRoot root;
};

TEST_F(UioModel, TheBoardHasThePowerFailAndJumpyDevices) {
    EXPECT_EQ(simUioFind(kSimUioPowerFailName), kSimUioPowerFailNumber);
    EXPECT_EQ(simUioFind(kSimUioJumpyName), kSimUioJumpyNumber);
    EXPECT_EQ(fileText("/sys/class/uio/uio1/name"), "of_powerfail\n");
    EXPECT_EQ(fileText("/sys/class/uio/uio1/version"), "1.0\n");
    EXPECT_EQ(fileText("/sys/class/uio/uio1/event"), "0\n");
    struct stat device {};
    ASSERT_EQ(stat(simBoardPath("/dev/uio1").c_str(), &device), 0);
    // A FIFO lets a listener use plain open, poll and read on the device.
    EXPECT_TRUE(S_ISFIFO(device.st_mode));
    EXPECT_EQ(simUioFind("Profibus_VPC3"), 0);  // uio0 is the Profibus chip, with its two maps
    EXPECT_TRUE(std::filesystem::exists(simBoardPath("/sys/class/uio/uio0/maps/map1/size")));
}

TEST_F(UioModel, ADeviceOfAnyNameWithMapsCanBeAdded) {
    const SimUioMap maps[] = {{0xF0000000ul, 0x1000}, {0xF0001000ul, 0x100}};
    // The board already has this chip as uio0, so the call replaces its description: the version
    // read back is the new one, and the number stays 0. Addresses and sizes appear as 0x and eight
    // lower-case hex digits, so 0x1000 reads 0x00001000.
    EXPECT_EQ(simUioAddDevice("Profibus_VPC3", 0, "0.2", maps, 2), 0);
    EXPECT_EQ(simUioFind("Profibus_VPC3"), 0);
    EXPECT_EQ(fileText("/sys/class/uio/uio0/version"), "0.2\n");
    EXPECT_EQ(fileText("/sys/class/uio/uio0/maps/map0/addr"), "0xf0000000\n");
    EXPECT_EQ(fileText("/sys/class/uio/uio0/maps/map0/size"), "0x00001000\n");
    EXPECT_EQ(fileText("/sys/class/uio/uio0/maps/map1/addr"), "0xf0001000\n");
    EXPECT_EQ(simUioAddDevice("another"), 3);  // the lowest free number
    simUioRemoveDevice(3);
    EXPECT_EQ(simUioFind("another"), -1);
    EXPECT_EQ(simUioRaise("another"), -1);
}

TEST_F(UioModel, InterruptsWithoutAListenerOnlyCount) {
    // The result tells whether a listener was reached: 0 with none, 1 with the device open, -1 for
    // an unknown name. The count grows even when the result is 0.
    EXPECT_EQ(simUioRaise(kSimUioJumpyName), 0);
    EXPECT_EQ(simUioRaise(kSimUioJumpyName), 0);
    EXPECT_EQ(simUioEventCount(kSimUioJumpyName), 2u);
    EXPECT_EQ(fileText("/sys/class/uio/uio2/event"), "2\n");
    // On Linux, opening a FIFO for reading and writing returns at once, while a read-only open
    // would wait for a writer.
    int fd = open(simBoardPath("/dev/uio2").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readable(fd));  // earlier interrupts are not seen by a new listener
    close(fd);
}

TEST_F(UioModel, EachInterruptCompletesOneReadWithTheCount) {
    int fd = open(simBoardPath("/dev/uio1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Raise and read alternate, so the value read is the running total 1, 2, 3, not the number of
    // interrupts since the last read. Nothing may be left over after each read, or the next one
    // would return a stale count.
    for (std::uint32_t expected = 1; expected <= 3; ++expected) {
        EXPECT_EQ(simUioRaise(kSimUioPowerFailName), 1);
        std::uint32_t count = 0;
        ASSERT_EQ(read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
        EXPECT_EQ(count, expected);
        EXPECT_FALSE(readable(fd));
    }
    close(fd);
}

TEST_F(UioModel, InterruptsBeforeTheReadIsTakenMergeIntoIt) {
    int fd = open(simBoardPath("/dev/uio1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 4; ++i) {
        // Still 1 when an earlier interrupt waits unread: the result does not tell a new wake-up
        // from a merged one.
        EXPECT_EQ(simUioRaiseNumber(kSimUioPowerFailNumber), 1);
    }
    std::uint32_t count = 0;
    ASSERT_EQ(read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_FALSE(readable(fd));  // one completed read for the four
    EXPECT_EQ(simUioEventCount(kSimUioPowerFailName), 4u);
    close(fd);
}

// A driver scanning the devices reads every event file while interrupts
// come (the Profibus chip's while the PLC exchanges): each read finds a whole
// count, never an empty or a cut file, and the counts it finds never go back.
TEST_F(UioModel, AnEventFileReadWhileInterruptsComeAlwaysHoldsAWholeCount) {
    constexpr unsigned long kInterrupts = 1000;
    std::atomic<bool> done{false};
    std::thread interrupts([&] {
        for (unsigned long i = 0; i < kInterrupts; ++i) {
            simUioRaiseNumber(kSimUioJumpyNumber);
        }
        // Set after the last raise, so the reading loop covers the whole run of interrupts.
        done = true;
    });
    const std::string path = simBoardPath("/sys/class/uio/uio2/event");
    int reads = 0;
    int broken = 0;
    std::string firstBroken;
    unsigned long last = 0;
    // The second condition forces at least one read even if the thread finishes before the loop
    // begins.
    while (!done.load() || reads == 0) {
        std::FILE* file = std::fopen(path.c_str(), "re");
        ASSERT_NE(file, nullptr);
        char text[32] = {};
        const bool got = std::fgets(text, sizeof text, file) != nullptr;
        std::fclose(file);
        ++reads;
        char* end = nullptr;
        const unsigned long count = std::strtoul(text, &end, 10);
        // A whole count is digits followed directly by a newline. "12" without its newline stops
        // at the terminator and counts as cut, an empty file fails in fgets, and "7" after 9
        // counts as going back. A broken read leaves the last good count as the yardstick.
        if (!got || end == text || *end != '\n' || count < last) {
            if (broken++ == 0)
                firstBroken = "'" + std::string(text) + "' after " + std::to_string(last);
            continue;
        }
        last = count;
    }
    // Joined before the total is checked, so that all 1000 raises are in it.
    interrupts.join();
    EXPECT_EQ(broken, 0) << "of " << reads << " reads; the first: " << firstBroken;
    EXPECT_EQ(simUioEventCount(kSimUioJumpyName), kInterrupts);
}

// The programs of a board make its devices as they start, often together:
// each of several processes started at once prepares the default devices and
// finds or adds the Profibus chip; every one succeeds and every device has
// all its files afterwards (a second maker removing the files a first one is
// still writing fails one of them).
TEST_F(UioModel, ProgramsStartingTogetherMakeEachDeviceWhole) {
    const SimUioMap maps[] = {{0xF0010000ul, 0x1000}, {0xF0020000ul, 0x4}};
    constexpr int kPrograms = 8;
    for (int round = 0; round < 10; ++round) {
        std::error_code ec;
        // Each round starts with neither class files nor device nodes, so the programs have to
        // race to create them.
        std::filesystem::remove_all(simBoardPath(kSimUioClassDir), ec);
        for (int number = 0; number < 3; ++number) {
            unlink(simBoardPath("/dev/uio" + std::to_string(number)).c_str());
        }
        // The pipe is a starting gate: nothing is ever written to it, and a read returns 0 only
        // once every copy of the write end is closed. Hence each child closes its inherited copy
        // first, and the parent closes its own after the last fork.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> programs;
        for (int i = 0; i < kPrograms; ++i) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(go[1]);
                char start = 0;
                const bool started = read(go[0], &start, 1) == 0;  // all start when the pipe closes
                simUioPrepare();
                const int chip = simUioFindOrAddDevice("Profibus_VPC3", 0, "1.0", maps, 2);
                // Leaves without running destructors or exit handlers, so a child neither tears
                // down the shared root nor goes on as a second test runner.
                _exit(started && chip == 0 ? 0 : 1);
            }
            programs.push_back(pid);
        }
        close(go[0]);
        close(go[1]);
        int failed = 0;
        for (pid_t pid : programs) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // A program killed by a signal counts as failed, as does one with a non-zero exit
            // code.
            failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        }
        EXPECT_EQ(failed, 0) << "round " << round;
        EXPECT_EQ(fileText("/sys/class/uio/uio0/name"), "Profibus_VPC3\n") << "round " << round;
        EXPECT_EQ(fileText("/sys/class/uio/uio0/maps/map1/size"), "0x00000004\n") << "round " << round;
        for (int number = 0; number < 3; ++number) {
            EXPECT_EQ(fileText("/sys/class/uio/uio" + std::to_string(number) + "/event"), "0\n")
                << "uio" << number << ", round " << round;
            struct stat device {};
            EXPECT_EQ(stat(simBoardPath("/dev/uio" + std::to_string(number)).c_str(), &device), 0);
            EXPECT_TRUE(S_ISFIFO(device.st_mode));
        }
        EXPECT_EQ(fileText("/sys/class/uio/uio1/name"), "of_powerfail\n");
        EXPECT_EQ(fileText("/sys/class/uio/uio2/name"), "jumpy_km09\n");
        // Stops at the first bad round, so its messages are not buried under those of later
        // rounds.
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(UioModel, PreparingAgainKeepsTheDevicesAndTheirCounts) {
    simUioRaise(kSimUioPowerFailName);
    simBoardPrepareModels();
    EXPECT_EQ(simUioEventCount(kSimUioPowerFailName), 1u);
    // Preparing keeps what exists but fills gaps: the removed device comes back under its old
    // number.
    simUioRemoveDevice(kSimUioPowerFailNumber);
    simBoardPrepareModels();
    EXPECT_EQ(simUioFind(kSimUioPowerFailName), kSimUioPowerFailNumber);
}

class ExpanderModel : public ::testing::Test {
protected:
    SimTestRoot root;
};

TEST_F(ExpanderModel, TheBoardStartsWithOneModuleAndAnEmptyWriteFile) {
    EXPECT_EQ(fileText(kSimPcf8575ReadPath), "3839\n");
    // With no switch set the port is 0x0FFF. A first value of 1 clears bit 8, which gives 0x0EFF,
    // or 3839 in decimal.
    EXPECT_EQ(kSimPcf8575DefaultPort, simPcf8575PortForSwitches(1, 0, 0));
    EXPECT_EQ(fileText(kSimPcf8575WritePath), "");
}

TEST_F(ExpanderModel, ThePortValueIsDecimalTextAndSwitchesAreActiveLow) {
    // 61605 is 0xF0A5. The top four bits are kept as given, although simPcf8575PortForSwitches
    // leaves them zero in the values below.
    simPcf8575SetPort(61605);
    EXPECT_EQ(fileText(kSimPcf8575ReadPath), "61605\n");
    EXPECT_EQ(simPcf8575PortForSwitches(0, 0, 0), 0x0FFFu);
    EXPECT_EQ(simPcf8575PortForSwitches(15, 5, 10), 0x00A5u);
    // Each argument is inverted into its own four bits, the first in bits 8 to 11, the second in 4
    // to 7, the third in 0 to 3: 2, 1, 3 become D, E, C.
    EXPECT_EQ(simPcf8575PortForSwitches(2, 1, 3), 0x0DECu);
    simBoardPrepareModels();  // an existing port file is kept
    EXPECT_EQ(fileText(kSimPcf8575ReadPath), "61605\n");
}

}  // namespace
