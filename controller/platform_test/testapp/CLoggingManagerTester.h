#ifndef C_LOGGING_MANAGER_TESTER_H
#define C_LOGGING_MANAGER_TESTER_H

// The logging manager tester of ctrl_platform: right after its start it
// switches the event, error, parameter and cyclic parameter histories on,
// one after the other, and prints a line for each that fails; 100 ms later
// it fetches the cyclic history's samples of single cyclic parameters and
// holds that list (or says why there is none); 100 ms after that it rests
// in HoldingItems for good.
//
// An active object with its own thread: the default transition runs in the
// caller's thread, the activation (a completion) and everything after it on
// the tester's thread. The held list is guarded by itemListMutex.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/logging/CLoggingManager.h"

enum LoggingManagerTesterState : int {
    eLoggingManagerTesterNone = 0,
    eLoggingManagerTesterActivatingLoggers = 1,
    eLoggingManagerTesterWaitFetch = 2,
    eLoggingManagerTesterWaitRead = 3,
    eLoggingManagerTesterHoldingItems = 4
};

// The wait after the activation and after the fetch, in ms.
constexpr long kLoggingManagerTesterWaitMs = 100;

struct CLoggingManagerTester {
    RiCTask ric_task;  // own thread
    RiCReactive ric_reactive;
    CLoggingManager* itsCLoggingManager;
    std::int32_t logger;  // LoggerKind read; the cyclic history once activated
    RiCList* itemList;    // held list of CParameterLogItem, owned; guarded by itemListMutex
    RiCOSMutex itemListMutex;
    std::atomic<int> rootState;  // LoggingManagerTesterState
};

// A zero-filled tester, Init run (the task is not used). Null when out of
// memory or when its task cannot be made.
CLoggingManagerTester* CLoggingManagerTester_Create(RiCTask* task);
int CLoggingManagerTester_Init(CLoggingManagerTester* me, RiCTask* task);
// Prints "CLoggingManagerTester: Cleanup()", stops the thread, frees a held
// list with its items and clears the relation. Not from the tester's thread.
void CLoggingManagerTester_Cleanup(CLoggingManagerTester* me);
void CLoggingManagerTester_Destroy(CLoggingManagerTester* me);
// Default transition in the caller's thread; when done (1) starts the
// thread. The framework's result; 0 for null.
int CLoggingManagerTester_startBehavior(CLoggingManagerTester* me);

void CLoggingManagerTester_setItsCLoggingManager(CLoggingManagerTester* me, CLoggingManager* manager);
CLoggingManager* CLoggingManagerTester_getItsCLoggingManager(const CLoggingManagerTester* me);

void CLoggingManagerTester_initialTransition(CLoggingManagerTester* me);
// The completion of ActivatingLoggers and the states' own time-outs; 1
// consumed, 0 otherwise.
int CLoggingManagerTester_dispatchEvent(CLoggingManagerTester* me, std::int16_t id);
int CLoggingManagerTester_isIn(const CLoggingManagerTester* me, LoggingManagerTesterState state);
// Number of items in the held list (0 without one), under the mutex.
std::size_t CLoggingManagerTester_heldItemCount(CLoggingManagerTester* me);

#endif
