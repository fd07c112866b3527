// ctrl_platform's table of known error numbers: its rows and flags, and what
// a real error handler does with it once the platform has selected it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "model/ParameterManagerDefs.h"
#include "platform_test/dictionary/PlatformErrorTable.h"
#include "platform_test/dictionary/PlatformFirmware.h"
#include "sim/SimBoard.h"
#include "system/errors/CErrorEntry.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"

namespace {

// The numbers in table order, as listed for review; only 60710 to 60713
// carry the needs-unreport flag.
const std::uint32_t kKnownNumbers[] = {
    60402, 60403, 60405, 60412, 60414, 60416, 60510, 60700, 60701, 60702, 60703, 60705, 60706, 60707,
    60708, 60710, 60711, 60712, 60713, 60715, 60716, 60717, 61100, 61101, 61102, 61103, 61104, 61105,
    61106, 61107, 61108, 61109, 61110, 61111, 61113, 61114, 61300, 61301, 61302, 61308, 61309, 61310,
    61311, 61312, 61313, 61314, 61315, 61316, 61317, 61318, 61319, 61320, 61321, 61322, 61400,
};

// Compares the compiled table with the list row by row, so a number that is added, dropped or
// moved fails here as well as one with a wrong flag.
TEST(PlatformErrorTable, FiftyFiveNumbersInOrderWithFourFlagged) {
    // The loop reads both arrays up to the same bound, so a difference in length has to end the
    // test before a row past the end is read.
    ASSERT_EQ(sizeof kKnownNumbers / sizeof kKnownNumbers[0], kPlatformErrorTableRows);
    for (std::size_t row = 0; row < kPlatformErrorTableRows; ++row) {
        const std::uint32_t number = kKnownNumbers[row];
        EXPECT_EQ(number, kPlatformErrorTable[row].number) << "position " << row + 1;
        // A plain range is enough because 60714 is in neither list: 60713 is the last flagged
        // number and the next row, 60715, is already unflagged.
        const bool flagged = number >= 60710 && number <= 60713;
        EXPECT_EQ(flagged ? kErrorNeedsUnreport : kErrorNeedsNoUnreport, kPlatformErrorTable[row].needsUnreport)
            << number;
    }
}

// A started error handler created after the platform's selection, in a
// temporary board root; what its creation brought up goes again at the end.
class PlatformErrorHandler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, frameworkInit());
        root_ = testMakeTempFolder("km09-platform-errors");
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(0, simBoardSetRoot(root_));
        // The selection has to come before the creation, because the handler works from its own
        // copy of the rows and flags rather than from the shared table.
        PlatformFirmware_select();
        handler = CErrorHandler_Create(nullptr);
        ASSERT_NE(nullptr, handler);
        ASSERT_EQ(1, CErrorHandler_startBehavior(handler));
    }

    void TearDown() override {
        // Queued work may still use the handler, so the tasks have to come to rest before it is
        // destroyed.
        frameworkWaitAllIdle(5000);
        CErrorHandler_Destroy(handler);
        testDestroyLoggingManager(static_cast<CLoggingManager*>(packageSingletonGet(eSlotLoggingManager)));
        // the logging manager's creation brought up the parameter manager
        testDestroyParameterManager(static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager)));
        initPackageSingletons();
        OHardware_destroyAdapter();
        // The installed table outlives the handler. Installing none puts back the state in which a
        // later fill takes the whole catalogue.
        CErrorDefinitionTable_install(nullptr, 0);
        CParameter_selectPlatformVariant(0);
        // With an error code, remove_all reports a failure there instead of throwing, so a
        // leftover folder doesn't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Returns only once the handler's task is idle, so a following flagOf() sees the outcome of
    // the report and not a list still being changed.
    void report(ErrorClass errorClass, std::uint32_t number) {
        ASSERT_EQ(0, CErrorHandler_reportError(handler, errorClass, number, 0, 0));
        ASSERT_EQ(1, frameworkTaskWaitIdle(&handler->ric_task, 5000));
    }

    // The needs-unreport flag of the active entry of the number, -1 without one.
    int flagOf(std::uint32_t number) {
        int flag = -1;
        // The lock is held for the whole walk, since the handler's task could otherwise change the
        // list under the iterator.
        frameworkMutexLock(&handler->mutex);
        RiCIterator it;
        for (frameworkListIterFirst(&handler->activeList, &it); !frameworkListIterAtEnd(&it);
             frameworkListIterNext(&it)) {
            auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
            if (entry->errorNumber == number) {
                flag = entry->needsUnreport;
            }
        }
        frameworkMutexUnlock(&handler->mutex);
        return flag;
    }

    std::string root_;
    CErrorHandler* handler = nullptr;
};

