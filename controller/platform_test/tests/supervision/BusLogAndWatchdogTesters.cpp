// The bus log tester holds a switched-off logger and makes no file; the
// watchdog tester rests in Idle and touches nothing; its Testing regions
// (entered through the test aid) run against the real software watchdog on
// the simulated board to the ends their tables give, alone and together.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SupervisionFixture.h"
#include "adapter/CAdapter.h"
#include "interfaces/CBusComLogger.h"
#include "platform_test/testapp/CBusLogTester.h"
#include "platform_test/testapp/CWatchdogTester.h"
#include "sim/SimWatchdog.h"
#include "testsupport/StdoutCapture.h"

namespace {

class BusLogTesterIdle : public SupervisionTest {
protected:
    // The pointer is cleared after the destroy, so that no stale tester is left in the fixture.
    void takeDownTesters() override {
        CBusLogTester_Destroy(tester);
        tester = nullptr;
    }
    CBusLogTester* tester = nullptr;
};

TEST_F(BusLogTesterIdle, HoldsItsLoggerSwitchedOffAndMakesNoFile) {
    tester = CBusLogTester_Create(nullptr);
    ASSERT_NE(nullptr, tester);
    ASSERT_EQ(1, CBusLogTester_startBehavior(tester));
    idle();
    EXPECT_TRUE(CBusLogTester_isIn(tester, eBusLogTesterIdle));
    CBusComLogger* logger = CBusLogTester_getItsCBusComLogger(tester);
    ASSERT_NE(nullptr, logger);
    EXPECT_STREQ(kBusLogTesterFile, logger->filePath);
    EXPECT_EQ(0, CBusComLogger_isLogging(logger));
    // Time passes before the files are looked for, so that one made later than the start would be
    // found too.
    run(20000, 1000);
    EXPECT_EQ(0, CBusLogTester_dispatchEvent(tester, RiC_TIMEOUT_EVENT_ID));
    EXPECT_FALSE(std::filesystem::exists(boardFile(kBusLogTesterFile)));
    EXPECT_FALSE(std::filesystem::exists(boardFile("/tmp/BusLogtest.txt")));
}

// Switches the tester's logger on by hand, with a link already lying at its file name. The logger
// has to put a file of its own there and leave the link's target as it was.
TEST_F(BusLogTesterIdle, ItsFileIfEverSwitchedOnIsPrivateAndNoLinkIsFollowed) {
    tester = CBusLogTester_Create(nullptr);
    ASSERT_NE(nullptr, tester);
    ASSERT_EQ(1, CBusLogTester_startBehavior(tester));
    idle();
    // a link planted at the name, to a file outside the bus logs' folder
    const std::string host = boardFile(kBusLogTesterFile);
    const std::filesystem::path outside = boardFile("/tmp/outside.txt");
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // replace sets exactly mode 0700, whatever the umask left when the folder was created.
    std::filesystem::permissions(std::filesystem::path(host).parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    { std::ofstream(outside) << "kept"; }
    // The link must exist before setLogging, so that the logger meets it when it comes to its
    // file.
    std::filesystem::create_symlink(outside, host);
    CBusComLogger* logger = CBusLogTester_getItsCBusComLogger(tester);
    ASSERT_EQ(0, CBusComLogger_setLogging(logger, 800));
    const std::uint8_t bytes[] = {0xDE, 0xAD};
    EXPECT_EQ(0, CBusComLogger_logData(logger, bytes, sizeof bytes, BUS_LOG_OUT));
    EXPECT_FALSE(std::filesystem::is_symlink(host));
    // status() follows links, so this speaks of the logger's own file only because the check above
    // has shown that the name is no link any more. The mode must be exactly 0600.
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(host).permissions() & std::filesystem::perms::all);
    std::ifstream kept(outside);
    std::string text;
    std::getline(kept, text);
    // A truncated target would give an empty text, and bytes added behind the word would change
    // it.
    EXPECT_EQ("kept", text);
    CBusComLogger_stopLogging(logger);
}

class WatchdogTesterRegions : public SupervisionTest {
protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        makeWatchdogAndTester();
    }
    // Builds one fresh set: adapter, watchdog and tester, linked but not started. It pairs with
    // takeDownTesters, and the table test calls both between rows.
    void makeWatchdogAndTester() {
        simWatchdogReset();
        adapter = CAdapter_Create(nullptr, 0);
        ASSERT_NE(nullptr, adapter);
        watchdog = CSoftwareWatchdog_Create(nullptr);
        ASSERT_NE(nullptr, watchdog);
        // The links are set before any startBehavior, so the watchdog has its adapter and error
        // handler, and the tester its watchdog, from the first step on.
        CSoftwareWatchdog_setItsCAdapter(watchdog, adapter);
        CSoftwareWatchdog_setItsCErrorHandler(watchdog, errors);
        tester = CWatchdogTester_Create(nullptr);
        ASSERT_NE(nullptr, tester);
        CWatchdogTester_setItsCSoftwareWatchdog(tester, watchdog);
    }
    // Takes the set down from the user to the used: the tester, then the watchdog it points to,
    // then the adapter below that. idle() runs in between, while the watchdog still exists. The
    // reset keeps the simulated watchdog's state from reaching the next set.
    void takeDownTesters() override {
        CWatchdogTester_Destroy(tester);
        tester = nullptr;
        idle();
        CSoftwareWatchdog_Destroy(watchdog);
        watchdog = nullptr;
        CAdapter_Destroy(adapter);
        adapter = nullptr;
        simWatchdogReset();
    }
    CAdapter* adapter = nullptr;
    CSoftwareWatchdog* watchdog = nullptr;
    CWatchdogTester* tester = nullptr;
};

