/*
 * Runs an update attempt as a state machine in the manager's own task. Commands, service
 * interfaces and the network manager's callback only queue events; slotDispatch takes them one at
 * a time to CGenericSoftwareUpdater_dispatchEvent, which handles indication changes in any state,
 * null events as completions and the rest by the current state. The steps shared with the other
 * updater sit behind UpdaterStatechart and learn this firmware's states and commands from
 * kPlatformStatechart. Init must come before the initial transition, which starts listening to
 * parameter 21, and Cleanup must come before the memory is freed.
 */
#include "platform_test/update/PlatformSoftwareUpdater.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "model/CParameterManager.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "swupdate/UpdateArchiveCheck.h"
#include "swupdate/UpdateSources.h"
#include "swupdate/UpdaterStatechart.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/CUpdateComponent.h"
#include "update/UpdateDefs.h"

namespace {

// One pointer serves every manager. Only the address is kept, so the installed table must stay
// alive until it is replaced or removed; the atomic lets it be exchanged while another thread
// reads it.
std::atomic<const PlatformUpdaterLinks*> gPlatformLinks{nullptr};

// Some callers pass a CGenericSoftwareUpdater pointer through the void pointer, so this cast
// relies on that base lying at the very start of the object. Virtual functions or another base
// added to PlatformSoftwareUpdater could shift it and break the cast.
PlatformSoftwareUpdater* managerOf(void* owner) { return static_cast<PlatformSoftwareUpdater*>(owner); }

// --- small actions ------------------------------------------------------------------------

void logEvent(PlatformSoftwareUpdater* me, std::uint32_t code, std::int32_t value2 = 0) {
    UpdaterStatechart_logEvent(me, code, 0, value2);
}

void enter(PlatformSoftwareUpdater* me, PlatformUpdaterState state) { UpdaterStatechart_enter(me, state); }

// A completion state: its transition is taken right after it is entered.
void enterCompletion(PlatformSoftwareUpdater* me, PlatformUpdaterState state) {
    UpdaterStatechart_enterCompletion(me, state);
}

// Clearing abortRequested comes last, so an abort that belongs to the attempt just ended does not
// stay set while the manager is idle.
void returnToIdle(PlatformSoftwareUpdater* me) {
    enter(me, ePlatformUpdaterIdle);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateIdle);
    me->abortRequested.store(0);
}

void abortToIdle(PlatformSoftwareUpdater* me, std::uint32_t eventCode) { UpdaterStatechart_abortToStart(me, eventCode); }

void toWaitForUpdateSource(PlatformSoftwareUpdater* me) {
    enter(me, ePlatformUpdaterWaitForUpdateSource);
    // The old files go before parameter 22 shows 2, so an operator who waits for that value
    // chooses a source only after the clearing.
    CGenericSoftwareUpdater_removeUpdateFiles(me);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateWaitForUpdateSource);
}

void cancelSecuredWait(PlatformSoftwareUpdater* me) {
    frameworkCancelTimeout(&me->ric_task, kSystemSecuredTimeoutId, &me->ric_reactive);
}

// The run, from startingUpdate: updating, which completes to updateFinished.
void runUpdate(PlatformSoftwareUpdater* me) {
    enterCompletion(me, ePlatformUpdaterUpdating);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateUpdating);
    logEvent(me, eUpdateEventRunStarts);
    // The whole run takes place inside this call and holds the manager's task. The completion of
    // updating is therefore handled only after the run has ended, and events that arrive meanwhile
    // stay in the queue.
    CGenericSoftwareUpdater_updateAllComponents(me);
    logEvent(me, eUpdateEventRunEnded);
}

void cancelBootedWait(PlatformSoftwareUpdater* me) {
    frameworkCancelTimeout(&me->ric_task, kNetworkBootedTimeoutId, &me->ric_reactive);
}

// A write to parameter 35, in the manager's task: no run changes the
// records meanwhile.
void takeIndication(PlatformSoftwareUpdater* me, const evUpdateIndicationChanged* event) {
    CUpdateComponent* component =
        CGenericSoftwareUpdater_getComponent(me, static_cast<std::uint32_t>(event->componentNumber));
    // A number without a record is ignored, so such a write changes the parameter but no
    // component. The cast below loses nothing, because the value was read as one byte when the
    // event was created.
    if (component != nullptr) {
        CUpdateComponent_setUpdateIndication(component, static_cast<std::uint8_t>(event->value));
    }
}

