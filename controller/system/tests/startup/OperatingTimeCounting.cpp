// The RF-on time counter and the operating-hour counter on the test clock:
// when they write their parameters and backups, resets by command
// parameter, and how they continue after a restart.

#include <cstdio>

#include "system/counters/COperatingHourCounter.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/counters/OperatingTimeCounterDefs.h"
#include "model/ParameterManagerDefs.h"
#include "SystemServicesTestSupport.h"

namespace {

// Drives both counters with the test clock and reads their counts back as parameters. Tests preset
// the stored values first, create the counters next, and then move the clock with seconds(), which
// waits until the counters have taken the ticks. The RF-on counter is the package's single object,
// while the hour counter belongs to the fixture, which destroys it in TearDown and restart(). A
// restart replaces the parameter manager, so the counters have to be created again after it.
class OperatingTime : public SystemServicesTest {
protected:
    void SetUp() override {
        SystemServicesTest::SetUp();
        manager = CParameterManager_getInstance();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override {
        // Goes before the base class takes the services down, since the hour counter writes
        // parameters. The RF-on counter is left to that take-down.
        COperatingHourCounter_Destroy(hours);
        hours = nullptr;
        SystemServicesTest::TearDown();
    }

    COperatingTimeCounter* rfCounter() {
        COperatingTimeCounter* counter = COperatingTimeCounter_getInstance();
        EXPECT_NE(nullptr, counter);
        return counter;
    }
    // The fixture keeps only one pointer, so a second counter may be created only after the first
    // was destroyed, as restart() does.
    COperatingHourCounter* hourCounter() {
        hours = COperatingHourCounter_Create(nullptr);
        EXPECT_NE(nullptr, hours);
        EXPECT_EQ(1, COperatingHourCounter_startBehavior(hours));
        return hours;
    }
    // Moves the test clock on in steps of a second and lets every counter take what came.
    void seconds(long count) {
        for (long i = 0; i < count; ++i) {
            // One call per second and not one large jump, since the counters are tested tick by
            // tick: seconds(60) gives sixty steps of 1000 ms.
            frameworkTestClockAdvance(1000);
        }
        settle();
    }
    void settle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }
    void rfOn() {
        // Expects 0 also when RF is already on, which
        // ShortRfOnCountsOneCycleAndRfOnWhileOnCountsNone makes use of.
        ASSERT_EQ(0, COperatingTimeCounter_start(COperatingTimeCounter_getInstance()));
        settle();
    }
    void rfOff() {
        ASSERT_EQ(0, COperatingTimeCounter_stop(COperatingTimeCounter_getInstance()));
        settle();
    }
    std::uint32_t value(std::uint16_t index) { return readParameter<std::uint32_t>(manager, index); }
    // Serves for cycle counts as well as for minutes. Tests call it before the counter is created,
    // so that the counter begins with these values.
    void preset(std::uint16_t index, std::uint32_t minutes) {
        ASSERT_EQ(0, writeParameter<std::uint32_t>(manager, index, minutes));
    }
    // Waits after the write, so a reset has been carried out before the caller reads the counts.
    // The returned value is only the answer to the write.
    int command(std::uint16_t index, std::uint8_t value) {
        int result = writeParameter<std::uint8_t>(manager, index, value);
        settle();
        return result;
    }
    // A process restart: every service goes, a new parameter manager loads
    // what the segments stored.
    void restart() {
        settle();
        COperatingHourCounter_Destroy(hours);
        // Cleared so that TearDown does not destroy the same counter again if the test makes no
        // new one.
        hours = nullptr;
        takeDown();
        // The earlier manager is gone with the take-down, so the pointer used by value() and
        // preset() has to be fetched anew.
        manager = CParameterManager_getInstance();
        ASSERT_NE(nullptr, manager);
    }

