#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/CAdapter.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "adapter/watchdog/CWatchdog.h"
#include "adapter/watchdog/CWatchdogTC.h"
#include "base/ModelEvents.h"
#include "ErrorHandlerTestSupport.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "sim/SimWatchdog.h"
#include "testsupport/StdoutCapture.h"
#include "fakes/FakeSystemStartup.h"

namespace {

constexpr long kRestartStepMs = 10;

struct SeenReport {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t source;
    std::uint64_t at;  // frameworkNowMs when the handler took it
};

std::mutex g_seenMutex;
std::vector<SeenReport> g_seen;

// Sees every report the handler takes (repeated ones too) and lets it pass.
int recordReport(void* /*context*/, ErrorClass errorClass, std::uint32_t number, std::uint32_t /*value*/,
                 std::uint32_t source) {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.push_back(SeenReport{errorClass, number, source, frameworkNowMs()});
    return 0;
}

// The software watchdog on a real error handler and a real watchdog device
// (in an adapter of the test's own) on the simulated board, with the test
// clock; the system start-up object is the stand-in that records the
// power-fail signal and passes it to the error handler.
class SoftwareWatchdogTest : public ErrorHandlerTest {
protected:
    void SetUp() override {
        ErrorHandlerTest::SetUp();
        {
            std::lock_guard<std::mutex> lock(g_seenMutex);
            g_seen.clear();
        }
        ASSERT_EQ(0, CErrorHandler_setFilterHook(handler, this, recordReport));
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

    void start() {
        ASSERT_EQ(1, CSoftwareWatchdog_startBehavior(watchdog));
        idle();
        t0 = frameworkNowMs();
    }
    void idle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }

