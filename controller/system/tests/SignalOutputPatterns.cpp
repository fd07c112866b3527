/*
 * Runs the signal outputs against simulated GPIO lines and a clock that moves only when a test
 * advances it, then compares sampled levels with computed ones. The outputs are active low, so a
 * line at rest reads 1. After each step of the clock the main task must become idle before a level
 * is read, otherwise the sample may show the state before the step. Tests call start() themselves
 * because some first change the timing or take a line away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "adapter/CAdapter.h"
#include "system/startup/CSignalOutput.h"
#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"
#include "sim/SimBoard.h"
#include "sim/SimGpio.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr int kLine1 = 252;  // output 1
constexpr int kLine2 = 250;  // output 2
// The on times and periods compared below are multiples of this step, so every edge falls exactly
// on a sample.
constexpr long kSampleMs = 50;


// The signal outputs on the framework's main task (its loop in a thread of
// the test), the test clock, and the GPIO lines of a temporary board.
class SignalOutputTest : public ::testing::Test {
protected:
    // The main loop comes first because idle() waits for its task. The clock, the board root and
    // the reset GPIO lines are in place before the objects that use them are created.
    void SetUp() override {
        ASSERT_EQ(1, mainLoop_.start(5000)) << "the main loop runs";
        frameworkUseTestClock(1);
        std::string pattern = testMakeTempFolder("km09-signals");
        ASSERT_FALSE(pattern.empty());
        root_ = pattern;
        ASSERT_EQ(0, simBoardSetRoot(root_));
        simGpioReset();
        adapter = CAdapter_Create(nullptr, 0);
        ASSERT_NE(nullptr, adapter);
        signals = CSignalOutput_Create();
        ASSERT_NE(nullptr, signals);
        CSignalOutput_setItsCAdapter(signals, adapter);
    }
    // Pending events are handled first. The signals go before the adapter they were linked to, and
    // the loop stops before the real clock returns.
    void TearDown() override {
        idle();
        CSignalOutput_Destroy(signals);
        CAdapter_Destroy(adapter);
        mainLoop_.stop();
        frameworkUseTestClock(0);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    void start() { ASSERT_EQ(1, CSignalOutput_startBehavior(signals)); }
    void idle() { ASSERT_EQ(1, frameworkTaskWaitIdle(frameworkMainTask(), 5000)); }
    // Waits until the main task has handled the mode, so a timeline() that follows starts at the
    // beginning of the pattern.
    void setMode(std::uint8_t output, std::uint8_t mode) {
        ASSERT_EQ(0, CSignalOutput_setMode(signals, output, mode));
        idle();
    }

    // The levels of a line at 0, 50, 100, ... ms from now, as '0'/'1'.
    std::string timeline(int line, long totalMs, std::string* other = nullptr, int otherLine = 0) {
        std::string levels;
        // The first sample is taken before the clock moves, so 3000 ms give 60 samples but advance
        // the clock by only 2950 ms. Levels of the other line are appended to whatever its string
        // already holds.
        for (long t = 0; t < totalMs; t += kSampleMs) {
            if (t > 0) {
                frameworkTestClockAdvance(kSampleMs);
                idle();
            }
            levels += static_cast<char>('0' + simGpioLevel(line));
            if (other != nullptr) {
                *other += static_cast<char>('0' + simGpioLevel(otherLine));
            }
        }
        return levels;
    }

    // The expected levels: active (0) while (t mod period) < activeMs.
    static std::string pattern(long totalMs, long periodMs, long activeMs) {
        std::string levels;
        for (long t = 0; t < totalMs; t += kSampleMs) {
            // With a period of 1000 and 100 active, the samples at 0 and 50 are '0' and the next
            // eighteen are '1'. The sample at exactly activeMs is already at rest.
            levels += (t % periodMs) < activeMs ? '0' : '1';
        }
        return levels;
    }

    CAdapter* adapter = nullptr;
    CSignalOutput* signals = nullptr;

private:
    FrameworkMainLoopThread mainLoop_;
    std::string root_;
};

TEST_F(SignalOutputTest, StartOpensBothLinesAsOutputsAtRest) {
    start();
    EXPECT_EQ("low", simGpioDirection(kLine1));
    EXPECT_EQ("low", simGpioDirection(kLine2));
    EXPECT_EQ("252\n", simGpioExportText());  // line 250 first, then 252
    EXPECT_EQ(1, simGpioLevel(kLine1));
    EXPECT_EQ(1, simGpioLevel(kLine2));
    EXPECT_EQ("in\n", simGpioDirection(207));  // the power-fail input is not the outputs' business
}

// One mode on one output with the pattern expected there; activeMs has no effect when periodMs is
// 0.
struct ModeCase {
    std::uint8_t output;
    std::uint8_t mode;
    long periodMs;  // 0: steady at rest
    long activeMs;
};

TEST_F(SignalOutputTest, ModesGiveTheirPatternsOnTheSelectedOutput) {
    start();
    // The three flash modes share one pattern. The steady modes, on as well as off, and the
    // unknown values 7 and 255 all expect the line at rest.
    const ModeCase cases[] = {
        {1, eSignalModeBlink, 1000, 500}, {2, eSignalModeBlink, 1000, 500},
        {1, eSignalModeFlash1, 1000, 100}, {2, eSignalModeFlash2, 1000, 100}, {1, eSignalModeFlash3, 1000, 100},
        {1, eSignalModeOff, 0, 0},        {2, eSignalModeOn, 0, 0},          {1, 7, 0, 0},
        {2, 255, 0, 0},
    };
    // The cases follow one another on the same object, so each also checks that nothing of the
    // mode before it remains on either line.
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "output " << int(c.output) << " mode " << int(c.mode));
        setMode(c.output, c.mode);
        const int selected = c.output == 1 ? kLine1 : kLine2;
        const int other = c.output == 1 ? kLine2 : kLine1;
        std::string otherLevels;
        std::string levels = timeline(selected, 3000, &otherLevels, other);
        EXPECT_EQ(c.periodMs == 0 ? std::string(60, '1') : pattern(3000, c.periodMs, c.activeMs), levels);
        EXPECT_EQ(std::string(60, '1'), otherLevels);
    }
}

TEST_F(SignalOutputTest, SwitchingModesLeavesThePreviousOutputAtRest) {
    start();
    setMode(1, eSignalModeBlink);
    // 200 ms lies within the 500 ms active half, so output 1 is active when the mode moves to
    // output 2 and has to be put back to rest.
    frameworkTestClockAdvance(200);
    idle();
    EXPECT_EQ(0, simGpioLevel(kLine1));
    setMode(2, eSignalModeFlash1);
    EXPECT_EQ(1, simGpioLevel(kLine1));
    EXPECT_EQ(0, simGpioLevel(kLine2));
    std::string line1;
    EXPECT_EQ(pattern(2000, 1000, 100), timeline(kLine2, 2000, &line1, kLine1));
    EXPECT_EQ(std::string(40, '1'), line1);
    setMode(2, eSignalModeOff);
    EXPECT_EQ(std::string(40, '1'), timeline(kLine2, 2000, &line1, kLine1));
}

TEST_F(SignalOutputTest, RepeatedModeRestartsThePattern) {
    start();
    setMode(1, eSignalModeBlink);
    frameworkTestClockAdvance(700);  // in the resting half
    idle();
    EXPECT_EQ(1, simGpioLevel(kLine1));
    setMode(1, eSignalModeBlink);
    // Had the old pattern run on from 700 ms, the first 300 ms would be at rest; a restart begins
    // with the active half.
    EXPECT_EQ(pattern(2000, 1000, 500), timeline(kLine1, 2000));
}

TEST_F(SignalOutputTest, TimingNeedsAPeriodAboveFiveOnTimes) {
    // Result 1 means refused. The period must be more than five times the on time: 100 needs 501,
    // and 13107 fails even with the largest 16-bit period because 5 x 13107 is exactly 65535. An
    // on time of 0 is refused as well, although a period of 1 is above 5 x 0.
    const struct {
        std::uint16_t onTime;
        std::uint16_t period;
        int result;
    } cases[] = {{100, 500, 1}, {100, 501, 0}, {0, 0, 1}, {0, 1, 1}, {13107, 65535, 1}, {100, 100, 1}, {50, 600, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, CSignalOutput_setTiming(signals, c.onTime, c.period)) << c.onTime << "/" << c.period;
    }
    // the last accepted timing counts: 50 ms of 600 ms, blink 300/300
    start();
    setMode(1, eSignalModeFlash1);
    // 48 samples over four periods, each with a single active sample.
    EXPECT_EQ(pattern(2400, 600, 50), timeline(kLine1, 2400));
    setMode(1, eSignalModeBlink);
    EXPECT_EQ(pattern(2400, 600, 300), timeline(kLine1, 2400));
}

TEST_F(SignalOutputTest, SetOutputRefusesBadOutputsAndLevelsWithoutWriting) {
    start();
    const struct {
        std::uint8_t output;
        std::uint8_t level;
        int result;
    } cases[] = {{3, 1, 1}, {0, 0, 1}, {1, 2, 1}, {2, 255, 1}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    for (const auto& c : cases) {
        const int before1 = simGpioLevel(kLine1);
        const int before2 = simGpioLevel(kLine2);
        EXPECT_EQ(c.result, CSignalOutput_setOutput(signals, c.output, c.level));
        if (c.result != 0) {
            EXPECT_EQ(before1, simGpioLevel(kLine1));
            EXPECT_EQ(before2, simGpioLevel(kLine2));
        } else {
            // Read without idle() in between, so setOutput must have set the line by the time it
            // returns.
            EXPECT_EQ(c.level, simGpioLevel(c.output == 1 ? kLine1 : kLine2));
        }
    }
}

TEST_F(SignalOutputTest, OutputThatCannotBeOpenedRefusesEveryMode) {
    // Removed before start(), which is when the lines are opened.
    simGpioRemoveLine(kLine2);
    start();
    EXPECT_EQ(1, simGpioLevel(kLine1));  // the other output rests all the same
    for (std::uint8_t mode = 0; mode <= 5; ++mode) {
        // Output 1 has a working line, yet its modes are refused too, because one output that
        // failed to open blocks them all.
        EXPECT_EQ(1, CSignalOutput_setMode(signals, 1, mode));
    }
    EXPECT_EQ(std::string(20, '1'), timeline(kLine1, 1000));
    EXPECT_EQ(1, CSignalOutput_setOutput(signals, 2, 0));
}

}  // namespace
