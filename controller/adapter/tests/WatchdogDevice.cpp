#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AdapterTestSupport.h"
#include "adapter/watchdog/CWatchdog.h"
#include "sim/SimCommand.h"
#include "sim/SimWatchdog.h"

namespace {

constexpr long kStepMs = 10;

// The watchdog device on the framework's test clock. The clock moves in
// small steps, each followed by a wait until every thread is idle, so that
// the device's passes and its clients' timers run in due-time order.
class WatchdogDevice : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        frameworkUseTestClock(1);
        simCommandLogClear();
        simWatchdogReset();
        device = static_cast<CWatchdog*>(CAdapter_getDevice(adapter, kHwWatchdog));
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        AdapterTest::TearDown();
        simWatchdogReset();
        simCommandLogClear();
    }

    void settle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }

    // Opens the device and lets its first keep-alive pass run; t0 is then.
    void open() {
        fd = CAdapter_open(adapter, kHwWatchdog, "", nullptr, nullptr);
        ASSERT_GE(fd, 0);
        settle();
        t0 = frameworkNowMs();
    }

    // Moves the clock on by ms; notes the time of the first "reboot".
    void advance(long ms) {
        for (long done = 0; done < ms; done += kStepMs) {
            frameworkTestClockAdvance(kStepMs);
            settle();
            if (firstReboot == 0 && rebootCount() > 0) {
                firstReboot = frameworkNowMs();
            }
        }
    }

    static std::size_t rebootCount() {
        std::size_t count = 0;
        for (const SimCommandRecord& record : simCommandLog()) {
            if (record.argv == std::vector<std::string>{"reboot"}) {
                EXPECT_FALSE(record.executed);  // recorded only: the host is never rebooted
                ++count;
            }
        }
        return count;
    }

    std::uint64_t since(std::uint64_t t) const { return t - t0; }

    CWatchdog* device = nullptr;
    AdapterFd fd = -1;
    std::uint64_t t0 = 0;
    std::uint64_t firstReboot = 0;
    int key1 = 0;  // keys are addresses the device only compares
    int key2 = 0;
};

TEST_F(WatchdogDevice, FeedsTheWatchdogEvery500ms) {
    open();
    advance(3000);
    std::vector<std::uint64_t> times = simWatchdogKeepAliveTimes();
    ASSERT_EQ(times.size(), 7u);  // at the open, then every 500 ms
    EXPECT_EQ(since(times[0]), 0u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_EQ(times[i] - times[i - 1], 500u) << i;
    }
    EXPECT_EQ(rebootCount(), 0u);
    EXPECT_FALSE(simWatchdogHardwareExpired());
}

// One client with 1000 ms, triggered every `period` ms (0: never) `count`
// times (-1: for ever) from the start.
struct ClientCase {
    const char* name;
    long period;
    int count;
    long runMs;
    long rebootFrom;  // -1: no reboot; else the window [from, to] after the start
    long rebootTo;
};

class WatchdogClientTiming : public WatchdogDevice, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(WatchdogClientTiming, RebootsOnlyWhenTheClientExpired) {
    const ClientCase& c = GetParam();
    open();
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 1000), 0);
    EXPECT_EQ(CWatchdog_clientCount(device), 1);
    long next = 0;
    int triggers = 0;
    for (long t = 0; t < c.runMs; t += kStepMs) {
        if (c.period > 0 && t == next && (c.count < 0 || triggers < c.count)) {
            ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 0), 0);
            settle();
            ++triggers;
            next += c.period;
        }
        advance(kStepMs);
    }
    if (c.rebootFrom < 0) {
        EXPECT_EQ(rebootCount(), 0u);
        return;
    }
    ASSERT_NE(firstReboot, 0u);
    EXPECT_GE(since(firstReboot), static_cast<std::uint64_t>(c.rebootFrom));
    EXPECT_LE(since(firstReboot), static_cast<std::uint64_t>(c.rebootTo));
    // the pass that reboots has fed the hardware first
    std::vector<std::uint64_t> fed = simWatchdogKeepAliveTimes();
    EXPECT_NE(std::find(fed.begin(), fed.end(), firstReboot), fed.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchdogClientTiming,
    ::testing::Values(ClientCase{"NeverTriggeredExpiresAfterOneTimeOut", 0, 0, 2000, 1000, 1500},
                      ClientCase{"TriggeredOnceExpiresTwoTimeOutsLater", 1, 1, 3000, 2000, 2500},
                      ClientCase{"TriggeredEvery500msNeverExpires", 500, -1, 6000, -1, -1},
                      ClientCase{"TriggeredEvery1500msNeverExpires", 1500, -1, 6000, -1, -1}),
    [](const ::testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

TEST_F(WatchdogDevice, ClientTriggeredOnceExpiresTwoSecondsAfterTheTrigger) {
    open();
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 1000), 0);
    advance(250);
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 0), 0);
    settle();
    std::uint64_t trigger = frameworkNowMs();
    advance(3000);
    ASSERT_NE(firstReboot, 0u);
    EXPECT_GE(firstReboot - trigger, 2000u);
    EXPECT_LE(firstReboot - trigger, 2500u);
    // every later pass finds it expired again; a trigger revives it
    std::size_t reboots = rebootCount();
    EXPECT_GT(reboots, 1u);
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 0), 0);
    settle();
    advance(1500);
    EXPECT_EQ(rebootCount(), reboots);
}

