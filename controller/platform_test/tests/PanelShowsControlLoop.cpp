// The panel on the virtual clock: its banner, the set-point cycle every
// 10 s with the step that the range check refuses, one status line per
// change of 1001 or 1002 (none for level 9, a refused or an unchanged
// write), the write-protect flags that refuse its step, a flood of changes
// while it is held up, and a build text that cannot be read or fills the
// whole value.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ControlLoopFixture.h"
#include "platform_test/testapp/CPanel.h"
#include "platform_test/testapp/ControlLoopParameters.h"
#include "platform_test/testapp/TestApplicationEvents.h"
#include "testsupport/StdoutCapture.h"

namespace {

// The status lines in a captured text (each ends in a carriage return, or
// with a line period in a line feed).
std::vector<std::string> panelLines(const std::string& text, char end = '\r') {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find("CPanel: setpoint@", from);
        if (at == std::string::npos) {
            return lines;
        }
        const std::size_t last = text.find(end, at);
        lines.push_back(text.substr(at, last == std::string::npos ? std::string::npos : last - at + 1));
        from = at + 1;
    }
}

std::string panelLine(int setPoint, int actual, char end = '\r') {
    char line[80];
    std::snprintf(line, sizeof line, "CPanel: setpoint@1001(%4d), actualvalue@1002(%4d)%c", setPoint, actual, end);
    return line;
}

class PanelShowsControlLoop : public ControlLoopTest {
protected:
    void TearDown() override {
        CPanel_Destroy(panel);
        ControlLoopTest::TearDown();
    }

    // Starts the panel; what it prints until the test ends is captured.
    void start(long linePeriodMs = 0) {
        panel = CPanel_Create(nullptr);
        ASSERT_NE(nullptr, panel);
        CPanel_setItsParameterManager(panel, manager);
        CPanel_setLinePeriod(panel, linePeriodMs);
        ASSERT_EQ(1, CPanel_startBehavior(panel));
    }
    void idle() { ASSERT_EQ(1, frameworkTaskWaitIdle(&panel->ric_task, 10000)); }

    CPanel* panel = nullptr;
};

TEST_F(PanelShowsControlLoop, TheBannerNamesTheBuildAndNoLineFollowsBeforeAChange) {
    std::uint8_t text[kVectorSize] = {};
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, "Jun 10 2010 13:10:33 161:15735M", text));
    ASSERT_EQ(0, CParameterManager_setValue(manager, kPanelParamBuildText, 1, text, kVectorSize));
    StdoutCapture out;
    start();
    idle();
    const std::string printed = out.text();
    const std::regex banner(
        "\n\n== V I S U A L I Z A T I O N ==\n=== [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} ===\n\n"
        "15735\n161:15735M\nJun 10 2010 13:10:33 161:15735M\n");
    EXPECT_TRUE(std::regex_match(printed, banner)) << printed;
    EXPECT_EQ(1, CPanel_isInVisualizing(panel));
}

// One row per 10 s step from the start: the value that stands in 1001
// afterwards and whether a line shows it.
struct PanelStepRow {
    std::uint16_t step;      // the panel's step value
    std::uint16_t setPoint;  // 1001 afterwards
    bool line;
};

const PanelStepRow kPanelStepRows[] = {
    {77, 77, true}, {100, 100, true}, {50, 50, true},
    {1234, 50, false},  // above the limit 1000: refused, the set point stays
    {0, 0, true}, {77, 77, true}, {100, 100, true},
};

TEST_F(PanelShowsControlLoop, EveryTenSecondsTheNextSetPointOfTheCycleAndItsLine) {
    ASSERT_EQ(0, write16Internal(kParamActualValue, 42));
    StdoutCapture out;
    start();
    std::vector<std::string> expected;
    for (const PanelStepRow& row : kPanelStepRows) {
        SCOPED_TRACE(row.step);
        const std::uint16_t before = panel->setPointStep;
        frameworkTestClockAdvance(9999);
        idle();
        EXPECT_EQ(before, panel->setPointStep) << "not before 10 s";
        frameworkTestClockAdvance(1);
        idle();
        EXPECT_EQ(row.step, panel->setPointStep);
        EXPECT_EQ(row.setPoint, value16(kParamSetPoint));
        EXPECT_EQ(row.setPoint, panel->setPoint) << "read back";
        if (row.line) {
            expected.push_back(panelLine(row.setPoint, 42));
        }
    }
    EXPECT_EQ(expected, panelLines(out.text()));
}

