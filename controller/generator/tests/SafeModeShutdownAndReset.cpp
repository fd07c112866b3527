// The safe-mode handler against the simulated DSP board: the shutdown in
// its order with its messages, the error reset, the prevent-interlock flag,
// an alarm at start, the safe-state callback and requests the handler
// ignores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SafeModeFixture.h"

using SafeModeShutdownAndReset = SafeModeFixture;
using Lines = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;

TEST_F(SafeModeShutdownAndReset, TheBoardsAlarmTakesRfBackThenOpensTheInterlockAndARequestedResetUnlocks) {
    startHandler();
    ASSERT_TRUE(in(eSafeModeOperating));
    EXPECT_FALSE(locked());
    simDspBoardSetAlarmCause(1);
    run(100);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_TRUE(secured());
    EXPECT_EQ((Lines{"SafeModeHandler: initiated safe shutdown!", "SafeModeHandler: requests Mains Off",
                     "SafeModeHandler: requests Open Interlock", "SafeModeHandler: System stopped and secured."}),
              messages());
    EXPECT_EQ((Words{kSpiCloseInterlockRequest, 0}), words()) << "RF off first, the interlock after it";
    EXPECT_EQ(0, simDspBoardState().rfOn);
    EXPECT_EQ(0, simDspBoardState().interlockClosed);

    // the board's alarm stays set: the handler waits in Secured
    simDspBoardSetAlarmCause(0);
    run(1000);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ(4u, messages().size());

    // the error reset as the Profibus application forwards it
    ASSERT_EQ(0, set<std::uint8_t>(kParamProfibusOperatingState, kProfibusStateCloseInterlock));
    clearWords();
    ASSERT_EQ(0, CQR77SafeModeHandler_requestErrorReset(handler));
    run(100);
    resetErrorList();  // the board's alarm, withdrawn once its bit fell
    run(500);
    EXPECT_TRUE(in(eSafeModeOperating));
    EXPECT_FALSE(locked());
    const Lines lines = messages();
    // The board may drop its alarm bit before the handler's first status
    // read (its threads run on the host's clock); then the handler still
    // finds the withdrawn alarm in the list, shuts down once more and resets
    // automatically once the list is reset. Either way it ends unlocked.
    const bool clearedAtOnce = lines.size() > 6 && lines[6] == "SafeModeHandler: SPI or MPC  alarm is still present!";
    if (clearedAtOnce) {
        EXPECT_EQ((Lines{"SafeModeHandler: Requests Error Reset After Safemode", "SafeModeHandler: evResetSMH received",
                         "SafeModeHandler: SPI or MPC  alarm is still present!", "SafeModeHandler: requests Mains Off",
                         "SafeModeHandler: requests Open Interlock", "SafeModeHandler: System stopped and secured.",
                         "SafeModeHandler: Automatic Request Error Reset After Safemode",
                         "SafeModeHandler: evResetSMH received", "SafeModeHandler: SafeMode unlocked!"}),
                  Lines(lines.begin() + 4, lines.end()));
    } else {
        ASSERT_EQ(7u, lines.size());
        EXPECT_EQ((Lines{"SafeModeHandler: Requests Error Reset After Safemode", "SafeModeHandler: evResetSMH received",
                         "SafeModeHandler: SafeMode unlocked!"}),
                  Lines(lines.begin() + 4, lines.end()));
        EXPECT_EQ((Words{kSpiErrorResetRequest, kSpiCloseInterlockRequest}), words())
            << "reset bits until the alarm clears, then the interlock closes again and RF stays off";
    }
    EXPECT_EQ(0, simDspBoardState().alarm);
    EXPECT_EQ(1, simDspBoardState().interlockClosed);
}

TEST_F(SafeModeShutdownAndReset, TheControllersOwnAlarmShutsDownAndItsWithdrawalResetsAutomatically) {
    startHandler();
    raiseAlarm();
    run(100);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ((Words{kSpiCloseInterlockRequest, 0}), words());
    run(500);
    EXPECT_TRUE(in(eSafeModeSecured)) << "no reset while the alarm stands";
    dropAlarm();
    run(200);
    EXPECT_TRUE(in(eSafeModeSecured)) << "a withdrawn alarm counts until the error list is reset";
    resetErrorList();
    run(100);
    EXPECT_TRUE(in(eSafeModeOperating));
    EXPECT_FALSE(locked());
    const Lines lines = messages();
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("SafeModeHandler: Automatic Request Error Reset After Safemode", lines[4]);
    EXPECT_EQ("SafeModeHandler: SafeMode unlocked!", lines[6]);
}