    // Moves the clock on in small steps; notes the first "reboot".
    void run(long ms) {
        for (long done = 0; done < ms; done += kRestartStepMs) {
            frameworkTestClockAdvance(kRestartStepMs);
            idle();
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

    static std::vector<SeenReport> reportsOf(std::uint32_t number) {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        std::vector<SeenReport> found;
        for (const SeenReport& report : g_seen) {
            if (report.number == number) {
                found.push_back(report);
            }
        }
        return found;
    }

    CWatchdog* device() { return static_cast<CWatchdog*>(CAdapter_getDevice(adapter, kHwWatchdog)); }

    CAdapter* adapter = nullptr;
    CSoftwareWatchdog* watchdog = nullptr;
    std::uint64_t t0 = 0;
    std::uint64_t firstReboot = 0;
};

TEST_F(SoftwareWatchdogTest, RegistersAtTheDeviceAndKeepsItsClientAlive) {
    StdoutCapture out;
    start();
    EXPECT_EQ(1, watchdog->running.load());
    EXPECT_EQ(1, CWatchdog_clientCount(device()));
    run(10000);
    EXPECT_EQ(0u, rebootCount());
    EXPECT_TRUE(fakeSystemStartup().signals().empty());
    EXPECT_TRUE(reportsOf(kErrorWatchdogClientTimeout).empty());
    EXPECT_EQ(21u, simWatchdogKeepAliveCount());  // the device feeds the hardware every 500 ms
    EXPECT_EQ(out.text(), "\n\n CSoftwareWatchdog: statechart [watchdog registered to adapter -> monitor system] \n\n");
}

// A start on a busy host: the watchdog's own task does not run for a while
// right after the start registered it at the device (held here on the
// watchdog's lock, which its triggers take). Its device client was
// triggered with the registration, so the device restarts the board only
// when no trigger came for two of its time-outs (1000 ms), as after any
// trigger; a client never triggered would have expired after one.
TEST_F(SoftwareWatchdogTest, StartWhoseTaskIsHeldAfterTheRegistrationRebootsOnlyAfterTwoDeviceTimeOuts) {
    frameworkMutexLock(&watchdog->mutex);
    ASSERT_EQ(1, CSoftwareWatchdog_startBehavior(watchdog));
    ASSERT_EQ(1, watchdog->running.load());  // registered on this thread
    // the device and its client have taken what the registration sent them
    ASSERT_EQ(1, frameworkTaskWaitIdle(&device()->task, 5000));
    ASSERT_EQ(1, CWatchdog_clientCount(device()));
    frameworkMutexLock(&device()->mutex);
    RiCTask* client = &device()->triggerClients->begin()->second->task;
    frameworkMutexUnlock(&device()->mutex);
    ASSERT_EQ(1, frameworkTaskWaitIdle(client, 5000));
    t0 = frameworkNowMs();
    for (long done = 0; done < 2 * kSoftwareWatchdogDeviceTimeoutMs - kRestartStepMs; done += kRestartStepMs) {
        frameworkTestClockAdvance(kRestartStepMs);
    }
    EXPECT_EQ(0u, rebootCount()) << "held less than two device time-outs";
    // the next keep-alive pass after the second time-out finds the client expired
    for (long done = 0; done < kWatchdogKeepAlivePeriodMs + kRestartStepMs; done += kRestartStepMs) {
        frameworkTestClockAdvance(kRestartStepMs);
    }
    EXPECT_LE(1u, rebootCount());
    frameworkMutexUnlock(&watchdog->mutex);
    idle();
}

TEST_F(SoftwareWatchdogTest, ClientThatStopsTriggeringLeadsToAlarmPowerFailAndReboot) {
    StdoutCapture out;
    start();
    std::uint32_t id = 0;
    ASSERT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_addMonitor(watchdog, 1000, &id));
    ASSERT_EQ(1u, id);
    idle();
    run(12000);

    std::vector<SeenReport> alarms = reportsOf(kErrorWatchdogClientTimeout);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(kErrorClassAlarm, alarms[0].errorClass);
    EXPECT_EQ(1u, alarms[0].source);
    // the client times out 1 s after its start; the next check handles it
    EXPECT_GE(alarms[0].at - t0, 1000u);
    EXPECT_LE(alarms[0].at - t0, 1500u + kRestartStepMs);
    EXPECT_EQ(ActiveAlarm, CErrorHandler_getErrorState(handler));

    // 11 steps of 500 ms of grace, then the power-fail signal
    std::vector<std::uint64_t> signals = fakeSystemStartup().signals();
    ASSERT_EQ(1u, signals.size());
    EXPECT_GE(signals[0] - alarms[0].at, 5500u - kRestartStepMs);
    EXPECT_LE(signals[0] - alarms[0].at, 5500u);
    EXPECT_EQ(1, handler->vuvudFail.load());  // the fan-out reached the error handler

    // no more triggers: the device's client expires 2 s after the last one
    ASSERT_NE(0u, firstReboot);
    EXPECT_GE(firstReboot - signals[0], 2000u);
    EXPECT_LE(firstReboot - signals[0], 2500u);
    EXPECT_GE(firstReboot - alarms[0].at, 7500u - kRestartStepMs);
    EXPECT_LE(firstReboot - alarms[0].at, 8000u);
    EXPECT_EQ(eSoftwareWatchdogShutdown, watchdog->rootState.load());

    std::string text = out.text();
    EXPECT_NE(std::string::npos, text.find("\n\n CSoftwareWatchdog: statechart [timeout  -> caused by id 1] \n\n"));
    EXPECT_NE(std::string::npos, text.find("\n\n CSoftwareWatchdog: statechart [shutdown] \n\n"));
}

TEST_F(SoftwareWatchdogTest, SecondTimeOutDuringTheGracePeriodChangesNothing) {
    start();
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 1000, &first));
    ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 3000, &second));
    EXPECT_EQ(2u, second);
    idle();
    run(10000);
    std::vector<SeenReport> alarms = reportsOf(kErrorWatchdogClientTimeout);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(first, alarms[0].source);
    EXPECT_EQ(first, watchdog->causingId);
    EXPECT_EQ(second, watchdog->timedOutId);  // it timed out, but too late to count
    EXPECT_EQ(1u, fakeSystemStartup().signals().size());
}