TEST_F(PanelShowsControlLoop, TheCycleGoesOnFromAnyValue) {
    const std::uint16_t kRows[][2] = {{0, 77}, {77, 100}, {100, 50}, {50, 1234}, {1234, 0}, {1, 100}, {1000, 100}};
    for (const auto& row : kRows) {
        EXPECT_EQ(row[1], CPanel_nextSetPointStep(row[0])) << row[0];
    }
}

TEST_F(PanelShowsControlLoop, ALinePerChangeRightAlignedAndNoneForLevel9OrAnotherIndex) {
    StdoutCapture out;
    start();
    EXPECT_EQ(0, write16(kParamActualValue, 5));
    idle();
    EXPECT_EQ(0, write16(kParamSetPoint, 999));
    idle();
    EXPECT_EQ(0, write16(kParamActualValue, 65535));  // five digits widen the field
    idle();
    EXPECT_EQ(0, write16(kParamActualValue, 65535));  // unchanged: no line
    EXPECT_EQ(0, write16Internal(kParamActualValue, 7));  // level 9: no line, the field keeps 65535
    idle();
    evPanelParameterChanged* other = evPanelParameterChanged_Create(4000);
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(1, frameworkSendEvent(&panel->ric_reactive, &other->ric_event, nullptr));
    idle();
    const std::vector<std::string> expected = {panelLine(0, 5), panelLine(999, 5), panelLine(999, 65535),
                                               panelLine(999, 65535)};
    EXPECT_EQ(expected, panelLines(out.text()));
    EXPECT_EQ("CPanel: setpoint@1001( 999), actualvalue@1002(65535)\r", expected[3]);
}

// The console's line period: a change after a quiet period or of the set
// point at once, the actual value's changes within a period as one line of
// the latest values at its end,
// nothing for a period without a change; every line a full one.
TEST_F(PanelShowsControlLoop, WithALinePeriodAFloodOfChangesShowsAtMostOneLinePerPeriod) {
    StdoutCapture out;
    start(kPanelConsoleLinePeriodMs);
    EXPECT_EQ(0, write16(kParamActualValue, 1));
    idle();
    EXPECT_FALSE(panel->lineHeld) << "the first change is shown at once";
    EXPECT_EQ(0, write16(kParamSetPoint, 9));
    idle();
    for (std::uint16_t value = 2; value <= 50; ++value) {
        EXPECT_EQ(0, write16(kParamActualValue, value));
    }
    idle();
    frameworkTestClockAdvance(kPanelConsoleLinePeriodMs - 1);
    idle();
    EXPECT_TRUE(panel->lineHeld) << "held until the period ends";
    frameworkTestClockAdvance(1);
    idle();
    frameworkTestClockAdvance(3 * kPanelConsoleLinePeriodMs);
    idle();
    EXPECT_EQ(0, write16(kParamActualValue, 51));
    idle();
    const std::vector<std::string> expected = {panelLine(0, 1, '\n'), panelLine(9, 1, '\n'), panelLine(9, 50, '\n'),
                                               panelLine(9, 51, '\n')};
    const std::string printed = out.text();
    EXPECT_EQ(expected, panelLines(printed, '\n'));
    EXPECT_EQ(std::string::npos, printed.find('\r')) << "no line waits at its start for the next output";
}

