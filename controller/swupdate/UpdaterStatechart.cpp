/*
 * Holds the steps shared by updater statecharts that differ in the table given at init: commands,
 * states, published values and the way back to the start. Commands and finished transfers arrive
 * from outside and are turned into events queued for the updater's task. A fetch result leads to
 * the checking state, whose work is to unpack the archive, read its definition and compare it with
 * this system, ending in the ready state or back at the start. The record carries the shared
 * state: the current state, the abort flag and the upload flags. Init must come first, since the
 * other steps reach the table through the record.
 */
#include "swupdate/UpdaterStatechart.h"

#include <cstdlib>

#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "model/CParameterManager.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "swupdate/UpdateArchiveCheck.h"
#include "swupdate/UpdateSources.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/CGenericSoftwareUpdaterRecord.h"

namespace {

constexpr int kStatechartQueueLength = 32;
constexpr std::uint32_t kStatechartValueNone = 0;
constexpr std::uint32_t kStatechartSourceNone = 0;
constexpr char kStatechartDefinitionPath[] = "./UpdateFiles/UpdateFileDefinition.xml";

const UpdaterStatechartTable& statechartTableOf(const CGenericSoftwareUpdater* me) { return *me->itsStatechartTable; }

// Gives the base part of a newly created event, the form the framework's queue takes, or null for
// an id that is not an updater event.
CModelEvent* createUpdaterEvent(std::int16_t eventId) {
    switch (eventId) {
    case evUpdatePrepare_id:
        return &evUpdatePrepare_Create()->ric_event;
    case evUpdateStart_id:
        return &evUpdateStart_Create()->ric_event;
    case evUpdateRequest_id:
        return &evUpdateRequest_Create()->ric_event;
    case evUpdateSourceServiceInterface_id:
        return &evUpdateSourceServiceInterface_Create()->ric_event;
    case evUpdateFileReceived_id:
        return &evUpdateFileReceived_Create()->ric_event;
    case evUpdateAbort_id:
        return &evUpdateAbort_Create()->ric_event;
    case evUpdateSystemSecured_id:
        return &evUpdateSystemSecured_Create()->ric_event;
    case evUpdateSourceLocal_id:
        return &evUpdateSourceLocal_Create()->ric_event;
    case evUpdateSourceUsb_id:
        return &evUpdateSourceUsb_Create()->ric_event;
    case evUpdateSourceTftp_id:
        return &evUpdateSourceTftp_Create()->ric_event;
    case evUpdateFetchUsb_id:
        return &evUpdateFetchUsb_Create()->ric_event;
    case evUpdateFetchTftp_id:
        return &evUpdateFetchTftp_Create()->ric_event;
    case evUpdateNetworkBooted_id:
        return &evUpdateNetworkBooted_Create()->ric_event;
    default:
        return nullptr;
    }
}

}  // namespace

int UpdaterStatechart_init(CGenericSoftwareUpdater* me, const UpdaterStatechartTable* table) {
    // Set before anything else, as the reactive part below is given the table's function table.
    me->itsStatechartTable = table;
    if (frameworkTaskInitEx(&me->ric_task, "SoftwareUpdater", 0, 0, kStatechartQueueLength) != 1) {
        return 0;
    }
    // If this fails, the task made above is cleaned up again, so a result of 0 leaves nothing for
    // the caller to undo.
    if (frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, table->vtbl) != 1) {
        frameworkTaskCleanup(&me->ric_task);
        return 0;
    }
    me->state.store(table->noState);
    me->abortRequested.store(0);
    return 1;
}

void UpdaterStatechart_cleanup(CGenericSoftwareUpdater* me) {
    // Reverse order of the init: the reactive part refers to the task, so it goes first.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
}

int UpdaterStatechart_start(CGenericSoftwareUpdater* me) {
    // The behaviour is started before the task; if it does not start, the task is not started
    // either.
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

int UpdaterStatechart_queueEvent(CGenericSoftwareUpdater* me, std::int16_t eventId) {
    if (me == nullptr) {
        return 0;
    }
    // Created only after the null check on me, so no event is made that has nowhere to go.
    CModelEvent* event = createUpdaterEvent(eventId);
    if (event == nullptr) {
        return 0;
    }
    return frameworkSendEvent(&me->ric_reactive, event, nullptr) != 0 ? 1 : 0;
}

int UpdaterStatechart_commandCallback(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/, void* value,
                                      AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    // The context is the updater itself, handed back as an untyped pointer; the command is the
    // first byte of value.
    auto* me = static_cast<CGenericSoftwareUpdater*>(context);
    if (me == nullptr || value == nullptr) {
        return 0;
    }
    const UpdaterStatechartTable& table = statechartTableOf(me);
    const std::uint8_t command = *static_cast<const std::uint8_t*>(value);
    // The first table row with this command decides. A command without a row is ignored and
    // answered with 0, the same as an accepted one; 1 means that the table's refuses hook turned
    // it down.
    for (std::size_t i = 0; i < table.commandCount; ++i) {
        if (table.commands[i].command != command) {
            continue;
        }
        // The hook is asked before the abort flag is touched, so a refused abort leaves a run
        // undisturbed.
        if (table.refuses != nullptr && table.refuses(me, command) != 0) {
            return 1;
        }
        if (command == table.abortCommand) {
            me->abortRequested.store(1);  // the run looks at the flag before the event arrives
        }
        UpdaterStatechart_queueEvent(me, table.commands[i].eventId);
        break;
    }
    return 0;
}

void UpdaterStatechart_transferFinished(CGenericSoftwareUpdater* me) {
    if (me == nullptr) {
        return;
    }
    me->archiveInFlight.store(1);  // until the updater has taken it, another archive waits
    // The flag is already set at this point on purpose: the updater's task may handle the event at
    // once and clear it, and setting it afterwards would leave it at 1. If the event cannot be
    // queued, nobody would clear the flag, so it is taken back here.
    if (UpdaterStatechart_queueEvent(me, evUpdateFileReceived_id) != 1) {
        me->archiveInFlight.store(0);
    }
}

// Clears the flags that were set for an event once that event has left the queue, whatever the
// state made of it. Without this call after an archive's event, archiveInFlight would stay set.
void UpdaterStatechart_dispatched(CGenericSoftwareUpdater* me, std::int16_t eventId) {
    if (eventId == evUpdateFileReceived_id) {
        me->archiveInFlight.store(0);  // taken or dropped; the state tells the rest
    }
    if (eventId == evUpdateSourceServiceInterface_id) {
        me->uploadBegun.store(0);
    }
}

void UpdaterStatechart_report(CGenericSoftwareUpdater* me, std::uint32_t number) {
    CErrorHandler_reportError(me->itsCErrorHandler, statechartTableOf(me).reportClass, number, kStatechartValueNone, kStatechartSourceNone);
}

void UpdaterStatechart_logEvent(CGenericSoftwareUpdater* me, std::uint32_t code, std::int32_t value1,
                                std::int32_t value2) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, value1, value2);
}

