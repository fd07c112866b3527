#ifndef UPDATER_STATECHART_H
#define UPDATER_STATECHART_H

// What the software updater's statechart does the same in every firmware:
// its task and queue, the events without payload, the command observer of
// parameter 21 (a table from command to event), the update state of
// parameter 22, the archive's intake and checks, the reports and the
// history. Each firmware keeps its states and transitions and hands in,
// at creation, a table with what differs: its states, its commands, where
// a failed attempt returns to, the class of its reports.
//
// Threads: everything but the command observer and the transfer's end runs
// in the updater's task; those two only queue events (the abort command
// also sets abortRequested at once, before its event is queued).

#include <cstddef>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ModelServices.h"
#include "model/ParameterTypes.h"
#include "update/UpdateDefs.h"

struct CGenericSoftwareUpdater;

// One command of parameter 21 and the event it queues.
struct UpdaterCommandRow {
    std::uint8_t command;
    std::int16_t eventId;
};

// What one firmware's statechart brings.
struct UpdaterStatechartTable {
    const RiCReactiveVtbl* vtbl;       // its dispatch, initial transition and teardown
    ErrorClass reportClass;            // class of the statechart's own reports
    const UpdaterCommandRow* commands;
    std::size_t commandCount;
    std::uint8_t abortCommand;         // sets abortRequested before its event
    // Asked before a command's event is queued, in the writer's thread:
    // non-zero refuses the command (the observer answers 1). Null: none refused.
    int (*refuses)(CGenericSoftwareUpdater* me, std::uint8_t command);
    std::int32_t noState;              // before the initial transition
    std::int32_t checkingState;        // completion state of the archive check
    std::uint8_t checkingValue;        // parameter 22 meanwhile
    std::int32_t readyState;           // the archive is good: waits for the start
    std::uint8_t readyValue;
    // Where an attempt returns to when its archive cannot be fetched or fails a check.
    void (*backToStart)(CGenericSoftwareUpdater* me);
    // After the identity check, whatever its result; null: nothing.
    void (*identityChecked)(CGenericSoftwareUpdater* me);
};

// Sets up the updater's task, its statechart with the table's operations and
// the state before the start. 1 done, 0 without a task.
int UpdaterStatechart_init(CGenericSoftwareUpdater* me, const UpdaterStatechartTable* table);
// Ends the statechart and stops the task.
void UpdaterStatechart_cleanup(CGenericSoftwareUpdater* me);
// Initial transition in the caller's thread, then the task. 1 started.
int UpdaterStatechart_start(CGenericSoftwareUpdater* me);

// Queues an event without payload of the update block. 1 queued; 0 for
// another id or when the queue refused it.
int UpdaterStatechart_queueEvent(CGenericSoftwareUpdater* me, std::int16_t eventId);
// The post-write observer of parameter 21 (context: the updater), by its table.
int UpdaterStatechart_commandCallback(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                      AccessLevel level, std::uint8_t interfaceId);
// The service interface's archive is in place: evUpdateFileReceived queued,
// archiveInFlight set until the statechart has taken it.
void UpdaterStatechart_transferFinished(CGenericSoftwareUpdater* me);
// After each dispatch: what the service interface's flags say is taken.
void UpdaterStatechart_dispatched(CGenericSoftwareUpdater* me, std::int16_t eventId);

// Actions of the states.
void UpdaterStatechart_report(CGenericSoftwareUpdater* me, std::uint32_t number);
void UpdaterStatechart_logEvent(CGenericSoftwareUpdater* me, std::uint32_t code, std::int32_t value1 = 0,
                                std::int32_t value2 = 0);
// Stores the update state and writes it to parameter 22. The write's result.
int UpdaterStatechart_setUpdateState(CGenericSoftwareUpdater* me, std::uint8_t value);
void UpdaterStatechart_enter(CGenericSoftwareUpdater* me, std::int32_t state);
// A completion state: its transition is taken before the next event.
void UpdaterStatechart_enterCompletion(CGenericSoftwareUpdater* me, std::int32_t state);
// 61101 reported, the event logged, back to the start.
void UpdaterStatechart_abortToStart(CGenericSoftwareUpdater* me, std::uint32_t eventCode);
// The archive is in place: the checking state.
void UpdaterStatechart_toChecking(CGenericSoftwareUpdater* me);
// The result of a fetch from the source: checking (0), else 61103 and back to the start.
void UpdaterStatechart_fetched(CGenericSoftwareUpdater* me, int result, UpdateArchiveSource source);
// The checks of the checking state, in their order: unpack, read the
// definition, the system's identity; ready when all pass, else back to the start.
void UpdaterStatechart_checkArchive(CGenericSoftwareUpdater* me);
// The result of the last program start as the start-up environment left it
// (KM09STARTUPRESULT): 61300 missing or unknown, 61301 failed; warnings.
void UpdaterStatechart_checkStartupResult(CGenericSoftwareUpdater* me);

#endif
