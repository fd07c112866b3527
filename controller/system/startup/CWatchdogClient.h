#ifndef C_WATCHDOG_CLIENT_H
#define C_WATCHDOG_CLIENT_H

// One client of the software watchdog (CSoftwareWatchdog): an active object
// with a one-shot timer. Started with a time-out it supervises: every
// trigger restarts the timer, a suspend stops it. When the timer expires the
// client calls its time-out callback with its owner and id (in the client's
// thread) and goes idle; it is not supervised again until it is started
// anew. A terminate ends the client; the framework then destroys it.

#include <cstdint>

#include "framework/Framework.h"

struct CSoftwareWatchdog;

// Called in the client's thread when the client missed its time-out.
typedef void (*WatchdogClientTimeoutFkt)(CSoftwareWatchdog* owner, std::uint32_t id);

enum WatchdogClientState : int {
    eWatchdogClientNone = 0,
    eWatchdogClientIdle = 1,
    eWatchdogClientSupervising = 2,
    eWatchdogClientTerminated = 3
};

struct CWatchdogClient {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint32_t id;                   // 1..10
    std::uint32_t timeoutMs;            // set by the start event
    CSoftwareWatchdog* owner;
    WatchdogClientTimeoutFkt callback;
    int rootState;                      // WatchdogClientState, the client's thread only
};

// A client (not yet started) with the id, the owner and the callback; the
// framework destroys it once it terminated. Null when out of memory.
CWatchdogClient* CWatchdogClient_Create(std::uint32_t id, CSoftwareWatchdog* owner, WatchdogClientTimeoutFkt callback);
// Stops the thread and frees. Null does nothing. Not from the client's own thread.
void CWatchdogClient_Destroy(CWatchdogClient* me);
// Enters idle and starts the thread. 1 started.
int CWatchdogClient_startBehavior(CWatchdogClient* me);

// Queue evWdClientStart (with the time-out in ms), evWdClientSuspend,
// evWdClientTrigger and evWdClientTerminate to the client. 0.
int CWatchdogClient_start(CWatchdogClient* me, std::uint32_t timeoutMs);
int CWatchdogClient_suspend(CWatchdogClient* me);
int CWatchdogClient_trigger(CWatchdogClient* me);
int CWatchdogClient_terminate(CWatchdogClient* me);

#endif