// With a line period a line whose text is the one shown last is not shown
// again: a value that went away and came back within the period, a set
// point written with the value it holds.
TEST_F(PanelShowsControlLoop, WithALinePeriodALineComesOnlyWhenItsTextChanged) {
    StdoutCapture out;
    start(kPanelConsoleLinePeriodMs);
    EXPECT_EQ(0, write16(kParamActualValue, 5));
    idle();
    EXPECT_EQ(0, write16(kParamActualValue, 6));
    EXPECT_EQ(0, write16(kParamActualValue, 5));
    idle();
    frameworkTestClockAdvance(kPanelConsoleLinePeriodMs);
    idle();
    EXPECT_FALSE(panel->lineHeld);
    frameworkTestClockAdvance(kPanelConsoleLinePeriodMs);
    idle();
    EXPECT_EQ(0, write16(kParamActualValue, 7));
    idle();
    const std::vector<std::string> expected = {panelLine(0, 5, '\n'), panelLine(0, 7, '\n')};
    EXPECT_EQ(expected, panelLines(out.text(), '\n'));
}

// The set point's write-lock mask is 9: the flags that share a bit with it
// refuse the panel's step (level 7); a privileged write (level 8) passes.
struct PanelProtectRow {
    std::uint8_t flags;
    bool stepped;
};
const PanelProtectRow kPanelProtectRows[] = {{0x01, false}, {0x08, false}, {0x09, false}, {0x02, true}, {0x00, true}};

TEST_F(PanelShowsControlLoop, WriteProtectFlagsRefuseTheStepAsTheLockMaskSays) {
    StdoutCapture out;
    start();
    std::size_t lines = 0;
    for (const PanelProtectRow& row : kPanelProtectRows) {
        SCOPED_TRACE(static_cast<int>(row.flags));
        // every row steps from 0 to 77
        CParameterManager_clearWriteProtectFlags(manager, 0xFF);
        ASSERT_EQ(0, write16Internal(kParamSetPoint, 0));
        panel->setPointStep = 0;
        CParameterManager_setWriteProtectFlags(manager, row.flags);
        frameworkTestClockAdvance(10000);
        idle();
        EXPECT_EQ(kPanelStepFirst, panel->setPointStep);
        EXPECT_EQ(row.stepped ? kPanelStepFirst : 0, value16(kParamSetPoint));
        EXPECT_EQ(row.stepped ? kPanelStepFirst : 0, panel->setPoint) << "read back";
        lines += row.stepped ? 1 : 0;
    }
    CParameterManager_setWriteProtectFlags(manager, 0x09);
    const std::uint16_t privileged = 321;
    EXPECT_EQ(0, CParameterManager_setValuePrivileged(manager, kParamSetPoint, 1, &privileged, sizeof privileged));
    idle();
    CParameterManager_clearWriteProtectFlags(manager, 0xFF);
    const std::vector<std::string> printed = panelLines(out.text());
    ASSERT_EQ(lines + 1, printed.size());
    EXPECT_EQ(panelLine(77, 1000), printed.front());
    EXPECT_EQ(panelLine(321, 1000), printed.back());
}

// Holds the panel's thread inside its read of the set point until opened.
struct PanelGate {
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool open = false;

    static int callback(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
        auto* me = static_cast<PanelGate*>(context);
        std::unique_lock<std::mutex> guard(me->lock);
        me->inside = true;
        me->changed.notify_all();
        me->changed.wait(guard, [me] { return me->open; });
        return 0;
    }
};