TEST_F(SoftwareWatchdogTest, TriggeredSuspendedAndStrokedClientsNeverTimeOut) {
    start();
    std::uint32_t triggered = 0;
    std::uint32_t stroked = 0;
    std::uint32_t suspended = 0;
    ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 1000, &triggered));
    ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 1000, &stroked));
    ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 1000, &suspended));
    ASSERT_EQ(0, CSoftwareWatchdog_suspendMonitor(watchdog, suspended));
    idle();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, CSoftwareWatchdog_triggerMonitor(watchdog, triggered));
        ASSERT_EQ(0, CSoftwareWatchdog_strokeMonitor(watchdog, stroked));
        idle();
        run(500);
    }
    EXPECT_TRUE(reportsOf(kErrorWatchdogClientTimeout).empty());
    // a restart supervises the suspended client again, with its new time-out
    ASSERT_EQ(0, CSoftwareWatchdog_restartMonitor(watchdog, suspended, 2000));
    idle();
    std::uint64_t restarted = frameworkNowMs();
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(0, CSoftwareWatchdog_triggerMonitor(watchdog, triggered));
        ASSERT_EQ(0, CSoftwareWatchdog_strokeMonitor(watchdog, stroked));
        idle();
        run(500);
    }
    std::vector<SeenReport> alarms = reportsOf(kErrorWatchdogClientTimeout);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(suspended, alarms[0].source);
    EXPECT_GE(alarms[0].at - restarted, 2000u);
    EXPECT_LE(alarms[0].at - restarted, 2500u + kRestartStepMs);
}

TEST_F(SoftwareWatchdogTest, ControlledSoftwareResetSignalsAtOnceAndStopsTriggering) {
    start();
    run(200);
    StdoutCapture out;
    ASSERT_EQ(0, CSoftwareWatchdog_controlledSoftwareReset(watchdog));
    idle();
    std::uint64_t requested = frameworkNowMs();
    std::vector<std::uint64_t> signals = fakeSystemStartup().signals();
    ASSERT_EQ(1u, signals.size());
    EXPECT_EQ(requested, signals[0]);
    // ignored from now on
    EXPECT_EQ(0, CSoftwareWatchdog_controlledSoftwareReset(watchdog));
    run(3000);
    EXPECT_EQ(1u, fakeSystemStartup().signals().size());
    ASSERT_NE(0u, firstReboot);
    EXPECT_GE(firstReboot - requested, 2000u);
    EXPECT_LE(firstReboot - requested, 2500u);
    EXPECT_TRUE(reportsOf(kErrorWatchdogClientTimeout).empty());
    EXPECT_EQ(out.text(),
              "\n\n CWatchdog: controlledSoftwareReset() [use soft shutdown] \n\n"
              "\n\n CErrorCollector: signalVuvudFail() \n"  // the fan-out, by the error handler
              "\n\n CSoftwareWatchdog: statechart [shutdown] \n\n"
              "\n\n CWatchdog: controlledSoftwareReset() [use soft shutdown] \n\n");
}

