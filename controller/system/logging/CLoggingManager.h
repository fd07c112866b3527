#ifndef C_LOGGING_MANAGER_H
#define C_LOGGING_MANAGER_H

// The logging manager: the one object through which the controller writes
// to its four histories and through which they are switched on, cleared and
// read out. An active object; at its initialisation it creates and starts
// the event, error, parameter and cyclic parameter histories and owns them.
// Logging calls run in the caller's thread and are passed on to the history
// concerned; the manager keeps the cyclic parameter history in step with the
// logging settings parameters 560 to 565 (HistoryDefs.h) through its
// observers of them, and applies changed settings in its own thread.
//
// Every forwarding operation does nothing (activation and clearing answer 1)
// when the history concerned could not be created.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CCyclicParameterHistory;
struct CErrorHistory;
struct CEventHistory;
struct CParameterHistory;
struct CParameterManager;

// Selector of a history.
enum LoggerKind : std::int32_t {
    eEventLogger = 1,
    eErrorHistoryLogger = 2,
    eParameterLogger = 3,
    eCyclicParameterLogger = 4,
    eAllLoggers = 6  // all four, in the order 1, 2, 3, 4
};

// State of the manager's statechart.
enum LoggingManagerState : std::int32_t { eLoggingManagerReady = 0 };

struct CLoggingManager {
    RiCTask ric_task;                               // own thread and queue
    RiCReactive ric_reactive;                       // one-state statechart
    // 1 once the stored settings were loaded into the cyclic history (its
    // first activation); never reset. Read without a lock.
    std::atomic<std::uint8_t> cyclicSettingsLoaded;
    CCyclicParameterHistory* itsCyclicParameterHistory;  // owned
    CErrorHistory* itsErrorHistory;                      // owned
    CEventHistory* itsEventHistory;                      // owned
    CParameterManager* itsParameterManager;
    CParameterHistory* itsParameterHistory;              // owned
    LoggingManagerState rootState;
};

// The logging manager, created and started on first use; null when out of memory.
CLoggingManager* CLoggingManager_getInstance(void);

// A new manager with its four histories (created, started, all switched
// off) and its observers of parameters 560 to 565 registered with the
// parameter manager of CParameterManager_getInstance; the task argument is
// not used. Its own thread is not started yet. Null when out of memory.
CLoggingManager* CLoggingManager_Create(RiCTask* task);
void CLoggingManager_Init(CLoggingManager* me);
// Stops the manager's thread and forgets its references; the histories are
// not destroyed. The observers stay registered: the manager is meant to live
// as long as the parameters.
void CLoggingManager_Cleanup(CLoggingManager* me);
// Cleanup, then frees. Null does nothing.
void CLoggingManager_Destroy(CLoggingManager* me);
// Takes the default transition and starts the manager's thread. 1 started, 0 not.
int CLoggingManager_startBehavior(CLoggingManager* me);

// Switches the selected history (or all four, in the order 1, 2, 3, 4) on.
// The first activation of the cyclic history first loads the stored logging
// settings into it. 0 done, 1 failed or another kind; always 0 for all four.
int CLoggingManager_activateLogger(CLoggingManager* me, LoggerKind kind);

// Clears the selected history (or all four): mode 0 switches off, 1 deletes
// the file, 2 does both and drops the history's buffer with its entries.
// 0 done, 1 failed, another mode or another kind; always 0 for all four.
int CLoggingManager_clearLogger(CLoggingManager* me, LoggerKind kind, std::int32_t mode);

// Read-out of one history (kinds 1 to 4), newest first: a new list of
// CEventLogItem, CErrorLogItem or CParameterLogItem that the caller owns with
// its items. The selector filters the error history (ErrorHistorySelector,
// 1 all) and the cyclic history (CyclicHistorySelector, 5 all); the others
// ignore it. Null for another kind, a history without buffer or without
// matching entries.
RiCList* CLoggingManager_getLogItems(CLoggingManager* me, LoggerKind kind, std::int32_t selector);

// Enters an event in the event history, stamped now: the event code
// (component in the high 16 bits, number in the low 16 bits) and two values.
void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2);
// The same with the given time stamp (seconds and microseconds since 1970 UTC).
void CLoggingManager_logEventAt(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                                std::uint32_t code, std::int32_t value1, std::int32_t value2);

// Enters an error in the error history with the given time stamp (seconds
// and microseconds since 1970 UTC).
void CLoggingManager_logError(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source);

// Enters the change of a parameter in the parameter history: reads the new
// value of (index, subindex) back and records it with the writer's
// interface id and access level.
void CLoggingManager_logParameterChange(CLoggingManager* me, std::int32_t interfaceId, std::int32_t accessLevel,
                                        std::uint16_t index, std::uint8_t subindex);

// Power is failing: the four histories keep new entries in memory only.
void CLoggingManager_signalVuvudFail(CLoggingManager* me);
// The program's end: as CLoggingManager_signalVuvudFail without its text;
// returns once every history record being written is complete, every
// later one is only queued.
void CLoggingManager_stopHistoryWrites(CLoggingManager* me);
// The power failure is over: the four histories write what they kept.
void CLoggingManager_unreportVuvudFail(CLoggingManager* me);

// Pre-write observer of parameters 560 to 565 (context: the manager), in the
// writer's thread. A configured part of an entry (non-zero) can only be
// cleared: a non-zero value over it is refused with 1. Clearing it also
// clears the entry's other parts and, once the settings are loaded, takes
// the entry out of the running logging. A write of 0 to 562 stops the set.
// A part that names or completes an entry is refused with 1 when the entry's
// parameter is secret (kHistorySecretParameters) or has a read level above
// the writer's level. 0 allows the write.
int CLoggingManager_paramObserverCallbackForPreWrite(void* context, std::uint16_t index, std::uint8_t subindex,
                                                     void* value, AccessLevel level, std::uint8_t interfaceId);
// Post-write observer of parameters 560 to 565: once the settings are
// loaded, queues the change to the manager's thread. 0; 1 for another index.
int CLoggingManager_paramObserverCallbackForPostWrite(void* context, std::uint16_t index, std::uint8_t subindex,
                                                      void* value, AccessLevel level, std::uint8_t interfaceId);
// In the manager's thread: applies the changed element (index 560..565,
// subindex 1..20) to the cyclic history once the entry it belongs to is
// complete (every part non-zero); 562 starts the set with its cycle time.
void CLoggingManager_handleCyclicParamSettings(CLoggingManager* me, std::uint16_t index, std::uint8_t subindex);
// Loads every complete stored entry of 560 to 565 into the cyclic history,
// and starts the set at 562 when at least one member was added.
void CLoggingManager_initializeCyclicParam(CLoggingManager* me);

CEventHistory* CLoggingManager_getItsEventHistory(const CLoggingManager* me);
CErrorHistory* CLoggingManager_getItsErrorHistory(const CLoggingManager* me);
CParameterHistory* CLoggingManager_getItsParameterHistory(const CLoggingManager* me);
CCyclicParameterHistory* CLoggingManager_getItsCyclicParameterHistory(const CLoggingManager* me);
CParameterManager* CLoggingManager_getItsParameterManager(const CLoggingManager* me);

#endif