struct Lookup {
    std::uint32_t number;
    int answer;
    // Needed because answer 0 is ambiguous: 61302 is known and unflagged, 61303 is not in the
    // table, and both give 0. Only the printed message tells them apart.
    bool unknown;  // answered after the "unkown error" message
};

TEST_F(PlatformErrorHandler, LooksUpOnlyThePlatformsNumbers) {
    EXPECT_EQ(static_cast<int>(kPlatformErrorTableRows), handler->errorDefinitionRows);
    const Lookup lookups[] = {
        {60710, 1, false}, {60713, 1, false}, {61302, 0, false}, {61100, 0, false}, {61114, 0, false},
        {61400, 0, false}, {60402, 0, false},
        // not in the table: the error tester's own numbers, the gaps, and
        // numbers only the generator knows
        {61112, 0, true}, {61303, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, true}, {4, 0, true}, {5, 0, true},
        {60610, 0, true}, {60000, 0, true}, {61501, 0, true}, {0, 0, true},
    };
    for (const Lookup& c : lookups) {
        // Each lookup gets its own capture, which ties a message to its number and shows that a
        // known number prints nothing.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.answer, CErrorHandler_checkErrorValidity(handler, c.number)) << c.number;
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.unknown) {
            EXPECT_EQ("\n\n CErrorCollector: checkErrorValidity() ERROR [unkown error with errorID " +
                          std::to_string(c.number) + " -> check xml] \n\n",
                      out);
        } else {
            EXPECT_EQ("", out) << c.number;
        }
    }
}

TEST_F(PlatformErrorHandler, AnOddFlagValueIsReportedAndCountsAsFlagged) {
    // Changes only this handler's copy, so the shared table stays intact for other tests. 60402
    // normally answers 0, so the 1 below can come only from the odd value.
    handler->errorDefinitionFlags[0] = 7;  // the row of 60402
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, CErrorHandler_checkErrorValidity(handler, 60402));
    EXPECT_EQ("\n\n CErrorCollector: checkErrorValidity() ERROR [trouble needsUnreport for errorID 60402 -> check "
              "xml] \n\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(PlatformErrorHandler, NewEntriesTakeTheirFlagFromThePlatformsTable) {
    report(kErrorClassAlarm, 60712);
    report(kErrorClassWarning, 61302);
    // The capture opens before the report and is read after report() has waited for the task, so
    // it holds the message whichever thread prints it.
    testing::internal::CaptureStdout();
    report(kErrorClassWarning, 4);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, flagOf(60712));
    EXPECT_EQ(0, flagOf(61302));
    // 0 rather than -1 proves that an entry was made for the unknown number.
    EXPECT_EQ(0, flagOf(4));  // accepted, after its message
    // Searches for the message instead of comparing the whole output, as handling a report may
    // print other text too.
    EXPECT_NE(std::string::npos, out.find("[unkown error with errorID 4 -> check xml]")) << out;
}

TEST(ErrorDefinitionTableInstall, WithoutATableTheHandlerKnowsTheWholeCatalogue) {
    // Bare memory is enough here: the fill is called directly, and no handler is created or
    // started.
    CErrorHandler* scratch = static_cast<CErrorHandler*>(frameworkAlloc(sizeof(CErrorHandler)));
    ASSERT_NE(nullptr, scratch);
    CErrorDefinitionTable_install(kPlatformErrorTable, kPlatformErrorTableRows);
    EXPECT_EQ(static_cast<int>(kPlatformErrorTableRows), CErrorDefinitionTable_fill(scratch));
    // The rows take indexes 0 to 54, so this is the first slot behind them.
    EXPECT_EQ(0u, scratch->errorDefinitionIds[kPlatformErrorTableRows]);  // the rest cleared
    CErrorDefinitionTable_install(nullptr, 0);
    // Filling the same memory again shows that the row count is replaced and doesn't stay at the
    // 55 of the first fill.
    EXPECT_EQ(kErrorDefinitionCount, CErrorDefinitionTable_fill(scratch));
    EXPECT_EQ(kErrorDefinitionCount, scratch->errorDefinitionRows);
    frameworkFree(scratch);
}

}  // namespace
