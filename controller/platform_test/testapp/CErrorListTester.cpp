/*
 * Runs a four-state cycle driven by one timer: request a list of error snapshots, convert its
 * items, free everything, pause. The default transition enters the first wait; after that each
 * time-out does the work of the state being left and enter arms the next wait. The list pointer is
 * the state shared by the steps: it is filled by the first, read by the second and cleared by the
 * third. A null list does not break the cycle, as the later steps then do nothing. The error
 * handler must be set before the first wait ends.
 */
#include "platform_test/testapp/CErrorListTester.h"

#include <cstdio>

#include "base/HistoryEntries.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/CErrorSnapshotItem.h"

namespace {

// One timer id for every state's wait: a time-out left over from another
// state cannot arrive (each transition cancels the one it takes).
constexpr int kCycleTimerId = 1;

// The state is stored before the wait is armed, so the time-out finds the state it belongs to. The
// previous wait must already be cancelled, since all of them share one id.
void enter(CErrorListTester* me, ErrorListTesterState state, long waitMs) {
    me->rootState = state;
    frameworkScheduleTimeout(me->ric_reactive.task, waitMs, kCycleTimerId, &me->ric_reactive);
}

// Overwrites the list pointer, so no list may be held here; the cycle ensures this by freeing the
// list before the pause.
void takeSnapshot(CErrorListTester* me) {
    me->classSelector = kErrorClassAll;
    me->snapshotList = CErrorHandler_getErrorSnapshotList(me->itsCErrorHandler, me->classSelector);
    if (me->snapshotList == nullptr) {
        std::printf("%s\n", "\n CErrorListTester: statechart [errorSnapshotList not created] ");
        std::fflush(stdout);
    }
}

// Turns every item into an error history record; nothing is shown.
void walkSnapshot(CErrorListTester* me) {
    if (me->snapshotList == nullptr) {
        return;
    }
    RiCIterator it;
    for (frameworkListIterFirst(me->snapshotList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* item = static_cast<const CErrorSnapshotItem*>(frameworkListIterValue(&it));
        if (item != nullptr) {
            // The record is a local that is dropped after each pass; what remains is the count. It
            // adds up over the cycles: two walks over three items each leave 6.
            ErrorHistoryRecord record{};
            CErrorSnapshotItem_getRecord(item, &record);
            ++me->recordsMade;
        }
    }
}

const RiCReactiveVtbl kErrorListTesterVtbl =
    frameworkReactiveTable<CErrorListTester_dispatchEvent, CErrorListTester_initialTransition, CErrorListTester_Destroy,
                           CErrorListTester_Cleanup>;

}  // namespace

CErrorListTester* CErrorListTester_Create(RiCTask* task) {
    auto* me = static_cast<CErrorListTester*>(frameworkAlloc(sizeof(CErrorListTester)));
    if (me == nullptr) {
        return nullptr;
    }
    CErrorListTester_Init(me, task);
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

void CErrorListTester_Init(CErrorListTester* me, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kErrorListTesterVtbl);
    me->classSelector = 0;
    me->snapshotList = nullptr;
    me->itsCErrorHandler = nullptr;
    me->recordsMade = 0;
    me->rootState = eErrorListTesterNone;
}

void CErrorListTester_Cleanup(CErrorListTester* me) {
    // Unbound first, so no step of the cycle can walk or free the list while it is freed here.
    frameworkReactiveCleanup(&me->ric_reactive);
    if (me->snapshotList != nullptr) {
        CErrorListTester_freeSnapshotList(me);
    }
    me->itsCErrorHandler = nullptr;
}

void CErrorListTester_Destroy(CErrorListTester* me) { frameworkDestroy(me, CErrorListTester_Cleanup); }

int CErrorListTester_startBehavior(CErrorListTester* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

void CErrorListTester_setItsCErrorHandler(CErrorListTester* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CErrorHandler* CErrorListTester_getItsCErrorHandler(const CErrorListTester* me) { return me->itsCErrorHandler; }

void CErrorListTester_initialTransition(CErrorListTester* me) {
    enter(me, eErrorListTesterWaitSnapshot, kErrorListTesterStepMs);
}

// With the start at 0 s, the snapshot is taken at 1 s, walked at 2 s and freed at 3 s; the pause
// ends at 28 s and the next snapshot follows at 29 s. Other events return before the cancel and
// leave the running wait alone.
int CErrorListTester_dispatchEvent(CErrorListTester* me, std::int16_t id) {
    if (id != RiC_TIMEOUT_EVENT_ID || frameworkCurrentTimeoutId(&me->ric_reactive) != kCycleTimerId) {
        return eventNotConsumed;
    }
    // Must come before the switch, because enter arms the same id again and a later cancel would
    // stop the cycle.
    frameworkCancelTimeout(me->ric_reactive.task, kCycleTimerId, &me->ric_reactive);
    switch (me->rootState.load()) {
    case eErrorListTesterWaitSnapshot:
        takeSnapshot(me);
        enter(me, eErrorListTesterSnapshotHeld, kErrorListTesterStepMs);
        return eventConsumed;
    case eErrorListTesterSnapshotHeld:
        walkSnapshot(me);
        enter(me, eErrorListTesterItemsRead, kErrorListTesterStepMs);
        return eventConsumed;
    case eErrorListTesterItemsRead:
        CErrorListTester_freeSnapshotList(me);
        enter(me, eErrorListTesterPause, kErrorListTesterPauseMs);
        return eventConsumed;
    case eErrorListTesterPause:
        enter(me, eErrorListTesterWaitSnapshot, kErrorListTesterStepMs);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

int CErrorListTester_isIn(const CErrorListTester* me, ErrorListTesterState state) {
    return me->rootState.load() == state ? 1 : 0;
}

// For a list of A, an empty element and B, it destroys B, counts the empty one, destroys A and
// returns 1. Without a list it returns 0, so both the cycle and Cleanup may call it.
std::uint32_t CErrorListTester_freeSnapshotList(CErrorListTester* me) {
    if (me->snapshotList == nullptr) {
        return 0;
    }
    std::uint32_t lost = 0;
    RiCList* list = me->snapshotList;
    while (!frameworkListIsEmpty(list)) {
        // The item is taken out of the list before it is destroyed, so the list never holds a
        // pointer to a destroyed item.
        auto* item = static_cast<CErrorSnapshotItem*>(frameworkListGetLast(list));
        // the element goes whatever it holds, so the loop always ends
        frameworkListRemove(list, item);
        if (item == nullptr) {
            ++lost;
        } else {
            CErrorSnapshotItem_Destroy(item);
        }
    }
    frameworkListDestroy(list);
    // Cleared so that a later call, such as Cleanup during the pause, does not free the list a
    // second time.
    me->snapshotList = nullptr;
    if (lost != 0) {
        std::printf("%s\n", "\n CErrorListTester: statechart BAD ERROR [items lost] ");
        std::fflush(stdout);
    }
    return lost;
}
