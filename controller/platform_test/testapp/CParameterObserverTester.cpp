/*
 * Counts the reads of one parameter and makes the count visible as that parameter's own value. The
 * initial transition registers a pre-read observer; from then on each read calls it, and it stores
 * the new count before the reader gets the value. The work is therefore done in the call-back and
 * not in the statechart, which consumes no events. The manager is used by registration, call-back
 * and withdrawal alike, so it must stay the same from the start until Cleanup.
 */
#include "platform_test/testapp/CParameterObserverTester.h"

#include <cstdio>

#include "framework/FrameworkActiveObject.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "model/CParameterManager.h"

namespace {

// Any value other than 0 means that there is no observer to withdraw; -1 marks the time before the
// first registration.
constexpr int kParameterObserverTesterNotRegistered = -1;

const RiCReactiveVtbl kParameterObserverTesterVtbl =
    frameworkReactiveTable<CParameterObserverTester_dispatchEvent, CParameterObserverTester_initialTransition,
                           CParameterObserverTester_Destroy, CParameterObserverTester_Cleanup>;

}  // namespace

CParameterObserverTester* CParameterObserverTester_Create(RiCTask* task) {
    auto* me = static_cast<CParameterObserverTester*>(frameworkAlloc(sizeof(CParameterObserverTester)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CParameterObserverTester_Init(me, task) == 0) {
        // Init returns 0 only when the task could not be made, before the reactive part exists, so
        // the memory is freed without a Cleanup.
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CParameterObserverTester_Init(CParameterObserverTester* me, RiCTask* /*task*/) {
    me->callCount.store(0);
    me->itsCAccessCodeCalculator = nullptr;
    me->itsCParameterManager = nullptr;
    me->rootState_subState.store(ePotNone);
    me->observerRegistration = kParameterObserverTesterNotRegistered;
    if (frameworkTaskInit(&me->ric_task) == 0) {
        return 0;
    }
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kParameterObserverTesterVtbl);
    // The shared instances are fetched only after the task was made, so a failed Init leaves both
    // relations null. The setters can replace them before the start.
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCAccessCodeCalculator = CAccessCodeCalculator_getInstance();
    return 1;
}

int CParameterObserverTester_startBehavior(CParameterObserverTester* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

void CParameterObserverTester_Cleanup(CParameterObserverTester* me) {
    // The observer is withdrawn before anything else is taken down, because its call-back uses the
    // manager pointer that is cleared at the end. After a refused registration, or without a
    // start, the manager is not called at all.
    if (me->observerRegistration == 0) {
        CParameterManager_removePreReadObserver(me->itsCParameterManager, kParamKm09GeneratorStatus, me,
                                                CParameterObserverTester_parameterCallback);
    }
    me->observerRegistration = kParameterObserverTesterNotRegistered;
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->rootState_subState.store(ePotNone);
    me->itsCAccessCodeCalculator = nullptr;
    me->itsCParameterManager = nullptr;
}

void CParameterObserverTester_Destroy(CParameterObserverTester* me) {
    frameworkDestroy(me, CParameterObserverTester_Cleanup);
}

void CParameterObserverTester_setItsAccessCodeCalculator(CParameterObserverTester* me,
                                                         CAccessCodeCalculator* calculator) {
    me->itsCAccessCodeCalculator = calculator;
}

CAccessCodeCalculator* CParameterObserverTester_getItsAccessCodeCalculator(const CParameterObserverTester* me) {
    return me->itsCAccessCodeCalculator;
}

void CParameterObserverTester_setItsParameterManager(CParameterObserverTester* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}

CParameterManager* CParameterObserverTester_getItsParameterManager(const CParameterObserverTester* me) {
    return me->itsCParameterManager;
}

int CParameterObserverTester_registerCallback(CParameterObserverTester* me) {
    // The result is kept because Cleanup decides by it whether to withdraw. Calling this again
    // overwrites it, so a refused second call would make Cleanup skip the first registration.
    me->observerRegistration = CParameterManager_addPreReadObserver(
        me->itsCParameterManager, kParamKm09GeneratorStatus, me, CParameterObserverTester_parameterCallback);
    if (me->observerRegistration != 0) {
        std::printf("CParameterObserverTester: Error: no observer of parameter %u (%i), its reads are not counted\n",
                    static_cast<unsigned>(kParamKm09GeneratorStatus), me->observerRegistration);
        std::fflush(stdout);
    }
    return me->observerRegistration;
}

int CParameterObserverTester_parameterCallback(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                               void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CParameterObserverTester*>(context);
    // readers are serialised on the parameter's lock: one increment per read
    const std::uint8_t count = static_cast<std::uint8_t>(me->callCount.fetch_add(1) + 1);
    // The result of the store becomes the observer's own result, so the manager learns when the
    // count could not be written.
    return CParameterManager_setValueInternal(me->itsCParameterManager, kParamKm09GeneratorStatus, kPotSubindex, &count,
                                              sizeof count);
}

void CParameterObserverTester_initialTransition(CParameterObserverTester* me) {
    // The result is not checked here: after a refused registration the tester still enters its
    // observing state, and only the printed message and observerRegistration tell the difference.
    CParameterObserverTester_registerCallback(me);
    me->rootState_subState.store(ePotObserving);
}

// Nothing is consumed in any state, since counting needs no events.
int CParameterObserverTester_dispatchEvent(CParameterObserverTester* /*me*/, std::int16_t /*id*/) {
    return eventNotConsumed;
}

// Tells that the initial transition has run and Cleanup has not, not that the observer is
// registered.
int CParameterObserverTester_isInObserving(const CParameterObserverTester* me) {
    return me->rootState_subState.load() == ePotObserving ? 1 : 0;
}
