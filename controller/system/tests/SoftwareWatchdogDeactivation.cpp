// The program's regular end stops the software watchdog: every client goes,
// the device is closed so that nothing triggers it any more and the board
// is not restarted; after a client's time-out or a controlled software
// reset the restart goes on untouched.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adapter/CAdapter.h"
#include "adapter/watchdog/CWatchdog.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "ErrorHandlerTestSupport.h"
#include "sim/SimCommand.h"
#include "sim/SimWatchdog.h"
#include "testsupport/StdoutCapture.h"
#include "fakes/FakeSystemStartup.h"

namespace {

// Two tests drive a software watchdog on a simulated device and command log, with time moved on by
// the test clock. The fixture wires one adapter and one watchdog for each test; the test starts
// the behaviour itself and waits for idle tasks after its requests, so that what they sent is
// taken before the state is checked. The outcome is read from the keep-alive count, the recorded
// commands, the start-up signals and the captured output.
constexpr long kStepMs = 10;
// Far longer than the 11 s the first test runs (1000 + 10000 ms), so its clients, which are never
// triggered, cannot time out and start a restart of their own.
constexpr std::uint32_t kLongTimeoutMs = 50000;

class SoftwareWatchdogDeactivation : public ErrorHandlerTest {
protected:
    void SetUp() override {
        ErrorHandlerTest::SetUp();
        simCommandLogClear();
        simWatchdogReset();
        fakeSystemStartup().clear();
        fakeSystemStartup().errorHandler = handler;
        adapter = CAdapter_Create(nullptr, 0);
        ASSERT_NE(nullptr, adapter);
        watchdog = CSoftwareWatchdog_Create(nullptr);
        ASSERT_NE(nullptr, watchdog);
        CSoftwareWatchdog_setItsCAdapter(watchdog, adapter);
        CSoftwareWatchdog_setItsCErrorHandler(watchdog, handler);
    }
    void TearDown() override {
        CSoftwareWatchdog_Destroy(watchdog);
        CAdapter_Destroy(adapter);
        fakeSystemStartup().clear();
        simWatchdogReset();
        simCommandLogClear();
        ErrorHandlerTest::TearDown();
    }
    void idle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }
    // Waits after each step, so that work due at one tick is finished before the next; ms is
    // rounded up to whole steps, so 25 would advance 30.
    void run(long ms) {
        for (long done = 0; done < ms; done += kStepMs) {
            frameworkTestClockAdvance(kStepMs);
            idle();
        }
    }
    // Counts a command only if "reboot" is its whole argument list.
    static std::size_t rebootCount() {
        std::size_t count = 0;
        for (const SimCommandRecord& record : simCommandLog()) {
            count += record.argv == std::vector<std::string>{"reboot"} ? 1 : 0;
        }
        return count;
    }
    CWatchdog* device() { return static_cast<CWatchdog*>(CAdapter_getDevice(adapter, kHwWatchdog)); }

    CAdapter* adapter = nullptr;
    CSoftwareWatchdog* watchdog = nullptr;
};

TEST_F(SoftwareWatchdogDeactivation, RemovesEveryClientClosesTheDeviceAndTakesNoNewClient) {
    StdoutCapture out;
    ASSERT_EQ(1, CSoftwareWatchdog_startBehavior(watchdog));
    idle();
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_addMonitor(watchdog, kLongTimeoutMs, &first));
    ASSERT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_addMonitor(watchdog, kLongTimeoutMs, &second));
    run(1000);

    EXPECT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_deactivateWatchdog(watchdog));
    idle();
    EXPECT_EQ(0u, CSoftwareWatchdog_getMonitorCount(watchdog));
    EXPECT_EQ(0, watchdog->running.load());
    // The software watchdog is itself a client of the device since its start, apart from the two
    // monitors counted above; zero shows that this registration went too.
    EXPECT_EQ(0, CWatchdog_clientCount(device()));
    EXPECT_EQ(eSoftwareWatchdogDeactivated, watchdog->rootState.load());
    std::uint32_t another = 0;
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_addMonitor(watchdog, kLongTimeoutMs, &another));

    // nothing triggers the device any more, and nothing restarts the board
    const unsigned keepAlives = simWatchdogKeepAliveCount();
    run(10000);
    EXPECT_EQ(keepAlives, simWatchdogKeepAliveCount());
    EXPECT_EQ(0u, rebootCount());
    EXPECT_TRUE(fakeSystemStartup().signals().empty());

    const std::string text = out.text();
    const char* const kInOrder[] = {
        "\n\n CWatchdog: deactivateWatchdog() [removed ID 1] \n\n",
        "\n\n CWatchdog: deactivateWatchdog() [removed ID 2] \n\n",
        "\n\n CSoftwareWatchdog: deactivateWatchdog() [try to stop watchdog]  \n",
        "\n\n  --- *** --- CSoftwareWatchdog: statechart [watchdog stopped] --- *** --- \n",
    };
    std::size_t at = 0;
    for (const char* line : kInOrder) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << " in\n" << text;
        // The next search starts at this match, which enforces the order while allowing other
        // output in between.
        at = found;
    }
}

TEST_F(SoftwareWatchdogDeactivation, AfterAControlledResetTheRestartGoesOn) {
    StdoutCapture out;
    ASSERT_EQ(1, CSoftwareWatchdog_startBehavior(watchdog));
    idle();
    ASSERT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_controlledSoftwareReset(watchdog));
    // The reset must be taken before the deactivation is asked for, or the request would meet a
    // watchdog that is still monitoring.
    idle();
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_deactivateWatchdog(watchdog));
    // Leaves ample time for the device's client to expire, about 2 s after its last trigger.
    run(5000);
    EXPECT_GE(rebootCount(), 1u);
    EXPECT_EQ(std::string::npos, out.text().find("watchdog stopped"));
}

}  // namespace
