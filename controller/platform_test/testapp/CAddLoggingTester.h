#ifndef C_ADD_LOGGING_TESTER_H
#define C_ADD_LOGGING_TESTER_H

// The add-logging tester of ctrl_platform: 20 s after its start it writes a
// cyclic parameter set into the logging manager's settings 560 to 562, so
// that parameters 550, 551 and 552 (subindex 1 each) are sampled once a
// second into the cyclic parameter history from then on; then it rests in
// SetAdded for good. The write results are not examined: a refused write
// (set entries already taken) goes unnoticed, as the statechart says.
//
// A reactive object without a thread of its own: it runs on the task given
// to Create (none: the framework's main task); the writes run there, at the
// application's level.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CLoggingManager;
struct CParameterManager;

enum AddLoggingTesterState : int {
    eAddLoggingTesterNone = 0,
    eAddLoggingTesterWaitAddSet = 1,
    eAddLoggingTesterSetAdded = 2
};

constexpr long kAddLoggingTesterWaitMs = 20000;
// The set: its members (index, subindex 1) and its cycle time.
constexpr std::uint16_t kAddLoggingTesterMembers[] = {550, 551, 552};
constexpr std::uint32_t kAddLoggingTesterCycleMs = 1000;

struct CAddLoggingTester {
    RiCReactive ric_reactive;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState;  // AddLoggingTesterState
};

// A zero-filled tester on the task (null: the framework's main task); Init
// takes the parameter manager. Null when out of memory.
CAddLoggingTester* CAddLoggingTester_Create(RiCTask* task);
void CAddLoggingTester_Init(CAddLoggingTester* me, RiCTask* task);
// Prints "CAddLoggingTester: Cleanup()", unbinds the statechart, clears the
// relations. On the tester's task or while it is idle.
void CAddLoggingTester_Cleanup(CAddLoggingTester* me);
void CAddLoggingTester_Destroy(CAddLoggingTester* me);
// Default transition in the caller's thread (WaitAddSet, 20 s); the
// framework's result, 0 for null. Starts no task.
int CAddLoggingTester_startBehavior(CAddLoggingTester* me);

void CAddLoggingTester_setItsCLoggingManager(CAddLoggingTester* me, CLoggingManager* manager);
CLoggingManager* CAddLoggingTester_getItsCLoggingManager(const CAddLoggingTester* me);
void CAddLoggingTester_setItsCParameterManager(CAddLoggingTester* me, CParameterManager* manager);
CParameterManager* CAddLoggingTester_getItsCParameterManager(const CAddLoggingTester* me);

void CAddLoggingTester_initialTransition(CAddLoggingTester* me);
// WaitAddSet's own time-out; 1 consumed, 0 otherwise.
int CAddLoggingTester_dispatchEvent(CAddLoggingTester* me, std::int16_t id);
int CAddLoggingTester_isIn(const CAddLoggingTester* me, AddLoggingTesterState state);

#endif
