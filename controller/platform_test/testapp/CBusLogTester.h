#ifndef C_BUS_LOG_TESTER_H
#define C_BUS_LOG_TESTER_H

// The bus log tester of ctrl_platform: its default transition enters Idle
// and creates a bus-communication logger for kBusLogTesterFile, which it
// never switches on, so no file is made. Idle takes no event.
//
// An active object with its own thread (which has nothing to do in Idle).
// The tester owns its logger; Cleanup destroys it.

#include <atomic>

#include "framework/Framework.h"

struct CBusComLogger;

enum BusLogTesterState : int { eBusLogTesterNone = 0, eBusLogTesterIdle = 1 };

// The logger's board file: in the bus logs' private folder (mode 0700),
// created without following links and with mode 0600 when ever switched on.
constexpr const char kBusLogTesterFile[] = "/tmp/busLog/BusLogtest.txt";

struct CBusLogTester {
    RiCTask ric_task;  // own thread
    RiCReactive ric_reactive;
    CBusComLogger* itsCBusComLogger;  // owned
    std::atomic<int> rootState;      // BusLogTesterState
};

// A zero-filled tester, Init run (the task is not used). Null when out of
// memory or when its task cannot be made.
CBusLogTester* CBusLogTester_Create(RiCTask* task);
int CBusLogTester_Init(CBusLogTester* me, RiCTask* task);
// Stops the thread and destroys the logger. Not from the tester's thread.
void CBusLogTester_Cleanup(CBusLogTester* me);
void CBusLogTester_Destroy(CBusLogTester* me);
// Default transition in the caller's thread; when done (1) starts the
// thread. The framework's result; 0 for null.
int CBusLogTester_startBehavior(CBusLogTester* me);

void CBusLogTester_setItsCBusComLogger(CBusLogTester* me, CBusComLogger* logger);
CBusComLogger* CBusLogTester_getItsCBusComLogger(const CBusLogTester* me);

void CBusLogTester_initialTransition(CBusLogTester* me);
// Idle takes nothing: 0 for every event.
int CBusLogTester_dispatchEvent(CBusLogTester* me, std::int16_t id);
int CBusLogTester_isIn(const CBusLogTester* me, BusLogTesterState state);

#endif
