#ifndef CWATCHDOGTC_H
#define CWATCHDOGTC_H

// One trigger client of the watchdog device (CWatchdog): an active object
// that supervises one caller's key with its own time-out.
//
// A new client starts with status -1 and its timer running. A trigger sets
// status 0 and restarts the timer. When the timer expires with status 0,
// status becomes -1 and the timer restarts; when it expires with status -1
// the client has expired. So a client that was never triggered expires one
// time-out after its creation, one that was triggered two time-outs after
// its last trigger. A trigger revives an expired client. evDevTerminate ends
// the client; the framework then destroys it.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

enum WatchdogTCState : int {
    eWatchdogTCNone = 0,
    eWatchdogTCSupervising = 1,
    eWatchdogTCExpired = 2,
    eWatchdogTCTerminated = 3
};

struct CWatchdogTC {
    RiCTask task;
    RiCReactive reactive;
    std::uintptr_t key;            // the caller's key, compared only
    std::uint32_t timeoutMs;       // time-out of the timer
    int status;                    // -1 not triggered since the period began, 0 triggered
    std::atomic<int> rootState;    // WatchdogTCState; read by the device's keep-alive pass
};

// Allocates a client for the key with a time-out in ms (1 or more) and
// starts its statechart and thread. Null on failure (a client that cannot
// be started prints "Init: Error: CWatchdogTC_startBehavior() failed").
CWatchdogTC* CWatchdogTC_Create(std::uintptr_t key, std::uint32_t timeoutMs);
// Stops the thread and frees. Null does nothing. Not from the client's own
// thread (there it ends through evDevTerminate).
void CWatchdogTC_Destroy(CWatchdogTC* me);

// Queue evDevTrigger and evDevTerminate to the client. 1 queued, 0 not.
int CWatchdogTC_trigger(CWatchdogTC* me);
int CWatchdogTC_terminate(CWatchdogTC* me);

// true while the client is in its supervising state (not expired).
bool CWatchdogTC_isSupervising(const CWatchdogTC* me);

#endif
