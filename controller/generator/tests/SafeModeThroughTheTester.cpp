// Without the road to the DSP board, the test switch on: the safe-mode
// handler makes the safe-mode tester, which answers the control mode in the
// status word as the board would, and the handler's sequences run as they
// do against the board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SafeModeFixture.h"
#include "base/CUtil.h"
#include "generator/GeneratorEvents.h"

using SafeModeThroughTheTester = SafeModeTesterFixture;
using Lines = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;

// The tester is made or left out when the handler is created, so each half needs its own handler:
// the fixture's one with the switch on, and a second one created after the switch went to 0.
TEST_F(SafeModeThroughTheTester, TheHandlerMakesTheTesterOnlyWhileTheSwitchIsOn) {
    EXPECT_NE(0, CUtil_noOperation(0, 0));
    startHandler();
    EXPECT_EQ(eSimInterlockClosed, CQR77SafeModeTester_getInterlockState(tester()));
    EXPECT_EQ(eSimRfOn, CQR77SafeModeTester_getRfState(tester()));

    CUtil_setTestSwitch(0);
    // This handler is created and destroyed but never started, so it can do without the startup
    // object and does not act on the board parameters beside the first one.
    CQR77SafeModeHandler* plain = CQR77SafeModeHandler_Create(pm, eh, nullptr, nullptr);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(nullptr, CQR77SafeModeHandler_getItsCQR77SafeModeTester(plain));
    CQR77SafeModeHandler_Destroy(plain);
    // The switch belongs to no handler and outlives the one just destroyed, so it is put back by
    // hand; a handler created later would otherwise get no tester.
    CUtil_setTestSwitch(1);
}

TEST_F(SafeModeThroughTheTester, AnAlarmTakesRfBackThenOpensTheInterlockAndItsEndUnlocks) {
    startHandler();
    raiseAlarm();
    run(100);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_TRUE(locked());
    EXPECT_TRUE(secured());
    EXPECT_EQ((Lines{"SafeModeHandler: initiated safe shutdown!", "SafeModeHandler: requests Mains Off",
                     "SafeModeHandler: requests Open Interlock", "SafeModeHandler: System stopped and secured."}),
              messages());
    // The control word starts with both request bits set. Taking RF back leaves the
    // close-interlock bit, and opening the interlock then leaves 0, so the two words also prove
    // the order.
    EXPECT_EQ((Words{kSpiCloseInterlockRequest, 0}), words()) << "RF off first, the interlock after it";
    EXPECT_EQ(0, get16(kParamSpiStatus));
    EXPECT_EQ(eSimInterlockOpen, CQR77SafeModeTester_getInterlockState(tester()));
    EXPECT_EQ(eSimRfOff, CQR77SafeModeTester_getRfState(tester()));

    // Both calls are needed: a withdrawn alarm still counts until the error list is reset, and the
    // handler resets by itself only after that.
    dropAlarm();
    resetErrorList();
    run(100);
    EXPECT_TRUE(in(eSafeModeOperating));
    EXPECT_FALSE(locked());
    const Lines lines = messages();
    ASSERT_EQ(7u, lines.size());
    // The first four lines are the shutdown's, checked above. The ASSERT on seven lines comes
    // first so that begin() + 4 stays inside the vector.
    EXPECT_EQ((Lines{"SafeModeHandler: Automatic Request Error Reset After Safemode",
                     "SafeModeHandler: evResetSMH received", "SafeModeHandler: SafeMode unlocked!"}),
              Lines(lines.begin() + 4, lines.end()));
    // The words were not cleared, so the shutdown's two stand before the reset's two. The last one
    // is 0 because no operating state asks for a closed interlock; the next test sets one and gets
    // the close request there instead.
    EXPECT_EQ((Words{kSpiCloseInterlockRequest, 0, kSpiErrorResetRequest, 0}), words());
}

TEST_F(SafeModeThroughTheTester, ARequestedResetClosesTheInterlockAgainWhenTheOperatingStateAsksForIt) {
    startHandler();
    raiseAlarm();
    run(100);
    ASSERT_TRUE(in(eSafeModeSecured));
    ASSERT_EQ(0, set<std::uint8_t>(kParamProfibusOperatingState, kProfibusStateCloseInterlock));
    // This request meets a standing alarm and fails. No second request follows below: once the
    // alarm is gone and the list is reset, the handler starts the reset itself.
    ASSERT_EQ(0, CQR77SafeModeHandler_requestErrorReset(handler));
    run(100);
    EXPECT_EQ(1, count("SafeModeHandler: SPI or MPC  alarm is still present!")) << "the controller's alarm stands";
    EXPECT_TRUE(in(eSafeModeSecured));
    dropAlarm();
    resetErrorList();
    // Drops the words of the shutdown and of the failed reset, so that the comparison below sees
    // the successful reset alone.
    clearWords();
    run(100);
    EXPECT_TRUE(in(eSafeModeOperating));
    EXPECT_EQ((Words{kSpiErrorResetRequest, kSpiCloseInterlockRequest}), words());
    // The whole status word is compared, so a set RF bit would fail the test too.
    EXPECT_EQ(kSpiStatusInterlockClosed, get16(kParamSpiStatus)) << "the tester closed it; RF stays off";
}

