// The actual value follows the set point on the virtual clock: one unit per
// 10 ms, written only when it moved, never past the set point; a change of
// the set point restarts the period and may turn the ramp at once; writes
// that change nothing, that the range check refuses or that run at level 9
// reach no simulator. Scripts of steps, each row one situation.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ControlLoopFixture.h"
#include "platform_test/testapp/CActualValueSimulator.h"
#include "platform_test/testapp/ControlLoopParameters.h"
#include "testsupport/StdoutCapture.h"

namespace {

enum AvsOp {
    kAvsAdvance,          // arg: ms on the virtual clock
    kAvsWriteSetPoint,    // arg: value, level 7 (the simulator waits idle afterwards)
    kAvsWriteInternal,    // arg: value, level 9
    kAvsExpect            // arg: writes of 1002 so far; last: the last value written
};

struct AvsStep {
    AvsOp op;
    int arg;
    int last;
};

struct AvsScript {
    const char* name;
    int startActual;    // -1: the dictionary's default (1000)
    int startSetPoint;  // -1: the dictionary's default (0)
    std::vector<AvsStep> steps;
};

const AvsScript kAvsScripts[] = {
    {"from_the_defaults_down_to_0_in_1000_steps", -1, -1,
     {{kAvsAdvance, 9990, 0}, {kAvsExpect, 999, 1}, {kAvsAdvance, 10, 0}, {kAvsExpect, 1000, 0},
      {kAvsAdvance, 2000, 0}, {kAvsExpect, 1000, 0}}},
    {"a_set_point_equal_to_the_actual_value_writes_nothing", 300, 300,
     {{kAvsAdvance, 1000, 0}, {kAvsExpect, 0, 0}}},
    {"one_above_writes_once_10_ms_after_the_change", 300, 300,
     {{kAvsAdvance, 3, 0}, {kAvsWriteSetPoint, 301, 0}, {kAvsAdvance, 9, 0}, {kAvsExpect, 0, 0},
      {kAvsAdvance, 1, 0}, {kAvsExpect, 1, 301}, {kAvsAdvance, 500, 0}, {kAvsExpect, 1, 301}}},
    {"a_change_in_mid_ramp_turns_at_once", 300, 300,
     {{kAvsWriteSetPoint, 400, 0}, {kAvsAdvance, 50, 0}, {kAvsExpect, 5, 305}, {kAvsWriteSetPoint, 0, 0},
      {kAvsAdvance, 10, 0}, {kAvsExpect, 6, 304}, {kAvsAdvance, 40, 0}, {kAvsExpect, 10, 300}}},
    {"a_change_restarts_the_period", 300, 300,
     {{kAvsWriteSetPoint, 400, 0}, {kAvsAdvance, 15, 0}, {kAvsExpect, 1, 301}, {kAvsWriteSetPoint, 500, 0},
      {kAvsAdvance, 9, 0}, {kAvsExpect, 1, 301}, {kAvsAdvance, 1, 0}, {kAvsExpect, 2, 302}}},
    {"unchanged_refused_and_level_9_writes_reach_no_simulator", 300, 300,
     {{kAvsWriteSetPoint, 400, 0}, {kAvsAdvance, 15, 0}, {kAvsExpect, 1, 301},
      {kAvsWriteSetPoint, 400, 0},   // unchanged: no restart, the step at 20 ms comes
      {kAvsAdvance, 5, 0}, {kAvsExpect, 2, 302},
      {kAvsWriteSetPoint, 1001, 0},  // above the limit: refused
      {kAvsWriteInternal, 200, 0},   // level 9: the simulator keeps its target 400
      {kAvsAdvance, 30, 0}, {kAvsExpect, 5, 305}}},
    {"the_limit_1000_is_reached_exactly", 995, 995,
     {{kAvsWriteSetPoint, 1000, 0}, {kAvsAdvance, 200, 0}, {kAvsExpect, 5, 1000}}},
};

class ActualValueFollowsSetPoint : public ControlLoopTest, public ::testing::WithParamInterface<AvsScript> {
protected:
    void TearDown() override {
        CActualValueSimulator_Destroy(simulator);
        CParameterManager_removePostWriteObserver(manager, kParamActualValue, &writes, ControlLoopRecorder::callback);
        ControlLoopTest::TearDown();
    }

    void start() {
        ASSERT_EQ(0, CParameterManager_addPostWriteObserver(manager, kParamActualValue, &writes,
                                                            ControlLoopRecorder::callback));
        simulator = CActualValueSimulator_Create(nullptr);
        ASSERT_NE(nullptr, simulator);
        CActualValueSimulator_setItsParameterManager(simulator, manager);
        ASSERT_EQ(1, CActualValueSimulator_startBehavior(simulator));
    }

