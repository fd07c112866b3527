// The error tester on the real error handler and parameter manager: its
// filter hook drops only the test error 4, its call-backs name classes and
// states, its observer of 77 resets on 170 and always reads 0 afterwards;
// a second hook keeps the tester's call-backs; Cleanup withdraws what it
// registered; its scripted sequence (entered through the test aid) runs to
// its end.

#include <gtest/gtest.h>

#include <string>

#include "SupervisionFixture.h"
#include "platform_test/testapp/CErrorTester.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "testsupport/StdoutCapture.h"

namespace {

// Checks the error tester from outside, by the text it prints, the handler's counters and the
// value of the parameter it observes. The usual path is to start the tester, report an error, wait
// until the main loop is idle and only then compare, since the call-backs have printed by that
// time. The handler has room for one filter hook; the plain hook here returns 0, which lets an
// error pass, and is used to occupy that place or to show that it is free. The fixture hands over
// a handler without active errors, so counts begin at 0.
int errorTesterOtherHook(void*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }

class ErrorTesterOnTheHandler : public SupervisionTest {
protected:
    // A failed ASSERT in here ends only this helper, not the test that called it. The closing idle
    // lets the start finish, with its registrations at the handler, before the caller reports
    // anything.
    void startTester() {
        tester = CErrorTester_Create(nullptr);
        ASSERT_NE(nullptr, tester);
        CErrorTester_setItsCErrorHandler(tester, errors);
        ASSERT_EQ(1, CErrorTester_startBehavior(tester));
        idle();
    }
    void takeDownTesters() override {
        CErrorTester_Destroy(tester);
        tester = nullptr;
    }
    // A report just made may still be waiting for the main loop, so the counters are read only
    // once everything is idle.
    std::size_t activeCount() {
        idle();
        const ErrorCounters c = CErrorHandler_getErrorCounters(errors);
        return static_cast<std::size_t>(c.alarmCount) + c.warningCount + c.informationCount;
    }
    CErrorTester* tester = nullptr;
};

struct ErrorTesterHookRow {
    ErrorClass errorClass;
    std::uint32_t number;
    const char* hookText;
    // True when the tester's hook rejects the error, so the active count must stay as it was.
    bool dropped;
    const char* reportText;  // of the report call-back when the handler takes it
};

// Each row has a class and number pair of its own, because accepted errors stay active from row to
// row and a repeated pair would not raise the count. The last row passes the bare class value 2,
// which the tester prints as ERROR while the handler still takes and counts it.
const ErrorTesterHookRow kErrorTesterHookRows[] = {
    {kErrorClassAlarm, 4, "\n CErrorTester: filterHookCallback() [attention don't accept test error: Alarm, errorID 4] \n",
     true, nullptr},
    {kErrorClassInformation, 4,
     "\n CErrorTester: filterHookCallback() [attention don't accept test error: Information, errorID 4] \n", true,
     nullptr},
    {kErrorClassWarning, 1, "\n\n CErrorTester: filterHookCallback() [accept test error: Warning, errorID 1] \n\n",
     false, "\n CErrorTester: errorReportCallback() [Warning, errorId 1] \n"},
    {kErrorClassInformation, 5,
     "\n\n CErrorTester: filterHookCallback() [accept test error: Information, errorID 5] \n\n", false,
     "\n CErrorTester: errorReportCallback() [Information, errorId 5] \n"},
    {kErrorClassAlarm, kErrorWatchdogClientTimeout,
     "\n CErrorTester: filterHookCallback() [accept watchdogError: Alarm, errorID 61309 -> shutdown system] \n", false,
     "\n CErrorTester: errorReportCallback() [Alarm, errorId 61309] \n"},
    {2, 60001, "\n CErrorTester: filterHookCallback() [accept error: ERROR, errorID 60001] \n", false,
     "\n CErrorTester: errorReportCallback() [ERROR, errorId 60001] \n"},
};

TEST_F(ErrorTesterOnTheHandler, HookDropsOnlyTestErrorFourAndCallBacksNameTheClass) {
    {
        // The block ends this capture before the rows below open their own.
        StdoutCapture out;
        startTester();
        EXPECT_NE(std::string::npos, out.text().find("\n\n CErrorTester: [filterHook & callbacks set] \n\n"));
    }
    for (const ErrorTesterHookRow& row : kErrorTesterHookRows) {
        SCOPED_TRACE(row.number);
        StdoutCapture out;
        const std::size_t before = activeCount();
        ASSERT_EQ(0, CErrorHandler_reportError(errors, row.errorClass, row.number, 7, 8));
        const std::size_t after = activeCount();
        // Taken after activeCount, whose idle gives the hook and the report call-back time to
        // print.
        const std::string text = out.text();
        EXPECT_NE(std::string::npos, text.find(row.hookText)) << text;
        // Compared with the count just before, not with a fixed number: it stays 0 over the two
        // dropped rows and then goes to 1, 2, 3 and 4.
        EXPECT_EQ(row.dropped ? before : before + 1, after);
        if (row.reportText != nullptr) {
            EXPECT_NE(std::string::npos, text.find(row.reportText)) << text;
        } else {
            EXPECT_EQ(std::string::npos, text.find("errorReportCallback")) << text;
        }
    }
    // a withdrawal never meets the hook
    StdoutCapture out;
    // Alarm 4 was dropped above and is not active, yet its withdrawal must still be accepted with
    // 0.
    ASSERT_EQ(0, CErrorHandler_unreportError(errors, kErrorClassAlarm, 4, 7, 8));
    idle();
    EXPECT_EQ(std::string::npos, out.text().find("filterHookCallback")) << out.text();
}

TEST_F(ErrorTesterOnTheHandler, StateCallBackNamesOldAndNewState) {
    struct Row {
        // Plain integers, so that values beside the named states can be given: 0 and 5 lie just
        // outside 1 to 4, and both must print as ERROR.
        int oldState, newState;
        const char* text;
    };
    const Row rows[] = {
        {1, 4, "\n CErrorTester: errorCallback() [state changed from NoActiveReport to ActiveAlarm] \n"},
        {3, 2, "\n CErrorTester: errorCallback() [state changed from ActiveWarning to ActiveInformation] \n"},
        {0, 5, "\n CErrorTester: errorCallback() [state changed from ERROR to ERROR] \n"},
    };
    for (const Row& row : rows) {
        StdoutCapture one;
        // Called directly with no object, so the text has to come from the two states alone.
        CErrorTester_errorCallback(nullptr, static_cast<ErrorState>(row.oldState), static_cast<ErrorState>(row.newState));
        EXPECT_EQ(row.text, one.text());
    }
    // and the handler calls it on a change
    StdoutCapture out;
    startTester();
    ASSERT_EQ(0, CErrorHandler_reportError(errors, kErrorClassAlarm, 2, 2, 2));
    idle();
    // The first row's text fits here because the handler starts without active errors and the
    // report is an alarm.
    EXPECT_NE(std::string::npos, out.text().find(rows[0].text)) << out.text();
}

TEST_F(ErrorTesterOnTheHandler, ParameterSeventySevenResetsOnlyOnOneSeventyAndReadsZero) {
    startTester();
    struct Row {
        std::int32_t value;
        bool resets;
    };
    // The resetting value comes last, since it clears the alarm that the other rows must leave
    // standing. 255 is still accepted, while 256 is refused further down.
    const Row rows[] = {{5, false}, {0, false}, {255, false}, {kErrorTesterResetValue, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // alarm 2 needs no withdrawal: a reset clears it
        ASSERT_EQ(0, CErrorHandler_reportError(errors, kErrorClassAlarm, 2, 2, 2));
        // The first three rows leave alarm 2 active and the next row reports it again; the repeat
        // must not count as a second error.
        ASSERT_EQ(1u, activeCount()) << ::testing::PrintToString(activeErrorNumbers());
        EXPECT_EQ(0, write<std::int32_t>(kErrorTesterResetParameter, 1, row.value));
        // There is no idle between write and read, so the 0 has to be in place when the write
        // returns.
        EXPECT_EQ(0, read<std::int32_t>(kErrorTesterResetParameter));
        // A reset shows in the counters only after its window; checking earlier could miss it, or
        // pass a wrong reset as none.
        run(kErrorResetWindowMs + 100);
        EXPECT_EQ(row.resets ? 0u : 1u, activeCount());
    }
    // out of range: refused before the observer, still 0
    EXPECT_NE(0, write<std::int32_t>(kErrorTesterResetParameter, 1, 256));
    EXPECT_EQ(0, read<std::int32_t>(kErrorTesterResetParameter));
}

TEST_F(ErrorTesterOnTheHandler, WithoutHandlerTheObserverStillWritesZeroBack) {
    tester = CErrorTester_Create(nullptr);
    ASSERT_NE(nullptr, tester);  // no handler linked, not started
    // This is the one value that asks for a reset, so the observer meets the missing handler here.
    // The tester was never started, so creating it must already have registered the observer.
    EXPECT_EQ(0, write<std::int32_t>(kErrorTesterResetParameter, 1, kErrorTesterResetValue));
    EXPECT_EQ(0, read<std::int32_t>(kErrorTesterResetParameter));
}

TEST_F(ErrorTesterOnTheHandler, SecondHookKeepsTheOtherAndTheCallBacksAreStillRegistered) {
    // Set before the tester starts, so that the tester's own attempt finds the place taken.
    ASSERT_EQ(0, CErrorHandler_setFilterHook(errors, this, errorTesterOtherHook));
    {
        StdoutCapture out;
        startTester();
        EXPECT_NE(std::string::npos,
                  out.text().find("\n\n CErrorTester: [trouble with filterHook & callbacks] \n\n"));
    }
    StdoutCapture out;
    ASSERT_EQ(0, CErrorHandler_reportError(errors, kErrorClassAlarm, 4, 4, 4));  // the other hook lets 4 pass
    idle();
    const std::string text = out.text();
    EXPECT_EQ(std::string::npos, text.find("filterHookCallback"));
    EXPECT_NE(std::string::npos, text.find("[Alarm, errorId 4]"));
    EXPECT_NE(std::string::npos, text.find("state changed from NoActiveReport to ActiveAlarm"));
    // the tester's end leaves the other hook in place
    CErrorTester_Destroy(tester);
    tester = nullptr;
    // Even the same hook is refused while the place is taken, so this error code proves that the
    // hook is still registered.
    EXPECT_EQ(eErrorHandlerHookState, CErrorHandler_setFilterHook(errors, this, errorTesterOtherHook));
    ASSERT_EQ(0, CErrorHandler_setFilterHook(errors, nullptr, nullptr));
}

TEST_F(ErrorTesterOnTheHandler, CleanupWithdrawsHookCallBacksAndObserver) {
    startTester();
    CErrorTester_Destroy(tester);
    tester = nullptr;
    StdoutCapture out;
    ASSERT_EQ(0, CErrorHandler_reportError(errors, kErrorClassAlarm, 4, 4, 4));
    idle();
    const std::string text = out.text();
    EXPECT_EQ(std::string::npos, text.find("CErrorTester")) << text;
    EXPECT_EQ(1u, activeCount());  // no hook drops 4 any more
    EXPECT_EQ(0, write<std::int32_t>(kErrorTesterResetParameter, 1, 9));
    EXPECT_EQ(9, read<std::int32_t>(kErrorTesterResetParameter));  // no observer writes 0 back
    // A result of 0, where an occupied place gives eErrorHandlerHookState, shows that the tester's
    // hook is gone.
    EXPECT_EQ(0, CErrorHandler_setFilterHook(errors, this, errorTesterOtherHook));
    ASSERT_EQ(0, CErrorHandler_setFilterHook(errors, nullptr, nullptr));
}

TEST_F(ErrorTesterOnTheHandler, ScriptedSequenceRunsToItsEnd) {
    StdoutCapture out;
    startTester();
    CErrorTester_enterSequence(tester);
    idle();
    EXPECT_TRUE(CErrorTester_isIn(tester, eErrorTesterSequence));
    // Clock time, not real time: 1250 steps of 100 ms, with the main loop idle after each.
    run(125000, 100);
    EXPECT_TRUE(CErrorTester_isIn(tester, eErrorTesterSequenceEnd));
    const std::string text = out.text();
    const char* const kInOrder[] = {
        "\n\n CErrorTester: [try to reset init errors] \n\n",
        "\n CErrorTester: [getErrorState after bootReset] -> NoActiveReport]\n",
        "\n\n CErrorTester: [report warning: errorID 1] \n\n",
        "\n CErrorTester: [getErrorState after warning report] ->",
        "\n\n CErrorTester: [report alarm: errorID 2] \n\n",
        "\n\n CErrorTester: [unreport warning: errorID 1] \n\n",
        "\n\n CErrorTester: [report warning: errorID 3] \n\n",
        "\n CErrorTester: [raise warning to alarm: errorID 3] \n",
        "[attention don't accept test error: Information, errorID 4]",
        "[accept test error: Information, errorID 5]",
        "\n CErrorTester: [getErrorState after info report (!filter check!)] ->",
        "\n\n CErrorTester: [report powerfail] \n\n",
        "[accept test error: Alarm, errorID 1]",
        "[accept test error: Alarm, errorID 2]",
        "\n CErrorTester: [unreport powerfail]\n",
    };
    std::size_t at = 0;
    for (const char* line : kInOrder) {
        const std::size_t found = text.find(line, at);
        // Has to stop the test, because a failed search leaves no position from which the next
        // line could be looked for.
        ASSERT_NE(std::string::npos, found) << line << " in\n" << text;
        // The next search begins at the start of this match, not behind it; that keeps the order
        // only because no two entries are equal.
        at = found;
    }
    // the two alarms of the end are active; 4 never was
    RiCList* list = CErrorHandler_getErrorSnapshotList(errors, kErrorClassAlarm);
    ASSERT_NE(nullptr, list);
    std::size_t alarms = 0;
    while (!frameworkListIsEmpty(list)) {
        // The snapshot belongs to the caller: each item is taken out and destroyed, then the empty
        // list itself.
        auto* item = static_cast<CErrorSnapshotItem*>(frameworkListRemoveHead(list));
        EXPECT_NE(4u, item->errorNumber);
        ++alarms;
        CErrorSnapshotItem_Destroy(item);
    }
    frameworkListDestroy(list);
    EXPECT_EQ(2u, alarms);
}

}  // namespace
