/*
 * Turns update commands, transfer signals and network notifications into queued events and lets a
 * statechart in the updater's task answer them. updaterDispatch hands each event to the current
 * state, and transient states move on by null events until a stable state is reached. A start
 * command leads through the safe-state wait, if one is required, and the network restart to
 * updateAllComponents, which creates the component updaters, runs them kind by kind and destroys
 * them. Such a run occupies the task from beginning to end, so an abort reaches it through the
 * abortRequested flag and not through the queue.
 */
#include "swupdate/CGenericSoftwareUpdaterStatechart.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "model/CParameterManager.h"
#include "model/ParameterElementValues.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "swupdate/UpdateArchiveCheck.h"
#include "swupdate/UpdateSources.h"
#include "swupdate/UpdaterStatechart.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CBinaryUpdater.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CIntelHexUpdater.h"
#include "update/CUpdateComponent.h"
#include "update/CUpdateProgress.h"
#include "update/UpdateDefs.h"

namespace {

// Scheduling, cancelling and the check in dispatchInState must all use this id, or a running wait
// could neither be stopped nor recognised when it expires.
constexpr int kSafeStateTimeoutId = 1;
// Ten backspaces take the last progress figure back before the next.

std::atomic<const UpdaterSafeStateLink*> gSafeStateLink{nullptr};

// --- small actions ----------------------------------------------------------------------

void report(CGenericSoftwareUpdater* me, std::uint32_t number) { UpdaterStatechart_report(me, number); }

void logEvent(CGenericSoftwareUpdater* me, std::uint32_t code, std::int32_t value1 = 0, std::int32_t value2 = 0) {
    UpdaterStatechart_logEvent(me, code, value1, value2);
}

// Writes subindex 1 whatever the parameter, so it suits only parameters whose value lies there.
void writeU32(CGenericSoftwareUpdater* me, std::uint16_t index, std::uint32_t value) {
    ParameterElement_writeU32(me->itsCParameterManager, index, 1, value);
}

void setUpdateState(CGenericSoftwareUpdater* me, std::uint8_t value) { UpdaterStatechart_setUpdateState(me, value); }

void enterState(CGenericSoftwareUpdater* me, UpdaterState state) { UpdaterStatechart_enter(me, state); }

// A transient state: its completion transition is taken before any event.
void enterTransient(CGenericSoftwareUpdater* me, UpdaterState state) { UpdaterStatechart_enterCompletion(me, state); }

// Reset: the component list rebuilt, the abort flag cleared; the
// completion then empties the update folder.
void reset(CGenericSoftwareUpdater* me) {
    enterTransient(me, eUpdaterResetting);  // from here on an arriving archive waits
    setUpdateState(me, eUpdateStateResetting);
    // An abort that arrived before the reset has nothing left to stop. Left set, the flag would
    // still read 1 for whoever looks at it next.
    me->abortRequested.store(0);
    CGenericSoftwareUpdater_collectComponents(me);
    setUpdateState(me, eUpdateStateListPublished);
}

void abortToReset(CGenericSoftwareUpdater* me, std::uint32_t eventCode) { UpdaterStatechart_abortToStart(me, eventCode); }

void sendNetworkRestart(CGenericSoftwareUpdater* me) {
    // Without a network manager there is no one to restart, and the run goes on without this
    // event.
    if (me->itsCCANopenNetworkManager != nullptr) {
        frameworkSendEvent(&me->itsCCANopenNetworkManager->ric_reactive, &evNetworkRestart_Create()->ric_event, me);
    }
}

// Does not wait for the network manager's answer: the state entered last is transient, and its
// completion starts the run. Both the direct start and the end of the safe-state wait come through
// here.
void toRestartingNetwork(CGenericSoftwareUpdater* me) {
    sendNetworkRestart(me);
    setUpdateState(me, eUpdateStateRestartingNetwork);
    logEvent(me, eUpdateEventNetworkRestart);
    enterTransient(me, eUpdaterRestartingNetwork);
}

// Has three outcomes: no safe state needed, straight to the network restart; request refused,
// still ReadyToUpdate; request accepted, WaitingForSafeState with a timeout running.
void startCommand(CGenericSoftwareUpdater* me) {
    me->abortRequested.store(0);  // an abort from before this command is no abort of this run
    if (CGenericSoftwareUpdater_isSafeStateRequired(me) == 0) {
        toRestartingNetwork(me);
        return;
    }
    // Zero means accepted. The answer comes later as evUpdateSystemSecured through this task's own
    // queue, so even a very quick one is dispatched only after the waiting state below has been
    // entered.
    if (CGenericSoftwareUpdater_requestSafeState(me) != 0) {
        std::printf("CGenericSoftwareUpdater: the generator cannot be brought into its safe state, update refused\n");
        std::fflush(stdout);
        logEvent(me, eUpdateEventSafeStateRefused);
        // The statechart never left eUpdaterReadyToUpdate here, so publishing the value again is
        // enough, and a later start command can try once more.
        setUpdateState(me, eUpdateStateReadyToUpdate);
        return;
    }
    setUpdateState(me, eUpdateStateWaitingForSafeState);
    logEvent(me, eUpdateEventSafeStateRequested);
    enterState(me, eUpdaterWaitingForSafeState);
    // Bounds the wait: without it a safe state that never comes would hold the updater here until
    // someone aborts.
    frameworkScheduleTimeout(&me->ric_task, kSafeStateWaitMs, kSafeStateTimeoutId, &me->ric_reactive);
}

// Needed on every exit from the wait except the timeout itself. A timer left running would send
// its timeout into a later state, or into a later wait that uses the same id.
void leaveSafeStateWait(CGenericSoftwareUpdater* me) {
    frameworkCancelTimeout(&me->ric_task, kSafeStateTimeoutId, &me->ric_reactive);
}

// --- statechart ----------------------------------------------------------------------------

int dispatchWaitingForArchive(CGenericSoftwareUpdater* me, std::int16_t eventId) {
    // The service interface delivers its archive over time and so gets a receiving state of its
    // own. The USB and TFTP sources are fetched inside the dispatch: the state stays
    // WaitingForArchive during the copy, and events arriving meanwhile stay queued.
    switch (eventId) {
    case evUpdateSourceServiceInterface_id:
        logEvent(me, eUpdateEventSourceTaken, 0, eArchiveSourceServiceInterface);
        setUpdateState(me, eUpdateStateReceivingArchive);
        enterState(me, eUpdaterReceivingArchive);
        return eventConsumed;
    case evUpdateSourceLocal_id:
        reset(me);
        return eventConsumed;
    case evUpdateSourceUsb_id:
        UpdaterStatechart_fetched(me, CGenericSoftwareUpdater_fetchFromUsbStick(me), eArchiveSourceUsbStick);
        return eventConsumed;
    case evUpdateSourceTftp_id:
        UpdaterStatechart_fetched(me, CGenericSoftwareUpdater_fetchFromTftpServer(me), eArchiveSourceTftp);
        return eventConsumed;
    case evUpdateAbort_id:
        me->abortRequested.store(0);  // nothing to abort: the flag goes with the event
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

int dispatchInState(CGenericSoftwareUpdater* me, std::int16_t eventId);

int updaterDispatch(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CGenericSoftwareUpdater*>(owner);
    const int status = dispatchInState(me, eventId);
    // Runs after every event, consumed or not, once the transition is complete. The status
    // returned is the one from the state, whatever happens here.
    UpdaterStatechart_dispatched(me, eventId);
    return status;
}

int dispatchInState(CGenericSoftwareUpdater* me, std::int16_t eventId) {
    // The state is read once, so one event takes at most one transition, even though the work
    // below changes the stored state.
    const std::int32_t state = me->state.load();
    // A null event is the completion of a transient state. A stable state that receives one falls
    // to the default and leaves it unconsumed.
    if (eventId == RiC_NULL_EVENT_ID) {
        switch (state) {
        case eUpdaterResetting:
            frameworkNullTransitionTaken(&me->ric_reactive);
            // an archive whose upload began after the reset was asked for stays
            CGenericSoftwareUpdater_removeUpdateFilesExcept(me, me->uploadBegun.load() != 0 ? kUpdateArchivePath : "");
            setUpdateState(me, eUpdateStateWaitingForArchive);
            enterState(me, eUpdaterWaitingForArchive);
            return eventConsumed;
        case eUpdaterCheckingArchive:
            // The null transition is marked as taken before the work in each of these cases,
            // because the work may enter a further transient state that needs a completion of its
            // own.
            frameworkNullTransitionTaken(&me->ric_reactive);
            UpdaterStatechart_checkArchive(me);
            return eventConsumed;
        case eUpdaterRestartingNetwork:
            frameworkNullTransitionTaken(&me->ric_reactive);
            setUpdateState(me, eUpdateStateRunStarted);
            logEvent(me, eUpdateEventRunStarts);
            // Returns only when the last component updater is done. Until then getState still
            // gives eUpdaterRestartingNetwork, and progress shows in the published update state
            // instead. eUpdaterUpdating is entered after the run, just to reach the finished state
            // by a completion.
            CGenericSoftwareUpdater_updateAllComponents(me);
            logEvent(me, eUpdateEventRunEnded);
            enterTransient(me, eUpdaterUpdating);
            return eventConsumed;
        case eUpdaterUpdating:
            frameworkNullTransitionTaken(&me->ric_reactive);
            setUpdateState(me, eUpdateStateFinished);
            // Reported at the end of every run, also when components failed or nothing was
            // flagged, so it says that the run is over and not that it succeeded.
            report(me, kErrorUpdateRunEnded);
            enterState(me, eUpdaterUpdateFinished);
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    }
    switch (state) {
    case eUpdaterWaitingForArchive:
        return dispatchWaitingForArchive(me, eventId);
    case eUpdaterReceivingArchive:
        if (eventId == evUpdateFileReceived_id) {
            UpdaterStatechart_toChecking(me);
            return eventConsumed;
        }
        if (eventId == evUpdateAbort_id) {
            // An abort while receiving is logged as a failed fetch. The later states log theirs as
            // a failed check, because by then the archive has already arrived.
            abortToReset(me, eUpdateEventFetchFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eUpdaterReadyToUpdate:
        if (eventId == evUpdatePrepare_id) {
            startCommand(me);
            return eventConsumed;
        }
        if (eventId == evUpdateAbort_id) {
            abortToReset(me, eUpdateEventCheckFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eUpdaterWaitingForSafeState:
        // The timer goes first, then the run begins. An evUpdateSystemSecured that comes in any
        // other state is not consumed and so starts nothing.
        if (eventId == evUpdateSystemSecured_id) {
            leaveSafeStateWait(me);
            toRestartingNetwork(me);
            return eventConsumed;
        }
        if (eventId == evUpdateAbort_id) {
            leaveSafeStateWait(me);
            abortToReset(me, eUpdateEventCheckFailed);
            return eventConsumed;
        }
        // The id is compared because a timeout event alone does not tell which timer expired. No
        // cancel is needed on this path, as the timer has already run out.
        if (eventId == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kSafeStateTimeoutId) {
            std::printf("CGenericSoftwareUpdater: no safe state within %ld ms, update aborted\n", kSafeStateWaitMs);
            std::fflush(stdout);
            abortToReset(me, eUpdateEventCheckFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    // An abort is the one event that leaves this state. Until it comes, isTakingArchive answers 0
    // and no new archive is taken.
    case eUpdaterUpdateFinished:
        if (eventId == evUpdateAbort_id) {
            abortToReset(me, eUpdateEventCheckFailed);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

// The callbacks are registered before the reset, so that a command or a configured network that
// comes during it is queued and not lost. deleteUpdater has to remove the same registrations.
void updaterInitial(void* owner) {
    auto* me = static_cast<CGenericSoftwareUpdater*>(owner);
    if (me->itsCCANopenNetworkManager != nullptr) {
        CCANopenNetworkManager_setConfiguredCallback(me->itsCCANopenNetworkManager, me,
                                                     CGenericSoftwareUpdater_networkConfiguredCallback);
    }
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamSwUpdateCommand, me,
                                           CGenericSoftwareUpdater_commandCallback);
    // the observer of parameter 35 came with the update data
    reset(me);
}

void updaterCleanup(void* owner) { UpdaterStatechart_cleanup(static_cast<CGenericSoftwareUpdater*>(owner)); }

const RiCReactiveVtbl kUpdaterVtbl =
    frameworkReactiveTable<updaterDispatch, updaterInitial, CGenericSoftwareUpdater_deleteUpdater,
                           UpdaterStatechart_cleanup, frameworkFreeConstructed<CGenericSoftwareUpdater>>;

// The statechart's hook for a checked archive: what the archive offers is entered into the
// component list that the last reset already built.
void identityChecked(CGenericSoftwareUpdater* me) { CGenericSoftwareUpdater_updateComponentInformation(me); }

// Pairs each command value with the event it queues. The reset command shares evUpdateSourceLocal
// with the network manager's callback and with tableResetUpdate, so all three take effect only in
// WaitingForArchive; out of the other states the way back is the abort command.
const UpdaterCommandRow kFirmwareCommands[] = {
    {eUpdateCommandServiceInterface, evUpdateSourceServiceInterface_id},
    {eUpdateCommandFileReceived, evUpdateFileReceived_id},
    {eUpdateCommandStart, evUpdatePrepare_id},
    {eUpdateCommandSystemSecured, evUpdateSystemSecured_id},
    {eUpdateCommandReset, evUpdateSourceLocal_id},
    {eUpdateCommandUsbStick, evUpdateSourceUsb_id},
    {eUpdateCommandTftp, evUpdateSourceTftp_id},
    {eUpdateCommandAbort, evUpdateAbort_id},
};

// This firmware's statechart: the archive is checked while the component
// list already stands, and every failed attempt resets it.
const UpdaterStatechartTable kFirmwareStatechart = {
    &kUpdaterVtbl,           kErrorClassInformation,      kFirmwareCommands, std::size(kFirmwareCommands),
    eUpdateCommandAbort,     nullptr,                     eUpdaterNoState,   eUpdaterCheckingArchive,
    eUpdateStateCheckingArchive, eUpdaterReadyToUpdate,   eUpdateStateReadyToUpdate, reset,
    identityChecked,
};

// --- the update run ------------------------------------------------------------------------

template <typename Updater>
void putInSlot(Updater* (&slots)[kUpdaterSlots], Updater* updater) {
    // Takes the first empty slot, so slot order is the order of registration, which is ascending
    // component number within one kind.
    for (Updater*& slot : slots) {
        if (slot == nullptr) {
            slot = updater;
            return;
        }
    }
}

// The steps of one kind of updater, as the run drives them.
template <typename Updater>
struct UpdaterSteps {
    // Zero from prepare, transfer or finish lets the next step run. Any other value ends this
    // component, but not the run.
    int (*prepare)(Updater*);
    int (*transfer)(Updater*);
    int (*finish)(Updater*);
    std::uint8_t (*componentNumber)(const Updater*);
    // Called for each registered updater whatever became of it: installed, failed or skipped.
    void (*destroy)(Updater*);
};

// Runs the updaters of one kind in slot order; returns how many an abort skipped.
template <typename Updater>
int runKind(CGenericSoftwareUpdater* me, Updater* (&slots)[kUpdaterSlots], UpdateStateValue kind,
            const UpdaterSteps<Updater>& steps) {
    int skipped = 0;
    // Published even when no slot of this kind is filled, so an observer sees each kind pass in
    // turn.
    setUpdateState(me, kind);
    for (Updater*& slot : slots) {
        if (slot == nullptr) {
            continue;
        }
        const std::uint8_t number = steps.componentNumber(slot);
        // The flag is read between components only: one that has started is carried through, so no
        // target is left half written by an abort. With five filled slots and an abort during the
        // second, two are run and three are counted as skipped, and the kinds that follow skip all
        // of theirs.
        if (me->abortRequested.load() == 1) {
            ++skipped;
        } else {
            logEvent(me, eUpdateEventComponentStarts, kind, number);
            // The steps stop at the first failure. The component then keeps its old version and
            // its update indication, while its end is logged all the same.
            if (steps.prepare(slot) == 0 && steps.transfer(slot) == 0 && steps.finish(slot) == 0) {
                CUpdateComponent* component = CGenericSoftwareUpdater_getComponent(me, number);
                if (component != nullptr) {
                    CUpdateComponent_setActSwVersion(component, component->newSoftwareVersion);
                    CUpdateComponent_setUpdateIndication(component, 0);
                }
            }
            logEvent(me, eUpdateEventComponentEnded, kind, number);
        }
        // The updater holds a pointer to the progress tracker, so it must be gone before the
        // caller ends the tracker. Clearing the slot also leaves it free for the next run.
        steps.destroy(slot);
        slot = nullptr;
    }
    return skipped;
}

void registerComponent(CGenericSoftwareUpdater* me, CUpdateComponent* component, CUpdateProgress* progress) {
    // The updaters carry the number in 8 bits, and runKind finds the component again by it, so
    // component numbers must stay within 255.
    const auto number = static_cast<std::uint8_t>(component->componentNumber);
    switch (component->downloadFormat) {
    case eDownloadLocalTarBz: {
        CLocalTarBzUpdater* updater = CLocalTarBzUpdater_Create();
        if (updater == nullptr) {
            return;
        }
        CLocalTarBzUpdater_setItsCErrorHandler(updater, me->itsCErrorHandler);
        CLocalTarBzUpdater_setItsCUpdateProgress(updater, progress);
        CLocalTarBzUpdater_setFileName(updater, component->fileName);
        CLocalTarBzUpdater_setComponentNumber(updater, number);
        CLocalTarBzUpdater_setNewSoftwareVersion(updater, component->newSoftwareVersion);
        // Must come after the file name and the tracker are set: registering opens that file and
        // adds its size to the tracker's total. The same order is kept for the two other kinds.
        CLocalTarBzUpdater_register(updater);
        putInSlot(me->localTarBzUpdaters, updater);
        return;
    }
    case eDownloadIntelHex: {
        CIntelHexUpdater* updater = CIntelHexUpdater_Create();
        // Without memory this component gets no updater, and the others are still registered and
        // run.
        if (updater == nullptr) {
            return;
        }
        CIntelHexUpdater_setItsCErrorHandler(updater, me->itsCErrorHandler);
        CIntelHexUpdater_setItsCCANopenNetworkManager(updater, me->itsCCANopenNetworkManager);
        CIntelHexUpdater_setItsCUpdateProgress(updater, progress);
        CIntelHexUpdater_setNode(updater, component->nodeId, component->subIndex, component->timeoutForErase,
                                 component->timeoutForTransfer);
        CIntelHexUpdater_setFileName(updater, component->fileName);
        CIntelHexUpdater_setComponentNumber(updater, number);
        CIntelHexUpdater_setNewSoftwareVersion(updater, component->newSoftwareVersion);
        CIntelHexUpdater_register(updater);
        putInSlot(me->intelHexUpdaters, updater);
        return;
    }
    case eDownloadBinary: {
        CBinaryUpdater* updater = CBinaryUpdater_Create();
        if (updater == nullptr) {
            return;
        }
        CBinaryUpdater_setItsCErrorHandler(updater, me->itsCErrorHandler);
        CBinaryUpdater_setItsCCANopenNetworkManager(updater, me->itsCCANopenNetworkManager);
        CBinaryUpdater_setItsCUpdateProgress(updater, progress);
        CBinaryUpdater_setNode(updater, component->nodeId, component->subIndex, component->timeoutForErase,
                               component->timeoutForTransfer);
        // Only this kind needs a block size; the other settings are the same as for the Intel-HEX
        // images.
        CBinaryUpdater_setBlockSize(updater, component->blockSize);
        CBinaryUpdater_setFileName(updater, component->fileName);
        CBinaryUpdater_setComponentNumber(updater, number);
        CBinaryUpdater_setNewSoftwareVersion(updater, component->newSoftwareVersion);
        CBinaryUpdater_register(updater);
        putInSlot(me->binaryUpdaters, updater);
        return;
    }
    default:
        return;  // no format: nothing to install
    }
}

// --- the operations table --------------------------------------------------------------------

CGenericSoftwareUpdater* tableCreate() { return CGenericSoftwareUpdater_newUpdater(); }

// Only queues the reset, so it can be called from another thread. The reset itself runs in the
// updater's task and only if the updater is then waiting for an archive.
int tableResetUpdate(CGenericSoftwareUpdater* me) { return CGenericSoftwareUpdater_queueEvent(me, evUpdateSourceLocal_id); }

void tableTransferStarted(CGenericSoftwareUpdater* me) {
    if (me == nullptr) {
        return;
    }
    // before the copy begins: a reset queued earlier keeps the archive
    me->uploadBegun.store(1);
    // If the event cannot be queued, no upload will be taken, and the flag is withdrawn. Left set,
    // it would make the next reset keep an archive that belongs to no upload.
    if (CGenericSoftwareUpdater_queueEvent(me, evUpdateSourceServiceInterface_id) != 1) {
        me->uploadBegun.store(0);
    }
}

RiCReactive* tableReactive(CGenericSoftwareUpdater* me) { return me == nullptr ? nullptr : &me->ric_reactive; }

const SoftwareUpdaterOperations kFirmwareOperations = {
    tableCreate,          CGenericSoftwareUpdater_deleteUpdater, CGenericSoftwareUpdater_startUpdater,
    tableResetUpdate,     tableTransferStarted,                  UpdaterStatechart_transferFinished,
    tableReactive,        CGenericSoftwareUpdater_isTakingArchive, nullptr,  // it takes line 1 itself
};

}  // namespace

// Stores the pointer and not a copy, so the link must stay valid for as long as an updater may
// start a run.
void CGenericSoftwareUpdater_setSafeStateLink(const UpdaterSafeStateLink* link) { gSafeStateLink.store(link); }

CGenericSoftwareUpdater* CGenericSoftwareUpdater_newUpdater(void) {
    void* memory = frameworkAlloc(sizeof(CGenericSoftwareUpdater));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CGenericSoftwareUpdater();
    // Only the record exists at this point, so it is freed directly. deleteUpdater would go on to
    // remove observers and clean up update data that have not been set up yet.
    if (UpdaterStatechart_init(me, &kFirmwareStatechart) != 1) {
        frameworkFreeConstructed<CGenericSoftwareUpdater>(me);
        return nullptr;
    }
    CGenericSoftwareUpdater_initUpdateData(me);
    me->itsCLoggingManager = CLoggingManager_getInstance();
    UpdaterStatechart_checkStartupResult(me);
    return me;
}

void CGenericSoftwareUpdater_deleteUpdater(CGenericSoftwareUpdater* me) {
    if (me == nullptr) {
        return;
    }
    // Stopping the task comes first, so that no dispatch is running while the callbacks and the
    // data are taken away. The memory goes last, when no registration points to it any more.
    updaterCleanup(me);
    if (me->itsCCANopenNetworkManager != nullptr) {
        CCANopenNetworkManager_clearConfiguredCallback(me->itsCCANopenNetworkManager);
    }
    // Index, context and function are the same as in updaterInitial; they identify the
    // registration to be removed.
    CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamSwUpdateCommand, me,
                                              CGenericSoftwareUpdater_commandCallback);
    CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamComponentUpdateIndication, me,
                                              CGenericSoftwareUpdater_updateIndicationCallback);
    CGenericSoftwareUpdater_cleanupUpdateData(me);
    frameworkFreeConstructed<CGenericSoftwareUpdater>(me);
}

int CGenericSoftwareUpdater_startUpdater(CGenericSoftwareUpdater* me) { return UpdaterStatechart_start(me); }

int CGenericSoftwareUpdater_queueEvent(CGenericSoftwareUpdater* me, std::int16_t eventId) {
    return UpdaterStatechart_queueEvent(me, eventId);
}

const SoftwareUpdaterOperations* CGenericSoftwareUpdater_firmwareOperations(void) { return &kFirmwareOperations; }

std::int32_t CGenericSoftwareUpdater_getState(const CGenericSoftwareUpdater* me) { return me->state.load(); }

int CGenericSoftwareUpdater_isTakingArchive(CGenericSoftwareUpdater* me) {
    // A missing updater counts as taking an archive, so the caller is not held back by it.
    if (me == nullptr) {
        return 1;
    }
    // Tested before the state, because the state may still read WaitingForArchive or
    // ReceivingArchive, which would give 1, although the file is already in place and must not be
    // overwritten.
    if (me->archiveInFlight.load() != 0) {
        return -1;  // the last archive is in place but not yet taken
    }
    switch (me->state.load()) {
    case eUpdaterWaitingForArchive:
    case eUpdaterReceivingArchive:
        return 1;
    case eUpdaterNoState:
    case eUpdaterResetting:
    case eUpdaterCheckingArchive:
        return -1;  // busy with the last archive: soon waiting again, or ready
    // Covers the ready, finished, safe-state, network-restart and updating states: an archive is
    // in use or was used, and waiting a moment will not change that.
    default:
        return 0;
    }
}

int CGenericSoftwareUpdater_commandCallback(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                            AccessLevel level, std::uint8_t interfaceId) {
    return UpdaterStatechart_commandCallback(context, index, subindex, value, level, interfaceId);
}

// Once the network is configured, the reset builds the component list anew. An event that finds
// the updater outside WaitingForArchive is not consumed, so it cannot disturb a run.
void CGenericSoftwareUpdater_networkConfiguredCallback(void* instance) {
    CGenericSoftwareUpdater_queueEvent(static_cast<CGenericSoftwareUpdater*>(instance), evUpdateSourceLocal_id);
}

void CGenericSoftwareUpdater_progressCallback(void* context, std::int32_t type, std::uint32_t value) {
    CUpdateProgress_printFigure(type, value);
    // The other figure types go to the console alone; only the transferred bytes are mirrored in a
    // parameter.
    if (type == eProgressDoneBytes) {
        writeU32(static_cast<CGenericSoftwareUpdater*>(context), kParamCurrentDownloadAmount, value);
    }
}

int CGenericSoftwareUpdater_isSafeStateRequired(CGenericSoftwareUpdater* /*me*/) {
    // The pointer is loaded once, so the check and the call use the same link even if another is
    // installed in between. Without a link, or without this function in it, the answer is 0 and
    // the run starts at once.
    const UpdaterSafeStateLink* link = gSafeStateLink.load();
    return link != nullptr && link->isRequired != nullptr ? link->isRequired() : 0;
}

int CGenericSoftwareUpdater_requestSafeState(CGenericSoftwareUpdater* /*me*/) {
    const UpdaterSafeStateLink* link = gSafeStateLink.load();
    return link != nullptr && link->request != nullptr ? link->request() : 0;
}

void CGenericSoftwareUpdater_updateAllComponents(CGenericSoftwareUpdater* me) {
    // The parameter reads 0 for as long as the components are being changed and gets its real
    // value back after the last kind, also when the run was aborted.
    writeU32(me, kParamIntegrationLevel, 0);
    CUpdateProgress* progress = CUpdateProgress_Create(0);
    me->itsCUpdateProgress = progress;
    // The tracker is optional: without one the update still runs, with a published total of 0 and
    // no progress figures.
    if (progress != nullptr) {
        CUpdateProgress_setCallback(progress, me, CGenericSoftwareUpdater_progressCallback);
        CUpdateProgress_startBehavior(progress);
        CUpdateProgress_startRun(progress);
    }
    // Component numbers start at 1 and include the count: with componentCount 3 the loop visits 1,
    // 2 and 3.
    for (std::uint32_t number = 1; number <= me->componentCount; ++number) {
        CUpdateComponent* component = CGenericSoftwareUpdater_getComponent(me, number);
        if (component != nullptr && component->shallComponentBeeUpdated == 1) {
            registerComponent(me, component, progress);
        }
    }
    // Read only after the registration loop, since each updater adds its file's size there. Read
    // earlier, the total would miss them.
    writeU32(me, kParamTotalDownloadAmount, progress != nullptr ? CUpdateProgress_getTotalBytes(progress) : 0);
    if (progress != nullptr) {
        CUpdateProgress_send(progress, evProgressStop_id);
    }
    int skipped = runKind(me, me->localTarBzUpdaters, eUpdateStateController,
                          UpdaterSteps<CLocalTarBzUpdater>{CLocalTarBzUpdater_backupProgram,
                                                           CLocalTarBzUpdater_installArchive, CLocalTarBzUpdater_finish,
                                                           CLocalTarBzUpdater_getComponentNumber,
                                                           CLocalTarBzUpdater_Destroy});
    skipped += runKind(me, me->intelHexUpdaters, eUpdateStateIntelHex,
                       UpdaterSteps<CIntelHexUpdater>{CIntelHexUpdater_prepare, CIntelHexUpdater_transfer,
                                                      CIntelHexUpdater_finish, CIntelHexUpdater_getComponentNumber,
                                                      CIntelHexUpdater_Destroy});
    skipped += runKind(me, me->binaryUpdaters, eUpdateStateBinary,
                       UpdaterSteps<CBinaryUpdater>{CBinaryUpdater_prepare, CBinaryUpdater_transfer,
                                                    CBinaryUpdater_finish, CBinaryUpdater_getComponentNumber,
                                                    CBinaryUpdater_Destroy});
    writeU32(me, kParamIntegrationLevel, me->integrationLevel);
    if (progress != nullptr) {
        // Resume matches the stop sent before the first kind, and terminate has to be last. By now
        // runKind has destroyed all updaters that held the tracker, and the pointer must not be
        // used after this.
        CUpdateProgress_send(progress, evProgressResume_id);
        CUpdateProgress_send(progress, evProgressTerminate_id);  // the tracker then ends itself
    }
    me->itsCUpdateProgress = nullptr;
    // Depends on skipped components and not on the flag: an abort that comes while the last
    // component is running skips nothing, so the run counts as complete.
    if (skipped > 0) {
        std::printf("CGenericSoftwareUpdater: update run aborted, %d component(s) not updated\n", skipped);
        std::fflush(stdout);
        report(me, kErrorUpdateAborted);
    }
}
