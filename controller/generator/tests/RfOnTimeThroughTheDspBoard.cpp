// RF switched on and off through the control word (5102) on the road to the
// simulated master DSP board: the board's status word comes back as 5105,
// and the RF-on observer makes the operating-time counter count its RF-on
// minutes (601) and RF-on periods (603), also for RF that was on before the
// system became ready.
#include <gtest/gtest.h>

#include <cstdint>

#include "GeneratorCountersFixture.h"
#include "generator/QR77SpiDefs.h"
#include "system/counters/OperatingTimeCounterDefs.h"

namespace {

class RfOnTimeThroughTheDspBoard : public GeneratorCountersFixture {
protected:
    void controlWord(std::uint16_t word) {
        ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, word));
        // a few request periods: the request out, the reply's status spread
        for (int i = 0; i < 3; ++i) {
            advance(kSpiRequestPeriodMs);
        }
    }
    void rf(bool on) { controlWord(kSpiCloseInterlockRequest | (on ? kSpiRfOnRequest : 0)); }
    void minutes(std::uint32_t count) {
        for (std::uint32_t s = 0; s < count * kSecondsPerMinute; ++s) {
            advance(kOperatingTimeTickMs);
        }
    }
    std::uint32_t onTime() { return get<std::uint32_t>(kParamVuvudOnTime); }
    std::uint32_t cycles() { return get<std::uint32_t>(kParamVuvudCycleCount); }
};

}  // namespace

TEST_F(RfOnTimeThroughTheDspBoard, RfSwitchedThroughTheControlWordMovesTheOperatingTimeCounter) {
    startSpiApplication();
    startObserver();
    ASSERT_EQ(0, set<std::uint8_t>(kParamSystemStatus, kSystemStateReady));
    settle();

    rf(true);
    ASSERT_EQ(1, simDspBoardState().rfOn);
    EXPECT_NE(0, get<std::uint16_t>(kParamSpiStatus) & kSpiStatusRfOn);
    EXPECT_EQ(1u, cycles());
    minutes(2);
    EXPECT_EQ(2u, onTime());

    rf(false);
    ASSERT_EQ(0, simDspBoardState().rfOn);
    EXPECT_EQ(eOperatingTimeIdle, COperatingTimeCounter_getState(timeCounter()));
    minutes(1);
    EXPECT_EQ(2u, onTime()) << "no minute while RF is off";

    rf(true);
    EXPECT_EQ(2u, cycles());
    minutes(1);
    EXPECT_EQ(3u, onTime());
    EXPECT_EQ(1, CQR77RfOnObserver_isIn(observer, eRfOnObserverRfOn));
}

TEST_F(RfOnTimeThroughTheDspBoard, RfOnBeforeTheSystemIsReadyCountsFromReady) {
    startSpiApplication();
    startObserver();
    rf(true);
    ASSERT_EQ(1, simDspBoardState().rfOn);
    EXPECT_EQ(0u, cycles()) << "not ready: nothing counted";
    // the status word does not change any more, so 5105 is not written again
    ASSERT_EQ(0, set<std::uint8_t>(kParamSystemStatus, kSystemStateReady));
    settle();
    EXPECT_EQ(1u, cycles());
    minutes(1);
    EXPECT_EQ(1u, onTime());
}
