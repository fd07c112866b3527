/*
 * Moves a 16-bit value toward a set point by one unit per time-out and writes each move to the
 * parameter manager. Init binds the statechart to the object's own task; a parameter manager must
 * be set before startBehavior, since the default transition registers the observer and reads both
 * values through it. From then on the loop feeds itself: dispatchEvent takes a time-out, makes a
 * step and arms the next one. A set-point write enters the loop as a queued event that makes it
 * read the target again. The state fields are atomic, so the state tests can be called from
 * another thread.
 */
#include "platform_test/testapp/CActualValueSimulator.h"

#include <cstdio>

#include "framework/FrameworkActiveObject.h"
#include "model/CParameterManager.h"
#include "platform_test/testapp/ControlLoopParameters.h"
#include "platform_test/testapp/TestApplicationEvents.h"

namespace {

// Must differ from 0, the result of a successful registration, so that Cleanup of a simulator that
// never started withdraws nothing.
constexpr int kActualValueSimulatorNotRegistered = -1;

// Task, time-out id and reactive must be the same as in cancelStep, or the armed step could not be
// cancelled.
void scheduleStep(CActualValueSimulator* me) {
    frameworkScheduleTimeout(&me->ric_task, kAvsStepMs, kAvsStepTimeoutId, &me->ric_reactive);
}

void cancelStep(CActualValueSimulator* me) {
    frameworkCancelTimeout(&me->ric_task, kAvsStepTimeoutId, &me->ric_reactive);
}

// Enters ramping inside simulating and arms the next step.
void enterRamping(CActualValueSimulator* me) {
    // The states are stored before the time-out is armed, because dispatchEvent refuses a step
    // time-out unless it finds simulating and ramping.
    me->rootState_subState.store(eAvsSimulating);
    me->rootState_active.store(eAvsRamping);
    me->simulating_subState.store(eAvsRamping);
    scheduleStep(me);
}

// One step toward the target; a value that moved is written (the result
// is not looked at: the simulator's own value moves on).
void step(CActualValueSimulator* me) {
    // Comparing first keeps the value from overshooting or wrapping: it goes up only below the
    // target, so never beyond 65535, and down only above it, so never below 0. From 0 to a target
    // of 100 it takes 100 steps, about one second; after that the time-outs go on, but nothing is
    // written.
    const std::uint16_t before = me->actualValue;
    if (me->target > me->actualValue) {
        ++me->actualValue;
    } else if (me->target < me->actualValue) {
        --me->actualValue;
    }
    if (me->actualValue != before) {
        const std::uint16_t value = me->actualValue;
        CParameterManager_setValue(me->itsCParameterManager, me->actualValueParameterIndex, kControlLoopSubindex,
                                   &value, sizeof value);
    }
}

const RiCReactiveVtbl kActualValueSimulatorVtbl =
    frameworkReactiveTable<CActualValueSimulator_dispatchEvent, CActualValueSimulator_initialTransition,
                           CActualValueSimulator_Destroy, CActualValueSimulator_Cleanup>;

}  // namespace

CActualValueSimulator* CActualValueSimulator_Create(RiCTask* task) {
    auto* me = static_cast<CActualValueSimulator*>(frameworkAlloc(sizeof(CActualValueSimulator)));
    if (me == nullptr) {
        return nullptr;
    }
    // Init fails only at its task, before the reactive part is set up, so the memory is freed
    // directly and Cleanup is not run.
    if (CActualValueSimulator_Init(me, task) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CActualValueSimulator_Init(CActualValueSimulator* me, RiCTask* /*task*/) {
    me->actualValue = 0;
    me->actualValueParameterIndex = kParamActualValue;
    me->target = kAvsInitialTarget;
    me->setPointParameterIndex = kParamSetPoint;
    me->itsCParameterManager = nullptr;
    me->rootState_subState.store(eAvsNone);
    me->rootState_active.store(eAvsNone);
    me->simulating_subState.store(eAvsNone);
    me->observerRegistration = kActualValueSimulatorNotRegistered;
    if (frameworkTaskInitEx(&me->ric_task, nullptr, 0, 0, kAvsQueueLength) == 0) {
        return 0;
    }
    // Comes after the task is made, because the reactive part is bound to that task and not to the
    // one passed in.
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kActualValueSimulatorVtbl);
    return 1;
}

int CActualValueSimulator_startBehavior(CActualValueSimulator* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

void CActualValueSimulator_Cleanup(CActualValueSimulator* me) {
    // The observer goes first: its callback sends events to the reactive part and the task torn
    // down below. The manager and the index must still be those used at registration, so neither
    // may be changed after the start.
    if (me->observerRegistration == 0) {
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, me->setPointParameterIndex, me,
                                                  CActualValueSimulator_parameterCallback);
    }
    me->observerRegistration = kActualValueSimulatorNotRegistered;
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->rootState_subState.store(eAvsNone);
    me->rootState_active.store(eAvsNone);
    me->simulating_subState.store(eAvsNone);
    me->itsCParameterManager = nullptr;
}

void CActualValueSimulator_Destroy(CActualValueSimulator* me) { frameworkDestroy(me, CActualValueSimulator_Cleanup); }

void CActualValueSimulator_setItsParameterManager(CActualValueSimulator* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}

CParameterManager* CActualValueSimulator_getItsParameterManager(const CActualValueSimulator* me) {
    return me->itsCParameterManager;
}

int CActualValueSimulator_parameterCallback(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                            void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CActualValueSimulator*>(context);
    if (me == nullptr) {
        return 0;
    }
    // The event carries no value. If 200 and then 300 are written before the first event is taken,
    // both events read 300, and the second changes nothing. When no event can be made, the old
    // target stays until a later write gets its event through.
    evSetPointChanged* event = evSetPointChanged_Create();
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, me);
    }
    return 0;
}

