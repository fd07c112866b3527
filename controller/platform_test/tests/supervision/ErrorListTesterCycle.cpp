// The error list tester's 28 s cycle on the real error handler: a snapshot
// of every class 1 s after start, walked and freed in the same cycle (the
// sanitizer build sees every item freed), the "not created" line without
// active errors, and a list with missing items freed to the end with the
// loss told once.

#include <gtest/gtest.h>

#include <string>

#include "SupervisionFixture.h"
#include "platform_test/testapp/CErrorListTester.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "testsupport/StdoutCapture.h"

namespace {

// Runs an error list tester against the fixture's error handler and checks its states, its list
// and its printed text while the test clock is moved on by hand. Errors are reported before the
// tester starts, so its first snapshot already finds them. Each clock step ends with the tasks
// idle, which lets the test read the tester's fields directly. The second test does without
// handler and statechart and hands a prepared list to the freeing function. The tester has to be
// destroyed before the error handler it is linked to.
class ErrorListTesterCycle : public SupervisionTest {
protected:
    // Runs at the end of each row and again from TearDown; the null keeps the second call from
    // destroying the same tester twice.
    void takeDownTesters() override {
        CErrorListTester_Destroy(tester);
        tester = nullptr;
    }
    CErrorListTester* tester = nullptr;
};

struct ErrorListRow {
    const char* name;
    std::vector<std::pair<ErrorClass, std::uint32_t>> reports;
};

TEST_F(ErrorListTesterCycle, SnapshotOfEveryClassWalkedAndFreedEachCycle) {
    const ErrorListRow rows[] = {
        {"none", {}},
        {"three", {{kErrorClassAlarm, 2}, {kErrorClassAlarm, 3}, {kErrorClassAlarm, 60001}}},
        {"every class", {{kErrorClassWarning, 1}, {kErrorClassAlarm, 2}, {kErrorClassInformation, 5}}},
    };
    for (const ErrorListRow& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& report : row.reports) {
            ASSERT_EQ(0, CErrorHandler_reportError(errors, report.first, report.second, 0, 0));
        }
        idle();
        StdoutCapture out;
        tester = CErrorListTester_Create(nullptr);
        ASSERT_NE(nullptr, tester);
        CErrorListTester_setItsCErrorHandler(tester, errors);
        ASSERT_EQ(1, CErrorListTester_startBehavior(tester));
        idle();
        EXPECT_TRUE(CErrorListTester_isIn(tester, eErrorListTesterWaitSnapshot));
        for (int cycle = 0; cycle < 2; ++cycle) {
            run(kErrorListTesterStepMs);
            EXPECT_TRUE(CErrorListTester_isIn(tester, eErrorListTesterSnapshotHeld));
            EXPECT_EQ(row.reports.empty(), tester->snapshotList == nullptr);
            run(kErrorListTesterStepMs);
            // The count runs on over the cycles: three reports give 3 in the first cycle and 6 in
            // the second.
            EXPECT_EQ(row.reports.size() * (cycle + 1), tester->recordsMade);
            run(kErrorListTesterStepMs);
            EXPECT_TRUE(CErrorListTester_isIn(tester, eErrorListTesterPause));
            EXPECT_EQ(nullptr, tester->snapshotList);
            run(kErrorListTesterPauseMs, 500);
            EXPECT_TRUE(CErrorListTester_isIn(tester, eErrorListTesterWaitSnapshot));
        }
        const std::string text = out.text();
        const std::string notCreated = "\n CErrorListTester: statechart [errorSnapshotList not created] \n";
        std::size_t count = 0;
        // Searching on from one character further counts each occurrence; without errors the two
        // cycles must give exactly 2.
        for (std::size_t at = text.find(notCreated); at != std::string::npos; at = text.find(notCreated, at + 1)) {
            ++count;
        }
        EXPECT_EQ(row.reports.empty() ? 2u : 0u, count) << text;
        EXPECT_EQ(std::string::npos, text.find("items lost"));
        takeDownTesters();
        ASSERT_EQ(0, CErrorHandler_resetErrors(errors));
        // The next row expects only its own reports in the snapshot, so the reset gets its whole
        // window first.
        run(kErrorResetWindowMs + 100);
    }
}

TEST_F(ErrorListTesterCycle, ListWithMissingItemsIsFreedToTheEndAndTheLossToldOnce) {
    tester = CErrorListTester_Create(nullptr);
    ASSERT_NE(nullptr, tester);
    RiCList* list = frameworkListCreate();
    frameworkListAdd(list, CErrorSnapshotItem_Create(kErrorClassAlarm, 2, 0, 0, 0, 0));
    frameworkListAdd(list, nullptr);
    frameworkListAdd(list, CErrorSnapshotItem_Create(kErrorClassWarning, 1, 0, 0, 0, 0));
    frameworkListAdd(list, nullptr);  // the last element holds none
    tester->snapshotList = list;
    StdoutCapture out;
    // Of four elements two hold an item, so the result is 2; the null in second place must not end
    // the walk before the third.
    EXPECT_EQ(2u, CErrorListTester_freeSnapshotList(tester));
    EXPECT_EQ(nullptr, tester->snapshotList);
    EXPECT_EQ("\n CErrorListTester: statechart BAD ERROR [items lost] \n", out.text());
    EXPECT_EQ(0u, CErrorListTester_freeSnapshotList(tester));  // none held: nothing to do
}

}  // namespace
