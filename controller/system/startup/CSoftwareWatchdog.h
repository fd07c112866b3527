#ifndef C_SOFTWARE_WATCHDOG_H
#define C_SOFTWARE_WATCHDOG_H

// The software watchdog: decides when the board must be restarted.
//
// It registers itself as the one trigger client of the watchdog device
// (hardware 18, time-out 1000 ms), triggers it with the registration (a
// client never triggered would expire after one time-out, not two) and
// then every 500 ms. Up to ten
// clients of its own (CWatchdogClient, ids 1..10, time-outs 1 s to 100 s)
// may be registered; each must be triggered in time. When a client misses
// its time-out, the watchdog reports alarm kErrorWatchdogClientTimeout (source: the client's id),
// keeps triggering the device for a grace period of 11 x 500 ms, signals a
// power failure to the system start-up object and then stops triggering:
// 2 s later the device sees its client expire and runs "reboot". A
// controlled software reset goes to the power-fail signal at once. There is
// no way back from either.
//
// While the device cannot be opened or the registration write fails, the
// watchdog reports warning kErrorWatchdogNotRegistered on every attempt and tries again every
// second; a later success withdraws kErrorWatchdogNotRegistered. A failed trigger write reports
// warning kErrorWatchdogTriggerFailed.
//
// Result codes of the client operations: 0 done; 1 failure (no free id, no
// client with the id, creation failed); 4 not possible now (watchdog not
// running, no client registered, or ten clients registered); 6 argument
// out of range.

#include <atomic>
#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "base/ErrorNumbers.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "framework/Framework.h"

struct CAdapter;
struct CErrorHandler;
struct CWatchdogClient;

enum SoftwareWatchdogResult : int {
    eSoftwareWatchdogDone = 0,
    eSoftwareWatchdogFailed = 1,
    eSoftwareWatchdogNotPossible = 4,
    eSoftwareWatchdogOutOfRange = 6
};

// Error numbers the watchdog reports (value 0, source 0 unless said):
// kErrorWatchdogClientTimeout (alarm, source: client id),
// kErrorWatchdogNotRegistered and kErrorWatchdogTriggerFailed (warnings).

constexpr std::uint32_t kSoftwareWatchdogTriggerPeriodMs = 500;
constexpr std::uint32_t kSoftwareWatchdogMaxDelayCount = 10;
constexpr long kSoftwareWatchdogRetryMs = 1000;
// Time-out of the watchdog's own client at the device (the write's count).
constexpr int kSoftwareWatchdogDeviceTimeoutMs = 1000;
constexpr std::uint32_t kSoftwareWatchdogMinTimeoutMs = 1000;
constexpr std::uint32_t kSoftwareWatchdogMaxTimeoutMs = 100000;
constexpr std::uint32_t kSoftwareWatchdogMaxMonitors = 10;

// States of the watchdog's statechart (the supervision region of
// "monitoring" spans checking to shutdown; the stroke region has one state
// and takes evWdStrokeClient whenever the watchdog is monitoring).
enum SoftwareWatchdogState : int {
    eSoftwareWatchdogNone = 0,
    eSoftwareWatchdogRegistering = 1,
    eSoftwareWatchdogRetryWait = 2,
    eSoftwareWatchdogChecking = 3,        // observing
    eSoftwareWatchdogTriggerWait = 4,     // observing
    eSoftwareWatchdogClientTimedOut = 5,
    eSoftwareWatchdogDelayWait = 6,       // delaying: the grace period
    eSoftwareWatchdogShutdownPending = 7,
    eSoftwareWatchdogShutdown = 8,        // no more triggers
    eSoftwareWatchdogDeactivated = 9      // stopped by deactivateWatchdog: no more triggers
};

struct CSoftwareWatchdog {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint32_t triggerPeriodMs;           // 500
    std::atomic<std::uint8_t> running;       // registered at the device; never cleared
    std::uint32_t monitorCount;              // guarded by mutex
    RiCOSMutex mutex;                        // guards monitors, monitorCount, clientTimedOut, timedOutId
    std::uint8_t clientTimedOut;             // set by a client's time-out; never cleared
    std::uint8_t resetRequested;             // guarded by mutex; set by a controlled software reset
    std::uint32_t timedOutId;                // the latest client that timed out
    std::uint32_t causingId;                 // taken when the time-out is handled
    std::uint32_t delayCount;                // grace-period steps done
    std::uint32_t maxDelayCount;             // 10
    AdapterFd watchdogFd;                    // hardware 18, -1 when none
    std::uint8_t registrationErrorReported;  // kErrorWatchdogNotRegistered reported and not withdrawn
    RiCMap monitors;                         // id 1..10 -> CWatchdogClient
    CAdapter* itsCAdapter;
    CErrorHandler* itsCErrorHandler;
    std::atomic<int> rootState;              // SoftwareWatchdogState
};

