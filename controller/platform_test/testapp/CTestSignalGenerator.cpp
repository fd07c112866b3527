/*
 * Steps eight 8-bit test signals on a one-second timer and writes them to two blocks of eight
 * parameters. Starting the behaviour enters Running and arms the tick. On the time-out,
 * dispatchEvent cancels the timer, calls nextSignals and enters Running again, which arms the next
 * tick. nextSignals steps the fields through advance, copies them with getSignals and hands the
 * copies to the parameter manager. Init has to come before the start, since it binds the dispatch
 * table and zeroes the signals.
 */
#include "platform_test/testapp/CTestSignalGenerator.h"

#include "framework/FrameworkActiveObject.h"
#include "model/CParameterManager.h"

namespace {

constexpr std::uint8_t kRising = 0;
constexpr std::uint8_t kFalling = 1;

void enterRunning(CTestSignalGenerator* me) {
    me->rootState_subState.store(eTsgRunning);
    // After a tick this runs once the sixteen writes are done, so the time they take adds to the
    // 1000 ms between ticks.
    frameworkScheduleTimeout(me->ric_reactive.task, kTsgTickMs, kTsgTickTimeoutId, &me->ric_reactive);
}

// From the zeros set by Init, the first call gives counter 1, sawtooth 1, down-counter 10 and
// triangle 1, then 3, 2, 1 and 1 for the step counters.
void advance(CTestSignalGenerator* me) {
    ++me->counter;
    // 10 is followed by 0, so the sawtooth repeats every 11 ticks.
    me->sawtooth = me->sawtooth >= kTsgSawtoothTop ? 0 : static_cast<std::uint8_t>(me->sawtooth + 1);
    me->downCounter = me->downCounter == 0 ? kTsgSawtoothTop : static_cast<std::uint8_t>(me->downCounter - 1);
    if (me->triangleDirection == kRising) {
        // At a turning value the tick flips the direction and leaves the value alone. A full cycle
        // therefore takes 22 ticks: 10 up, 1 to turn, 10 down, 1 to turn.
        if (me->triangle >= kTsgSawtoothTop) {
            me->triangleDirection = kFalling;
        } else {
            ++me->triangle;
        }
    } else if (me->triangle == 0) {
        me->triangleDirection = kRising;
    } else {
        --me->triangle;
    }
    // The cast drops the carry: 255 + 3 is 258, stored as 2.
    me->step3 = static_cast<std::uint8_t>(me->step3 + 3);
    me->step2 = static_cast<std::uint8_t>(me->step2 + 2);
    ++me->step1a;
    ++me->step1b;
}

const RiCReactiveVtbl kTestSignalGeneratorVtbl =
    frameworkReactiveTable<CTestSignalGenerator_dispatchEvent, CTestSignalGenerator_initialTransition,
                           CTestSignalGenerator_Destroy, CTestSignalGenerator_Cleanup>;

}  // namespace

CTestSignalGenerator* CTestSignalGenerator_Create(RiCTask* task) {
    auto* me = static_cast<CTestSignalGenerator*>(frameworkAlloc(sizeof(CTestSignalGenerator)));
    if (me == nullptr) {
        return nullptr;
    }
    CTestSignalGenerator_Init(me, task);
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

void CTestSignalGenerator_Init(CTestSignalGenerator* me, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kTestSignalGeneratorVtbl);
    me->sawtooth = 0;
    me->downCounter = 0;
    me->triangle = 0;
    me->triangleDirection = kRising;
    me->counter = 0;
    me->step3 = 0;
    me->step2 = 0;
    me->step1a = 0;
    me->step1b = 0;
    me->rootState_subState.store(eTsgNone);
    me->itsCParameterManager = CParameterManager_getInstance();
}

int CTestSignalGenerator_startBehavior(CTestSignalGenerator* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

void CTestSignalGenerator_Cleanup(CTestSignalGenerator* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    // With the state back at none, dispatchEvent refuses a time-out that still arrives.
    me->rootState_subState.store(eTsgNone);
    me->itsCParameterManager = nullptr;
}

void CTestSignalGenerator_Destroy(CTestSignalGenerator* me) { frameworkDestroy(me, CTestSignalGenerator_Cleanup); }

void CTestSignalGenerator_setItsParameterManager(CTestSignalGenerator* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}

CParameterManager* CTestSignalGenerator_getItsParameterManager(const CTestSignalGenerator* me) {
    return me->itsCParameterManager;
}

// Index i goes to parameter first + i, so reordering these lines moves signals to other
// parameters: signals[1], the sawtooth, lands in 6002 and 7002.
void CTestSignalGenerator_getSignals(const CTestSignalGenerator* me, std::uint8_t signals[kTsgSignalCount]) {
    signals[0] = me->counter;
    signals[1] = me->sawtooth;
    signals[2] = me->downCounter;
    signals[3] = me->triangle;
    signals[4] = me->step3;
    signals[5] = me->step2;
    signals[6] = me->step1a;
    signals[7] = me->step1b;
}

void CTestSignalGenerator_nextSignals(CTestSignalGenerator* me) {
    advance(me);
    if (me->itsCParameterManager == nullptr) {
        return;
    }
    std::uint8_t signals[kTsgSignalCount];
    CTestSignalGenerator_getSignals(me, signals);
    for (std::uint16_t first : {kTsgLine1First, kTsgLine2First}) {
        for (int i = 0; i < kTsgSignalCount; ++i) {
            // each write whatever the one before answered
            CParameterManager_setValue(me->itsCParameterManager, static_cast<std::uint16_t>(first + i),
                                       kTsgSubindex, &signals[i], sizeof signals[i]);
        }
    }
}

void CTestSignalGenerator_initialTransition(CTestSignalGenerator* me) { enterRunning(me); }

int CTestSignalGenerator_dispatchEvent(CTestSignalGenerator* me, std::int16_t id) {
    if (id != RiC_TIMEOUT_EVENT_ID || me->rootState_subState.load() != eTsgRunning ||
        frameworkCurrentTimeoutId(&me->ric_reactive) != kTsgTickTimeoutId) {
        return eventNotConsumed;
    }
    frameworkCancelTimeout(me->ric_reactive.task, kTsgTickTimeoutId, &me->ric_reactive);
    CTestSignalGenerator_nextSignals(me);
    enterRunning(me);
    return eventConsumed;
}

int CTestSignalGenerator_isInRunning(const CTestSignalGenerator* me) {
    return me->rootState_subState.load() == eTsgRunning ? 1 : 0;
}