TEST_F(WatchdogDevice, ProtocolErrorsAnswerMinusOneAndChangeNothing) {
    open();
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 1000), 0);
    struct Case {
        const void* key;
        int count;
        const char* message;
    } cases[] = {
        {&key2, 0, "CWatchdog_write: Error: CWatchdog_getItsCWatchdogTC_Key failed. Can not trigger the class!!!\n"},
        {&key2, -1, "CWatchdog_write: Error: CWatchdog_getItsCWatchdogTC_Key failed. Can not remove the class!!!\n"},
        {&key1, -2, "CWatchdog_write: Error: count < -1... dont understand???\n"},
        {nullptr, -1000, "CWatchdog_write: Error: count < -1... dont understand???\n"},
    };
    for (const Case& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_write(adapter, fd, c.key, c.count), -1) << c.count;
        settle();
        EXPECT_EQ(out.text(), c.message);
        EXPECT_EQ(CWatchdog_clientCount(device), 1);
    }
    // the registered client is untouched: still supervised, removed by its key
    EXPECT_EQ(CAdapter_write(adapter, fd, &key1, -1), 0);
    EXPECT_EQ(CWatchdog_clientCount(device), 0);
    advance(2000);
    EXPECT_EQ(rebootCount(), 0u);
    EXPECT_EQ(std::filesystem::file_size(simBoardPath(kSimWatchdogPath)), 0u);  // the device file is never written
}

TEST_F(WatchdogDevice, ReadSeekSizeAndIoctlAreNotOffered) {
    open();
    char buffer[4];
    StdoutCapture out;
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, 4), -1);
    EXPECT_EQ(CAdapter_lseek(adapter, fd, 0, SEEK_SET), -1);
    EXPECT_EQ(CAdapter_getSize(adapter, fd), -1);
    int argument = 0;
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, kWatchdogKeepAliveRequest, &argument), -1);
    EXPECT_EQ(out.text(),
              "CGeneric_read: Error: Cfd_getFileOp() failed\n"
              "CGeneric_lseek: Error: Cfd_getFileOp() failed\n"
              "CGeneric_getSize: Error: fileOp->getSize == NULL\n"
              "CGeneric_ioctl: Error: Cfd_getFileOp() failed\n");
}

TEST_F(WatchdogDevice, SecondRegistrationUnderAKeyReplacesTheFirstClient) {
    open();
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 1000), 0);
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 5000), 0);
    EXPECT_EQ(CWatchdog_clientCount(device), 1);
    advance(4000);
    EXPECT_EQ(rebootCount(), 0u);  // the 1000 ms client is gone
    advance(1500);
    ASSERT_NE(firstReboot, 0u);
    EXPECT_EQ(since(firstReboot), 5000u);
}

// A closed watchdog is no longer kept alive, and a clean stop (which closes
// it) prints no error line; a new open feeds it again.
TEST_F(WatchdogDevice, CloseRemovesTheClientsAndEndsTheKeepAlivePassesQuietly) {
    open();
    ASSERT_EQ(CAdapter_write(adapter, fd, &key1, 1000), 0);
    ASSERT_EQ(CAdapter_write(adapter, fd, &key2, 1000), 0);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(CWatchdog_clientCount(device), 0);
    unsigned fed = simWatchdogKeepAliveCount();
    {
        StdoutCapture out;
        advance(3000);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(rebootCount(), 0u);
    EXPECT_EQ(simWatchdogKeepAliveCount(), fed);
    // a new open takes the same descriptor and the passes feed it again
    EXPECT_EQ(CAdapter_open(adapter, kHwWatchdog, "", nullptr, nullptr), fd);
    settle();
    advance(1000);
    EXPECT_GE(simWatchdogKeepAliveCount(), fed + 2);
}

TEST_F(WatchdogDevice, RefusedKeepAliveIsReportedOnEveryPassAndNothingElse) {
    open();
    simWatchdogRefuseKeepAlive(true);
    StdoutCapture out;
    advance(1000);
    EXPECT_EQ(out.text(),
              "triggerWatchdog: Error: CDFile_ioctl() failed\ntriggerWatchdog: Error: CDFile_ioctl() failed\n");
    EXPECT_EQ(rebootCount(), 0u);
}

TEST_F(WatchdogDevice, MissingDeviceFileFailsTheOpen) {
    std::filesystem::remove(simBoardPath(kSimWatchdogPath));
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwWatchdog, "", nullptr, nullptr), -1);
    EXPECT_EQ(out.text(), "CDFile_open: Error: open() failed\n");
    EXPECT_EQ(simWatchdogKeepAliveCount(), 0u);
}

}  // namespace
