// The SPI tester on the road to the simulated DSP board: 4 s after its
// start it closes the interlock and switches RF on at 34/17, then off and
// on every second; the board answers with its status and actual values,
// and every fifth cycle the test alarm reaches the error handler.
#include <gtest/gtest.h>

#include "SpiRoadFixture.h"
#include "base/ErrorNumbers.h"
#include "generator/CQR77SpiTester.h"

class SpiTesterCycle : public SpiRoadFixture {
protected:
    void TearDown() override {
        settle();
        CQR77SpiTester_Destroy(tester);
        tester = nullptr;
        SpiRoadFixture::TearDown();
    }

    void startTester() {
        tester = CQR77SpiTester_Create(nullptr, eh, pm, nullptr);
        ASSERT_NE(nullptr, tester);
        ASSERT_EQ(1, CQR77SpiTester_startBehavior(tester));
        settle();
    }

    // Advances the test clock by ms in steps of the SPI cycle.
    static void run(long ms) {
        for (long t = 0; t < ms; t += kSpiRequestPeriodMs) {
            advance(kSpiRequestPeriodMs);
        }
    }

    CQR77SpiTester* tester = nullptr;
};

TEST_F(SpiTesterCycle, ItWaitsFourSecondsThenSwitchesRfOnAndOffEverySecondThroughTheBoard) {
    startApplication();
    clearReports();
    startTester();
    EXPECT_EQ(eSpiTesterWaiting, CQR77SpiTester_getState(tester));
    run(kSpiTesterStartDelayMs - 100);
    EXPECT_EQ(0, simDspBoardState().controlWord) << "nothing before the start delay";
    EXPECT_EQ(eSpiTesterWaiting, CQR77SpiTester_getState(tester));
    run(100 + 50);
    ASSERT_EQ(eSpiTesterRfOn, CQR77SpiTester_getState(tester));

    struct Step {
        const char* what;
        std::uint16_t controlWord;  // the board's last request
        std::uint16_t status;       // 5105
        std::uint16_t actualPI;     // 5103
        std::uint16_t actualPR;     // 5104
    };
    const Step on{"RF on", kSpiCloseInterlockRequest | kSpiRfOnRequest, kSpiStatusInterlockClosed | kSpiStatusRfOn,
                  kSpiTesterNominalPI, kSpiTesterNominalPR};
    const Step off{"RF off", kSpiCloseInterlockRequest, kSpiStatusInterlockClosed, 0, 0};
    const Step steps[] = {on, off, on, off, on};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.controlWord, simDspBoardState().controlWord);
        EXPECT_EQ(step.status, get16(kParamSpiStatus));
        EXPECT_EQ(step.actualPI, get16(kParamSpiActualValuePI));
        EXPECT_EQ(step.actualPR, get16(kParamSpiActualValuePR));
        EXPECT_EQ(step.actualPI, get16(kParamSpiNominalValuePI));
        run(kSpiTesterStepMs);
    }
    EXPECT_EQ(0, reportCount(kErrorSpiTesterCycle, kSpiTesterAlarmSource)) << "not before the fifth cycle";
}

TEST_F(SpiTesterCycle, ItsTestAlarmReachesTheErrorHandlerEveryFifthCycle) {
    startApplication();
    clearReports();
    startTester();
    run(kSpiTesterStartDelayMs + 50);
    ASSERT_EQ(eSpiTesterRfOn, CQR77SpiTester_getState(tester));
    // five cycles of two seconds, then the sixth RF-on step brings the alarm
    run(5 * 2 * kSpiTesterStepMs - 100);
    EXPECT_EQ(0, reportCount(kErrorSpiTesterCycle, kSpiTesterAlarmSource));
    EXPECT_EQ(5, CQR77SpiTester_getCycleCount(tester));
    run(100);
    EXPECT_EQ(1, reportCount(kErrorSpiTesterCycle, kSpiTesterAlarmSource, kErrorClassAlarm));
    EXPECT_EQ(0, CQR77SpiTester_getCycleCount(tester));
    EXPECT_EQ(ActiveAlarm, CErrorHandler_getErrorState(eh));
    EXPECT_EQ(eSpiTesterRfOn, CQR77SpiTester_getState(tester));
    EXPECT_EQ(kSpiStatusInterlockClosed | kSpiStatusRfOn, get16(kParamSpiStatus)) << "the test goes on";
    run(10 * kSpiTesterStepMs);
    EXPECT_EQ(2, reportCount(kErrorSpiTesterCycle, kSpiTesterAlarmSource, kErrorClassAlarm)) << "every 10 s";
}
