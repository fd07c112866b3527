// Interval and task measurement on a clock the test moves: minimum, average
// and maximum, the smoothing, wrap-around and the printed lines.

#include <gtest/gtest.h>

#include <string>

#include "base/CTaskMeasurement.h"
#include "base/CTimeMeasurement.h"

namespace {

timespec gNow;

void testClock(timespec* now) { *now = gNow; }

// Adds in 64 bits and carries whole seconds over. From the start at 999999000 ns, 2000 ns more
// gives 1000001000, so one second is added and 1000 ns remain.
void advanceNs(std::uint64_t nanoseconds) {
    std::uint64_t total = static_cast<std::uint64_t>(gNow.tv_nsec) + nanoseconds;
    gNow.tv_sec += static_cast<time_t>(total / 1000000000u);
    gNow.tv_nsec = static_cast<long>(total % 1000000000u);
}

class MeasurementTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow.tv_sec = 1000;
        gNow.tv_nsec = 999999000;  // close to a second boundary
        CTimeMeasurement_setClock(testClock);
    }
    // The test clock must not outlast the test: MeasurementClock below sets no clock and needs one
    // that moves by itself.
    void TearDown() override { CTimeMeasurement_setClock(nullptr); }

    static void measure(CTimeMeasurement* m, std::uint64_t nanoseconds) {
        CTimeMeasurement_start(m);
        advanceNs(nanoseconds);
        CTimeMeasurement_stop(m);
    }
};