int UpdaterStatechart_setUpdateState(CGenericSoftwareUpdater* me, std::uint8_t value) {
    // The value is kept in the record as well as in the parameter; the result is the parameter
    // manager's alone.
    me->updateState = value;
    return CParameterManager_setValue(me->itsCParameterManager, kParamSwUpdateState, 1, &value, sizeof value);
}

void UpdaterStatechart_enter(CGenericSoftwareUpdater* me, std::int32_t state) { me->state.store(state); }

void UpdaterStatechart_enterCompletion(CGenericSoftwareUpdater* me, std::int32_t state) {
    // The new state is stored before the null transition is announced, so the completion step
    // belongs to the new state and not to the one being left.
    UpdaterStatechart_enter(me, state);
    frameworkNullTransitionPending(&me->ric_reactive);
}

// The caller chooses the event code, while the reported error is the same for each abort. Report
// and log entry come before the return to the start.
void UpdaterStatechart_abortToStart(CGenericSoftwareUpdater* me, std::uint32_t eventCode) {
    UpdaterStatechart_report(me, kErrorUpdateAborted);
    UpdaterStatechart_logEvent(me, eventCode);
    statechartTableOf(me).backToStart(me);
}

void UpdaterStatechart_toChecking(CGenericSoftwareUpdater* me) {
    UpdaterStatechart_logEvent(me, eUpdateEventArchiveInPlace);
    // The published value changes before the state is entered, and entering it triggers the check
    // without a further event.
    UpdaterStatechart_setUpdateState(me, statechartTableOf(me).checkingValue);
    UpdaterStatechart_enterCompletion(me, statechartTableOf(me).checkingState);
}

void UpdaterStatechart_fetched(CGenericSoftwareUpdater* me, int result, UpdateArchiveSource source) {
    // Logged for a failed fetch as well, so the log tells which source was tried.
    UpdaterStatechart_logEvent(me, eUpdateEventSourceTaken, 0, source);
    if (result == 0) {
        UpdaterStatechart_toChecking(me);
        return;
    }
    UpdaterStatechart_report(me, kErrorUpdateFetchFailed);
    UpdaterStatechart_logEvent(me, eUpdateEventFetchFailed);
    statechartTableOf(me).backToStart(me);
}

void UpdaterStatechart_checkArchive(CGenericSoftwareUpdater* me) {
    const UpdaterStatechartTable& table = statechartTableOf(me);
    if (CGenericSoftwareUpdater_extractArchive(me) != 0) {
        table.backToStart(me);  // 61102 reported by the unpacking
        return;
    }
    // The definition file comes out of the archive, so it can be read only after the unpacking.
    // Reading it does not count as reported, hence the report here.
    if (CGenericSoftwareUpdater_readUpdateDefinition(me, kStatechartDefinitionPath) != 0) {
        UpdaterStatechart_report(me, kErrorUpdateDefinitionFile);
        table.backToStart(me);
        return;
    }
    // The result is held back until the hook has run, so the hook is called for a passed and for a
    // failed check, but not when unpacking or reading the definition has failed.
    const int failed = CGenericSoftwareUpdater_checkSystemIdentity(me);
    if (table.identityChecked != nullptr) {
        table.identityChecked(me);
    }
    if (failed != 0) {
        // Only a log entry is needed here, because the identity check has already reported its
        // errors.
        UpdaterStatechart_logEvent(me, eUpdateEventCheckFailed);
        table.backToStart(me);
        return;
    }
    // The state is entered before the ready value is published, so whoever reads that value finds
    // the updater already in the ready state.
    UpdaterStatechart_enter(me, table.readyState);
    UpdaterStatechart_setUpdateState(me, table.readyValue);
}

void UpdaterStatechart_checkStartupResult(CGenericSoftwareUpdater* me) {
    const char* result = std::getenv(kStartupResultVariable);
    // Only the first character counts. "0" ends here without a report, "1" and "2" are reported as
    // a failed start, and an unset, empty or different value as an unknown result.
    if (result != nullptr && result[0] == '0') {
        return;
    }
    const bool failed = result != nullptr && (result[0] == '1' || result[0] == '2');
    // Uses the warning class directly and not the table's report class, so it does not depend on
    // which table is installed.
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning,
                              failed ? kErrorStartupResultFailed : kErrorStartupResultUnknown, kStatechartValueNone,
                              kStatechartSourceNone);
}