// Only the tester is started here, not the watchdog, so a monitor or a console text could come
// from nothing but the tester.
TEST_F(WatchdogTesterRegions, IdleRegistersNothingAndTakesNoEvent) {
    StdoutCapture out;
    ASSERT_EQ(1, CWatchdogTester_startBehavior(tester));
    EXPECT_TRUE(CWatchdogTester_isIn(tester, eWatchdogTesterIdle));
    EXPECT_FALSE(CWatchdogTester_isIn(tester, eWatchdogTesterTesting));
    EXPECT_EQ(0, CWatchdogTester_dispatchEvent(tester, RiC_TIMEOUT_EVENT_ID));
    EXPECT_EQ(0, CWatchdogTester_dispatchEvent(tester, RiC_NULL_EVENT_ID));
    EXPECT_EQ(0u, CSoftwareWatchdog_getMonitorCount(watchdog));
    EXPECT_EQ("", out.text());
}

// One run: the regions to enter as a bit mask, how long to run, and what must hold then. A region
// that is not entered is expected to stay at eWdTesterRegionNone.
struct WatchdogRegionRow {
    const char* name;
    unsigned regions;
    long runMs;
    WatchdogTesterRegionState no1, no2, no3;
    std::uint32_t monitorsLeft;
    const char* endText;  // printed when the last region ends
};

// runMs must reach past the end of the row's regions, so a change to their timing needs a change
// here. TesterNo1 and TesterNo2 end as stopped when run alone, but as failed when run together
// with TesterNo3, which deactivates the watchdog; that row is also shorter than either of theirs.
const WatchdogRegionRow kWatchdogRegionRows[] = {
    {"TesterNo1", kWatchdogTesterNo1, 33000, eWdTesterStopped, eWdTesterRegionNone, eWdTesterRegionNone, 1,
     "\n\n CWatchdogTester: statechart [stop TesterNo1, stay deactive] \n\n"},
    {"TesterNo2", kWatchdogTesterNo2, 58000, eWdTesterRegionNone, eWdTesterStopped, eWdTesterRegionNone, 0,
     "\n\n CWatchdogTester: statechart [stop TesterNo2, stay deactive] \n\n"},
    {"TesterNo3", kWatchdogTesterNo3, 17000, eWdTesterRegionNone, eWdTesterRegionNone, eWdTesterDeactivated, 0,
     "\n\n  --- *** --- CSoftwareWatchdog: statechart [watchdog stopped] --- *** --- \n"},
    {"all three", kWatchdogTesterAllRegions, 24000, eWdTesterFailed, eWdTesterFailed, eWdTesterDeactivated, 0,
     "\n\n CWatchdogTester: statechart ERROR [TesterNo2]"},
};

TEST_F(WatchdogTesterRegions, TestingRegionsRunToTheirEnds) {
    for (const WatchdogRegionRow& row : kWatchdogRegionRows) {
        SCOPED_TRACE(row.name);
        // One capture for each row, so that a text printed in an earlier row cannot satisfy a
        // later one.
        StdoutCapture out;
        // The watchdog must be running before a region is entered, since the regions work against
        // it.
        ASSERT_EQ(1, CSoftwareWatchdog_startBehavior(watchdog));
        idle();
        ASSERT_EQ(1, watchdog->running.load());
        ASSERT_EQ(1, CWatchdogTester_startBehavior(tester));
        CWatchdogTester_enterTesting(tester, row.regions);
        idle();
        run(row.runMs);
        EXPECT_EQ(row.no1, tester->testerNo1.state.load());
        EXPECT_EQ(row.no2, tester->testerNo2.state.load());
        EXPECT_EQ(row.no3, tester->testerNo3.state.load());
        EXPECT_EQ(row.monitorsLeft, CSoftwareWatchdog_getMonitorCount(watchdog));
        // Taken before the take-down, so that the checks see only what the run itself printed.
        const std::string text = out.text();
        EXPECT_EQ(std::string::npos, text.find("timeout  -> caused by id")) << text;
        EXPECT_NE(std::string::npos, text.find(row.endText)) << text;
        // The searched text stops before the item number, so a monitor added under any number will
        // do.
        EXPECT_NE(std::string::npos, text.find("CWatchdog: addMonitor() good settings & creation [watchListItemNumber "))
            << text;
        // True for the rows "TesterNo3" and "all three", whose masks contain this bit.
        if (row.regions & kWatchdogTesterNo3) {
            EXPECT_NE(std::string::npos,
                      text.find("\n\n CWatchdogTester: statechart GOOD [TesterNo3, deactivateWatchdog, code: 0] \n\n"));
        }
        // Each row starts from new objects, as the region states and monitors of the last run
        // would spoil the next. The set built after the final row is left for the fixture to take
        // down.
        takeDownTesters();
        makeWatchdogAndTester();
    }
}

}  // namespace
