// The statechart of one error entry, driven directly with its class-local
// events: what a report, a withdrawal, a reset and the end of the reset
// window do, and the answer byte the handler reads back.
#include <gtest/gtest.h>

#include <vector>

#include "system/errors/CErrorEntry.h"

namespace {

// Plays tables of steps against a single entry and compares the answer byte and the state after
// each step, and the error class once at the end. A Case supplies the starting class, the
// needs-unreport flag and the Action list; the parameterised test applies the flag before the
// first step, because it decides where a report leads. Two further tests look at the stored times
// and at the query that tells whether an event would change the entry. Each test owns its entry
// and frees it with CErrorEntry_delete.
enum Step { Report, Unreport, Reset, WindowEnd };

// One step and what must hold directly after it. For steps other than Report the class is only a
// filler that the test never passes on.
struct Action {
    Step step;
    ErrorClass errorClass;  // for Report
    std::uint8_t answer;    // expected answer byte
    ErrorEntryState after;  // expected state
};

// The class is compared only after the last action, so a row that expects an escalation shows it
// in finalClass and in the answer byte of the step that caused it.
struct Case {
    const char* name;
    ErrorClass firstClass;
    std::uint8_t needsUnreport;
    std::vector<Action> actions;
    ErrorClass finalClass;
};

constexpr ErrorClass W = kErrorClassWarning;
constexpr ErrorClass A = kErrorClassAlarm;
constexpr ErrorClass I = kErrorClassInformation;

// In these rows the answer is 1 for the first report and for a report that raises the class from
// information to warning or from warning to alarm; the other steps answer 0. For example,
// EscalationInResetRequestedIsPresent starts as a flagged warning: the report gives 1 and Present,
// the reset gives 0 and ResetRequested, and the alarm gives 1, returns the entry to Present and
// leaves it with class alarm.
const std::vector<Case> kCases = {
    {"UnflaggedAlarmWaitsForReset", A, 0,
     {{Report, A, 1, eErrorEntryAwaitingReset}, {Unreport, A, 0, eErrorEntryAwaitingReset},
      {Reset, A, 0, eErrorEntryInactive}},
     A},
    {"FlaggedAlarmNeedsUnreportThenReset", A, 1,
     {{Report, A, 1, eErrorEntryPresent}, {Unreport, A, 0, eErrorEntryAwaitingReset},
      {Reset, A, 0, eErrorEntryInactive}},
     A},
    {"FlaggedInformationIsClearedByResetAlone", I, 1,
     {{Report, I, 1, eErrorEntryAwaitingReset}, {Reset, I, 0, eErrorEntryInactive}}, I},
    {"FlaggedResetThenWithdrawalInsideWindowClears", A, 1,
     {{Report, A, 1, eErrorEntryPresent}, {Reset, A, 0, eErrorEntryResetRequested},
      {Unreport, A, 0, eErrorEntryInactive}},
     A},
    {"FlaggedResetWithoutWithdrawalIsPresentAfterWindow", A, 1,
     {{Report, A, 1, eErrorEntryPresent}, {Reset, A, 0, eErrorEntryResetRequested},
      {Reset, A, 0, eErrorEntryResetRequested}, {WindowEnd, A, 0, eErrorEntryPresent}},
     A},
    {"InformationThenWarningEscalatesUnflagged", I, 0,
     {{Report, I, 1, eErrorEntryAwaitingReset}, {Report, W, 1, eErrorEntryAwaitingReset}}, W},
    {"InformationThenWarningEscalatesFlagged", I, 1,
     {{Report, I, 1, eErrorEntryAwaitingReset}, {Report, W, 1, eErrorEntryPresent}}, W},
    {"AlarmThenWarningKeepsAlarm", A, 1,
     {{Report, A, 1, eErrorEntryPresent}, {Report, W, 0, eErrorEntryPresent}}, A},
    {"WarningThenAlarmEscalates", W, 1,
     {{Report, W, 1, eErrorEntryPresent}, {Report, A, 1, eErrorEntryPresent}}, A},
    {"OtherClassValuesNeverEscalate", 7, 0,
     {{Report, 7, 1, eErrorEntryAwaitingReset}, {Report, 9, 0, eErrorEntryAwaitingReset}}, 7},
    {"ReportAfterWithdrawalMakesFlaggedErrorPresentAgain", W, 1,
     {{Report, W, 1, eErrorEntryPresent}, {Unreport, W, 0, eErrorEntryAwaitingReset},
      {Report, W, 0, eErrorEntryPresent}},
     W},
    {"InformationReportAfterWithdrawalStaysAwaiting", W, 1,
     {{Report, W, 1, eErrorEntryPresent}, {Unreport, W, 0, eErrorEntryAwaitingReset},
      {Report, I, 0, eErrorEntryAwaitingReset}},
     W},
    {"EscalationInResetRequestedIsPresent", W, 1,
     {{Report, W, 1, eErrorEntryPresent}, {Reset, W, 0, eErrorEntryResetRequested},
      {Report, A, 1, eErrorEntryPresent}},
     A},
    {"WindowEndOutsideResetDoesNothing", A, 0,
     {{Report, A, 1, eErrorEntryAwaitingReset}, {WindowEnd, A, 0, eErrorEntryAwaitingReset}}, A},
};

class EntryStatechart : public ::testing::TestWithParam<Case> {};

TEST_P(EntryStatechart, FollowsItsTransitions) {
    const Case& c = GetParam();
    CErrorEntry* entry = CErrorEntry_Create(c.firstClass, 60001, 2, 3, nullptr);
    ASSERT_NE(nullptr, entry);
    ASSERT_EQ(1, CErrorEntry_startBehavior(entry));
    EXPECT_EQ(1, CErrorEntry_isInactive(entry));
    // Must come before the first report: the same alarm goes to Present with flag 1 but straight
    // to AwaitingReset with flag 0.
    CErrorEntry_setNeedsUnreport(entry, 60001, c.needsUnreport);
    std::int32_t t = 1000;
    for (std::size_t i = 0; i < c.actions.size(); ++i) {
        const Action& action = c.actions[i];
        // Each step gets its own later time, so the first action runs at 1001 and the second at
        // 1002.
        ++t;
        std::uint8_t answer = 0;
        switch (action.step) {
        case Report:
            answer = CErrorEntry_report(entry, action.errorClass, t, 7);
            break;
        case Unreport:
            answer = CErrorEntry_unreport(entry, t, 7);
            break;
        case Reset:
            answer = CErrorEntry_reset(entry, t, 7);
            break;
        case WindowEnd:
            // Takes no time argument. Calling it directly ends the window without a timer or
            // clock.
            answer = CErrorEntry_endResetWindow(entry);
            break;
        }
        // Non-fatal checks let the loop run on after a mismatch, so the entry is still deleted at
        // the end and one failure does not add a leak report.
        EXPECT_EQ(action.answer, answer) << "step " << i;
        EXPECT_EQ(action.after, CErrorEntry_getState(entry)) << "step " << i;
    }
    EXPECT_EQ(c.finalClass, entry->errorClass);
    CErrorEntry_delete(entry);  // frees it; the sanitizer build checks there is no leak
}

// GoogleTest accepts only unique names of letters and digits here, so a new row needs a name of
// that form.
INSTANTIATE_TEST_SUITE_P(Sequences, EntryStatechart, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(EntryTimes, ReportUnreportAndResetTimesAreKeptAsTheStatechartSays) {
    CErrorEntry* entry = CErrorEntry_Create(kErrorClassWarning, 60610, 0, 0, nullptr);
    ASSERT_NE(nullptr, entry);
    CErrorEntry_startBehavior(entry);
    CErrorEntry_report(entry, kErrorClassWarning, 100, 1);
    EXPECT_EQ(100, entry->reportSeconds);
    CErrorEntry_report(entry, kErrorClassWarning, 150, 1);
    EXPECT_EQ(100, entry->reportSeconds) << "a repeated report keeps the first time";
    CErrorEntry_report(entry, kErrorClassAlarm, 200, 2);
    EXPECT_EQ(200, entry->reportSeconds) << "an escalation takes the new time";
    CErrorEntry_reset(entry, 300, 3);
    EXPECT_EQ(300, entry->resetSeconds);
    // No withdrawal came during the window, so the entry is present again. That is why the
    // unreport at 400 is recorded, while the one at 500 finds the entry already awaiting its
    // reset.
    CErrorEntry_endResetWindow(entry);
    EXPECT_EQ(0, entry->resetSeconds) << "the window end clears the reset time";
    CErrorEntry_unreport(entry, 400, 4);
    EXPECT_EQ(400, entry->unreportSeconds);
    EXPECT_EQ(0, entry->present);
    CErrorEntry_unreport(entry, 500, 5);
    EXPECT_EQ(400, entry->unreportSeconds) << "an unreport while awaiting the reset records nothing";
    CErrorEntry_delete(entry);
}

// The flag is not set in this test, yet the first report leads to Present, so a new entry starts
// out behaving like a flagged one.
TEST(EntryMoves, NeedsMoveForReportsAndUnreports) {
    CErrorEntry* entry = CErrorEntry_Create(kErrorClassWarning, 60610, 0, 0, nullptr);
    ASSERT_NE(nullptr, entry);
    CErrorEntry_startBehavior(entry);
    CErrorEntry_report(entry, kErrorClassWarning, 1, 0);  // Present
    // While the entry is present, the same or a lower class changes nothing; only a higher class
    // or a withdrawal needs a move.
    EXPECT_EQ(0, CErrorEntry_needsMove(entry, eErrorReport, kErrorClassWarning));
    EXPECT_EQ(1, CErrorEntry_needsMove(entry, eErrorReport, kErrorClassAlarm));
    EXPECT_EQ(0, CErrorEntry_needsMove(entry, eErrorReport, kErrorClassInformation));
    EXPECT_EQ(1, CErrorEntry_needsMove(entry, eErrorUnreport, kErrorClassWarning));
    CErrorEntry_unreport(entry, 2, 0);  // AwaitingReset, not present
    // After the withdrawal even an information report needs a move, although the table above shows
    // that the state stays AwaitingReset for it.
    EXPECT_EQ(1, CErrorEntry_needsMove(entry, eErrorReport, kErrorClassInformation));
    EXPECT_EQ(0, CErrorEntry_needsMove(entry, eErrorUnreport, kErrorClassWarning));
    CErrorEntry_delete(entry);
    // Both ways of releasing an entry must accept null and do nothing.
    CErrorEntry_delete(nullptr);
    CErrorEntry_Destroy(nullptr);
}

}  // namespace