// The start registers at the device on the caller's thread and shows
// `running` there; the watchdog's task takes the step into the monitoring
// afterwards. A reset asked in that gap reaches the statechart first and
// must still restart the board.
TEST_F(SoftwareWatchdogTest, ControlledSoftwareResetAskedBeforeTheMonitoringBeginsIsTaken) {
    StdoutCapture out;
    ASSERT_EQ(1, frameworkStartBehavior(&watchdog->ric_reactive));  // its task not started yet
    ASSERT_EQ(1, watchdog->running.load());
    ASSERT_EQ(eSoftwareWatchdogRegistering, watchdog->rootState.load());
    evSoftShutdown* reset = evSoftShutdown_Create();
    ASSERT_NE(nullptr, reset);
    EXPECT_EQ(eventConsumed, frameworkTakeTrigger(&watchdog->ric_reactive, &reset->ric_event));
    evSoftShutdown_Destroy(reset);
    frameworkTaskStart(&watchdog->ric_task);  // now the start's own step
    idle();
    const std::uint64_t requested = frameworkNowMs();
    EXPECT_EQ(1u, fakeSystemStartup().signals().size());
    run(3000);
    EXPECT_EQ(eSoftwareWatchdogShutdown, watchdog->rootState.load());
    ASSERT_NE(0u, firstReboot);
    EXPECT_GE(firstReboot - requested, 2000u);
    EXPECT_LE(firstReboot - requested, 2500u);
    EXPECT_NE(std::string::npos, out.text().find("\n\n CSoftwareWatchdog: statechart [shutdown] \n\n"));
}

TEST_F(SoftwareWatchdogTest, MissingDeviceReportsEverySecondUntilItAppears) {
    std::filesystem::remove(simBoardPath(kSimWatchdogPath));
    {
        StdoutCapture out;
        start();
        run(3000);
        std::string text = out.text();
        const std::string message =
            "\n CSoftwareWatchdog: statechart ERROR [error to open, watchdog not registered, fd=-1] \n";
        std::size_t messages = 0;
        for (std::size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1)) {
            ++messages;
        }
        EXPECT_EQ(4u, messages);
    }
    std::vector<SeenReport> warnings = reportsOf(kErrorWatchdogNotRegistered);
    ASSERT_EQ(4u, warnings.size());  // at the start and every second
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(kErrorClassWarning, warnings[i].errorClass);
        EXPECT_EQ(0u, warnings[i].source);
        EXPECT_EQ(1000u * i, warnings[i].at - t0) << i;
    }
    EXPECT_EQ(ActiveWarning, CErrorHandler_getErrorState(handler));
    std::uint32_t id = 0;
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_addMonitor(watchdog, 1000, &id));
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_controlledSoftwareReset(watchdog));

    // the device appears: the next attempt registers and withdraws 61310
    simBoardPrepareModels();
    run(1000);
    EXPECT_EQ(1, watchdog->running.load());
    EXPECT_EQ(4u, reportsOf(kErrorWatchdogNotRegistered).size());
    EXPECT_EQ(0, watchdog->registrationErrorReported);  // withdrawn
    EXPECT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 1000, &id));
    EXPECT_TRUE(fakeSystemStartup().signals().empty());
}

TEST_F(SoftwareWatchdogTest, FailingTriggerWritesReportWarning61311) {
    start();
    // the device forgets its clients at a close: every trigger write fails now
    ASSERT_EQ(0, CAdapter_close(adapter, watchdog->watchdogFd));
    StdoutCapture out;
    run(1000);
    const std::string text = out.text();
    EXPECT_NE(text.find("CWatchdog_write: Error: CWatchdog_getItsCWatchdogTC_Key failed. Can not trigger the class!!!\n"
                        "\n CSoftwareWatchdog: statechart ERROR [error to write, watchdog trigger] \n"),
              std::string::npos);
    EXPECT_EQ(2u, reportsOf(kErrorWatchdogTriggerFailed).size());
    EXPECT_EQ(kErrorClassWarning, reportsOf(kErrorWatchdogTriggerFailed)[0].errorClass);
}

