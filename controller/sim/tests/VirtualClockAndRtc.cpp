/*
 * Checks that the board's clock can be set without touching the host's, and that the RTC model
 * answers ioctl requests on the board's RTC file. Clock tests set a time, read it back through
 * simClockNow and compare within two seconds. Both models keep state outside the fixture, so it
 * resets them after each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "sim/SimBoard.h"
#include "sim/SimClock.h"
#include "sim/SimDevice.h"
#include "sim/SimRtc.h"
#include "testsupport/SimTestRoot.h"

namespace {

// Reads the host's time directly, as the yardstick the board clock is held against.
std::int64_t hostSeconds() {
    timeval host{};
    gettimeofday(&host, nullptr);
    return host.tv_sec;
}

class VirtualClock : public ::testing::Test {
protected:
    void TearDown() override {
        simClockReset();
        simRtcReset();
    }
};

TEST_F(VirtualClock, SettingMovesTheBoardClockNotTheHostClock) {
    timeval wanted{1704067200, 250000};  // 2024-01-01 00:00:00.25 UTC
    ASSERT_EQ(simClockSet(&wanted), 0);
    timeval board{};
    simClockNow(&board);
    EXPECT_NEAR(static_cast<double>(board.tv_sec), 1704067200.0, 2.0);
    EXPECT_GT(hostSeconds(), 1704067200 + 3600);  // the host still runs on its own time
    EXPECT_NE(simClockOffsetUs(), 0);
    simClockReset();
    simClockNow(&board);
    EXPECT_NEAR(static_cast<double>(board.tv_sec), static_cast<double>(hostSeconds()), 2.0);
}

TEST_F(VirtualClock, InvalidTimesAreRefusedAndChangeNothing) {
    // Microseconds must lie in 0 to 999999; these are the nearest values on either side.
    const timeval bad[] = {{1704067200, 1000000}, {1704067200, -1}};
    for (const timeval& time : bad) {
        EXPECT_EQ(simClockSet(&time), -1);
        EXPECT_EQ(simClockOffsetUs(), 0);
    }
    EXPECT_EQ(simClockSet(nullptr), -1);
}

TEST_F(VirtualClock, TimesBefore1970AreHandled) {
    // This is 9.5 seconds before 1970, as microseconds count forward even from a negative second.
    // The time read back must keep them in 0 to 999999.
    timeval early{-10, 500000};
    ASSERT_EQ(simClockSet(&early), 0);
    timeval board{};
    simClockNow(&board);
    EXPECT_GE(board.tv_usec, 0);
    EXPECT_LT(board.tv_usec, 1000000);
    EXPECT_LE(board.tv_sec, 0);
}

TEST_F(VirtualClock, RtcModelAnswersOnTheBoardsRtcFileOnly) {
    SimTestRoot board;
    int rtc = open(simBoardPath(kSimRtcPath).c_str(), O_WRONLY);
    ASSERT_GE(rtc, 0);
    rtc_time set{};
    // rtc_time counts years from 1900 and months from 0, so this is January 2024.
    set.tm_year = 124;
    set.tm_mon = 0;
    set.tm_mday = 1;
    set.tm_hour = 13;
    EXPECT_EQ(simDeviceIoctl(rtc, RTC_SET_TIME, &set), 0);
    rtc_time read{};
    EXPECT_EQ(simDeviceIoctl(rtc, RTC_RD_TIME, &read), 0);
    EXPECT_EQ(read.tm_hour, 13);
    EXPECT_EQ(read.tm_year, 124);
    EXPECT_EQ(simRtcSetCount(), 1u);
    errno = 0;
    EXPECT_EQ(simDeviceIoctl(rtc, 0x1234, &read), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(rtc);

    // any other file goes to the kernel, which refuses RTC requests on it
    std::string other = simBoardPath("/tmp/not-a-clock");
    std::ofstream(other) << "x";
    int plain = open(other.c_str(), O_RDONLY);
    ASSERT_GE(plain, 0);
    errno = 0;
    EXPECT_EQ(simDeviceIoctl(plain, RTC_SET_TIME, &set), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(plain);
    // Still 1: the request on the plain file never reached the model.
    EXPECT_EQ(simRtcSetCount(), 1u);
}

}  // namespace
