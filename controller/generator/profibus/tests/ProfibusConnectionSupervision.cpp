// The connection supervision on the test clock: 10 s without data is a
// lost connection (alarm, 5116 = 0, control given up), data again is a
// return (control requested); a lost established connection asks for a
// controlled reset when 5126 is set, no data since the start never does.

#include "ProfibusApplicationFixture.h"
#include "base/ErrorNumbers.h"
#include "framework/Framework.h"
#include "generator/profibus/CQR77ProfibusSupervision.h"

namespace {

using namespace pbapp;

// Drives one supervision object through losses and returns of data without waiting in real time. A
// test calls start, then moves the object with data and advance, and reads the outcome from its
// state, from parameter 5116 and from the counters of the fake services. Both movers wait for the
// object's task, so a check placed after them sees the finished reaction. The sup pointer is owned
// by the fixture and released in TearDown, which the table test also calls between its rows.
class ProfibusSupervisionTest : public ::testing::Test {
protected:
    CQR77ProfibusSupervision* sup = nullptr;

    // Resets the fakes before setting parameters, so nothing left from an earlier row or test
    // remains. Both settings stand before startBehavior. The helper returns void because ASSERT
    // macros need that.
    void start(std::uint8_t watchdog) {
        fakeServicesReset(1);
        fakeApplicationServicesReset();
        fakeSetU8(5126, watchdog);
        fakeSetU8(5114, 9);
        // On before Create, so that no timer of the object can start on the real clock.
        frameworkUseTestClock(1);
        sup = CQR77ProfibusSupervision_Create(nullptr);
        ASSERT_NE(sup, nullptr);
        ASSERT_EQ(CQR77ProfibusSupervision_startBehavior(sup), 1);
    }

    // The object goes first, while the clock it ran on is still the test clock.
    void TearDown() override {
        CQR77ProfibusSupervision_Destroy(sup);
        frameworkUseTestClock(0);
    }

    void data() {
        CQR77ProfibusSupervision_dataReceived(sup, nullptr);
        frameworkTaskWaitIdle(&sup->ric_task, 5000);
    }

    void advance(long ms) {
        frameworkTestClockAdvance(ms);
        frameworkTaskWaitIdle(&sup->ric_task, 5000);
    }

    static int alarms() { return reportsOf(kErrorConnectionLost, 27); }

    // Counts reports with a negative error class; alarms leaves these out, as FirstContact expects
    // one withdrawal beside zero alarms.
    static int withdrawals() {
        int n = 0;
        for (const FakeReport& r : fakeReportsSnapshot()) {
            n += r.errorClass < 0 && r.number == kErrorConnectionLost && r.source == 27 ? 1 : 0;
        }
        return n;
    }

