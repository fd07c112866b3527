// The safe-mode handler when the DSP board does not answer as it should: a
// board that never confirms RF off, an interlock that never opens, a reset
// whose alarm never clears, a status word that cannot be read; and the
// retry counts that every new shutdown and reset sequence starts afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SafeModeFixture.h"

using SafeModeFaults = SafeModeFixture;
using Words = std::vector<std::uint16_t>;

TEST_F(SafeModeFaults, AStaleStatusOpensTheInterlockAfterFourRfOffRequestsAndAStuckInterlockRaisesAnAlarm) {
    startHandler();
    clearReports();
    // replies with a wrong check word: 5105 keeps showing RF on and the interlock closed
    simDspBoardSetFault(eSimDspFaultTransfer);
    ASSERT_EQ(0, CQR77SafeModeHandler_requestSafeShutdown(handler));
    run(250);
    EXPECT_TRUE(in(eSafeModeSwitchingMainsOff));
    run(100);
    EXPECT_TRUE(in(eSafeModeOpeningInterlock)) << "the third timeout ends the wait for RF off";
    EXPECT_EQ(4, count("SafeModeHandler: requests Mains Off"));
    EXPECT_EQ(0, placeCount(eSpiPlaceInterlockNotOpen));
    run(1000);
    EXPECT_TRUE(in(eSafeModeOpeningInterlock));
    EXPECT_EQ(1, placeCount(eSpiPlaceInterlockNotOpen, kErrorClassAlarm));
    EXPECT_TRUE(listed(kErrorSoftwareFault, eSpiPlaceInterlockNotOpen));
    EXPECT_EQ(1, count("SafeModeHandler: Interlock does not open!"));
    run(1000);
    EXPECT_EQ(1, placeCount(eSpiPlaceInterlockNotOpen)) << "reported once per shutdown";
    EXPECT_GE(count("SafeModeHandler: requests Open Interlock"), 20) << "the request goes on";

    simDspBoardSetFault(eSimDspFaultNone);
    run(100);
    EXPECT_TRUE(in(eSafeModeSecured) || in(eSafeModeResettingErrors) || in(eSafeModeOperating));
    EXPECT_TRUE(secured());
    resetErrorList();
    EXPECT_FALSE(listed(kErrorSoftwareFault, eSpiPlaceInterlockNotOpen)) << "withdrawn once it opened";
}

TEST_F(SafeModeFaults, AResetWhoseAlarmNeverClearsRunsTwelveTimesThenWithdrawsTheRequest) {
    startHandler();
    simDspBoardSetAlarmCause(1);  // the cause stays: the board's alarm never clears
    run(100);
    ASSERT_TRUE(in(eSafeModeSecured));
    clearWords();
    ASSERT_EQ(0, CQR77SafeModeHandler_requestErrorReset(handler));
    run(500 * 11 + 50);
    EXPECT_TRUE(in(eSafeModeResettingErrors));
    EXPECT_EQ((Words{kSpiErrorResetRequest}), words());
    run(500);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ((Words{kSpiErrorResetRequest, 0}), words()) << "the reset request is withdrawn";
    EXPECT_TRUE(locked());
    EXPECT_EQ(11, CQR77SafeModeHandler_getErrorResetRetryCount(handler));

    // a requested reset starts counting afresh and succeeds once the cause is gone
    simDspBoardSetAlarmCause(0);
    ASSERT_EQ(0, CQR77SafeModeHandler_requestErrorReset(handler));
    settle();
    EXPECT_EQ(0, CQR77SafeModeHandler_getErrorResetRetryCount(handler));
    run(100);
    resetErrorList();
    run(500);
    EXPECT_TRUE(in(eSafeModeOperating));
    EXPECT_FALSE(locked());
}

TEST_F(SafeModeFaults, AnAlarmBackDuringTheResetLeadsStraightToANewShutdownWithFreshCounts) {
    startHandler();
    raiseAlarm();
    run(100);
    ASSERT_TRUE(in(eSafeModeSecured));
    // reset requested while the controller's alarm still stands
    ASSERT_EQ(0, CQR77SafeModeHandler_requestErrorReset(handler));
    run(100);
    EXPECT_EQ(1, count("SafeModeHandler: SPI or MPC  alarm is still present!"));
    EXPECT_EQ(0, count("SafeModeHandler: SafeMode unlocked!"));
    EXPECT_TRUE(locked());
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ(2, count("SafeModeHandler: requests Mains Off"));
}

