// The 500 ms reset window on the framework's test clock: a withdrawal inside
// the window clears a flagged error at once; without one, the window end puts
// it back to present; reports and withdrawals end the window early without
// the window-end step; a second reset restarts it.
#include "ErrorHandlerTestSupport.h"

namespace {

// The tests need a number whose alarm stays in the list as reset-requested after a reset; an error
// that a reset simply clears would leave no window to watch.
constexpr std::uint32_t kWindowFlagged = 60610;
constexpr std::uint32_t kWindowPlain = 60001;

class ResetWindow : public ErrorHandlerTest {
protected:
    // A missing entry reads as eErrorEntryInactive, so a test that expects another state fails on
    // the comparison instead of dereferencing a null pointer.
    ErrorEntryState flaggedState() {
        auto list = entries();
        const EntryView* entry = find(list, kWindowFlagged);
        return entry == nullptr ? eErrorEntryInactive : entry->state;
    }
};

TEST_F(ResetWindow, WithdrawalInsideTheWindowClearsAFlaggedAlarm) {
    report(kErrorClassAlarm, kWindowFlagged);
    reset();
    advance(300);
    EXPECT_EQ(eErrorEntryResetRequested, flaggedState());
    unreport(kWindowFlagged);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(NoActiveReport, CErrorHandler_getErrorState(handler));
    EXPECT_EQ(eErrorHandlerIdle, handler->rootState);
}

TEST_F(ResetWindow, WithoutWithdrawalTheAlarmIsPresentAgainAfterFiveHundredMilliseconds) {
    report(kErrorClassAlarm, kWindowFlagged);
    reset();
    // Dropping the writes made by the report and the reset leaves only those of the window end to
    // be counted below.
    parameters.clear();
    // This stops at 499 ms, so the single millisecond that follows lands exactly on the window end
    // and pins the limit from both sides.
    advance(kErrorResetWindowMs - 1);
    EXPECT_EQ(eErrorEntryResetRequested, flaggedState());
    EXPECT_TRUE(writesOf(kParamOverallErrorState).empty()) << "no step before the window ends";
    advance(1);
    EXPECT_EQ(eErrorEntryPresent, flaggedState());
    EXPECT_EQ(0, find(entries(), kWindowFlagged)->resetSeconds);
    EXPECT_EQ((std::vector<std::uint16_t>{ActiveAlarm}), writesOf(kParamOverallErrorState));
    EXPECT_EQ(eErrorHandlerIdle, handler->rootState);
    unreport(kWindowFlagged);
    EXPECT_EQ(eErrorEntryAwaitingReset, flaggedState()) << "now it waits for the next reset";
}

TEST_F(ResetWindow, TwoResetsThreeHundredMillisecondsApartGiveOneWindowEndingAfterTheSecond) {
    report(kErrorClassAlarm, kWindowFlagged);
    reset();
    advance(300);
    reset();
    parameters.clear();
    // The first reset's window would have ended at 500 ms; no step by now shows that the second
    // reset replaced it. One more millisecond makes 800 ms, which is 500 after the second reset.
    advance(kErrorResetWindowMs - 1);  // 799 ms after the first reset
    EXPECT_EQ(eErrorEntryResetRequested, flaggedState());
    EXPECT_TRUE(writesOf(kParamOverallErrorState).empty());
    advance(1);
    EXPECT_EQ(eErrorEntryPresent, flaggedState());
    EXPECT_EQ(1U, writesOf(kParamOverallErrorState).size()) << "one window end";
    EXPECT_EQ(2U, network.resetCalls().size()) << "each reset resets the CANopen slaves";
}

struct EarlyEnd {
    const char* name;
    bool byReport;
};

class WindowEndedEarly : public ResetWindow, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(WindowEndedEarly, AReportOrUnreportEndsTheWindowWithoutTheWindowEndStep) {
    report(kErrorClassAlarm, kWindowFlagged);
    reset();
    advance(100);
    // Either event concerns kWindowPlain, not the flagged alarm, and the withdrawal has no report
    // before it; the window must end all the same.
    if (GetParam().byReport) {
        report(kErrorClassWarning, kWindowPlain, 8);
    } else {
        unreport(kWindowPlain, 8);
    }
    EXPECT_EQ(eErrorHandlerIdle, handler->rootState);
    parameters.clear();
    // At 100 ms the window had 400 ms left, so 1000 ms more would show a window end that was still
    // pending.
    advance(2 * kErrorResetWindowMs);
    EXPECT_EQ(eErrorEntryResetRequested, flaggedState()) << "no window end was taken";
    EXPECT_TRUE(writesOf(kParamOverallErrorState).empty());
}

INSTANTIATE_TEST_SUITE_P(Events, WindowEndedEarly,
                         ::testing::Values(EarlyEnd{"Report", true}, EarlyEnd{"Unreport", false}),
                         [](const ::testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.name); });

}  // namespace