    static int positionOf(std::uint32_t code) {
        const std::vector<FakeEvent> events = fakeEventsSnapshot();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].code == code) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

TEST_F(ProfibusSupervisionTest, NoDataSinceStartIsALossWithoutReset) {
    start(1);
    // 9999 ms is the last moment still waiting; the next millisecond completes the 10 s.
    advance(9999);
    EXPECT_TRUE(CQR77ProfibusSupervision_isIn(sup, ePbSupervisionWaitingForData));
    advance(1);
    EXPECT_TRUE(CQR77ProfibusSupervision_isIn(sup, ePbSupervisionConnectionLost));
    EXPECT_EQ(alarms(), 1);
    EXPECT_EQ(u8Of(5116), 0);
    // The watchdog setting is 1 here, so the zero comes from the connection never having been
    // established.
    EXPECT_EQ(fakeApplicationServices().watchdogResets.load(), 0);
    EXPECT_EQ(fakeApplicationServices().controlReleases.load(), 0);  // nobody held control
}

TEST_F(ProfibusSupervisionTest, FirstContactConnectsWithoutRequestingControl) {
    start(0);
    data();
    EXPECT_TRUE(CQR77ProfibusSupervision_isIn(sup, ePbSupervisionConnected));
    EXPECT_EQ(u8Of(5116), 1);
    EXPECT_EQ(withdrawals(), 1);
    EXPECT_EQ(fakeApplicationServices().controlRequests.load(), 0);
    // Five rounds add up to 45 s, so the state holds only if each package restarts the 10 s.
    for (int i = 0; i < 5; ++i) {  // data within 10 s keeps it connected
        advance(9000);
        data();
    }
    EXPECT_TRUE(CQR77ProfibusSupervision_isIn(sup, ePbSupervisionConnected));
    EXPECT_EQ(alarms(), 0);
}

struct LossRow {
    const char* name;
    std::uint8_t watchdog;
    // 9 is Profibus, 4 a PC and 255 nobody; only 9 leads to a release.
    std::uint8_t holder;  // controlling interface at the loss
    // Follows the watchdog setting alone, whoever holds control.
    int resets;
    int releases;
};

TEST_F(ProfibusSupervisionTest, LossOfAnEstablishedConnection) {
    const LossRow rows[] = {
        {"watchdog on, Profibus in control", 1, 9, 1, 1},
        {"watchdog off, Profibus in control", 0, 9, 0, 1},
        {"watchdog on, a PC in control", 1, 4, 1, 0},
        {"watchdog off, nobody in control", 0, 255, 0, 0},
    };
    for (const LossRow& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.watchdog);
        data();
        // Set after start, whose reset of the fake would otherwise come later than the value.
        fakeApplicationServices().controllingInterface.store(row.holder);
        advance(10000);
        EXPECT_TRUE(CQR77ProfibusSupervision_isIn(sup, ePbSupervisionConnectionLost));
        EXPECT_EQ(fakeApplicationServices().watchdogResets.load(), row.resets);
        EXPECT_EQ(fakeApplicationServices().controlReleases.load(), row.releases);
        EXPECT_EQ(alarms(), 1);
        EXPECT_EQ(u8Of(5116), 0);
        if (row.resets != 0) {  // the reset's trace before the loss's
            EXPECT_LT(positionOf(kTracePbWatchdogReset), positionOf(kTracePbSupervisionLost));
        }
        // Each row needs an object of its own. The pointer is cleared because the framework calls
        // TearDown again after the body, which would otherwise destroy the last object twice.
        TearDown();
        sup = nullptr;
    }
}

TEST_F(ProfibusSupervisionTest, ReturnRequestsControlAndReportsARefusal) {
    start(0);
    // No data came before this loss, yet the return requests control, unlike a first contact
    // within the 10 s.
    advance(10000);
    data();
    EXPECT_TRUE(CQR77ProfibusSupervision_isIn(sup, ePbSupervisionConnected));
    EXPECT_EQ(u8Of(5116), 1);
    EXPECT_EQ(fakeApplicationServices().controlRequests.load(), 1);
    EXPECT_EQ(fakeApplicationServices().controllingInterface.load(), 9);
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 14), 0);
    // lost again while a PC takes control: the return's request is refused
    fakeApplicationServices().controllingInterface.store(4);
    fakeApplicationServices().requestControlResult.store(1);
    advance(10000);
    data();
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 14), 1);
    // A refused request is reported but does not undo the connection.
    EXPECT_TRUE(CQR77ProfibusSupervision_isIn(sup, ePbSupervisionConnected));
}

TEST_F(ProfibusSupervisionTest, UnreadableWatchdogSettingKeepsTheResetOff) {
    // Set up by hand because start would give 5126 a readable value.
    fakeServicesReset(1);
    fakeApplicationServicesReset();
    fakeSetU8(5114, 9);
    fakeFail(5126, 12);
    frameworkUseTestClock(1);
    sup = CQR77ProfibusSupervision_Create(nullptr);
    CQR77ProfibusSupervision_startBehavior(sup);
    EXPECT_EQ(sup->watchdogActive, 0);
    // Establishes the connection first, since a loss without it would cause no reset under either
    // setting.
    data();
    advance(10000);
    EXPECT_EQ(fakeApplicationServices().watchdogResets.load(), 0);
}

}  // namespace