TEST_F(SafeModeFaults, ASecondShutdownWaitsForRfOffAgainBeforeTheInterlockOpens) {
    startHandler();
    // the first shutdown: a stale status word lets the RF-off step run out
    simDspBoardSetFault(eSimDspFaultTransfer);
    ASSERT_EQ(0, CQR77SafeModeHandler_requestSafeShutdown(handler));
    run(350);
    ASSERT_TRUE(in(eSafeModeOpeningInterlock));
    ASSERT_EQ(3, CQR77SafeModeHandler_getMainsOffRetryCount(handler));
    simDspBoardSetFault(eSimDspFaultNone);
    run(100);
    ASSERT_TRUE(secured());
    resetErrorList();  // the failed transfers' alarm
    run(200);
    ASSERT_TRUE(in(eSafeModeOperating));

    // RF on again, then the second shutdown while the board's answers stay away
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, kSpiCloseInterlockRequest));
    run(30);
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, kSpiCloseInterlockRequest | kSpiRfOnRequest));
    run(30);
    ASSERT_EQ(1, simDspBoardState().rfOn);
    const int before = count("SafeModeHandler: requests Mains Off");
    simDspBoardSetFault(eSimDspFaultTransfer);
    ASSERT_EQ(0, CQR77SafeModeHandler_requestSafeShutdown(handler));
    settle();
    EXPECT_TRUE(in(eSafeModeSwitchingMainsOff)) << "the count starts afresh: the interlock waits for RF off";
    EXPECT_EQ(0, CQR77SafeModeHandler_getMainsOffRetryCount(handler));
    run(250);
    EXPECT_TRUE(in(eSafeModeSwitchingMainsOff));
    EXPECT_EQ(1, simDspBoardState().interlockClosed);
    run(100);
    EXPECT_TRUE(in(eSafeModeOpeningInterlock));
    EXPECT_EQ(before + 4, count("SafeModeHandler: requests Mains Off"));
    simDspBoardSetFault(eSimDspFaultNone);
    run(100);
    EXPECT_TRUE(secured());
}

TEST_F(SafeModeFaults, AFailedStatusReadCountsAsAnAlarmAndIsReported) {
    clearReports();
    // refused reads of 5105 at the start: the handler shuts down at once
    scriptStatusReads({{eParamLevelTooLow, 0}});
    startHandler();
    run(100);
    EXPECT_EQ(1, reportCount(kErrorSoftwareFault, 5, kErrorClassWarning)) << "reported as a refused access";
    EXPECT_TRUE(secured()) << "the shutdown ran to its end";
    const std::vector<std::string> lines = messages();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("SafeModeHandler: requests Mains Off", lines[0]) << "from the start, without the initiated line";
    EXPECT_EQ("SafeModeHandler: System stopped and secured.", lines[2]);
    const Words sent = words();  // the reset bits may fall before the board sees them
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ((Words{kSpiCloseInterlockRequest, 0}), Words(sent.begin(), sent.begin() + 2));
    ASSERT_TRUE(in(eSafeModeOperating)) << "readable again and no alarm: the automatic reset";

    // refused reads while secured keep it secured, one report each
    raiseAlarm();
    run(100);
    ASSERT_TRUE(in(eSafeModeSecured));
    dropAlarm();
    resetErrorList();
    clearReports();
    scriptStatusReads({{eParamLevelTooLow, 0}, {eParamLevelTooLow, 0}, {eParamLevelTooLow, 0}});
    run(300);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ(3u, scriptedReadsUsed());
    EXPECT_EQ(3, reportCount(kErrorSoftwareFault, 5, kErrorClassWarning));
    run(100);
    EXPECT_TRUE(in(eSafeModeOperating));
}

using SafeModeFaultsThroughTheTester = SafeModeTesterFixture;

TEST_F(SafeModeFaultsThroughTheTester, AnAutomaticResetAfterAnExhaustedOneGetsAllItsRuns) {
    startHandler();
    raiseAlarm();
    run(100);
    ASSERT_TRUE(in(eSafeModeSecured));
    // the board's alarm bit, as the board would show it
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiStatus, kSpiStatusAlarm));
    dropAlarm();
    resetErrorList();
    ASSERT_EQ(0, CQR77SafeModeHandler_requestErrorReset(handler));
    run(500 * 12 + 100);
    ASSERT_TRUE(in(eSafeModeSecured));
    ASSERT_EQ(11, CQR77SafeModeHandler_getErrorResetRetryCount(handler)) << "the requested reset ran out";

    // the alarm bit falls, the automatic reset starts and finds it back twice
    clearWords();
    const int automatic = count("SafeModeHandler: Automatic Request Error Reset After Safemode");
    scriptStatusReads({{0, 0}, {0, kSpiStatusAlarm}, {0, kSpiStatusAlarm}, {0, 0}});
    run(100);
    EXPECT_TRUE(in(eSafeModeResettingErrors));
    EXPECT_EQ(0, CQR77SafeModeHandler_getErrorResetRetryCount(handler)) << "a new sequence counts from zero";
    run(1000);
    EXPECT_TRUE(in(eSafeModeOperating));
    EXPECT_FALSE(locked());
    EXPECT_EQ(2, CQR77SafeModeHandler_getErrorResetRetryCount(handler));
    EXPECT_EQ(automatic + 1, count("SafeModeHandler: Automatic Request Error Reset After Safemode"));
    EXPECT_EQ((Words{kSpiErrorResetRequest, 0}), words()) << "the reset request stood until the alarm had gone";
}
