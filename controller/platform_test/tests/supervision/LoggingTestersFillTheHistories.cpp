// The logging manager tester and the add-logging tester on the real
// logging manager: the four activations (and their failure lines in order
// without a manager), the fetch 100 ms later that holds samples of single
// cyclic parameters or says there are none, HoldingItems after 200 ms; the
// cyclic set written 20 s after the start and then sampled once a second,
// and set entries already taken left as they are.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SupervisionFixture.h"
#include "platform_test/testapp/CAddLoggingTester.h"
#include "platform_test/testapp/CLoggingManagerTester.h"
#include "system/logging/CParameterLogItem.h"
#include "system/logging/HistoryDefs.h"
#include "testsupport/StdoutCapture.h"

namespace {

// Runs the two logging testers on the fixture's logging manager and checks them by state, by
// printed text and by what ends up in the parameters and the cyclic history. The manager tester
// comes first in each test, because it activates the loggers that the add-logging tester's
// parameter set depends on for its samples. The add-logging tester then writes that set through
// the parameter manager, and the test reads it back from there. Time passes only through the test
// clock, so both sides of a waiting time can be checked exactly.
const char kLoggingNoList[] =
    "CLoggingManagerTester: statechart [no list created: list is empty, ERROR or Logger not activated]\n";

class LoggingTesters : public SupervisionTest {
protected:
    // Both pointers are handled whichever testers a test made. Setting them to null lets a row
    // call this and TearDown call it again without destroying a tester twice.
    void takeDownTesters() override {
        CLoggingManagerTester_Destroy(managerTester);
        managerTester = nullptr;
        CAddLoggingTester_Destroy(addTester);
        addTester = nullptr;
    }
    // The manager may be null, which is how the failure lines are brought about; the tester must
    // start even then.
    void startManagerTester(CLoggingManager* manager) {
        managerTester = CLoggingManagerTester_Create(nullptr);
        ASSERT_NE(nullptr, managerTester);
        CLoggingManagerTester_setItsCLoggingManager(managerTester, manager);
        ASSERT_EQ(1, CLoggingManagerTester_startBehavior(managerTester));
        idle();
    }
    // The parameter indexes of the cyclic set's samples in the history.
    std::multiset<std::uint16_t> setSamples() {
        std::multiset<std::uint16_t> found;
        RiCList* list = CLoggingManager_getLogItems(logging, eCyclicParameterLogger, eCyclicHistorySetMembers);
        if (list == nullptr) {
            return found;
        }
        while (!frameworkListIsEmpty(list)) {
            auto* item = static_cast<CParameterLogItem*>(frameworkListRemoveHead(list));
            ParameterHistoryRecord record{};
            // The record is copied out first, since the item is destroyed before the loop goes on.
            CParameterLogItem_getRecord(item, &record);
            found.insert(record.index);
            CParameterLogItem_Destroy(item);
        }
        frameworkListDestroy(list);
        return found;
    }
    CLoggingManagerTester* managerTester = nullptr;
    CAddLoggingTester* addTester = nullptr;
};

TEST_F(LoggingTesters, ManagerTesterActivatesFetchesAndHolds) {
    struct Row {
        const char* name;
        bool withManager;
        bool singleSampled;  // a single cyclic parameter is set up before the start
    };
    // The order matters: the logging manager is kept over the rows, so the row with samples has to
    // follow the one that must find none.
    const Row rows[] = {{"no manager", false, false}, {"nothing sampled", true, false}, {"samples held", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.singleSampled) {
            // a history that holds samples of a single cyclic parameter already
            ASSERT_EQ(0, write<std::uint16_t>(kParamLogSingleIds, 1, 550));
            ASSERT_EQ(0, write<std::uint8_t>(kParamLogSingleSubIds, 1, 1));
            ASSERT_EQ(0, write<std::uint32_t>(kParamLogSingleCycleTimes, 1, 100));
            ASSERT_EQ(0, CLoggingManager_activateLogger(logging, eCyclicParameterLogger));
            // One second at a cycle time of 100 ms leaves about ten samples in the history before
            // the tester starts.
            run(1000);
        }
        StdoutCapture out;
        startManagerTester(row.withManager ? logging : nullptr);
        EXPECT_TRUE(CLoggingManagerTester_isIn(managerTester, eLoggingManagerTesterWaitFetch));
        run(kLoggingManagerTesterWaitMs, 10);
        EXPECT_TRUE(CLoggingManagerTester_isIn(managerTester, eLoggingManagerTesterWaitRead));
        run(kLoggingManagerTesterWaitMs, 10);
        EXPECT_TRUE(CLoggingManagerTester_isIn(managerTester, eLoggingManagerTesterHoldingItems));
        run(1000);
        // A further second must change nothing: the tester stays here with its items and does not
        // fetch again.
        EXPECT_TRUE(CLoggingManagerTester_isIn(managerTester, eLoggingManagerTesterHoldingItems));
        const std::string text = out.text();
        const std::string failures =
            "\n CLoggingManagerTester: statechart ERROR [eEventLogger not activated] \n"
            "\n CLoggingManagerTester: statechart ERROR [eErrorHistoryLogger not activated] \n"
            "\n CLoggingManagerTester: statechart ERROR [eParameterLogger not activated] \n"
            "\n CLoggingManagerTester: statechart ERROR [eCyclicParameterLogger not activated] \n";
        if (!row.withManager) {
            // Compared as a whole, so a line too many or in another order fails as well.
            EXPECT_EQ(failures + kLoggingNoList, text);
        } else {
            EXPECT_EQ(std::string::npos, text.find("statechart ERROR [")) << text;
            EXPECT_EQ(row.singleSampled ? std::string::npos : text.find(kLoggingNoList),
                      text.find(kLoggingNoList)) << text;
        }
        EXPECT_EQ(row.singleSampled, CLoggingManagerTester_heldItemCount(managerTester) > 0);
        takeDownTesters();
    }
}

TEST_F(LoggingTesters, AddLoggingWritesTheSetAfterTwentySecondsAndItIsSampled) {
    startManagerTester(logging);  // prepares the cyclic logging, as at start
    // Takes the manager tester through both of its waits, so its lines are printed before the
    // capture below begins.
    run(2 * kLoggingManagerTesterWaitMs, 10);
    StdoutCapture out;
    addTester = CAddLoggingTester_Create(nullptr);
    ASSERT_NE(nullptr, addTester);
    CAddLoggingTester_setItsCLoggingManager(addTester, logging);
    ASSERT_EQ(1, CAddLoggingTester_startBehavior(addTester));
    idle();
    // Stops 100 ms short of the waiting time to show that nothing has been written too early; the
    // last 100 ms follow in finer steps.
    run(kAddLoggingTesterWaitMs - 100, 100);
    EXPECT_TRUE(CAddLoggingTester_isIn(addTester, eAddLoggingTesterWaitAddSet));
    EXPECT_EQ(0, read<std::uint16_t>(kParamLogSetIds, 1));
    run(100, 10);
    EXPECT_TRUE(CAddLoggingTester_isIn(addTester, eAddLoggingTesterSetAdded));
    for (std::uint8_t slot = 1; slot <= 3; ++slot) {
        // Slots count from 1 and the member table from 0, so slot 2 must hold the second member,
        // 551.
        EXPECT_EQ(kAddLoggingTesterMembers[slot - 1], read<std::uint16_t>(kParamLogSetIds, slot));
        EXPECT_EQ(1, read<std::uint8_t>(kParamLogSetSubIds, slot));
    }
    EXPECT_EQ(kAddLoggingTesterCycleMs, read<std::uint32_t>(kParamLogSetCycleTime));
    run(3500, 100);
    const std::multiset<std::uint16_t> samples = setSamples();
    for (std::uint16_t member : kAddLoggingTesterMembers) {
        // At one sample a second, 3.5 s hold three samples for certain and a fourth if the first
        // falls within the first half second.
        EXPECT_GE(samples.count(member), 3u) << member;
        EXPECT_LE(samples.count(member), 4u) << member;
    }
    const std::string text = out.text();
    const std::string expected =
        "\n\n CAddLoggingTester: [tester started] \n\n"
        "\n\n CAddLoggingTester: [add events/errors/params&cyclicParams] \n\n "
        "\n\n CAddLoggingTester: [added cyclicParameterSet; id_550_subid_1, id_551_subid_1, id_552_subid_1; "
        "1 sec] \n\n";
    EXPECT_EQ(expected, text.substr(0, expected.size()));
    // Looks only for the tester's own name behind the expected text, so output from elsewhere does
    // not disturb the check.
    EXPECT_EQ(std::string::npos, text.find("CAddLoggingTester", expected.size())) << text;
}

TEST_F(LoggingTesters, SetEntriesAlreadyTakenAreLeftAsTheyAre) {
    startManagerTester(logging);
    // Occupies slot 1 before the tester's waiting time is over, so its write to that slot comes
    // too late.
    ASSERT_EQ(0, write<std::uint16_t>(kParamLogSetIds, 1, 1001));
    ASSERT_EQ(0, write<std::uint8_t>(kParamLogSetSubIds, 1, 1));
    addTester = CAddLoggingTester_Create(nullptr);
    ASSERT_NE(nullptr, addTester);
    // Started without a logging manager linked; the set is written all the same.
    ASSERT_EQ(1, CAddLoggingTester_startBehavior(addTester));
    idle();
    run(kAddLoggingTesterWaitMs, 500);
    EXPECT_TRUE(CAddLoggingTester_isIn(addTester, eAddLoggingTesterSetAdded));
    EXPECT_EQ(1001, read<std::uint16_t>(kParamLogSetIds, 1));  // refused, unnoticed
    // The refused first slot must not stop the tester: the second member still goes to its own
    // slot and does not move up.
    EXPECT_EQ(551, read<std::uint16_t>(kParamLogSetIds, 2));
    // The cycle time is written too, so it also applies to the entry that was there before.
    EXPECT_EQ(kAddLoggingTesterCycleMs, read<std::uint32_t>(kParamLogSetCycleTime));
}

}  // namespace
