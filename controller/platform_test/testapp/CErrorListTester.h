#ifndef C_ERROR_LIST_TESTER_H
#define C_ERROR_LIST_TESTER_H

// The error list tester of ctrl_platform: exercises the error handler's
// snapshot list in an endless cycle of 1000 + 1000 + 1000 + 25000 ms. It
// takes a snapshot of every active error (WaitSnapshot to SnapshotHeld),
// turns each item into an error history record (SnapshotHeld to
// ItemsRead), frees items and list (ItemsRead to Pause) and pauses. No
// active error: the handler makes no list, and the tester says so.
//
// A reactive object without a thread of its own: it runs on the task given
// to Create (none: the framework's main task). The list and its items are
// the tester's own copies; walking and freeing them takes no lock.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/errors/ErrorHandlerTypes.h"

struct CErrorHandler;

enum ErrorListTesterState : int {
    eErrorListTesterNone = 0,
    eErrorListTesterWaitSnapshot = 1,
    eErrorListTesterSnapshotHeld = 2,
    eErrorListTesterItemsRead = 3,
    eErrorListTesterPause = 4
};

// The waits of the cycle, in ms.
constexpr long kErrorListTesterStepMs = 1000;
constexpr long kErrorListTesterPauseMs = 25000;

struct CErrorListTester {
    RiCReactive ric_reactive;
    ErrorClass classSelector;  // 4 (every class) before each request
    RiCList* snapshotList;     // owned with its items from the snapshot to the freeing
    CErrorHandler* itsCErrorHandler;
    std::uint32_t recordsMade;  // error history records made by the walks so far
    std::atomic<int> rootState; // ErrorListTesterState
};

// A zero-filled tester on the task (null: the framework's main task). Null
// when out of memory.
CErrorListTester* CErrorListTester_Create(RiCTask* task);
void CErrorListTester_Init(CErrorListTester* me, RiCTask* task);
// Unbinds the statechart, frees a list held at that moment and clears the
// relation. On the tester's task, or while that task is idle.
void CErrorListTester_Cleanup(CErrorListTester* me);
// Cleanup, then free. Null does nothing.
void CErrorListTester_Destroy(CErrorListTester* me);
// Takes the default transition (WaitSnapshot, first wait) in the caller's
// thread; the framework's result, 0 for null.
int CErrorListTester_startBehavior(CErrorListTester* me);

void CErrorListTester_setItsCErrorHandler(CErrorListTester* me, CErrorHandler* handler);
CErrorHandler* CErrorListTester_getItsCErrorHandler(const CErrorListTester* me);

void CErrorListTester_initialTransition(CErrorListTester* me);
// Takes the state's own time-out; 1 consumed, 0 for every other event.
int CErrorListTester_dispatchEvent(CErrorListTester* me, std::int16_t id);
int CErrorListTester_isIn(const CErrorListTester* me, ErrorListTesterState state);

// The freeing step: removes every element of a held list from the last to
// the first, destroying the items; an element without an item is removed
// all the same and counted as lost, and "BAD ERROR [items lost]" is printed
// once. Then the list goes. Returns the number of lost items.
std::uint32_t CErrorListTester_freeSnapshotList(CErrorListTester* me);

#endif
