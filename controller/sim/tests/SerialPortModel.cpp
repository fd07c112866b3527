#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sim/SimBoard.h"
#include "sim/SimSerial.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TestBoardRoot.h"

namespace {

std::string readSome(int fd, long timeoutMs = 2000) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeoutMs)) != 1) {
        return "";
    }
    char buffer[256];
    ssize_t result = read(fd, buffer, sizeof buffer);
    return result > 0 ? std::string(buffer, static_cast<std::size_t>(result)) : "";
}

int openPort(int port) {
    return open(simBoardPath(simSerialPortPath(port)).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

TEST(SerialPortModel, EveryBoardPortIsATerminalWithItsLine) {
    SimTestRoot root;
    for (int port = 0; port < kSimSerialPortCount; ++port) {
        SCOPED_TRACE(port);
        std::filesystem::path link = simBoardPath(simSerialPortPath(port));
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);
        int terminal = openPort(port);
        ASSERT_GE(terminal, 0);
        EXPECT_EQ(isatty(terminal), 1);
        int line = simSerialLineFd(port);
        ASSERT_GE(line, 0);
        ASSERT_EQ(write(line, "to port", 7), 7);
        EXPECT_EQ(readSome(terminal), "to port");
        ASSERT_EQ(write(terminal, "to line", 7), 7);
        EXPECT_EQ(readSome(line), "to line");
        close(terminal);
    }
    EXPECT_EQ(simSerialPortPath(3), nullptr);
    EXPECT_EQ(simSerialLineFd(3), -1);
}

TEST(SerialPortModel, ANewRootGetsNewPairsAndTheSameRootKeepsThem) {
    std::string firstTarget;
    {
        SimTestRoot first;
        firstTarget = std::filesystem::read_symlink(simBoardPath("/dev/ttyPSC0")).string();
        int line = simSerialLineFd(0);
        simBoardPrepareModels();  // again in the same root: same pair
        EXPECT_EQ(simSerialLineFd(0), line);
        EXPECT_EQ(std::filesystem::read_symlink(simBoardPath("/dev/ttyPSC0")).string(), firstTarget);
        ASSERT_EQ(write(line, "left over", 9), 9);  // nobody reads it in this root
    }
    SimTestRoot second;  // (the kernel may give the new pair the old number)
    int terminal = openPort(0);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(readSome(terminal, 50), "");  // nothing of the earlier root arrives
    close(terminal);
}

// A board root lives on between runs; its links of an earlier process may
// name a pty that belongs to someone else by now.
TEST(SerialPortModel, LinksOfAnEarlierProcessAreReplaced) {
    std::string pattern = testMakeTempFolder("km09-serial");
    ASSERT_FALSE(pattern.empty());
    std::filesystem::create_directories(std::filesystem::path(pattern) / "dev");
    std::filesystem::create_symlink("/dev/null", std::filesystem::path(pattern) / "dev/ttyPSC1");
    std::ofstream(std::filesystem::path(pattern) / "dev/ttyPSC2") << "a plain file";
    ASSERT_EQ(simBoardSetRoot(pattern), 0);
    for (int port = 1; port < kSimSerialPortCount; ++port) {
        int terminal = openPort(port);
        ASSERT_GE(terminal, 0);
        EXPECT_EQ(isatty(terminal), 1);
        close(terminal);
    }
    std::filesystem::remove_all(pattern);
}

// A pty keeps the speed, the stop bits and the handshake flag but neither
// the data bits, the parity nor the board's RS-485 flag: the model records
// the record the driver passed.
TEST(SerialPortModel, RecordsTheSettingsPassedBesideThoseThePtyKeeps) {
    SimTestRoot root;
    int terminal = openPort(2);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(simSerialLastSettings(2, nullptr), 0);
    termios wanted{};
    wanted.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS | CREAD | CLOCAL | 0x20000000;
    cfsetospeed(&wanted, B9600);
    cfsetispeed(&wanted, B9600);
    ASSERT_EQ(simSerialFlush(terminal, TCIOFLUSH), 0);
    ASSERT_EQ(simSerialSetAttr(terminal, TCSANOW, &wanted), 0);
    termios passed{};
    ASSERT_EQ(simSerialLastSettings(2, &passed), 1);
    EXPECT_EQ(passed.c_cflag, wanted.c_cflag);
    EXPECT_EQ(simSerialSetCount(2), 1u);
    EXPECT_EQ(simSerialSetCount(0), 0u);
    termios held{};
    ASSERT_EQ(simSerialGetAttr(terminal, &held), 0);
    EXPECT_EQ(cfgetospeed(&held), static_cast<speed_t>(B9600));
    EXPECT_EQ(held.c_cflag & (CSTOPB | CRTSCTS), static_cast<tcflag_t>(CSTOPB | CRTSCTS));
    EXPECT_EQ(held.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));  // the pty's own rule
    termios modelView{};
    ASSERT_EQ(simSerialPortSettings(2, &modelView), 0);
    EXPECT_EQ(modelView.c_cflag, held.c_cflag);
    close(terminal);

    // on a descriptor that is no port of the model the calls are the plain ones
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_EQ(simSerialSetAttr(pipeEnds[0], TCSANOW, &wanted), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_EQ(simSerialSetCount(2), 1u);
}

// The far end: a second terminal under the board root, relayed to the
// port both ways, for a program in another process.
TEST(SerialPortModel, TheFarTerminalIsRelayedToThePortBothWays) {
    SimTestRoot root;
    ASSERT_EQ(simSerialStartFarEnd(1), 0);
    ASSERT_EQ(simSerialStartFarEnd(1), 0);  // running already
    std::filesystem::path link = simBoardPath(simSerialFarEndPath(1));
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    int far = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far, 0);
    EXPECT_EQ(isatty(far), 1);
    int terminal = openPort(1);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(write(far, "to port", 7), 7);
    EXPECT_EQ(readSome(terminal), "to port");
    ASSERT_EQ(write(terminal, "to far end", 10), 10);
    EXPECT_EQ(readSome(far), "to far end");
    // a large block arrives whole, in order, although the sides read slowly
    std::string block;
    for (int i = 0; i < 64 * 1024; ++i) {
        block += static_cast<char>('a' + i % 26);
    }
    std::thread writer([&] { EXPECT_EQ(write(far, block.data(), block.size()), static_cast<ssize_t>(block.size())); });
    std::string got;
    while (got.size() < block.size()) {
        std::string piece = readSome(terminal);
        if (piece.empty()) {
            break;
        }
        got += piece;
    }
    writer.join();
    EXPECT_EQ(got.size(), block.size());
    EXPECT_TRUE(got == block);
    close(terminal);
    close(far);
    simSerialStopFarEnd(1);
    EXPECT_FALSE(std::filesystem::exists(link));
    EXPECT_EQ(simSerialFarEndPath(3), nullptr);
    EXPECT_EQ(simSerialStartFarEnd(3), -1);
}

}  // namespace