// --- life cycle ------------------------------------------------------------

// A new watchdog, not started (the task argument is not used: it always
// runs its own thread). Null when out of memory.
CSoftwareWatchdog* CSoftwareWatchdog_Create(RiCTask* task);
// Stops the thread, ends every client, withdraws its own client at the
// device. Null does nothing. Not from the watchdog's own thread.
void CSoftwareWatchdog_Destroy(CSoftwareWatchdog* me);
// Registers at the device (in the caller's thread) and starts the thread.
// Link adapter and error handler before; without an error handler linked
// the start takes the package's (CErrorHandler_getInstance). 1 started.
int CSoftwareWatchdog_startBehavior(CSoftwareWatchdog* me);

// Relations. Without an adapter linked, the registration takes the
// process's adapter (OHardware_getAdapter).
void CSoftwareWatchdog_setItsCAdapter(CSoftwareWatchdog* me, CAdapter* adapter);
CAdapter* CSoftwareWatchdog_getItsCAdapter(const CSoftwareWatchdog* me);
void CSoftwareWatchdog_setItsCErrorHandler(CSoftwareWatchdog* me, CErrorHandler* handler);
CErrorHandler* CSoftwareWatchdog_getItsCErrorHandler(const CSoftwareWatchdog* me);

// The watchdog, created and started on first use (package singleton); null
// when out of memory.
CSoftwareWatchdog* CSoftwareWatchdog_getInstance(void);

// --- clients (any thread) ----------------------------------------------------

// Registers a client with a time-out of 1000..100000 ms under the smallest
// free id, stored to *id, and starts its supervision. 0, 1, 4 or 6 (also
// for a null id pointer).
int CSoftwareWatchdog_addMonitor(CSoftwareWatchdog* me, std::uint32_t timeoutMs, std::uint32_t* id);
// Ends and removes the client with the id (1..10). 0, 1, 4 or 6.
int CSoftwareWatchdog_destroyMonitor(CSoftwareWatchdog* me, std::uint32_t id);
// Asks the watchdog's own thread to trigger the client with the id (1..10);
// 0 at once (also for an id no client holds, as long as one is registered),
// 4 or 6.
int CSoftwareWatchdog_strokeMonitor(CSoftwareWatchdog* me, std::uint32_t id);
// Triggers the client with the id (1..10): its time-out starts anew. 0, 1, 4 or 6.
int CSoftwareWatchdog_triggerMonitor(CSoftwareWatchdog* me, std::uint32_t id);
// Stops the client's supervision; it stays registered. 0, 1, 4 or 6.
int CSoftwareWatchdog_suspendMonitor(CSoftwareWatchdog* me, std::uint32_t id);
// Restarts the client with a new time-out of 1000..100000 ms (the id is not
// range-checked: an id out of 1..10 is one no client holds). 0, 1, 4 or 6.
int CSoftwareWatchdog_restartMonitor(CSoftwareWatchdog* me, std::uint32_t id, std::uint32_t timeoutMs);
// Requests the controlled software reset (power-fail signal at once, then
// no more triggers). 0, or 4 while not running.
int CSoftwareWatchdog_controlledSoftwareReset(CSoftwareWatchdog* me);
// Stops the watchdog for a regular end of the program (any thread, under the
// mutex): ends and removes every client, printing "CWatchdog:
// deactivateWatchdog() [removed ID n]" for each. When a client has timed
// out or a controlled software reset was requested it answers 4 and leaves
// the device alone (the restart goes on). Otherwise it closes the device
// (when open), so that no trigger is written any more, and queues
// evWdDeactivated to its own thread, which leaves the supervision; 0.
// Afterwards addMonitor answers 4.
int CSoftwareWatchdog_deactivateWatchdog(CSoftwareWatchdog* me);

// The time-out callback of every client (the client's thread).
void CSoftwareWatchdog_onMonitorTimeout(CSoftwareWatchdog* owner, std::uint32_t id);

// Selects the behaviour at start, before the watchdog is created: 0
// ctrl_generator's (the default), 1 ctrl_platform's, which differs in its
// texts ("CWatchdog: addMonitor() good settings & creation [...]" and
// "destroyMonitor() [removed ID n]" after each success, its own registration,
// trigger-failure and shutdown texts, "CWatchdog: statechart [soft reset]"
// when the soft reset is taken instead of when it is asked for), in writing
// one trigger, not two, when a client's time-out is handled and when the
// shutdown begins, in checking running and the count together under the
// mutex, and in answering 1, not 4, to destroy, trigger, suspend and
// restart when no client is registered.
void CSoftwareWatchdog_selectPlatformVariant(int platform);
int CSoftwareWatchdog_isPlatformVariant(void);

// Number of registered clients.
std::uint32_t CSoftwareWatchdog_getMonitorCount(CSoftwareWatchdog* me);

#endif