TEST_F(PanelShowsControlLoop, AFloodOfChangesNeverHoldsTheWriterUpAndEveryEventIsFreed) {
    StdoutCapture out;
    start();
    PanelGate gate;
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(manager, kParamSetPoint, &gate, PanelGate::callback));
    ASSERT_EQ(0, write16(kParamSetPoint, 10));
    {
        std::unique_lock<std::mutex> guard(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(guard, std::chrono::seconds(10), [&] { return gate.inside; }));
    }
    // the panel's thread is held: far more changes than its queue of 20,
    // and past the framework's hard limit, so that the last ones are dropped
    constexpr int kChanges = 65536 + 64;
    for (int i = 1; i <= kChanges; ++i) {
        ASSERT_EQ(0, write16(kParamActualValue, static_cast<std::uint16_t>(i % 2 == 0 ? 2000 : 3000)));
    }
    EXPECT_GT(frameworkTaskQueueHighWater(&panel->ric_task), static_cast<unsigned long>(kPanelQueueLength));
    EXPECT_GT(frameworkTaskDroppedEvents(&panel->ric_task), 0ul);
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_EQ(1, frameworkTaskWaitIdle(&panel->ric_task, 60000));
    EXPECT_EQ(0, CParameterManager_removePreReadObserver(manager, kParamSetPoint, &gate, PanelGate::callback));
    // the change of the set point, then every change of the actual value
    // that found room; the dropped ones were freed (the sanitizer's leak check)
    const std::vector<std::string> lines = panelLines(out.text());
    ASSERT_EQ(1u + kChanges - frameworkTaskDroppedEvents(&panel->ric_task), lines.size());
    EXPECT_EQ(panelLine(10, 1000), lines.front());
    EXPECT_EQ(panelLine(10, 2000), lines.back());
}

// The build text for the banner: unreadable, or all 247 characters of the value.
TEST_F(PanelShowsControlLoop, TheBannerPrintsAnEmptyTextForAFailedReadAndNeverPastTheValue) {
    struct Row {
        const char* name;
        bool refuse;
        std::string text;
    };
    const Row rows[] = {{"refused", true, ""}, {"full", false, std::string(kVectorSize - 1, 'A')}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint8_t value[kVectorSize] = {};
        ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, row.refuse ? "stale" : row.text.c_str(), value));
        ASSERT_EQ(0, CParameterManager_setValue(manager, kPanelParamBuildText, 1, value, kVectorSize));
        ControlLoopRecorder refusal(1, eParamFailure);
        if (row.refuse) {
            ASSERT_EQ(0, CParameterManager_addPreReadObserver(manager, kPanelParamBuildText, &refusal,
                                                               ControlLoopRecorder::callback));
        }
        std::string printed;
        {
            StdoutCapture out;
            start();
            printed = out.text();
        }
        EXPECT_NE(std::string::npos, printed.find("161:15735M\n" + row.text + "\n")) << printed;
        EXPECT_EQ(std::string::npos, printed.find("stale"));
        if (row.refuse) {
            EXPECT_EQ(1u, refusal.count());
            ASSERT_EQ(0, CParameterManager_removePreReadObserver(manager, kPanelParamBuildText, &refusal,
                                                                  ControlLoopRecorder::callback));
        }
        CPanel_Destroy(panel);
        panel = nullptr;
    }
}

TEST_F(PanelShowsControlLoop, AnObserverThatCannotBeRegisteredIsTold) {
    panel = CPanel_Create(nullptr);
    ASSERT_NE(nullptr, panel);
    panel->actualValueParameterIndex = 9999;  // a manager without that parameter
    CPanel_setItsParameterManager(panel, manager);
    std::string printed;
    {
        StdoutCapture out;
        ASSERT_EQ(1, CPanel_startBehavior(panel));
        printed = out.text();
    }
    EXPECT_EQ(0, panel->setPointObserver);
    EXPECT_EQ(eParamUnknownIndex, panel->actualValueObserver);
    EXPECT_NE(std::string::npos, printed.find("CPanel: Error: no observer of parameter 9999 (12)")) << printed;
}

TEST_F(PanelShowsControlLoop, DestroyTakesBothObserversBack) {
    start();
    ASSERT_EQ(0, panel->setPointObserver);
    ASSERT_EQ(0, panel->actualValueObserver);
    CPanel* gone = panel;
    CPanel_Destroy(panel);
    panel = nullptr;
    for (std::uint16_t index : {kParamSetPoint, kParamActualValue}) {
        EXPECT_EQ(1, CParameterManager_removePostWriteObserver(manager, index, gone, CPanel_parameterCallback));
    }
    // writes afterwards reach nothing (the sanitizer would see the freed panel)
    EXPECT_EQ(0, write16(kParamSetPoint, 500));
    EXPECT_EQ(0, write16(kParamActualValue, 500));
}

}  // namespace