// The minimum starts at 4294967295, the largest 32-bit value, so that a first interval can lower
// it. Numbers are printed right-aligned in 10 places.
TEST_F(MeasurementTest, FreshRecordPrintsNoMinimum) {
    CTimeMeasurement m;
    CTimeMeasurement_Init(&m);
    testing::internal::CaptureStdout();
    CTimeMeasurement_print(&m);
    EXPECT_EQ("CTimeMeasurement min=4294967295ns avg=         0ns max=         0ns\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(MeasurementTest, MinimumAverageAndMaximumOfIntervals) {
    CTimeMeasurement* m = CTimeMeasurement_Create();
    ASSERT_NE(nullptr, m);
    struct Step {
        std::uint64_t interval;
        std::uint32_t average;
    };
    // The first interval becomes the average; after that each new one counts for a hundredth:
    // (20000 + 99 * 10000) / 100 = 10100, then (30000 + 99 * 10100) / 100 = 10299.
    const Step steps[] = {{10000, 10000}, {20000, 10100}, {30000, 10299}};
    for (const Step& step : steps) {
        measure(m, step.interval);
        EXPECT_EQ(step.interval, CTimeMeasurement_getLastTime(m));
        EXPECT_EQ(step.average, m->average) << step.interval;
    }
    EXPECT_EQ(10000u, m->minimum);
    EXPECT_EQ(30000u, m->maximum);
    EXPECT_EQ(3u, m->count);
    testing::internal::CaptureStdout();
    CTimeMeasurement_print(m);
    EXPECT_EQ("CTimeMeasurement min=     10000ns avg=     10299ns max=     30000ns\n",
              testing::internal::GetCapturedStdout());
    CTimeMeasurement_reset(m);
    EXPECT_EQ(0u, m->count);
    EXPECT_EQ(4294967295u, m->minimum);
    CTimeMeasurement_Destroy(m);
    CTimeMeasurement_Destroy(nullptr);
}

TEST_F(MeasurementTest, StartWithoutStopLeavesTheLastIntervalZero) {
    CTimeMeasurement m;
    CTimeMeasurement_Init(&m);
    measure(&m, 5000);
    // The start has to clear the 5000 ns of the finished interval, or an unfinished one would seem
    // to have a length.
    CTimeMeasurement_start(&m);
    advanceNs(7000);
    EXPECT_EQ(0u, CTimeMeasurement_getLastTime(&m));
}

TEST_F(MeasurementTest, LongAveragesDoNotOverflow) {
    // 99 times an average of 100 ms does not fit 32 bits
    CTimeMeasurement m;
    CTimeMeasurement_Init(&m);
    for (int i = 0; i < 5; ++i) {
        measure(&m, 100000000);
    }
    EXPECT_EQ(100000000u, m.average);
    // The new average is (200000000 + 99 * 100000000) / 100 = 101000000; the sum, 10100000000, is
    // more than 32 bits can hold.
    measure(&m, 200000000);
    EXPECT_EQ(101000000u, m.average);
    EXPECT_EQ(4000000000u, CTimeMeasurement_smooth(4000000000u, 4000000000u));
}

// The interval is kept modulo 2^32 ns, about 4.29 s, so of 4294968796 ns just 1500 are left.
TEST_F(MeasurementTest, IntervalsOfMoreThan32BitsWrap) {
    CTimeMeasurement m;
    CTimeMeasurement_Init(&m);
    measure(&m, 4294967296ull + 1500);  // 2^32 ns + 1.5 us
    EXPECT_EQ(1500u, CTimeMeasurement_getLastTime(&m));
}

// A cycle runs from one start of work to the next, so it is the former work time plus the sleep:
// 2000 + 8000 = 10000, later 4000 + 18000 = 22000.
TEST_F(MeasurementTest, TaskMeasuresWorkSleepAndCycle) {
    CTaskMeasurement* t = CTaskMeasurement_Create();
    ASSERT_NE(nullptr, t);
    // first cycle: no sleep measured yet
    CTaskMeasurement_startWork(t);
    advanceNs(2000);
    CTaskMeasurement_stopWork(t);
    EXPECT_EQ(0u, CTaskMeasurement_getLastSleepTime(t));
    EXPECT_EQ(0u, CTaskMeasurement_getCycleTime(t));
    EXPECT_EQ(2000u, CTaskMeasurement_getLastWorkTime(t));
    EXPECT_EQ(2000u, CTaskMeasurement_getAverageWorkTime(t));
    // second cycle
    advanceNs(8000);
    CTaskMeasurement_startWork(t);
    advanceNs(4000);
    CTaskMeasurement_stopWork(t);
    EXPECT_EQ(8000u, CTaskMeasurement_getLastSleepTime(t));
    EXPECT_EQ(8000u, CTaskMeasurement_getAverageSleepTime(t));
    EXPECT_EQ(10000u, CTaskMeasurement_getCycleTime(t));
    EXPECT_EQ(4000u, CTaskMeasurement_getLastWorkTime(t));
    EXPECT_EQ(2020u, CTaskMeasurement_getAverageWorkTime(t));  // (4000 + 99 * 2000) / 100
    // third cycle
    advanceNs(18000);
    CTaskMeasurement_startWork(t);
    // Stops without moving the clock, so the work time is 0 and its average falls to 99 * 2020 /
    // 100 = 1999.8, cut to 1999 in the printed line.
    CTaskMeasurement_stopWork(t);
    EXPECT_EQ(18000u, CTaskMeasurement_getLastSleepTime(t));
    EXPECT_EQ(8100u, CTaskMeasurement_getAverageSleepTime(t));
    EXPECT_EQ(22000u, CTaskMeasurement_getCycleTime(t));
    testing::internal::CaptureStdout();
    CTaskMeasurement_print(t);
    EXPECT_EQ("CTaskMeasurement avg=      8100ns sleep=     18000ns || work=         0ns avg=      1999ns\n",
              testing::internal::GetCapturedStdout());
    CTaskMeasurement_Destroy(t);
    CTaskMeasurement_Destroy(nullptr);
}

TEST(MeasurementClock, RealClockMeasuresRealTime) {
    CTimeMeasurement m;
    CTimeMeasurement_Init(&m);
    CTimeMeasurement_start(&m);
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
    CTimeMeasurement_stop(&m);
    // The lower bound is the sleep itself; the upper one, 1 s, is wide so that a busy machine does
    // not fail the test.
    EXPECT_GE(CTimeMeasurement_getLastTime(&m), 1000000u);
    EXPECT_LT(CTimeMeasurement_getLastTime(&m), 1000000000u);
}

}  // namespace