    CParameterManager* manager = nullptr;
    COperatingHourCounter* hours = nullptr;
};

TEST_F(OperatingTime, RfOnTimeIsWrittenOnTheSixtiethSecondAndEachRfOnCountsACycle) {
    rfCounter();
    rfOn();
    EXPECT_EQ(1U, value(kParamVuvudCycleCount));
    seconds(59);
    EXPECT_EQ(0U, value(kParamVuvudOnTime)) << "nothing after 59 ticks";
    seconds(1);
    EXPECT_EQ(1U, value(kParamVuvudOnTime));
    EXPECT_EQ(0U, value(kParamVuvudOnTimeBackup)) << "no backup before the hour";
    rfOff();
    // Would add two minutes if the counter went on without RF.
    seconds(120);
    EXPECT_EQ(1U, value(kParamVuvudOnTime)) << "no counting while RF is off";
}

TEST_F(OperatingTime, PartialMinutesOfSeveralRfOnPeriodsAddUp) {
    rfCounter();
    rfOn();
    seconds(30);
    rfOff();
    seconds(45);
    rfOn();
    // 30 seconds from the first period and 29 from this one make 59; the 45 seconds between them
    // do not count. The next second completes the minute.
    seconds(29);
    EXPECT_EQ(0U, value(kParamVuvudOnTime));
    seconds(1);
    EXPECT_EQ(1U, value(kParamVuvudOnTime));
    EXPECT_EQ(2U, value(kParamVuvudCycleCount));
}

TEST_F(OperatingTime, ShortRfOnCountsOneCycleAndRfOnWhileOnCountsNone) {
    rfCounter();
    rfOn();
    // A second start without a stop in between is accepted but is no new cycle.
    rfOn();
    rfOff();
    EXPECT_EQ(1U, value(kParamVuvudCycleCount));
    rfOn();
    rfOff();
    EXPECT_EQ(2U, value(kParamVuvudCycleCount));
}

TEST_F(OperatingTime, BackupsAreWrittenOnTheFullHourOnly) {
    struct Case {
        std::uint32_t startMinutes;
        std::uint32_t expectedBackup;
    };
    // Each case counts exactly one minute: 59 becomes 60 and 119 becomes 120, both full hours,
    // while 58 and 60 end at 59 and 61 and write no backup.
    const Case cases[] = {{58, 0}, {59, 60}, {119, 120}, {60, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startMinutes);
        preset(kParamVuvudOnTime, c.startMinutes);
        // All four values are set in every case, because the restart at the end carries the stored
        // ones over into the next.
        preset(kParamVuvudOnTimeBackup, 0);
        preset(kParamVuvudCycleCount, 6);
        preset(kParamVuvudCycleCountBackup, 0);
        rfCounter();
        rfOn();
        seconds(60);
        rfOff();
        EXPECT_EQ(c.startMinutes + 1, value(kParamVuvudOnTime));
        EXPECT_EQ(c.expectedBackup, value(kParamVuvudOnTimeBackup));
        // The cycle count goes from 6 to 7 as RF comes on, and its backup is written together with
        // that of the on time.
        EXPECT_EQ(c.expectedBackup == 0 ? 0U : 7U, value(kParamVuvudCycleCountBackup));
        restart();
    }
}

TEST_F(OperatingTime, ZeroCountsContinueFromTheirBackups) {
    // The counts themselves are left at 0, so the counter takes up the backups: 120 minutes become
    // 121 and 7 cycles become 8.
    preset(kParamVuvudOnTimeBackup, 120);
    preset(kParamVuvudCycleCountBackup, 7);
    rfCounter();
    rfOn();
    EXPECT_EQ(8U, value(kParamVuvudCycleCount));
    seconds(60);
    EXPECT_EQ(121U, value(kParamVuvudOnTime));
}

TEST_F(OperatingTime, ResetCommandsClearTheirCounterAndFallBackToZero) {
    preset(kParamVuvudOnTime, 5);
    preset(kParamVuvudOnTimeBackup, 4);
    preset(kParamVuvudCycleCount, 9);
    preset(kParamVuvudCycleCountBackup, 8);
    rfCounter();
    EXPECT_EQ(0, command(kParamVuvudOnTimeReset, 0));
    EXPECT_EQ(5U, value(kParamVuvudOnTime)) << "0 changes nothing";
    EXPECT_EQ(0, command(kParamVuvudOnTimeReset, 1));
    // The command parameter returns to 0 once the reset is done, so the same command can be given
    // again.
    EXPECT_EQ(0, readParameter<std::uint8_t>(manager, kParamVuvudOnTimeReset));
    EXPECT_EQ(0U, value(kParamVuvudOnTime));
    // The backup has to be cleared too, or a count of 0 would continue from it at the next start.
    EXPECT_EQ(0U, value(kParamVuvudOnTimeBackup));
    EXPECT_EQ(9U, value(kParamVuvudCycleCount));
    EXPECT_EQ(0, command(kParamVuvudCycleCountReset, 1));
    EXPECT_EQ(0, readParameter<std::uint8_t>(manager, kParamVuvudCycleCountReset));
    EXPECT_EQ(0U, value(kParamVuvudCycleCount));
    EXPECT_EQ(0U, value(kParamVuvudCycleCountBackup));
    EXPECT_EQ(eParamOutOfRange, command(kParamVuvudOnTimeReset, 2));
}

TEST_F(OperatingTime, ResetWhileCountingStartsTheMinuteAnew) {
    rfCounter();
    rfOn();
    seconds(45);
    EXPECT_EQ(0, command(kParamVuvudOnTimeReset, 1));
    // With the 45 seconds from before the reset still counted, the minute would be full after 15
    // of these.
    seconds(59);
    EXPECT_EQ(0U, value(kParamVuvudOnTime)) << "the seconds before the reset are gone";
    seconds(1);
    EXPECT_EQ(1U, value(kParamVuvudOnTime));
}

TEST_F(OperatingTime, OperatingHoursCountEveryMinuteWithTheBackupOnTheHour) {
    preset(kParamOperatingHours, 58);
    hourCounter();
    seconds(60);
    EXPECT_EQ(59U, value(kParamOperatingHours));
    EXPECT_EQ(0U, value(kParamOperatingHoursBackup));
    seconds(60);
    EXPECT_EQ(60U, value(kParamOperatingHours));
    EXPECT_EQ(60U, value(kParamOperatingHoursBackup));
    seconds(60);
    EXPECT_EQ(61U, value(kParamOperatingHours));
    // Stays at 60 until the next full hour, although the count has moved on to 61.
    EXPECT_EQ(60U, value(kParamOperatingHoursBackup));
    EXPECT_EQ(0, command(kParamOperatingHourReset, 1));
    EXPECT_EQ(0U, value(kParamOperatingHours));
    EXPECT_EQ(0U, value(kParamOperatingHoursBackup));
    EXPECT_EQ(0, readParameter<std::uint8_t>(manager, kParamOperatingHourReset));
    seconds(60);
    EXPECT_EQ(1U, value(kParamOperatingHours));
}

TEST_F(OperatingTime, CountsContinueAcrossRestarts) {
    hourCounter();
    rfCounter();
    rfOn();
    // Three minutes for both counters, as RF is on all the time. After the restart one more minute
    // brings each to 4, and the second RF-on makes the cycle count 2.
    seconds(180);
    rfOff();
    EXPECT_EQ(3U, value(kParamOperatingHours));
    EXPECT_EQ(3U, value(kParamVuvudOnTime));
    restart();
    hourCounter();
    rfCounter();
    rfOn();
    seconds(60);
    EXPECT_EQ(4U, value(kParamOperatingHours)) << "from the SRAM segment";
    EXPECT_EQ(4U, value(kParamVuvudOnTime));
    EXPECT_EQ(2U, value(kParamVuvudCycleCount));
}

TEST_F(OperatingTime, LostSramCountsContinueFromTheFlashBackups) {
    preset(kParamOperatingHours, 59);
    hourCounter();
    seconds(60);
    ASSERT_EQ(60U, value(kParamOperatingHoursBackup));
    // Stores the flash segment now, so the backup of 60 is in its file before the SRAM file is
    // lost.
    ASSERT_EQ(0, CParameterManager_syncSegments(manager, kSegmentFlash));
    settle();
    COperatingHourCounter_Destroy(hours);
    hours = nullptr;
    restart();
    // Removed while a manager is running; the next restart then finds no file to load the
    // operating hours from.
    std::remove(host("./param/sram/CSRAMSegment.1").c_str());
    restart();
    // Read before the hour counter exists: the parameter alone does not fall back to its backup.
    // The counter does so when it starts, and its first minute gives 61.
    EXPECT_EQ(0U, value(kParamOperatingHours)) << "the SRAM segment is gone";
    hourCounter();
    seconds(60);
    EXPECT_EQ(61U, value(kParamOperatingHours));
}

}  // namespace