void CActualValueSimulator_initialTransition(CActualValueSimulator* me) {
    // Registering before reading leaves no gap: a set point written after the read below has
    // already queued an event, which makes the simulator read it again.
    me->observerRegistration = CParameterManager_addPostWriteObserver(
        me->itsCParameterManager, me->setPointParameterIndex, me, CActualValueSimulator_parameterCallback);
    // A failed registration does not stop the start; the value still ramps to the target read
    // below and stays there.
    if (me->observerRegistration != 0) {
        std::printf("CActualValueSimulator: Error: no observer of parameter %u (%i), the set point is not followed\n",
                    static_cast<unsigned>(me->setPointParameterIndex), me->observerRegistration);
        std::fflush(stdout);
    }
    std::uint16_t value = me->target;
    if (CParameterManager_getValueInternal(me->itsCParameterManager, me->setPointParameterIndex, kControlLoopSubindex,
                                           &value, sizeof value) == 0) {
        me->target = value;
    }
    // Starting from the stored value avoids a jump: with 40 stored and a set point of 100, the
    // first write is 41 and the ramp takes 60 steps.
    value = me->actualValue;
    if (CParameterManager_getValueInternal(me->itsCParameterManager, me->actualValueParameterIndex,
                                           kControlLoopSubindex, &value, sizeof value) == 0) {
        me->actualValue = value;
    }
    enterRamping(me);
}

int CActualValueSimulator_dispatchEvent(CActualValueSimulator* me, std::int16_t id) {
    if (me->rootState_subState.load() != eAvsSimulating) {
        return eventNotConsumed;
    }
    if (id == RiC_TIMEOUT_EVENT_ID) {
        if (me->rootState_active.load() != eAvsRamping ||
            frameworkCurrentTimeoutId(&me->ric_reactive) != kAvsStepTimeoutId) {
            return eventNotConsumed;
        }
        // Must come before enterRamping, which arms the same id again; a cancel after it would
        // remove the new step and stop the ramp.
        cancelStep(me);
        step(me);
        enterRamping(me);
        return eventConsumed;
    }
    if (id == evSetPointChanged_id) {
        // Drops the pending step, so the change starts a full new wait and two steps are never
        // armed at once.
        if (me->simulating_subState.load() == eAvsRamping) {
            cancelStep(me);
        }
        me->simulating_subState.store(eAvsNone);
        std::uint16_t value = me->target;
        if (CParameterManager_getValue(me->itsCParameterManager, me->setPointParameterIndex, kControlLoopSubindex,
                                       &value, sizeof value) == 0) {
            me->target = value;
        }
        enterRamping(me);
        return eventConsumed;
    }
    return eventNotConsumed;
}

int CActualValueSimulator_isInSimulating(const CActualValueSimulator* me) {
    return me->rootState_subState.load() == eAvsSimulating ? 1 : 0;
}

// Reads the inner state, not rootState_active, so it gives 0 while a set-point change is being
// taken even though the leaf still says ramping.
int CActualValueSimulator_isInRamping(const CActualValueSimulator* me) {
    return me->simulating_subState.load() == eAvsRamping ? 1 : 0;
}