TEST_F(SafeModeThroughTheTester, PreventInterlockKeepsItClosed) {
    startHandler();
    ASSERT_EQ(0, set<std::uint16_t>(kParamPreventInterlockInSafeMode, 1));
    raiseAlarm();
    run(100);
    EXPECT_TRUE(in(eSafeModeSecured));
    EXPECT_EQ((Words{kSpiCloseInterlockRequest}), words());
    EXPECT_EQ(kSpiStatusInterlockClosed, get16(kParamSpiStatus));
    // How many lines the first 100 ms bring is left open. The difference is exact: one line per
    // 100 ms makes five in the next 500.
    const int before = count("SafeModeHandler: Interlock opening prevented by service user");
    run(500);
    EXPECT_EQ(before + 5, count("SafeModeHandler: Interlock opening prevented by service user"));
}

TEST_F(SafeModeThroughTheTester, TheSafeStateCallbackTakesRfOffThroughTheTester) {
    startHandler();
    EXPECT_EQ(kSpiStatusRfOn | kSpiStatusInterlockClosed, get16(kParamSpiStatus));
    EXPECT_EQ(0, CSystemStartup_callSafeStateCallback(startup)) << "RF on: taken off first";
    run(100);
    EXPECT_TRUE(secured());
    EXPECT_EQ(0, get16(kParamSpiStatus));
}

// The tester on its own: the table of its answers to the control mode.
TEST_F(SafeModeThroughTheTester, TheTesterAnswersTheControlModeAsTheBoardWould) {
    startHandler();
    // The start left RF on and the interlock closed. The table needs a known beginning, since its
    // first row expects 0 for an RF request alone.
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0));  // start from an open interlock, RF off
    settle();
    ASSERT_EQ(0, get16(kParamSpiStatus));
    struct Case {
        const char* what;
        std::uint16_t controlMode;
        std::uint16_t status;
    };
    // The rows are one sequence, and each starts from the status the row before left. Rows two and
    // four write the same control word: in row two the RF request already stood when the interlock
    // closed and gives no RF, in row four it is new after row three took it back, and RF comes on.
    // Reordering the rows changes the expected values.
    const Case cases[] = {
        {"RF requested with the interlock open", kSpiRfOnRequest, 0},
        {"the interlock closes; the RF request came too early", kSpiRfOnRequest | kSpiCloseInterlockRequest,
         kSpiStatusInterlockClosed},
        {"RF request taken back", kSpiCloseInterlockRequest, kSpiStatusInterlockClosed},
        {"RF requested with the interlock closed", kSpiRfOnRequest | kSpiCloseInterlockRequest,
         kSpiStatusInterlockClosed | kSpiStatusRfOn},
        {"other bits change nothing", kSpiRfOnRequest | kSpiCloseInterlockRequest | 0x0800,
         kSpiStatusInterlockClosed | kSpiStatusRfOn},
        {"the interlock request taken back switches RF off too", kSpiRfOnRequest, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, c.controlMode));
        settle();
        EXPECT_EQ(c.status, get16(kParamSpiStatus));
    }
}

TEST_F(SafeModeThroughTheTester, ItsFaultEventReportsTheTestAlarmAndStartsAfresh) {
    startHandler();
    clearReports();
    auto* event = evSafeModeTesterError_Create();
    ASSERT_NE(nullptr, event);
    // The event goes straight to the tester's own reactive part, not through the handler, so the
    // handler learns of the fault only by the alarm it causes.
    ASSERT_EQ(1, frameworkSendEvent(&tester()->ric_reactive, &event->ric_event, nullptr));
    settle();
    EXPECT_EQ(1, reportCount(kErrorSafeModeTesterFault, kSafeModeTesterFaultSource, kErrorClassAlarm));
    EXPECT_EQ(0, get16(kParamSpiStatus) & (kSpiStatusRfOn | kSpiStatusInterlockClosed));
    EXPECT_EQ(eSimInterlockOpen, CQR77SafeModeTester_getInterlockState(tester()));
    EXPECT_EQ(eSimRfOff, CQR77SafeModeTester_getRfState(tester()));
    run(100);
    EXPECT_TRUE(in(eSafeModeSecured)) << "the test alarm shuts the generator down";
}