TEST_F(SoftwareWatchdogTest, ClientOperationsCheckTheirArguments) {
    std::uint32_t id = 99;
    // not yet running: every add is refused
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_addMonitor(watchdog, 1000, &id));
    start();
    // nothing registered yet
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_destroyMonitor(watchdog, 1));
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_triggerMonitor(watchdog, 1));
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_suspendMonitor(watchdog, 1));
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_strokeMonitor(watchdog, 1));
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_restartMonitor(watchdog, 1, 1000));

    const struct {
        std::uint32_t timeout;
        int result;
    } adds[] = {{999, 6}, {100001, 6}, {0, 6}, {0xFFFFFFFFu, 6}, {1000, 0}, {100000, 0}};
    for (const auto& c : adds) {
        EXPECT_EQ(c.result, CSoftwareWatchdog_addMonitor(watchdog, c.timeout, &id)) << c.timeout;
    }
    EXPECT_EQ(eSoftwareWatchdogOutOfRange, CSoftwareWatchdog_addMonitor(watchdog, 1000, nullptr));
    EXPECT_EQ(2u, CSoftwareWatchdog_getMonitorCount(watchdog));

    using Operation = int (*)(CSoftwareWatchdog*, std::uint32_t);
    const Operation operations[] = {CSoftwareWatchdog_destroyMonitor, CSoftwareWatchdog_triggerMonitor,
                                    CSoftwareWatchdog_suspendMonitor, CSoftwareWatchdog_strokeMonitor};
    for (Operation operation : operations) {
        EXPECT_EQ(eSoftwareWatchdogOutOfRange, operation(watchdog, 0));
        EXPECT_EQ(eSoftwareWatchdogOutOfRange, operation(watchdog, 11));
    }
    EXPECT_EQ(eSoftwareWatchdogFailed, CSoftwareWatchdog_destroyMonitor(watchdog, 7));
    EXPECT_EQ(eSoftwareWatchdogFailed, CSoftwareWatchdog_triggerMonitor(watchdog, 7));
    EXPECT_EQ(eSoftwareWatchdogFailed, CSoftwareWatchdog_suspendMonitor(watchdog, 7));
    EXPECT_EQ(eSoftwareWatchdogOutOfRange, CSoftwareWatchdog_restartMonitor(watchdog, 1, 999));
    EXPECT_EQ(eSoftwareWatchdogOutOfRange, CSoftwareWatchdog_restartMonitor(watchdog, 1, 100001));
    EXPECT_EQ(eSoftwareWatchdogFailed, CSoftwareWatchdog_restartMonitor(watchdog, 11, 1000));
    EXPECT_EQ(eSoftwareWatchdogFailed, CSoftwareWatchdog_restartMonitor(watchdog, 0, 1000));
    {
        // a stroke of an id no client holds is taken, and refused later
        StdoutCapture out;
        EXPECT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_strokeMonitor(watchdog, 7));
        idle();
        EXPECT_EQ(out.text(), "\n\n CSoftwareWatchdog: statechart [not pos to stroke id 7] \n\n");
    }
    EXPECT_EQ(2u, CSoftwareWatchdog_getMonitorCount(watchdog));
    EXPECT_TRUE(reportsOf(kErrorWatchdogClientTimeout).empty());
}

TEST_F(SoftwareWatchdogTest, IdsAreTheSmallestFreeOnesAndTenAtMost) {
    start();
    std::uint32_t id = 0;
    for (std::uint32_t expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 100000, &id));
        EXPECT_EQ(expected, id);
    }
    ASSERT_EQ(0, CSoftwareWatchdog_destroyMonitor(watchdog, 2));
    ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 100000, &id));
    EXPECT_EQ(2u, id);
    for (std::uint32_t expected = 4; expected <= 10; ++expected) {
        ASSERT_EQ(0, CSoftwareWatchdog_addMonitor(watchdog, 100000, &id));
        EXPECT_EQ(expected, id);
    }
    id = 0;
    EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_addMonitor(watchdog, 100000, &id));
    EXPECT_EQ(0u, id);
    EXPECT_EQ(10u, CSoftwareWatchdog_getMonitorCount(watchdog));
    ASSERT_EQ(0, CSoftwareWatchdog_destroyMonitor(watchdog, 10));
    EXPECT_EQ(eSoftwareWatchdogFailed, CSoftwareWatchdog_destroyMonitor(watchdog, 10));
    EXPECT_EQ(9u, CSoftwareWatchdog_getMonitorCount(watchdog));
    idle();
}

}  // namespace
