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