TEST_F(SafeModeShutdownAndReset, PreventInterlockKeepsItClosedAndSaysSoEveryHundredMilliseconds) {
    startHandler();
    ASSERT_EQ(0, set<std::uint16_t>(kParamPreventInterlockInSafeMode, 1));
    EXPECT_EQ(1, CQR77SafeModeHandler_getPreventInterlock(handler));
    raiseAlarm();
    run(100);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_TRUE(secured());
    EXPECT_EQ((Words{kSpiCloseInterlockRequest}), words()) << "the close-interlock request stays";
    EXPECT_EQ(1, simDspBoardState().interlockClosed);
    EXPECT_EQ(0, count("SafeModeHandler: requests Open Interlock"));
    const int before = count("SafeModeHandler: Interlock opening prevented by service user");
    EXPECT_GE(before, 1);
    run(1000);
    EXPECT_EQ(before + 10, count("SafeModeHandler: Interlock opening prevented by service user"));
}

TEST_F(SafeModeShutdownAndReset, AnAlarmAtStartShutsDownDuringTheStartWithoutTheInitiatedLine) {
    raiseAlarm();
    settle();
    handler = CQR77SafeModeHandler_Create(pm, eh, startup, nullptr);
    ASSERT_NE(nullptr, handler);
    ASSERT_EQ(1, CQR77SafeModeHandler_startBehavior(handler));
    // The start leaves the handler asking for RF off. The request reaches the
    // board at once (no clock step needed), and the board's answers move the
    // handler on by itself: on a slow host it may already have opened the
    // interlock or be secured when the test looks. The states are read in
    // the order the shutdown passes them, so one of them always matches;
    // a handler that stayed operating matches none.
    EXPECT_TRUE(in(eSafeModeSwitchingMainsOff) || in(eSafeModeOpeningInterlock) || in(eSafeModeSecured))
        << "the alarm at start did not begin the shutdown";
    EXPECT_TRUE(locked());
    run(100);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ((Lines{"SafeModeHandler: requests Mains Off", "SafeModeHandler: requests Open Interlock",
                     "SafeModeHandler: System stopped and secured."}),
              messages());
}

// The software update's request for the safe state: with RF on the
// shutdown takes RF off before the safe state is signalled; held secured
// with RF off, the signal comes at once.
TEST_F(SafeModeShutdownAndReset, TheSafeStateCallbackTakesRfOffBeforeItSignalsTheSafeState) {
    handler = CQR77SafeModeHandler_Create(pm, eh, startup, nullptr);
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ(1, CQR77SafeModeHandler_safeStateCallback(handler)) << "not started: no one could take RF off";
    ASSERT_EQ(1, CQR77SafeModeHandler_startBehavior(handler));
    settle();
    ASSERT_EQ(kSpiStatusRfOn | kSpiStatusInterlockClosed, CQR77SafeModeHandler_getStatus(handler));
    ASSERT_EQ(1, simDspBoardState().rfOn);
    EXPECT_EQ(0, CSystemStartup_callSafeStateCallback(startup)) << "RF on: the shutdown is started";
    run(300);
    EXPECT_TRUE(secured());
    EXPECT_EQ(0, simDspBoardState().rfOn);
    EXPECT_EQ(0, simDspBoardState().interlockClosed);
    EXPECT_EQ(0, get16(kParamSpiControlMode) & kSpiRfOnRequest);
    EXPECT_EQ("SafeModeHandler: initiated safe shutdown!", messages().at(0));

    raiseAlarm();
    run(300);
    ASSERT_TRUE(in(eSafeModeSecured));
    startup->safeMode = 0;  // forget the earlier signal
    EXPECT_EQ(0, CSystemStartup_callSafeStateCallback(startup));
    EXPECT_TRUE(secured()) << "held secured with RF off: signalled at once";
    EXPECT_EQ(2, count("SafeModeHandler: initiated safe shutdown!")) << "the alarm's, and none for the request";
}

TEST_F(SafeModeShutdownAndReset, RequestsOutsideTheirStatesAreIgnored) {
    startHandler();
    // an error reset while operating
    ASSERT_EQ(0, CQR77SafeModeHandler_requestErrorReset(handler));
    run(600);
    EXPECT_TRUE(in(eSafeModeOperating));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(words().empty());
    // a shutdown request while secured
    raiseAlarm();
    run(100);
    ASSERT_TRUE(in(eSafeModeSecured));
    ASSERT_EQ(0, CQR77SafeModeHandler_requestSafeShutdown(handler));
    run(200);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ(1, count("SafeModeHandler: initiated safe shutdown!"));
    EXPECT_EQ(1, count("SafeModeHandler: requests Mains Off"));
    // null handler
    EXPECT_EQ(0, CQR77SafeModeHandler_requestErrorReset(nullptr));
    EXPECT_EQ(0, CQR77SafeModeHandler_requestSafeShutdown(nullptr));
}
