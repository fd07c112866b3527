// The test signals tick by tick across every turning point, as the sixteen
// parameters receive them in their order; a refused write keeps none of the
// others from being made; without a parameter manager the signals advance
// and nothing is written; on its task a tick comes every second.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ControlLoopFixture.h"
#include "platform_test/testapp/CTestSignalGenerator.h"

namespace {

using SignalValues = std::array<std::uint8_t, kTsgSignalCount>;

// Counter, sawtooth, down-counter, triangle, step 3, step 2, step 1, step 1
// after the tick.
struct SignalTickRow {
    int tick;
    SignalValues values;
};

const SignalTickRow kSignalTickRows[] = {
    {1, {1, 1, 10, 1, 3, 2, 1, 1}},
    {2, {2, 2, 9, 2, 6, 4, 2, 2}},
    {10, {10, 10, 1, 10, 30, 20, 10, 10}},
    {11, {11, 0, 0, 10, 33, 22, 11, 11}},    // sawtooth and down-counter wrap, the triangle holds 10
    {12, {12, 1, 10, 9, 36, 24, 12, 12}},
    {21, {21, 10, 1, 0, 63, 42, 21, 21}},
    {22, {22, 0, 0, 0, 66, 44, 22, 22}},     // the triangle holds 0 for a second tick
    {23, {23, 1, 10, 1, 69, 46, 23, 23}},
    {85, {85, 8, 3, 2, 255, 170, 85, 85}},
    {86, {86, 9, 2, 1, 2, 172, 86, 86}},     // 3 x 86 = 258 wraps to 2
    {127, {127, 6, 5, 4, 125, 254, 127, 127}},
    {128, {128, 7, 4, 3, 128, 0, 128, 128}},  // the step-2 value wraps
    {255, {255, 2, 9, 8, 253, 254, 255, 255}},
    {256, {0, 3, 8, 7, 0, 0, 0, 0}},           // the counters wrap
    {257, {1, 4, 7, 6, 3, 2, 1, 1}},
};

class TestSignalTicks : public ControlLoopTest {
protected:
    void SetUp() override {
        ControlLoopTest::SetUp();
        ASSERT_EQ(1, frameworkTaskInit(&task));
        ASSERT_EQ(1, frameworkTaskStart(&task));
        for (std::uint16_t first : {kTsgLine1First, kTsgLine2First}) {
            for (int i = 0; i < kTsgSignalCount; ++i) {
                ASSERT_EQ(0, CParameterManager_addPreWriteObserver(manager, static_cast<std::uint16_t>(first + i),
                                                                   &writes, ControlLoopRecorder::callback));
            }
        }
        generator = CTestSignalGenerator_Create(&task);
        ASSERT_NE(nullptr, generator);
    }
    void TearDown() override {
        CTestSignalGenerator_Destroy(generator);
        frameworkTaskCleanup(&task);
        ControlLoopTest::TearDown();
    }

    SignalValues signals() {
        SignalValues values{};
        CTestSignalGenerator_getSignals(generator, values.data());
        return values;
    }
    // The sixteen writes of a tick as the observers saw them, in order.
    static std::vector<ControlLoopAccess> writesOf(const SignalValues& values) {
        std::vector<ControlLoopAccess> expected;
        for (std::uint16_t first : {kTsgLine1First, kTsgLine2First}) {
            for (int i = 0; i < kTsgSignalCount; ++i) {
                expected.push_back({static_cast<std::uint16_t>(first + i), values[static_cast<std::size_t>(i)]});
            }
        }
        return expected;
    }

    RiCTask task{};
    CTestSignalGenerator* generator = nullptr;
    ControlLoopRecorder writes{1};
};

TEST_F(TestSignalTicks, EveryTurningPointOnBothLinesInTheirOrder) {
    EXPECT_EQ(manager, CTestSignalGenerator_getItsParameterManager(generator)) << "the process's manager";
    int tick = 0;
    for (const SignalTickRow& row : kSignalTickRows) {
        SCOPED_TRACE(row.tick);
        while (tick < row.tick) {
            writes.clear();
            CTestSignalGenerator_nextSignals(generator);
            ++tick;
        }
        EXPECT_EQ(row.values, signals());
        ASSERT_TRUE(writesOf(row.values) == writes.seen());
        for (int i = 0; i < kTsgSignalCount; ++i) {
            EXPECT_EQ(row.values[static_cast<std::size_t>(i)], value8(static_cast<std::uint16_t>(kTsgLine1First + i)));
            EXPECT_EQ(row.values[static_cast<std::size_t>(i)], value8(static_cast<std::uint16_t>(kTsgLine2First + i)));
        }
    }
}

TEST_F(TestSignalTicks, ARefusedWriteKeepsNoneOfTheOthersFromBeingMade) {
    // the down-counter of line 1 and the triangle of line 2 refuse
    ControlLoopRecorder refuse(1, eParamRemoteNotOperational);
    for (std::uint16_t index : {std::uint16_t(kTsgLine1First + 2), std::uint16_t(kTsgLine2First + 3)}) {
        ASSERT_EQ(0, CParameterManager_addPreWriteObserver(manager, index, &refuse, ControlLoopRecorder::callback));
    }
    CTestSignalGenerator_nextSignals(generator);
    CTestSignalGenerator_nextSignals(generator);
    const SignalValues values = signals();
    const std::vector<ControlLoopAccess> seen = writes.seen();
    ASSERT_EQ(32u, seen.size());
    EXPECT_TRUE(writesOf(values) == std::vector<ControlLoopAccess>(seen.begin() + 16, seen.end()));
    EXPECT_EQ(4u, refuse.count());
    EXPECT_EQ(0, value8(kTsgLine1First + 2)) << "refused: the default stays";
    EXPECT_EQ(values[2], value8(kTsgLine2First + 2));
    EXPECT_EQ(values[3], value8(kTsgLine1First + 3));
    EXPECT_EQ(0, value8(kTsgLine2First + 3));
    EXPECT_EQ(values[7], value8(kTsgLine2First + 7)) << "the last write of the tick";
}

TEST_F(TestSignalTicks, WithoutAParameterManagerTheSignalsAdvanceAndNothingIsWritten) {
    CTestSignalGenerator_setItsParameterManager(generator, nullptr);
    for (int i = 0; i < 11; ++i) {
        CTestSignalGenerator_nextSignals(generator);
    }
    EXPECT_EQ((SignalValues{11, 0, 0, 10, 33, 22, 11, 11}), signals());
    EXPECT_EQ(0u, writes.count());
}

TEST_F(TestSignalTicks, OnItsTaskATickEverySecond) {
    ASSERT_EQ(1, CTestSignalGenerator_startBehavior(generator));
    EXPECT_EQ(1, CTestSignalGenerator_isInRunning(generator));
    frameworkTestClockAdvance(999);
    EXPECT_EQ(0u, writes.count());
    frameworkTestClockAdvance(1);
    EXPECT_EQ(16u, writes.count());
    frameworkTestClockAdvance(2000);
    EXPECT_EQ(48u, writes.count());
    EXPECT_EQ((SignalValues{3, 3, 8, 3, 9, 6, 3, 3}), signals());
    // Destroy (on the idle task) ends the ticks
    ASSERT_EQ(1, frameworkTaskWaitIdle(&task, 10000));
    CTestSignalGenerator_Destroy(generator);
    generator = nullptr;
    frameworkTestClockAdvance(5000);
    EXPECT_EQ(48u, writes.count());
}

}  // namespace