int dispatchCompletion(PlatformSoftwareUpdater* me, std::int32_t state) {
    switch (state) {
    case ePlatformUpdaterCheckingUpdate:
        frameworkNullTransitionTaken(&me->ric_reactive);
        UpdaterStatechart_checkArchive(me);
        return eventConsumed;
    case ePlatformUpdaterStartingUpdate:
        // The null transition is acknowledged before the action because runUpdate enters updating,
        // a completion state too. That state's own null transition must still be pending when the
        // run returns, as it leads on to updateFinished.
        frameworkNullTransitionTaken(&me->ric_reactive);
        runUpdate(me);
        return eventConsumed;
    case ePlatformUpdaterUpdating:
        frameworkNullTransitionTaken(&me->ric_reactive);
        // updateFinished is a resting state, not a completion. In this dispatcher only an abort
        // leaves it: a command 4 written now is not consumed, and a new attempt needs command 255
        // first.
        enter(me, ePlatformUpdaterUpdateFinished);
        CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateUpdateFinished);
        UpdaterStatechart_report(me, kErrorUpdateRunEnded);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

int dispatchInState(PlatformSoftwareUpdater* me, std::int32_t state, std::int16_t eventId) {
    switch (state) {
    case ePlatformUpdaterIdle:
        if (eventId != evUpdateRequest_id) {
            return eventNotConsumed;
        }
        me->abortRequested.store(0);  // an abort from before the attempt is none of it
        if (CGenericSoftwareUpdater_needsSystemSecuring(me) != 0) {
            enter(me, ePlatformUpdaterWaitForSystemSecured);
            CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateWaitForSystemSecured);
            logEvent(me, eUpdateEventSafeStateRequested);
            frameworkScheduleTimeout(&me->ric_task, kSystemSecuredWaitMs, kSystemSecuredTimeoutId, &me->ric_reactive);
        } else {
            toWaitForUpdateSource(me);
        }
        return eventConsumed;
    case ePlatformUpdaterWaitForSystemSecured:
        if (eventId == evUpdateSystemSecured_id) {
            cancelSecuredWait(me);
            toWaitForUpdateSource(me);
            return eventConsumed;
        }
        // All time-outs arrive under the same event id, so the time-out id must be compared as
        // well. Without that, a time-out from the other wait could end this one.
        if (eventId == evUpdateAbort_id ||
            (eventId == RiC_TIMEOUT_EVENT_ID &&
             frameworkCurrentTimeoutId(&me->ric_reactive) == kSystemSecuredTimeoutId)) {
            cancelSecuredWait(me);
            abortToIdle(me, eUpdateEventCheckFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePlatformUpdaterWaitForUpdateSource:
        switch (eventId) {
        case evUpdateFetchUsb_id:
            // The copy runs to its end while the argument is evaluated, so the manager handles no
            // other event until it is done. The result and the source then go to the shared step,
            // which decides how the attempt continues.
            UpdaterStatechart_fetched(me, CGenericSoftwareUpdater_fetchFromUsbStick(me), eArchiveSourceUsbStick);
            return eventConsumed;
        case evUpdateFetchTftp_id:
            UpdaterStatechart_fetched(me, CGenericSoftwareUpdater_fetchFromTftpServer(me), eArchiveSourceTftp);
            return eventConsumed;
        // Nothing is fetched here, because the service interface writes the archive itself. The
        // manager only waits until evUpdateFileReceived says that the file is in place.
        case evUpdateSourceServiceInterface_id:
            logEvent(me, eUpdateEventSourceTaken, eArchiveSourceServiceInterface);
            enter(me, ePlatformUpdaterWaitForServiceTransfer);
            CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateWaitForServiceTransfer);
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    case ePlatformUpdaterWaitForServiceTransfer:
        if (eventId == evUpdateFileReceived_id) {
            UpdaterStatechart_toChecking(me);
            return eventConsumed;
        }
        if (eventId == evUpdateAbort_id) {
            // An abort here is logged as a failed fetch, since the archive has not arrived yet;
            // the other aborts handled in this function use the code of a failed check.
            abortToIdle(me, eUpdateEventFetchFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePlatformUpdaterStartingUpdate:
        if (eventId == evUpdateNetworkBooted_id ||
            (eventId == RiC_TIMEOUT_EVENT_ID &&
             frameworkCurrentTimeoutId(&me->ric_reactive) == kNetworkBootedTimeoutId)) {
            cancelBootedWait(me);
            if (eventId != evUpdateNetworkBooted_id) {
                std::printf("CGenericSoftwareUpdater_startingUpdate failed (INSIDE): [line 1 not booted again after "
                            "%li ms]\n",
                            kNetworkBootedWaitMs);
                std::fflush(stdout);
            }
            runUpdate(me);
            return eventConsumed;
        }
        // An abort is still possible before the run begins. The time-out has to be cancelled too,
        // or it would stay scheduled after the return to idle.
        if (eventId == evUpdateAbort_id) {
            cancelBootedWait(me);
            abortToIdle(me, eUpdateEventCheckFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePlatformUpdaterReadyToUpdate:
        if (eventId == evUpdateStart_id) {
            // With line 1 restarting, the run waits until it reports booted
            // again: no discovery meets nodes that are being reset.
            if (me->itsCCANopenNetworkManager != nullptr) {
                enter(me, ePlatformUpdaterStartingUpdate);
                frameworkScheduleTimeout(&me->ric_task, kNetworkBootedWaitMs, kNetworkBootedTimeoutId,
                                         &me->ric_reactive);
                // The restart is asynchronous. The request goes into the network manager's queue,
                // and the answer comes back through CGenericSoftwareUpdater_networkBootedCallback
                // as evUpdateNetworkBooted, which is handled in startingUpdate.
                frameworkSendEvent(&me->itsCCANopenNetworkManager->ric_reactive, &evNetworkRestart_Create()->ric_event,
                                   me);
            } else {
                // Without a network manager there is no restart to wait for, so the state
                // completes by itself and dispatchCompletion starts the run.
                enterCompletion(me, ePlatformUpdaterStartingUpdate);
            }
            // Both branches get here before the next event is handled, so parameter 22 shows 10
            // before the run sets it to 6.
            CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateStartingUpdate);
            logEvent(me, eUpdateEventNetworkRestart);
            return eventConsumed;
        }
        // Any event other than the start is treated as in the states below, where only an abort
        // counts.
        [[fallthrough]];
    case ePlatformUpdaterCheckingUpdate:
    case ePlatformUpdaterUpdating:
    case ePlatformUpdaterUpdateFinished:
        // An abort event sent during the run is handled here only after the task is free again.
        // While the run lasts, it is the abortRequested flag that tells it to stop.
        if (eventId == evUpdateAbort_id) {
            abortToIdle(me, eUpdateEventCheckFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

// --- framework slots -------------------------------------------------------------------------

int slotDispatch(void* owner, std::int16_t eventId) {
    PlatformSoftwareUpdater* me = managerOf(owner);
    const int status = CGenericSoftwareUpdater_dispatchEvent(me, eventId);
    // The shared statechart hears of every event after it was handled, consumed or not; the
    // returned status is the one from this firmware's dispatcher.
    UpdaterStatechart_dispatched(me, eventId);
    return status;
}

void slotInitial(void* owner) { CGenericSoftwareUpdater_initialTransition(managerOf(owner)); }

// The object was built with placement new in memory from frameworkAlloc, so its destructor must be
// called by hand and the memory given back to the framework; a plain delete would not fit.
void freeManager(PlatformSoftwareUpdater* me) {
    me->~PlatformSoftwareUpdater();
    frameworkFree(me);
}

void slotCleanup(void* owner) { CGenericSoftwareUpdater_Cleanup(managerOf(owner)); }

void slotFree(void* owner) { freeManager(managerOf(owner)); }

// Cleanup has to come first: it stops the task and removes the observers that hold this manager as
// their context. Freed earlier, the object would still be reached by the next write to parameter
// 21 or 35.
void slotDestroy(void* owner) {
    CGenericSoftwareUpdater_Cleanup(managerOf(owner));
    freeManager(managerOf(owner));
}

const RiCReactiveVtbl kPlatformUpdaterVtbl =
    frameworkReactiveTable<slotDispatch, slotInitial, slotDestroy, slotCleanup, slotFree>;

void backToIdle(CGenericSoftwareUpdater* me) { returnToIdle(managerOf(me)); }

// Command 4 is refused while the system object's safe-state callback
// answers non-zero.
int refusesCommand(CGenericSoftwareUpdater* me, std::uint8_t command) {
    // The callback is asked only for command 4, since for other commands the first test already
    // decides. With command 4 and an answer of 1, for example, the refusal is logged and 1 is
    // returned; command 3 gets 0 without a call.
    if (command != ePlatformCommandRequest || CGenericSoftwareUpdater_callSafeStateCallback(managerOf(me)) == 0) {
        return 0;
    }
    logEvent(managerOf(me), eUpdateEventSafeStateRefused);
    return 1;
}

// Each row turns the command byte into the event to queue, for example 3 into evUpdateStart. Value
// 5 has no row. The table's length is taken with std::size, so a new row needs no count changed.
const UpdaterCommandRow kPlatformCommands[] = {
    {ePlatformCommandServiceInterface, evUpdateSourceServiceInterface_id},
    {ePlatformCommandFileReceived, evUpdateFileReceived_id},
    {ePlatformCommandStart, evUpdateStart_id},
    {ePlatformCommandRequest, evUpdateRequest_id},
    {ePlatformCommandUsbStick, evUpdateFetchUsb_id},
    {ePlatformCommandTftp, evUpdateFetchTftp_id},
    {ePlatformCommandAbort, evUpdateAbort_id},
};

// This firmware's statechart: an attempt begins with its request and
// returns to idle; the components are read only in the run.
const UpdaterStatechartTable kPlatformStatechart = {
    &kPlatformUpdaterVtbl,          kErrorClassAlarm,        kPlatformCommands, std::size(kPlatformCommands),
    ePlatformCommandAbort,          refusesCommand,          ePlatformUpdaterNoState, ePlatformUpdaterCheckingUpdate,
    ePlatformStateCheckingUpdate,   ePlatformUpdaterReadyToUpdate, ePlatformStateReadyToUpdate, backToIdle,
    nullptr,
};

// --- operations table ------------------------------------------------------------------------

CGenericSoftwareUpdater* tableCreate() {
    void* memory = frameworkAlloc(sizeof(PlatformSoftwareUpdater));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) PlatformSoftwareUpdater();
    // Init can fail only in its first step, before this firmware's observers are registered, so
    // the object is freed directly and CGenericSoftwareUpdater_Cleanup is left out.
    if (CGenericSoftwareUpdater_Init(me, 0) != 1) {
        freeManager(me);
        return nullptr;
    }
    return me;
}

void tableDestroy(CGenericSoftwareUpdater* me) {
    if (me != nullptr) {
        slotDestroy(me);
    }
}

int tableResetUpdate(CGenericSoftwareUpdater* /*me*/) { return 0; }  // nothing to reset in this firmware

// A transfer begun by a service interface queues the same event as command 1. It has an effect
// only in waitForUpdateSource; no other state consumes it.
void tableTransferStarted(CGenericSoftwareUpdater* me) {
    CGenericSoftwareUpdater_queuePlatformEvent(static_cast<PlatformSoftwareUpdater*>(me),
                                               evUpdateSourceServiceInterface_id);
}

RiCReactive* tableReactive(CGenericSoftwareUpdater* me) { return me == nullptr ? nullptr : &me->ric_reactive; }

int tableAcceptsArchive(CGenericSoftwareUpdater* me) {
    return CGenericSoftwareUpdater_takesServiceArchive(static_cast<PlatformSoftwareUpdater*>(me));
}

void tableLinkNetworkManager(CGenericSoftwareUpdater* me, CCANopenNetworkManager* manager) {
    CGenericSoftwareUpdater_linkNetworkManager(static_cast<PlatformSoftwareUpdater*>(me), manager);
}

const SoftwareUpdaterOperations kPlatformOperations = {
    tableCreate,          tableDestroy,                       UpdaterStatechart_start, tableResetUpdate,
    tableTransferStarted, UpdaterStatechart_transferFinished, tableReactive,           tableAcceptsArchive,
    tableLinkNetworkManager,
};

}  // namespace

void CGenericSoftwareUpdater_setPlatformLinks(const PlatformUpdaterLinks* links) { gPlatformLinks.store(links); }

int CGenericSoftwareUpdater_Init(PlatformSoftwareUpdater* me, int /*task*/) {
    // This comes first because it is the only step that can fail, and on failure nothing below has
    // been set up that would need undoing.
    if (UpdaterStatechart_init(me, &kPlatformStatechart) != 1) {
        return 0;
    }
    me->networkManagerLinked = 0;
    me->previousIntegrationLevel = 0;
    me->updateState = 0;
    me->definitionRules.completeAttributes = 1;
    me->definitionRules.scanfNumbers = 1;
    me->definitionRules.reportClass = kErrorClassAlarm;
    // parameter and error singletons, 0xFF00, observer of 35; the line-1
    // network manager only once the system links it
    CGenericSoftwareUpdater_initUpdateData(me, false);
    // a write to 35 goes to the manager's task instead of to the records
    CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamComponentUpdateIndication, me,
                                              CGenericSoftwareUpdater_updateIndicationCallback);
    // The exchange has to follow CGenericSoftwareUpdater_initUpdateData, which registers the
    // direct observer. Done before it, the removal would find nothing, and both observers would
    // then react to each write.
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamComponentUpdateIndication, me,
                                           CGenericSoftwareUpdater_indicationWritten);
    // The lists start out empty, so a Cleanup before the first run finds no updaters to destroy.
    me->numberOfLocalTarBzUpdaters = 0;
    me->numberOfIntelHexUpdaters = 0;
    me->numberOfBinaryUpdaters = 0;
    me->itsCUpdater = nullptr;
    me->dueComponentsFailed = 0;
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCAccessCodeCalculator = CAccessCodeCalculator_getInstance();
    UpdaterStatechart_checkStartupResult(me);
    return 1;
}

void CGenericSoftwareUpdater_Cleanup(PlatformSoftwareUpdater* me) {
    // The task is stopped before anything else is taken away, so no event is handled while the
    // observers, updaters and update data disappear.
    UpdaterStatechart_cleanup(me);
    CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamSwUpdateCommand, me,
                                              CGenericSoftwareUpdater_commandCallback);
    CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamComponentUpdateIndication, me,
                                              CGenericSoftwareUpdater_indicationWritten);
    // The network manager holds this object as the callback's instance, so the callback is cleared
    // while the pointer to that manager is still known.
    if (me->itsCCANopenNetworkManager != nullptr) {
        CCANopenNetworkManager_clearOperationalCallback(me->itsCCANopenNetworkManager);
    }
    // The updaters and update data are released before the singleton pointers are set to null. The
    // parameter manager is used above, ahead of the cleanup of the update data.
    CGenericSoftwareUpdater_releaseUpdaters(me);
    CGenericSoftwareUpdater_cleanupUpdateData(me);
    me->itsCCANopenNetworkManager = nullptr;
    me->itsCAccessCodeCalculator = nullptr;
    me->itsCLoggingManager = nullptr;
}

void CGenericSoftwareUpdater_initialTransition(PlatformSoftwareUpdater* me) {
    // the observer of parameter 35 came with the update data
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamSwUpdateCommand, me,
                                           CGenericSoftwareUpdater_commandCallback);
    // The observer of parameter 21 is in place before parameter 22 shows 5, so a command written
    // on seeing idle reaches the manager.
    returnToIdle(me);
}

int CGenericSoftwareUpdater_dispatchEvent(PlatformSoftwareUpdater* me, std::int16_t eventId) {
    const std::int32_t state = me->state.load();
    // Indication changes are handled before the state is looked at, so they are consumed in every
    // state and never move the statechart.
    if (eventId == evUpdateIndicationChanged_id) {
        // The event id is what proves the real type. The cast also needs the framework's event to
        // be the first part of evUpdateIndicationChanged.
        takeIndication(me, reinterpret_cast<const evUpdateIndicationChanged*>(frameworkCurrentEvent(&me->ric_reactive)));
        return eventConsumed;
    }
    if (eventId == RiC_NULL_EVENT_ID) {
        return dispatchCompletion(me, state);
    }
    return dispatchInState(me, state, eventId);
}

const SoftwareUpdaterOperations* CGenericSoftwareUpdater_platformOperations(void) { return &kPlatformOperations; }

void CGenericSoftwareUpdater_linkNetworkManager(PlatformSoftwareUpdater* me, CCANopenNetworkManager* manager) {
    if (me == nullptr) {
        return;
    }
    me->itsCCANopenNetworkManager = manager;
    // The flag is set even for a null manager: it records that linking has taken place, not that a
    // manager exists.
    me->networkManagerLinked = 1;
    if (manager != nullptr) {
        // The run reads the nodes only once line 1 runs again: at "configured"
        // the manager is still at work on them (start, SYNC producer), and
        // a restart from operational never configures them at all.
        CCANopenNetworkManager_setOperationalCallback(manager, me, CGenericSoftwareUpdater_networkBootedCallback);
    }
}

// The line may boot at other times too, and that is harmless: only startingUpdate consumes this
// event, so a boot outside a started update does not begin a run.
void CGenericSoftwareUpdater_networkBootedCallback(void* instance) {
    CGenericSoftwareUpdater_queuePlatformEvent(static_cast<PlatformSoftwareUpdater*>(instance),
                                               evUpdateNetworkBooted_id);
}

int CGenericSoftwareUpdater_indicationWritten(void* context, std::uint16_t /*index*/, std::uint8_t subindex,
                                              void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<PlatformSoftwareUpdater*>(context);
    if (me == nullptr || value == nullptr) {
        return 0;
    }
    // The byte is copied into the event at once, so the caller's buffer is not needed when the
    // manager's task gets to it. Writing 1 to sub-index 3, for example, queues component 3 with
    // value 1, which takeIndication later stores in that record.
    evUpdateIndicationChanged* event =
        evUpdateIndicationChanged_Create(subindex, *static_cast<const std::uint8_t*>(value));
    // If no event could be created, the record keeps its old indication and the result is still 0.
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
    return 0;
}

int CGenericSoftwareUpdater_queuePlatformEvent(PlatformSoftwareUpdater* me, std::int16_t eventId) {
    return UpdaterStatechart_queueEvent(me, eventId);
}

int CGenericSoftwareUpdater_commandCallback(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                            AccessLevel level, std::uint8_t interfaceId) {
    return UpdaterStatechart_commandCallback(context, index, subindex, value, level, interfaceId);
}

int CGenericSoftwareUpdater_setUpdateState(PlatformSoftwareUpdater* me, std::uint8_t value) {
    return UpdaterStatechart_setUpdateState(me, value);
}

int CGenericSoftwareUpdater_needsSystemSecuring(PlatformSoftwareUpdater* me) {
    return CAccessCodeCalculator_callUpdateHook(me->itsCAccessCodeCalculator);
}

int CGenericSoftwareUpdater_callSafeStateCallback(PlatformSoftwareUpdater* /*me*/) {
    // The pointer is loaded once, so the tests and the call use the same table even if another is
    // installed in between.
    const PlatformUpdaterLinks* links = gPlatformLinks.load();
    return links != nullptr && links->callSafeStateCallback != nullptr ? links->callSafeStateCallback() : 0;
}

std::int32_t CGenericSoftwareUpdater_getPlatformState(const PlatformSoftwareUpdater* me) { return me->state.load(); }

int CGenericSoftwareUpdater_takesServiceArchive(PlatformSoftwareUpdater* me) {
    // Without a manager no archive can be waiting or under check, so nothing holds the transfer
    // back.
    if (me == nullptr) {
        return 1;
    }
    // A new archive must not arrive while the last one still waits to be taken or is being
    // checked. Both values are loaded atomically because the service interface asks from its own
    // thread. The remaining states, updating included, answer 1.
    if (me->archiveInFlight.load() != 0 || me->state.load() == ePlatformUpdaterCheckingUpdate) {
        return -1;
    }
    return 1;
}
