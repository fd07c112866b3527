/*
 * Waits once after its start, then defines a cyclic logging set by writing parameters. Init
 * fetches the parameter manager, the default transition enters the waiting state and arms the
 * time-out, and dispatchEvent answers it with the writes and moves to the final state. No time-out
 * is armed after that, so the writes are not repeated. The state is atomic, so isIn can be called
 * from a thread other than the one running the tester.
 */
#include "platform_test/testapp/CAddLoggingTester.h"

#include <cstdio>

#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "model/CParameterManager.h"
#include "system/logging/HistoryDefs.h"

namespace {

constexpr int kAddLoggingTesterWaitTimerId = 1;
constexpr std::uint8_t kMemberSubindex = 1;
constexpr std::uint8_t kCycleTimeSubindex = 1;

void addLoggingTesterPrintLine(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The set's seven writes, each value in a buffer of its type's size.
void addSetStep(CAddLoggingTester* me) {
    // Printed before the writes, so the line shows that the step was reached, not that the set was
    // accepted.
    addLoggingTesterPrintLine("\n\n CAddLoggingTester: [added cyclicParameterSet; id_550_subid_1, id_551_subid_1, "
              "id_552_subid_1; 1 sec] \n");
    // Slots count from 1: 550 goes to subindex 1, 551 to 2 and 552 to 3.
    std::uint8_t slot = 1;
    for (std::uint16_t member : kAddLoggingTesterMembers) {
        CParameterManager_setValue(me->itsCParameterManager, kParamLogSetIds, slot++, &member, sizeof member);
    }
    // Starts again at 1, so that each subindex entry lands in the slot of the member it belongs
    // to. One entry is written per member, so the two lists stay equally long if the member table
    // changes.
    slot = 1;
    for (std::size_t i = 0; i < sizeof kAddLoggingTesterMembers / sizeof kAddLoggingTesterMembers[0]; ++i) {
        CParameterManager_setValue(me->itsCParameterManager, kParamLogSetSubIds, slot++, &kMemberSubindex,
                                   sizeof kMemberSubindex);
    }
    // Written last, when all members and their subindices have been sent. The 32-bit copy gives
    // the write a four-byte buffer.
    const std::uint32_t cycle = kAddLoggingTesterCycleMs;
    CParameterManager_setValue(me->itsCParameterManager, kParamLogSetCycleTime, kCycleTimeSubindex, &cycle,
                               sizeof cycle);
}

const RiCReactiveVtbl kAddLoggingTesterVtbl =
    frameworkReactiveTable<CAddLoggingTester_dispatchEvent, CAddLoggingTester_initialTransition,
                           CAddLoggingTester_Destroy, CAddLoggingTester_Cleanup>;

}  // namespace

CAddLoggingTester* CAddLoggingTester_Create(RiCTask* task) {
    auto* me = static_cast<CAddLoggingTester*>(frameworkAlloc(sizeof(CAddLoggingTester)));
    if (me == nullptr) {
        return nullptr;
    }
    CAddLoggingTester_Init(me, task);
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

void CAddLoggingTester_Init(CAddLoggingTester* me, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kAddLoggingTesterVtbl);
    me->itsCLoggingManager = nullptr;
    me->rootState = eAddLoggingTesterNone;
    // Replaces whatever manager was held, so another one can be set only after Init, and before
    // the wait ends to have an effect on the writes.
    me->itsCParameterManager = CParameterManager_getInstance();
}

void CAddLoggingTester_Cleanup(CAddLoggingTester* me) {
    addLoggingTesterPrintLine("CAddLoggingTester: Cleanup()");
    // Unbinds the statechart before the relations are cleared, because the waiting step writes
    // through the parameter manager.
    frameworkReactiveCleanup(&me->ric_reactive);
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CAddLoggingTester_Destroy(CAddLoggingTester* me) { frameworkDestroy(me, CAddLoggingTester_Cleanup); }

int CAddLoggingTester_startBehavior(CAddLoggingTester* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

void CAddLoggingTester_setItsCLoggingManager(CAddLoggingTester* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CLoggingManager* CAddLoggingTester_getItsCLoggingManager(const CAddLoggingTester* me) { return me->itsCLoggingManager; }
void CAddLoggingTester_setItsCParameterManager(CAddLoggingTester* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
CParameterManager* CAddLoggingTester_getItsCParameterManager(const CAddLoggingTester* me) {
    return me->itsCParameterManager;
}

void CAddLoggingTester_initialTransition(CAddLoggingTester* me) {
    addLoggingTesterPrintLine("\n\n CAddLoggingTester: [tester started] \n");
    // Set before the time-out is armed: the tester's task may be another thread, and a time-out
    // that finds any other state is not consumed.
    me->rootState = eAddLoggingTesterWaitAddSet;
    std::printf("\n\n CAddLoggingTester: [add events/errors/params&cyclicParams] \n\n ");
    std::fflush(stdout);
    frameworkScheduleTimeout(me->ric_reactive.task, kAddLoggingTesterWaitMs, kAddLoggingTesterWaitTimerId, &me->ric_reactive);
}

int CAddLoggingTester_dispatchEvent(CAddLoggingTester* me, std::int16_t id) {
    // All three tests must hold, so a time-out with another id, or one that arrives before the
    // start or after the set was added, writes nothing.
    if (id != RiC_TIMEOUT_EVENT_ID || me->rootState.load() != eAddLoggingTesterWaitAddSet ||
        frameworkCurrentTimeoutId(&me->ric_reactive) != kAddLoggingTesterWaitTimerId) {
        return eventNotConsumed;
    }
    frameworkCancelTimeout(me->ric_reactive.task, kAddLoggingTesterWaitTimerId, &me->ric_reactive);
    addSetStep(me);
    // Stored after the writes, so whoever sees SetAdded knows that all seven have been made.
    me->rootState = eAddLoggingTesterSetAdded;
    return eventConsumed;
}

int CAddLoggingTester_isIn(const CAddLoggingTester* me, AddLoggingTesterState state) {
    return me->rootState.load() == state ? 1 : 0;
}
