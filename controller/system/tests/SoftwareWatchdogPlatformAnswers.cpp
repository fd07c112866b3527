// The two firmwares' software watchdog side by side: without a client,
// ctrl_platform's answers 1 where ctrl_generator's answers 4; it prints its
// own texts for a new and a removed client, for the soft reset (when it is
// taken) and for the shutdown.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "adapter/CAdapter.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "ErrorHandlerTestSupport.h"
#include "sim/SimCommand.h"
#include "sim/SimWatchdog.h"
#include "testsupport/StdoutCapture.h"
#include "fakes/FakeSystemStartup.h"

namespace {

// Runs the same client and reset sequence once for each firmware variant and compares answers and
// output with a table row. The variant is selected without naming an object, so it is state shared
// by the whole process: bringUp() selects it before it creates, wires and starts the adapter and
// watchdog, and TearDown() puts variant 0 back. Because one test needs a fresh pair for each row,
// creation lies in bringUp() and takeDown() instead of SetUp().
class WatchdogVariants : public ErrorHandlerTest {
protected:
    void SetUp() override {
        ErrorHandlerTest::SetUp();
        simCommandLogClear();
        simWatchdogReset();
        fakeSystemStartup().clear();
        fakeSystemStartup().errorHandler = handler;
    }
    void TearDown() override {
        // Needed for a test that stops at a failed ASSERT with its objects still standing; after a
        // full pass both pointers are already null.
        takeDown();
        CSoftwareWatchdog_selectPlatformVariant(0);
        fakeSystemStartup().clear();
        simWatchdogReset();
        simCommandLogClear();
        ErrorHandlerTest::TearDown();
    }
    void bringUp(int platform) {
        CSoftwareWatchdog_selectPlatformVariant(platform);
        adapter = CAdapter_Create(nullptr, 0);
        ASSERT_NE(nullptr, adapter);
        watchdog = CSoftwareWatchdog_Create(nullptr);
        ASSERT_NE(nullptr, watchdog);
        CSoftwareWatchdog_setItsCAdapter(watchdog, adapter);
        CSoftwareWatchdog_setItsCErrorHandler(watchdog, handler);
        ASSERT_EQ(1, CSoftwareWatchdog_startBehavior(watchdog));
        idle();
    }
    // The watchdog goes first because it was given the adapter; clearing the pointers keeps a
    // second call from destroying the same objects again.
    void takeDown() {
        CSoftwareWatchdog_Destroy(watchdog);
        watchdog = nullptr;
        CAdapter_Destroy(adapter);
        adapter = nullptr;
    }
    void idle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }
    void run(long ms) {
        for (long done = 0; done < ms; done += 10) {
            frameworkTestClockAdvance(10);
            idle();
        }
    }
    CAdapter* adapter = nullptr;
    CSoftwareWatchdog* watchdog = nullptr;
};

// The add and remove texts are compared with the whole captured output, the reset texts only with
// its beginning and the shutdown text only with its end.
struct WatchdogVariantRow {
    int platform;
    int noClientAnswer;       // destroy, trigger, suspend, restart without a client
    const char* addText;      // printed for the first client, or ""
    const char* removeText;   // printed when it is destroyed, or ""
    const char* resetAsked;   // printed when the soft reset is asked for
    const char* resetTaken;   // printed when the statechart takes it
    const char* shutdownText;
};

const WatchdogVariantRow kWatchdogVariantRows[] = {
    {0, eSoftwareWatchdogNotPossible, "", "", "\n\n CWatchdog: controlledSoftwareReset() [use soft shutdown] \n\n", "",
     "\n\n CSoftwareWatchdog: statechart [shutdown] \n\n"},
    {1, eSoftwareWatchdogFailed,
     "\n\n CWatchdog: addMonitor() good settings & creation [watchListItemNumber 1, ID 1] \n\n",
     "\n\n CWatchdog: destroyMonitor() [removed ID 1] \n\n", "", "\n\n CWatchdog: statechart [soft reset] \n",
     "\n\n --- *** --- CSoftwareWatchdog: statechart [shutdown] --- *** --- \n"},
};

TEST_F(WatchdogVariants, AnswersAndTextsOfEachFirmware) {
    for (const WatchdogVariantRow& row : kWatchdogVariantRows) {
        SCOPED_TRACE(row.platform);
        bringUp(row.platform);
        EXPECT_EQ(row.noClientAnswer, CSoftwareWatchdog_destroyMonitor(watchdog, 1));
        EXPECT_EQ(row.noClientAnswer, CSoftwareWatchdog_triggerMonitor(watchdog, 1));
        EXPECT_EQ(row.noClientAnswer, CSoftwareWatchdog_suspendMonitor(watchdog, 1));
        EXPECT_EQ(row.noClientAnswer, CSoftwareWatchdog_restartMonitor(watchdog, 1, 2000));
        // Stroking is kept out of the row's answer because both variants refuse it with the same
        // code.
        EXPECT_EQ(eSoftwareWatchdogNotPossible, CSoftwareWatchdog_strokeMonitor(watchdog, 1));
        {
            StdoutCapture out;
            std::uint32_t id = 0;
            ASSERT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_addMonitor(watchdog, 50000, &id));
            // Read without idle(), so the text must already be printed when the call returns.
            EXPECT_EQ(std::string(row.addText), out.text());
        }
        {
            StdoutCapture out;
            ASSERT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_destroyMonitor(watchdog, 1));
            EXPECT_EQ(std::string(row.removeText), out.text());
        }
        // Opened after the removal, so that the output begins with the reset's own text.
        StdoutCapture out;
        ASSERT_EQ(eSoftwareWatchdogDone, CSoftwareWatchdog_controlledSoftwareReset(watchdog));
        idle();
        const std::string text = out.text();
        // the power-fail signal's own lines come between
        const std::string first = std::string(row.resetAsked) + row.resetTaken;
        const std::string last = row.shutdownText;
        EXPECT_EQ(first, text.substr(0, first.size())) << text;
        // Guards the unsigned subtraction below: with a shorter text it would wrap round and
        // substr would throw.
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(last, text.substr(text.size() - last.size())) << text;
        EXPECT_EQ(1u, fakeSystemStartup().signals().size());
        // The objects go before the records are cleared, so the old watchdog cannot leave a signal
        // that spoils the next row's count of one.
        takeDown();
        fakeSystemStartup().clear();
        fakeSystemStartup().errorHandler = handler;
        simWatchdogReset();
    }
}

}  // namespace
