/*
 * Holds a bus communication logger for as long as the tester lives, without using it. Init makes
 * the tester's own task, the default transition creates the logger, and Cleanup ends the task
 * before destroying the logger. No event is consumed, so Idle is never left through dispatchEvent.
 */
#include "platform_test/testapp/CBusLogTester.h"

#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "interfaces/CBusComLogger.h"

namespace {

const RiCReactiveVtbl kBusLogTesterVtbl =
    frameworkReactiveTable<CBusLogTester_dispatchEvent, CBusLogTester_initialTransition, CBusLogTester_Destroy,
                           CBusLogTester_Cleanup>;

}  // namespace

CBusLogTester* CBusLogTester_Create(RiCTask* task) {
    auto* me = static_cast<CBusLogTester*>(frameworkAlloc(sizeof(CBusLogTester)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CBusLogTester_Init(me, task) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CBusLogTester_Init(CBusLogTester* me, RiCTask* /*task*/) {
    // Made first, so that on failure nothing else has been set up and Create can simply free the
    // memory.
    if (frameworkTaskInitEx(&me->ric_task, "CBusLogTester", 0, 0, 0) == 0) {
        return 0;
    }
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kBusLogTesterVtbl);
    me->itsCBusComLogger = nullptr;
    me->rootState = eBusLogTesterNone;
    return 1;
}

void CBusLogTester_Cleanup(CBusLogTester* me) {
    // The statechart and the thread end before the logger goes, so nothing on the tester's thread
    // can still reach it.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    CBusComLogger_Destroy(me->itsCBusComLogger);
    me->itsCBusComLogger = nullptr;
}

void CBusLogTester_Destroy(CBusLogTester* me) { frameworkDestroy(me, CBusLogTester_Cleanup); }

int CBusLogTester_startBehavior(CBusLogTester* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// Hands over ownership: Cleanup destroys the logger held at that time. A logger replaced here is
// not destroyed, so the caller must take care of it.
void CBusLogTester_setItsCBusComLogger(CBusLogTester* me, CBusComLogger* logger) { me->itsCBusComLogger = logger; }
CBusComLogger* CBusLogTester_getItsCBusComLogger(const CBusLogTester* me) { return me->itsCBusComLogger; }

void CBusLogTester_initialTransition(CBusLogTester* me) {
    me->rootState = eBusLogTesterIdle;
    me->itsCBusComLogger = CBusComLogger_Create(kBusLogTesterFile);
}

int CBusLogTester_dispatchEvent(CBusLogTester* /*me*/, std::int16_t /*id*/) { return eventNotConsumed; }

int CBusLogTester_isIn(const CBusLogTester* me, BusLogTesterState state) {
    return me->rootState.load() == state ? 1 : 0;
}
