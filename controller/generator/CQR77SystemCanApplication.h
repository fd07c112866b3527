#ifndef CQR77_SYSTEM_CAN_APPLICATION_H
#define CQR77_SYSTEM_CAN_APPLICATION_H

// Brings the CANopen network of CAN line 1 (the system CAN bus) into
// operation for the generator's module count (parameter 5112, 1..8): it
// picks the module configuration file of that power and drives the network
// manager of line 1 step by step (load the assignment list, configure the
// nodes, switch to operational). Once the network is operational it calls
// its observers with status 1 and writes 5129 = 1.
//
// While the network runs, a slave that boots, goes pre-operational or falls
// silent stops its process data: the manager tells it as (3, 3, -1). The
// application then calls its observers with status 0 (the root takes the
// generator out of ready and RF off) and writes 5129 = 0, and waits for the
// manager to configure the slaves again, which an error reset asks of it:
// on (3, 7, 0) the start is asked for and the network returns to
// operational (status 1 and 5129 = 1 once more); on (3, 6, -1) the
// configuration is asked for again after the retry delay.
//
// The manager announces each change of its state as (old, new, flag 0) and
// each failed step as (state, state, flag -1). A notification the present
// state waits for moves on; another change makes it ask for its step again
// at once; a failed step is asked for again only after a delay (1 s,
// doubling up to 5 s), so a step that keeps failing costs one attempt (and
// one report of the manager) per delay, not a busy loop.
//
// Active object: its statechart runs on its own thread (Init and the default
// transition in the creator's). The manager's state-change callback runs in
// the manager's thread and only queues an event; the observers are called on
// the application's thread.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CCANopenNetworkManager;
struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;

// Observer of a generator object: fn(context, status byte); non-zero stops
// the remaining observers.
typedef int (*CQR77SystemCanApplicationCallbackFkt)(void* context, std::uint8_t status);

struct CQR77SystemCanApplicationCallbackEntry {
    CQR77SystemCanApplicationCallbackFkt function;
    void* context;
};

// A new entry with both fields; null when out of memory.
CQR77SystemCanApplicationCallbackEntry* CQR77SystemCanApplicationCallbackEntry_Create(
    CQR77SystemCanApplicationCallbackFkt function, void* context);
// Frees it; null does nothing.
void CQR77SystemCanApplicationCallbackEntry_Destroy(CQR77SystemCanApplicationCallbackEntry* me);

// The states, by number.
enum QR77SystemCanState : int {
    eSystemCanNone = 0,
    eSystemCanStartingNetwork = 1,     // waits for 7 -> 3
    eSystemCanLoadingAssignment = 2,   // initial; waits for 4 -> 6
    eSystemCanConfiguringNodes = 3,    // waits for 6 -> 7
    eSystemCanNetworkOperational = 4,  // until a slave leaves operation
    eSystemCanSlaveOutOfOperation = 5  // waits for the slaves' new configuration, 3 -> 7
};

constexpr std::uint8_t kSystemCanMinModules = 1;
constexpr std::uint8_t kSystemCanMaxModules = 8;
constexpr int kSystemCanRetryTimeoutId = 1;
constexpr long kSystemCanFirstRetryMs = 1000;
constexpr long kSystemCanLongestRetryMs = 5000;

// The module configuration file of a module count (1..8); null otherwise.
const char* CQR77SystemCanApplication_moduleFile(unsigned moduleCount);

struct CQR77SystemCanApplication {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    CCANopenNetworkManager* itsCCANopenNetworkManager;  // the one holding the state-change callback
    std::uint8_t nrOf12kWModules;  // 1 at creation, then 5112
    RiCList observers;             // of CQR77SystemCanApplicationCallbackEntry, newest first
    RiCOSMutex observerLock;       // guards observers
    std::atomic<int> rootState;    // QR77SystemCanState; written on the statechart's thread
    long retryDelayMs;             // delay before the next retry of a failed step
    int retryPending;              // a retry timer runs
};

// Allocates zero-filled memory and runs Init (the argument is not used);
// null when out of memory.
CQR77SystemCanApplication* CQR77SystemCanApplication_Create(int unused);
// Own task and statechart, empty observer list, module count 1; fetches the
// error handler, parameter manager and logging manager; then the network
// manager of line 1 (null: warning 61501 place 52, Init ends), registers
// the state-change callback, reads 5112 (failure: "parameter
// 'nrOf12kWModules_FACTORY' has any error %i" and a parameter access error,
// Init ends), requests the assignment and logs trace 0x02000000 (0, 0).
void CQR77SystemCanApplication_Init(CQR77SystemCanApplication* me, int unused);
// Withdraws the state-change callback from the network manager, stops the
// task, unbinds the statechart, empties the observer list (entries freed)
// and clears the relations.
void CQR77SystemCanApplication_Cleanup(CQR77SystemCanApplication* me);
// Cleanup, then frees. Null does nothing.
void CQR77SystemCanApplication_Destroy(CQR77SystemCanApplication* me);
// Default transition (enters LoadingAssignment, trace 0x02000001 (1, 0)) in
// the caller's thread, then the task's thread. 1 started; 0 when started
// before or null.
int CQR77SystemCanApplication_startBehavior(CQR77SystemCanApplication* me);

// Adds the observer at the head of the list: 0; -1 and warning 61501 place
// 38 for a null context or function, or without memory.
int CQR77SystemCanApplication_registerCallback(CQR77SystemCanApplication* me, void* context,
                                               CQR77SystemCanApplicationCallbackFkt function);
// Calls each observer with (context, status) in list order until one
// answers non-zero: that answer, or 0.
int CQR77SystemCanApplication_notifyCallbacks(CQR77SystemCanApplication* me, std::uint8_t status);
// The network manager's state-change callback: queues
// evNetworkConfigNotification (new, old, flag) to the application; a null
// application: nothing.
void CQR77SystemCanApplication_networkStateCallback(void* application, std::int32_t oldState, std::int32_t newState,
                                                    std::int32_t flag);

// Sends evLoadNetworkAssignment with the file of the module count to the
// network manager; a count outside 1..8 reports alarm 61500 (value 1,
// source the count) instead. 1; 0 without network manager (warning 61501
// place 52).
int CQR77SystemCanApplication_loadNetworkAssignment(CQR77SystemCanApplication* me);
// Send evNetworkConfigure / evNetworkOperational to the network manager. 1;
// 0 without network manager (warning 61501 place 52).
int CQR77SystemCanApplication_configureNetwork(CQR77SystemCanApplication* me);
int CQR77SystemCanApplication_startNetwork(CQR77SystemCanApplication* me);

QR77SystemCanState CQR77SystemCanApplication_getState(CQR77SystemCanApplication* me);
std::uint8_t CQR77SystemCanApplication_getNrOf12kWModules(const CQR77SystemCanApplication* me);

#endif
