#ifndef C_WATCHDOG_TESTER_H
#define C_WATCHDOG_TESTER_H

// The watchdog tester of ctrl_platform. Its default transition enters Idle,
// where it stays: it registers no client at the software watchdog, calls
// nothing and prints nothing.
//
// Its statechart also holds Testing, an and-state of three regions, one per
// client of the software watchdog, which no transition enters; a test
// enters it through CWatchdogTester_enterTesting:
// - TesterNo1 registers (after 1 s) and strokes its client eleven times
//   every 500 ms, then suspends it and restarts it with a time-out 500 ms
//   shorter, until the watchdog refuses the time-out (Stopped);
// - TesterNo2 registers (after 2 s), strokes eleven times, destroys its
//   client and registers again 250 ms shorter, until refused (Stopped);
// - TesterNo3 registers (after 3 s), strokes eleven times every 1000 ms and
//   then deactivates the software watchdog (Deactivated).
// A refused suspension or destruction ends a region in Failed.
//
// A reactive object without a thread of its own: it runs on the task given
// to Create (none: the framework's main task).

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CSoftwareWatchdog;

enum WatchdogTesterState : int { eWatchdogTesterNone = 0, eWatchdogTesterIdle = 1, eWatchdogTesterTesting = 2 };

// The states of the three regions (one numbering; each region uses its own).
enum WatchdogTesterRegionState : int {
    eWdTesterRegionNone = 0,
    eWdTesterWaitToRegister = 1,  // TesterNo1, TesterNo3
    eWdTesterBadSettings = 2,     // TesterNo1, TesterNo3
    eWdTesterWaiting = 3,         // TesterNo2
    eWdTesterTriggering = 4,
    eWdTesterStopped = 5,         // TesterNo1, TesterNo2
    eWdTesterFailed = 6,          // TesterNo1, TesterNo2
    eWdTesterDeactivated = 7      // TesterNo3
};

// The regions, as CWatchdogTester_enterTesting selects them.
enum WatchdogTesterRegion : unsigned {
    kWatchdogTesterNo1 = 1u,
    kWatchdogTesterNo2 = 2u,
    kWatchdogTesterNo3 = 4u,
    kWatchdogTesterAllRegions = 7u
};

constexpr std::uint32_t kWatchdogTesterInitialTimeoutMs = 3000;

// One client of the software watchdog.
struct WatchdogTesterClient {
    std::uint32_t monitorId;     // 0: none
    std::uint32_t strokeCount;
    std::uint32_t timeoutMs;
    std::uint8_t registeredLinePrinted;
    std::atomic<int> state;      // WatchdogTesterRegionState
};

struct CWatchdogTester {
    RiCReactive ric_reactive;
    WatchdogTesterClient testerNo3;
    WatchdogTesterClient testerNo1;
    WatchdogTesterClient testerNo2;
    CSoftwareWatchdog* itsCSoftwareWatchdog;
    std::atomic<int> rootState;  // WatchdogTesterState
};

// A zero-filled tester on the task (null: the framework's main task). Null
// when out of memory.
CWatchdogTester* CWatchdogTester_Create(RiCTask* task);
void CWatchdogTester_Init(CWatchdogTester* me, RiCTask* task);
// Unbinds the statechart and clears the relation; calls nothing of the
// watchdog. On the tester's task or while it is idle.
void CWatchdogTester_Cleanup(CWatchdogTester* me);
void CWatchdogTester_Destroy(CWatchdogTester* me);
// Default transition (Idle) in the caller's thread; the framework's result,
// 0 for null. Starts no task.
int CWatchdogTester_startBehavior(CWatchdogTester* me);

void CWatchdogTester_setItsCSoftwareWatchdog(CWatchdogTester* me, CSoftwareWatchdog* watchdog);
CSoftwareWatchdog* CWatchdogTester_getItsCSoftwareWatchdog(const CWatchdogTester* me);

void CWatchdogTester_initialTransition(CWatchdogTester* me);
// Idle: 0 for every event. Testing: the event goes to TesterNo3's, then
// TesterNo2's, then TesterNo1's region; 1 when one took it.
int CWatchdogTester_dispatchEvent(CWatchdogTester* me, std::int16_t id);
// Test aid: enters Testing with the selected regions (WatchdogTesterRegion
// bits; the others stay none) and runs their first steps. From the tester's
// task or while it is idle.
void CWatchdogTester_enterTesting(CWatchdogTester* me, unsigned regions);
int CWatchdogTester_isIn(const CWatchdogTester* me, WatchdogTesterState state);

#endif