    CActualValueSimulator* simulator = nullptr;
    ControlLoopRecorder writes{2};
};

TEST_P(ActualValueFollowsSetPoint, Script) {
    const AvsScript& script = GetParam();
    if (script.startActual >= 0) {
        ASSERT_EQ(0, write16Internal(kParamActualValue, static_cast<std::uint16_t>(script.startActual)));
    }
    if (script.startSetPoint >= 0) {
        ASSERT_EQ(0, write16Internal(kParamSetPoint, static_cast<std::uint16_t>(script.startSetPoint)));
    }
    start();
    EXPECT_EQ(1, CActualValueSimulator_isInSimulating(simulator));
    EXPECT_EQ(1, CActualValueSimulator_isInRamping(simulator));
    int at = 0;
    for (const AvsStep& step : script.steps) {
        SCOPED_TRACE("at " + std::to_string(at) + " ms");
        switch (step.op) {
        case kAvsAdvance:
            frameworkTestClockAdvance(step.arg);
            at += step.arg;
            break;
        case kAvsWriteSetPoint:
            write16(kParamSetPoint, static_cast<std::uint16_t>(step.arg));
            ASSERT_EQ(1, frameworkTaskWaitIdle(&simulator->ric_task, 10000));
            break;
        case kAvsWriteInternal:
            ASSERT_EQ(0, write16Internal(kParamSetPoint, static_cast<std::uint16_t>(step.arg)));
            break;
        case kAvsExpect: {
            ASSERT_EQ(1, frameworkTaskWaitIdle(&simulator->ric_task, 10000));
            const std::vector<ControlLoopAccess> seen = writes.seen();
            ASSERT_EQ(static_cast<std::size_t>(step.arg), seen.size());
            if (!seen.empty()) {
                EXPECT_EQ(static_cast<std::uint32_t>(step.last), seen.back().value);
                EXPECT_EQ(step.last, value16(kParamActualValue));
            }
            // one unit per write, never a jump
            for (std::size_t i = 1; i < seen.size(); ++i) {
                const int delta = static_cast<int>(seen[i].value) - static_cast<int>(seen[i - 1].value);
                ASSERT_TRUE(delta == 1 || delta == -1) << "write " << i;
            }
            break;
        }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ActualValueFollowsSetPoint, ::testing::ValuesIn(kAvsScripts),
                         [](const ::testing::TestParamInfo<AvsScript>& info) { return std::string(info.param.name); });

using ActualValueSimulatorLife = ControlLoopTest;

TEST_F(ActualValueSimulatorLife, ARefusedObserverIsToldAndTheSimulatorStillRamps) {
    CActualValueSimulator* simulator = CActualValueSimulator_Create(nullptr);
    ASSERT_NE(nullptr, simulator);
    simulator->setPointParameterIndex = 9999;  // a manager without that parameter
    CActualValueSimulator_setItsParameterManager(simulator, manager);
    std::string text;
    {
        StdoutCapture out;
        ASSERT_EQ(1, CActualValueSimulator_startBehavior(simulator));
        text = out.text();
    }
    EXPECT_EQ(eParamUnknownIndex, simulator->observerRegistration);
    EXPECT_NE(std::string::npos, text.find("CActualValueSimulator: Error: no observer of parameter 9999 (12)")) << text;
    EXPECT_EQ(100, simulator->target) << "nothing read: the initial target stays";
    frameworkTestClockAdvance(100);
    ASSERT_EQ(1, frameworkTaskWaitIdle(&simulator->ric_task, 10000));
    EXPECT_EQ(990, value16(kParamActualValue)) << "toward the initial target 100";
    CActualValueSimulator_Destroy(simulator);
}

TEST_F(ActualValueSimulatorLife, DestroyTakesTheObserverBackAndStopsTheSteps) {
    CActualValueSimulator* simulator = CActualValueSimulator_Create(nullptr);
    ASSERT_NE(nullptr, simulator);
    CActualValueSimulator_setItsParameterManager(simulator, manager);
    ASSERT_EQ(1, CActualValueSimulator_startBehavior(simulator));
    ASSERT_EQ(0, simulator->observerRegistration);
    frameworkTestClockAdvance(50);
    ASSERT_EQ(1, frameworkTaskWaitIdle(&simulator->ric_task, 10000));
    CActualValueSimulator_Destroy(simulator);
    // a set point written afterwards reaches nothing (the sanitizer would
    // see an event sent to the freed simulator), and no step writes any more
    EXPECT_EQ(1, CParameterManager_removePostWriteObserver(manager, kParamSetPoint, simulator,
                                                           CActualValueSimulator_parameterCallback));
    EXPECT_EQ(0, write16(kParamSetPoint, 700));
    const std::uint16_t held = value16(kParamActualValue);
    frameworkTestClockAdvance(100);
    settle();
    EXPECT_EQ(held, value16(kParamActualValue));
    EXPECT_EQ(995, held);
}

TEST_F(ActualValueSimulatorLife, CreateAnswersNullWhenOutOfMemory) {
    frameworkTestFailAllocations(1);
    EXPECT_EQ(nullptr, CActualValueSimulator_Create(nullptr));
    frameworkTestFailAllocations(0);
}

}  // namespace
