/*
 * Checks two device models of the simulated board: the watchdog, reached by an ioctl on an open
 * device file, and the GPIO tree, reached through helper calls. Each test makes its own temporary
 * board root first, so that device paths resolve inside it. The watchdog tests also replace the
 * framework clock with a test clock, which lets them state exact keep-alive times and expiry
 * limits without waiting.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "sim/WatchdogIoctl.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "sim/SimDevice.h"
#include "sim/SimGpio.h"
#include "testsupport/SimTestRoot.h"
#include "sim/SimWatchdog.h"

namespace {

namespace fs = std::filesystem;

class WatchdogModel : public ::testing::Test {
protected:
    void SetUp() override {
        frameworkUseTestClock(1);
        simWatchdogReset();
        // The board member is constructed before SetUp runs, so this path already points into the
        // temporary root.
        osFd = ::open(simBoardPath(kSimWatchdogPath).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(osFd, 0);
    }
    // GoogleTest destroys the fixture after TearDown, so the board root still exists while the
    // file is closed and the model reset.
    void TearDown() override {
        ::close(osFd);
        simWatchdogReset();
        frameworkUseTestClock(0);
    }
    int keepAlive() {
        int unused = 0;
        return simDeviceIoctl(osFd, kWatchdogKeepAliveRequest, &unused);
    }
    SimTestRoot board;
    int osFd = -1;
};

TEST_F(WatchdogModel, LivesUnderTheBoardRoot) {
    EXPECT_TRUE(fs::is_regular_file(board.dir() + "/dev/watchdog"));
    // rfind with position 0 can match only at the start, so a result of 0 means that the path
    // begins with the root.
    EXPECT_EQ(simBoardPath(kSimWatchdogPath).rfind(simBoardRoot(), 0), 0u);
}

TEST_F(WatchdogModel, RecordsEachKeepAliveWithItsTime) {
    std::uint64_t start = frameworkNowMs();
    EXPECT_EQ(keepAlive(), 0);
    // The exact comparisons below hold because the test clock moves only by what the test adds,
    // here 500 ms between two keep-alives.
    frameworkTestClockAdvance(500);
    EXPECT_EQ(keepAlive(), 0);
    std::vector<std::uint64_t> times = simWatchdogKeepAliveTimes();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], start);
    EXPECT_EQ(times[1], start + 500);
    EXPECT_EQ(simWatchdogKeepAliveCount(), 2u);
}

TEST_F(WatchdogModel, OtherRequestsAndRefusedKeepAlivesFail) {
    int unused = 0;
    errno = 0;
    EXPECT_EQ(simDeviceIoctl(osFd, kWatchdogKeepAliveRequest + 1, &unused), -1);
    EXPECT_EQ(errno, ENOTTY);
    simWatchdogRefuseKeepAlive(true);
    errno = 0;
    EXPECT_EQ(keepAlive(), -1);
    EXPECT_EQ(errno, EIO);
    // A refused keep-alive leaves no record, and neither does the unknown request above.
    EXPECT_EQ(simWatchdogKeepAliveCount(), 0u);
    simWatchdogRefuseKeepAlive(false);
    EXPECT_EQ(keepAlive(), 0);
}

// The model only knows that the hardware would have reset the board; nothing
// happens to the host.
TEST_F(WatchdogModel, ExpiresWhenTheKeepAlivesStopForLongerThanTheDriverTimeOut) {
    EXPECT_FALSE(simWatchdogHardwareExpired());  // never fed: not armed
    EXPECT_EQ(keepAlive(), 0);
    // The limit itself still counts as in time: at exactly the timeout the watchdog has not
    // expired, one millisecond later it has, and a further keep-alive clears the state.
    frameworkTestClockAdvance(static_cast<long>(kSimWatchdogHardwareTimeoutMs));
    EXPECT_FALSE(simWatchdogHardwareExpired());
    frameworkTestClockAdvance(1);
    EXPECT_TRUE(simWatchdogHardwareExpired());
    EXPECT_EQ(keepAlive(), 0);
    EXPECT_FALSE(simWatchdogHardwareExpired());
}

TEST(GpioModel, TreeWithEveryLineOfTheBoard) {
    SimTestRoot board;
    simGpioReset();
    for (const char* file : {"/sys/class/gpio/export", "/sys/class/gpio/unexport"}) {
        EXPECT_TRUE(fs::is_regular_file(board.dir() + file)) << file;
    }
    for (int line : kSimGpioLines) {
        EXPECT_EQ(simGpioDirection(line), "in\n");
        EXPECT_EQ(simGpioLevel(line), 0);
        simGpioSetLevel(line, 1);
        EXPECT_EQ(simGpioLevel(line), 1);
    }
    EXPECT_EQ(simGpioExportText(), "");
    EXPECT_EQ(simGpioUnexportText(), "");
    simGpioRemoveLine(250);
    EXPECT_FALSE(fs::exists(board.dir() + "/sys/class/gpio/gpio250"));
    EXPECT_EQ(simGpioLevel(250), -1);
    EXPECT_EQ(simGpioDirection(250), "");
    simBoardPrepareModels();  // a prepared board keeps what it holds, but gets missing lines back
    EXPECT_EQ(simGpioLevel(252), 1);
    EXPECT_EQ(simGpioLevel(250), 0);
}

}  // namespace
