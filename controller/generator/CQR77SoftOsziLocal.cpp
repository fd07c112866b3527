/*
 * Records the cyclic parameter set around a trigger and turns the logger's history into a dataset
 * file. Observers of the parameters and of the error state keep atomic copies and queue events;
 * the statechart takes these through Idle, Recording, Writing and DatasetReady. Arming reads the
 * channels, starts the logger and creates the file; a trigger sets the cycle time to 0, fetches
 * the history, reads the channels again and writes header and records. The file descriptor,
 * channel slots and two item lists are shared by these steps, so their order matters: list,
 * channels, header, records, release. A failed step releases the lists, removes the file and goes
 * back to Idle.
 */
#include "generator/CQR77SoftOsziLocal.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/CDataType.h"
#include "base/CUtil.h"
#include "base/DeveloperOutput.h"
#include "base/ResultChange.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "generator/SoftOsziDataset.h"
#include "generator/SoftOsziDatasetFile.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterLogItem.h"
#include "system/logging/HistoryDefs.h"

namespace {

// The place number is what tells one software fault of this object from another, so a new call
// needs its own place or one whose meaning fits.
void report(CQR77SoftOsziLocal* me, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, 1, place);
}

// A failed access, reported; its line (naming the value) unless name is null.
void accessError(CQR77SoftOsziLocal* me, const char* name, int result) {
    if (name != nullptr) {
        std::printf("parameter '%s' has any error %i\n", name, result);
    }
    CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
}

// Takes the concrete event type because the framework wants the embedded ric_event. A null event
// is handed on as null; its member's address is not formed.
template <typename Event>
void queue(CQR77SoftOsziLocal* me, Event* event) {
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
}

// Called per item in both loops of writeRecords, so a long history is worked off in small portions
// and leaves time for other tasks. The price is duration: 1000 usable items mean about 2000
// pauses, during which the list lock stays held.
void itemPause() { CUtil_sleepNanoseconds(kSoftOsziItemPauseNs); }

// The cycle time to 562: 1 done, 0 failed. A failure's line is printed
// once per change of the result (every write of 5132 comes here).
int writeCycleTime(CQR77SoftOsziLocal* me, std::uint32_t ms, const char* name) {
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamLogSetCycleTime, 1, &ms, sizeof ms);
    // Evaluated on success as well, so the stored result goes back to 0 and a later failure counts
    // as a change again. The error handler is told of each failure; only the printed line depends
    // on the change.
    const bool changed = resultChanged(me->cycleTimeWriteResult, result);
    if (result != 0) {
        accessError(me, changed ? name : nullptr, result);
        return 0;
    }
    return 1;
}

void destroyItems(RiCList* list) {
    if (list == nullptr) {
        return;
    }
    // Removing the head before destroying the item keeps the list from holding a pointer to freed
    // memory. The list owns its items, so an item must not be in two lists passed here.
    while (void* item = frameworkListRemoveHead(list)) {
        CParameterLogItem_Destroy(static_cast<CParameterLogItem*>(item));
    }
    frameworkListDestroy(list);
}

// Releases both lists whatever they hold, so that the next trigger starts
// without one.
void dropLists(CQR77SoftOsziLocal* me) {
    // Takes listLock itself. writeDataset therefore calls it after createList or writeRecords has
    // returned and given the lock back, not from inside them.
    frameworkMutexLock(&me->listLock);
    destroyItems(me->itemList);
    destroyItems(me->recordList);
    me->itemList = nullptr;
    me->recordList = nullptr;
    frameworkMutexUnlock(&me->listLock);
}

// Reads the used elements of 560 and 561 into the slots; 0 on a failed read.
int readChannelSlots(CQR77SoftOsziLocal* me);

// The channel table's types; 0 for an index without parameter.
std::vector<SoftOsziChannel> channelTable(CQR77SoftOsziLocal* me) {
    // Built from the slots as they stand, so readChannelSlots must have run before. Element k of
    // the result belongs to slot k, and writeHeader and writeRecords both rely on that order to
    // describe and to lay out the same record.
    std::vector<SoftOsziChannel> channels;
    for (int k = 0; k < me->channelCount; ++k) {
        const int type = CParameterManager_getDataType(me->itsCParameterManager, me->paramIndex[k]);
        channels.push_back(SoftOsziChannel{me->paramIndex[k], me->paramSubindex[k], static_cast<std::uint8_t>(type)});
    }
    return channels;
}

// Reads the channels and refuses them (with a report) when a record cannot
// hold one of their types. No channel is refused without a report: the
// user's request cannot be served, the program is sound.
int channelsRecordable(CQR77SoftOsziLocal* me) {
    // Refills the slots as a side effect, and channelTable below reads them.
    if (readChannelSlots(me) == 0) {
        return 0;
    }
    if (me->channelCount == 0) {
        // Every arm asks this recorder too, beside the modules' recording,
        // which is armed all the same: no news for a user.
        developerPrint("CQR77SoftOszi: no channel in the cyclic parameter set: not armed\n");
        return 0;
    }
    for (const SoftOsziChannel& channel : channelTable(me)) {
        if (!softOsziRecordable(channel.dataType)) {
            std::printf("CQR77SoftOszi: parameter %u.%u of type %u cannot be recorded\n", channel.index,
                        channel.subindex, channel.dataType);
            report(me, eSoftOsziPlaceChannelType);
            return 0;
        }
    }
    return 1;
}

// Arming: channels checked, sampling (re)started, an empty file.
bool arm(CQR77SoftOsziLocal* me) {
    // The channels come first, so an unsuitable set is refused before the logger is touched. The
    // result of createFile is not part of the answer: recording goes on without a file, and
    // writeHeader refuses the dataset later.
    if (channelsRecordable(me) == 0 || CQR77SoftOsziLocal_startLogging(me) == 0) {
        return false;
    }
    CQR77SoftOsziLocal_createFile(me);
    return true;
}

// The one place where the statechart changes its state. Busy covers DatasetReady too, not just
// Recording and Writing, so it falls to 0 when the state returns to Idle. It is stored before the
// state, so a thread that sees the new state finds a busy value at least as recent.
void enter(CQR77SoftOsziLocal* me, SoftOsziLocalState state) {
    me->busy.store(state == eSoftOsziIdle ? 0 : 1);
    me->rootState.store(state);
}

// Ends in Idle whatever the two calls answer, so a stop command cannot leave the statechart stuck
// in its old state.
void stopAndRemove(CQR77SoftOsziLocal* me) {
    CQR77SoftOsziLocal_stopLogging(me);
    CQR77SoftOsziLocal_deleteFile(me);
    enter(me, eSoftOsziIdle);
}

// The whole dataset is written inside this one event, so other events wait in the queue meanwhile.
// With errorState the local trigger flag is set as well, but after the dataset has succeeded: a
// failed recording sets no flag. The event counts as consumed in both outcomes.
int trigger(CQR77SoftOsziLocal* me, bool errorState) {
    if (CQR77SoftOsziLocal_writeDataset(me) == 0) {
        CQR77SoftOsziLocal_deleteFile(me);
        enter(me, eSoftOsziIdle);
        return eventConsumed;
    }
    if (errorState) {
        CQR77SoftOsziLocal_setTriggeredEventLocal(me);
    }
    enter(me, eSoftOsziWriting);
    return eventConsumed;
}

// Runs one event to its end and picks the reaction by the current state. A start during Recording
// or Writing and a trigger outside Recording are answered as not consumed. Before the initial
// transition the state is eSoftOsziNone, which falls to the default branch.
int qr77SoftOsziLocalDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SoftOsziLocal*>(owner);
    switch (me->rootState.load()) {
    case eSoftOsziIdle:
        if (id == evLogCmdStart_id) {
            // A failed arming still consumes the start command; the state is then simply Idle
            // again and a new start may follow.
            enter(me, arm(me) ? eSoftOsziRecording : eSoftOsziIdle);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSoftOsziRecording:
        switch (id) {
        case evLogCmdStop_id:
            stopAndRemove(me);
            return eventConsumed;
        case evLogCmdTrigger_id:
        case evRemoteTriggerOccurred_id:
            return trigger(me, false);
        case evLogTriggerCondition_id:
            return trigger(me, true);
        default:
            return eventNotConsumed;
        }
    case eSoftOsziWriting:
        // writeDataset queued this event to its own object at the end of its work. It is handled
        // after the trigger's dispatch has returned, when the state is already Writing.
        if (id == evDatasetWritten_id) {
            // The file is closed before the ready value is set, so whoever reacts to that value
            // finds a finished file. The state changes before it too, so a command sent in
            // reaction meets DatasetReady. If setting the value fails, the failure is reported and
            // the state stays.
            CQR77SoftOsziLocal_closeFile(me);
            enter(me, eSoftOsziDatasetReady);
            const std::uint8_t ready = kSoftOsziDatasetReadyValue;
            const int result =
                CParameterManager_setValue(me->itsCParameterManager, kParamLogDatasetReadyLocal, 1, &ready, 1);
            if (result != 0) {
                accessError(me, "datasetReadyLocal", result);
            }
            return eventConsumed;
        }
        if (id == evLogCmdStop_id) {
            // the dataset is not announced: nothing of it stays open or on disk
            stopAndRemove(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSoftOsziDatasetReady:
        if (id == evLogCmdStart_id) {
            // a new recording always starts the sampling again
            CQR77SoftOsziLocal_deleteFile(me);
            enter(me, arm(me) ? eSoftOsziRecording : eSoftOsziIdle);
            return eventConsumed;
        }
        if (id == evLogCmdStop_id) {
            stopAndRemove(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

// Registers the observers here and not in Init, so an object that startBehavior refuses gets no
// callbacks. An index added to the list also needs a case in the parameter callback, or its writes
// end in the unknown-observer report.
void qr77SoftOsziLocalInitialTransition(void* owner) {
    auto* me = static_cast<CQR77SoftOsziLocal*>(owner);
    const std::uint16_t observed[] = {kParamLogCommand, kParamLogCycleTimeLocal, kParamLogTriggerEventLocal,
                                      kParamLogTriggeredEventRemote};
    for (std::uint16_t index : observed) {
        CParameterManager_addPostWriteObserver(me->itsCParameterManager, index, me,
                                               CQR77SoftOsziLocal_callback_ParameterCatalog);
    }
    CErrorHandler_addErrorStateCallback(me->itsCErrorHandler, me, CQR77SoftOsziLocal_callback_ErrorState);
    enter(me, eSoftOsziIdle);
}

const RiCReactiveVtbl kQR77SoftOsziLocalVtbl =
    frameworkReactiveTable<qr77SoftOsziLocalDispatchEvent, qr77SoftOsziLocalInitialTransition,
                           CQR77SoftOsziLocal_Destroy, CQR77SoftOsziLocal_Cleanup>;

}  // namespace

CQR77SoftOsziLocal* CQR77SoftOsziLocal_Create(void) {
    return frameworkCreate(CQR77SoftOsziLocal_Init);
}

// Gives the fields defined values before the first early return, so that Cleanup can run on a
// half-built object. The initialised mark is set near the end and stays 0 on each early return;
// startBehavior checks it.
void CQR77SoftOsziLocal_Init(CQR77SoftOsziLocal* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77SoftOsziLocal", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77SoftOsziLocalVtbl);
    me->fd = kSoftOsziNoFd;
    me->historySelector = 0;
    me->logCommand.store(0);
    me->path[0] = '\0';
    me->logParamCycleTimeLocal.store(0);
    me->cycleTimeWriteResult.store(0);
    me->channelCount = 0;
    std::memset(me->paramIndex, 0, sizeof me->paramIndex);
    std::memset(me->paramSubindex, 0, sizeof me->paramSubindex);
    me->triggerEvent.store(0);
    me->logger = 0;
    me->busy.store(0);
    me->itemList = nullptr;
    me->recordList = nullptr;
    me->remoteTriggered.store(0);
    me->initialised = 0;
    me->recordsWritten = 0;
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->rootState.store(eSoftOsziNone);

    me->itsCAdapter = OHardware_getAdapter();
    // Without an adapter the other relations stay null and the lock is not set up. Cleanup
    // recognises this case by the null adapter.
    if (me->itsCAdapter == nullptr) {
        return;
    }
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    std::snprintf(me->path, sizeof me->path, "%s", kSoftOsziLocalPath);
    if (RiCOSMutex_init(&me->listLock) != 1) {
        return;
    }
    me->initialised = me->itsCParameterManager != nullptr && me->itsCLoggingManager != nullptr ? 1 : 0;
    CLoggingManager_logEvent(me->itsCLoggingManager, kSoftOsziLocalTraceCode, 0, 0);
}

// The statechart and its task go first, because their event handling uses the file, the lists and
// the relations released below. The adapter is needed to close the file, so the pointers are
// cleared last.
void CQR77SoftOsziLocal_Cleanup(CQR77SoftOsziLocal* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    softOsziClose(me->itsCAdapter, &me->fd);
    // A null adapter means that Init left before it reached the lock, so there is no lock to take
    // or clean up and no list to drop.
    if (me->itsCAdapter != nullptr) {
        dropLists(me);
        RiCOSMutex_cleanup(&me->listLock);
    }
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77SoftOsziLocal_Destroy(CQR77SoftOsziLocal* me) { frameworkDestroy(me, CQR77SoftOsziLocal_Cleanup); }

int CQR77SoftOsziLocal_startBehavior(CQR77SoftOsziLocal* me) {
    if (me == nullptr) {
        return 0;
    }
    if (me->initialised == 0) {
        // without its relations, path or lock the object must not run
        CErrorHandler_reportError(me->itsCErrorHandler != nullptr ? me->itsCErrorHandler : CErrorHandler_getInstance(),
                                  kErrorClassWarning, kErrorSoftwareFault, 1, eSoftOsziPlaceNotInitialised);
        return 0;
    }
    // The initial transition comes before the task starts, so the observers are registered and the
    // state is Idle before the task handles its first event.
    if (frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

std::uint8_t CQR77SoftOsziLocal_isBusy(const CQR77SoftOsziLocal* me) { return me == nullptr ? 0 : me->busy.load(); }

int CQR77SoftOsziLocal_isIn(const CQR77SoftOsziLocal* me, SoftOsziLocalState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

CAdapter* CQR77SoftOsziLocal_getItsCAdapter(const CQR77SoftOsziLocal* me) { return me->itsCAdapter; }
// The setters replace the pointer and nothing else. The initialised mark is not worked out again,
// so supplying a missing manager after Init does not make startBehavior accept the object.
void CQR77SoftOsziLocal_setItsCAdapter(CQR77SoftOsziLocal* me, CAdapter* adapter) { me->itsCAdapter = adapter; }
CErrorHandler* CQR77SoftOsziLocal_getItsCErrorHandler(const CQR77SoftOsziLocal* me) { return me->itsCErrorHandler; }
void CQR77SoftOsziLocal_setItsCErrorHandler(CQR77SoftOsziLocal* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CLoggingManager* CQR77SoftOsziLocal_getItsCLoggingManager(const CQR77SoftOsziLocal* me) {
    return me->itsCLoggingManager;
}
void CQR77SoftOsziLocal_setItsCLoggingManager(CQR77SoftOsziLocal* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77SoftOsziLocal_getItsCParameterManager(const CQR77SoftOsziLocal* me) {
    return me->itsCParameterManager;
}
void CQR77SoftOsziLocal_setItsCParameterManager(CQR77SoftOsziLocal* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}

// An unknown command gives null, which forward takes as "nothing to send". The returned pointer is
// the embedded framework event, not the concrete type.
CModelEvent* SoftOsziLogCommand_createEvent(std::int32_t command) {
    switch (command) {
    case eLogCommandStart: return &evLogCmdStart_Create()->ric_event;
    case eLogCommandStop: return &evLogCmdStop_Create()->ric_event;
    case eLogCommandTrigger: return &evLogCmdTrigger_Create()->ric_event;
    default: return nullptr;
    }
}

// Gets the reactive, the owner and the command store as arguments, so it is not tied to this
// class. The command is stored before the event is sent and also when no event belongs to it, so
// the copy shows the last value written.
void SoftOsziLogCommand_forward(RiCReactive* reactive, void* owner, std::atomic<std::int32_t>* logCommand,
                                const void* value) {
    std::int32_t command;
    // The value arrives as an untyped pointer; copying its bytes asks nothing of its alignment.
    std::memcpy(&command, value, sizeof command);
    logCommand->store(command);
    if (CModelEvent* event = SoftOsziLogCommand_createEvent(command)) {
        frameworkSendEvent(reactive, event, owner);
    }
}

// Leaves the state alone: it updates atomic copies and queues events, and the statechart decides
// later whether an event matters in its state. The cycle time is the exception, as it is passed on
// at once. The answer is 0 in each case, even when that passing on failed.
int CQR77SoftOsziLocal_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                 void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77SoftOsziLocal*>(context);
    switch (index) {
    case kParamLogCommand:
        SoftOsziLogCommand_forward(&me->ric_reactive, me, &me->logCommand, value);
        return 0;
    case kParamLogCycleTimeLocal: {
        std::uint32_t ms;
        std::memcpy(&ms, value, sizeof ms);
        me->logParamCycleTimeLocal.store(ms);
        // A zero is kept in the copy but not passed on, so writing 0 to 5132 does not change 562.
        // The write goes to 562, which is not observed here, so it does not call this function
        // again.
        if (ms != 0) {
            writeCycleTime(me, ms, "logParamCycleTimeLocal");
        }
        return 0;
    }
    case kParamLogTriggerEventLocal: {
        std::uint16_t selection;
        std::memcpy(&selection, value, sizeof selection);
        // Zero leaves the earlier selection in force: after eTriggerOnAlarm, a write of 0 still
        // triggers on an alarm.
        if (selection != 0) {
            me->triggerEvent.store(static_cast<std::uint8_t>(selection));
        }
        return 0;
    }
    case kParamLogTriggeredEventRemote: {
        const std::uint8_t flag = *static_cast<const std::uint8_t*>(value);
        me->remoteTriggered.store(flag);
        // Other values are stored without an event, so resetting the flag does not cause a second
        // trigger.
        if (flag == kSoftOsziRemoteTriggered) {
            queue(me, evRemoteTriggerOccurred_Create());
        }
        return 0;
    }
    default:
        report(me, eSoftOsziPlaceUnknownObserver);
        return 0;
    }
}

void CQR77SoftOsziLocal_callback_ErrorState(void* context, ErrorState /*oldState*/, ErrorState /*newState*/) {
    auto* me = static_cast<CQR77SoftOsziLocal*>(context);
    // Uses the handler's present state instead of the two arguments. The match is exact: with
    // eTriggerOnWarning selected, a change to ActiveAlarm queues nothing. The event has an effect
    // in Recording alone; the other states do not consume it.
    const ErrorState state = CErrorHandler_getErrorState(me->itsCErrorHandler);
    const std::uint8_t selection = me->triggerEvent.load();
    if ((state == ActiveAlarm && selection == eTriggerOnAlarm) ||
        (state == ActiveWarning && selection == eTriggerOnWarning)) {
        queue(me, evLogTriggerCondition_Create());
    }
}

// Activates the logger before setting its period and answers 0 as soon as a step fails, which
// makes arm fail. The kind stored in me->logger is what createList later fetches the history from.
int CQR77SoftOsziLocal_startLogging(CQR77SoftOsziLocal* me) {
    me->logger = eCyclicParameterLogger;
    if (CLoggingManager_activateLogger(me->itsCLoggingManager, eCyclicParameterLogger) != 0) {
        report(me, eSoftOsziPlaceActivateLogger);
        return 0;
    }
    // The parameter is read again because stopLogging sets the copy to 0 without touching 5132.
    // Taking the copy here would refuse each start that follows a stop.
    std::uint32_t ms = 0;
    const int result =
        CParameterManager_getValue(me->itsCParameterManager, kParamLogCycleTimeLocal, 1, &ms, sizeof ms);
    if (result != 0) {
        accessError(me, "logParamCycleTimeLocal", result);
        return 0;
    }
    me->logParamCycleTimeLocal.store(ms);
    // No period means no recording: arming fails without a report, and the start command ends in
    // Idle.
    if (ms == 0) {
        return 0;
    }
    return writeCycleTime(me, ms, "logParamCycleTimeLocal");
}

// Ends a recording whose samples are not wanted. It clears the logger with eHistoryDrop, which is
// why writeDataset does not use it before fetching the items.
int CQR77SoftOsziLocal_stopLogging(CQR77SoftOsziLocal* me) {
    me->logger = eCyclicParameterLogger;
    if (CLoggingManager_clearLogger(me->itsCLoggingManager, eCyclicParameterLogger, eHistoryDrop) != 0) {
        report(me, eSoftOsziPlaceClearLogger);
        return 0;
    }
    // Clears the copy only; the user's setting in 5132 stays for the next arming.
    me->logParamCycleTimeLocal.store(0);
    return writeCycleTime(me, 0, "logParamCycleTimeLocal");
}

// Runs the steps from history to filled file and answers 1 when the dataset is complete. The file
// is left open on success, and the Writing state closes it on evDatasetWritten. On failure no
// event is queued and trigger removes the file.
int CQR77SoftOsziLocal_writeDataset(CQR77SoftOsziLocal* me) {
    // The cycle time goes to 0 first, so that the history is fetched after sampling has been told
    // to stop. It is written directly and not through stopLogging: the copy of the period must
    // survive, as writeRecords puts it into the header.
    if (writeCycleTime(me, 0, "logParamSetMsCycleTime") == 0) {
        return 0;
    }
    me->historySelector = kSoftOsziHistorySelector;
    // no sample yet (a trigger right after the arming) or no channel left:
    // nothing to record, which the user's request, not the program, caused
    if (CQR77SoftOsziLocal_createList(me) == 0) {
        std::printf("\nCQR77SoftOszi: no recording: no sample taken since the arming\n");
        std::fflush(stdout);
        // Each failure branch from here to the records drops the lists. A list left behind would
        // make createList refuse the next trigger.
        dropLists(me);
        return 0;
    }
    if (CQR77SoftOsziLocal_readChannels(me) == 0) {
        dropLists(me);
        return 0;
    }
    if (CQR77SoftOsziLocal_writeHeader(me) == 0) {
        dropLists(me);
        return 0;
    }
    if (CQR77SoftOsziLocal_writeRecords(me) == 0) {
        report(me, eSoftOsziPlaceWriteRecords);
        dropLists(me);
        return 0;
    }
    if (CQR77SoftOsziLocal_deleteList(me) == 0) {
        report(me, eSoftOsziPlaceReleaseList);
        return 0;
    }
    queue(me, evDatasetWritten_Create());
    return 1;
}

// Fetches the history under the lock and keeps it in itemList, which this object then owns until
// dropLists. A list still present is not replaced, since its items would be lost without being
// freed.
int CQR77SoftOsziLocal_createList(CQR77SoftOsziLocal* me) {
    frameworkMutexLock(&me->listLock);
    int done = 0;
    if (me->itemList != nullptr) {
        std::printf("\n CQR77SoftOszi: statechart [no list created, first delete old list]");
    } else {
        me->itemList = CLoggingManager_getLogItems(me->itsCLoggingManager, static_cast<LoggerKind>(me->logger),
                                                   me->historySelector);
        if (me->itemList == nullptr) {
            std::printf("CQR77SoftOszi: statechart [no list created: list is empty, ERROR or Logger not activated]");
        } else {
            done = 1;
        }
    }
    frameworkMutexUnlock(&me->listLock);
    return done;
}

// Reads the set again because it may have changed since the arming. The header and the records
// then describe the same, current channels; items of channels no longer in the set are skipped in
// writeRecords.
int CQR77SoftOsziLocal_readChannels(CQR77SoftOsziLocal* me) {
    if (readChannelSlots(me) == 0) {
        return 0;
    }
    if (me->channelCount == 0) {
        std::printf("CQR77SoftOszi: no recording: no channel left in the cyclic parameter set\n");
        std::fflush(stdout);
        return 0;
    }
    return 1;
}

namespace {

int readChannelSlots(CQR77SoftOsziLocal* me) {
    // Emptied before reading, so no slot of an earlier set survives. After a failed read the slots
    // may be partly filled, so callers must stop on 0.
    me->channelCount = 0;
    std::memset(me->paramIndex, 0, sizeof me->paramIndex);
    std::memset(me->paramSubindex, 0, sizeof me->paramSubindex);
    // the used elements go to consecutive slots, in element order: the
    // order in which the cyclic set takes its members
    for (int k = 1; k <= kSoftOsziLocalChannels; ++k) {
        std::uint16_t index = 0;
        std::uint8_t subindex = 0;
        int result = CParameterManager_getValue(me->itsCParameterManager, kParamLogSetIds,
                                                static_cast<std::uint8_t>(k), &index, sizeof index);
        if (result != 0) {
            accessError(me, "paramIndex", result);
            return 0;
        }
        result = CParameterManager_getValue(me->itsCParameterManager, kParamLogSetSubIds,
                                            static_cast<std::uint8_t>(k), &subindex, sizeof subindex);
        if (result != 0) {
            accessError(me, "paramSubindex", result);
            return 0;
        }
        // An element counts as used when both numbers are non-zero. With elements 1 and 3 used and
        // element 2 at index 0, the channels land in slots 0 and 1 and the count is 2. One pass
        // adds at most one slot, so the count stays within kSoftOsziLocalChannels.
        if (index != 0 && subindex != 0) {
            me->paramIndex[me->channelCount] = index;
            me->paramSubindex[me->channelCount] = subindex;
            ++me->channelCount;
        }
    }
    return 1;
}

}  // namespace

int CQR77SoftOsziLocal_writeHeader(CQR77SoftOsziLocal* me) {
    if (me->fd == kSoftOsziNoFd) {
        // the file could not be made at arming: there is nothing to fill
        report(me, eSoftOsziPlaceCreateFile);
        return 0;
    }
    // The channel table is made from the slots that readChannels has just filled. The record count
    // and the sample period are written by writeRecords afterwards, when they are known.
    if (!softOsziWriteHeader(me->itsCAdapter, me->fd, channelTable(me))) {
        report(me, eSoftOsziPlaceWriteRecords);
        return 0;
    }
    return 1;
}

// Copies the history in reverse, groups the copies into one record per period and writes the
// complete ones. It needs the header in place and at least one channel. Having no complete period
// is not a failure: the file then states 0 records and the answer is still 1 if the writes
// succeed.
int CQR77SoftOsziLocal_writeRecords(CQR77SoftOsziLocal* me) {
    frameworkMutexLock(&me->listLock);
    // Gives the lock back on each of the many returns, so a return added later needs no unlock of
    // its own.
    struct Unlock {
        RiCOSMutex* lock;
        ~Unlock() { frameworkMutexUnlock(lock); }
    } unlock{&me->listLock};

    if (me->itemList == nullptr || frameworkListIsEmpty(me->itemList)) {
        std::printf("\n CQR77SoftOszi: statechart [list is empty] ");
        return 0;
    }
    me->recordList = frameworkListCreate();
    if (me->recordList == nullptr) {
        return 0;
    }
    RiCIterator it;
    for (frameworkListIterFirst(me->itemList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* source = static_cast<CParameterLogItem*>(frameworkListIterValue(&it));
        // The copy is a separate item, so both lists can be destroyed in dropLists without freeing
        // anything twice. If one cannot be allocated, the loop goes on; its period then lacks a
        // slot and is dropped below.
        auto* copy = CParameterLogItem_Create(nullptr);
        if (copy == nullptr) {
            std::printf("CQR77SoftOszi: createList()) ERROR [item not in List] ");
        } else {
            *copy = *source;
            // Adding at the head turns the order round: items A, B, C become C, B, A. The grouping
            // below depends on this, because it expects slot 0 to come first within a period.
            frameworkListAddHead(me->recordList, copy);
        }
        itemPause();
    }
    if (frameworkListIsEmpty(me->recordList)) {
        frameworkListDestroy(me->recordList);
        me->recordList = nullptr;
        return 0;
    }

    // one record per sampling period: each item fills the slot of its index
    // and subindex; a period that misses a slot or repeats one is dropped
    const std::vector<SoftOsziChannel> channels = channelTable(me);
    const std::size_t n = channels.size();
    std::vector<std::uint32_t> offsets(n);
    std::uint32_t length = kSoftOsziTimeStampSize;
    for (std::size_t k = 0; k < n; ++k) {
        // The values follow the time stamp without gaps. For two channels of 2 and 4 bytes and a
        // time stamp of T bytes, the offsets are T and T+2 and the record is T+6 bytes long.
        offsets[k] = length;
        length += softOsziValueSize(channels[k].dataType);
    }
    // One buffer serves all records. It needs no clearing in between, since it is written to the
    // file only after each slot has been filled anew.
    std::vector<std::uint8_t> record(length, 0);
    std::vector<bool> filled(n, false);
    std::size_t filledCount = 0;
    bool open = false;
    std::uint32_t records = 0;
    for (frameworkListIterFirst(me->recordList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        const auto* item = static_cast<const CParameterLogItem*>(frameworkListIterValue(&it));
        std::size_t k = 0;
        while (k < n && !(channels[k].index == item->index && channels[k].subindex == item->subindex)) {
            ++k;
        }
        // An item of a channel outside the present set is passed over and does not spoil the
        // period being collected.
        if (k == n) {
            continue;
        }
        // Slot 0 starts a period and supplies its time stamp, and whatever was collected before is
        // given up. With three channels, the slots 0, 1, 0, 1, 2 give one record, from the second
        // 0 on. The slots 0, 1, 1, 2 give none: the repeated 1 closes the period and the 2 is then
        // ignored.
        if (k == 0) {
            open = true;
            filled.assign(n, false);
            filledCount = 0;
            softOsziStoreTimeStamp(record.data(), item->seconds, item->microseconds);
        } else if (!open || filled[k]) {
            open = false;
            continue;
        }
        // The item carries the type it was logged with. If the channel's type differs now, or the
        // value cannot be stored, the rest of the period is skipped until slot 0 comes again, so
        // no record mixes valid and missing values.
        if (item->valueDataType != channels[k].dataType ||
            !softOsziStoreValue(&record[offsets[k]], channels[k].dataType, item->value, sizeof item->value)) {
            open = false;
            continue;
        }
        filled[k] = true;
        // Compares the count of filled slots, so the slots after 0 may arrive in any order.
        // Closing the period here makes further items wait for the next slot 0.
        if (++filledCount == n) {
            if (!softOsziWriteAll(me->itsCAdapter, me->fd, record.data(), record.size())) {
                return 0;
            }
            ++records;
            open = false;
        }
        itemPause();
    }
    me->recordsWritten = records;
    // the cyclic set's period; one that does not fit the header's word is left unknown
    const std::uint64_t periodNs = std::uint64_t{me->logParamCycleTimeLocal.load()} * kSoftOsziNsPerMs;
    const std::uint32_t shownNs = periodNs > UINT32_MAX ? 0 : static_cast<std::uint32_t>(periodNs);
    // These two values go into the header last, because the number of complete records is known
    // only after the loop. If the first write fails, the second is not tried.
    return softOsziWriteRecordCount(me->itsCAdapter, me->fd, records) &&
                   softOsziWriteSamplePeriod(me->itsCAdapter, me->fd, shownNs)
               ? 1
               : 0;
}

int CQR77SoftOsziLocal_deleteList(CQR77SoftOsziLocal* me) {
    dropLists(me);
    return 1;
}

// Called by trigger when the error state was the cause. A failure is reported here and does not
// undo the dataset.
int CQR77SoftOsziLocal_setTriggeredEventLocal(CQR77SoftOsziLocal* me) {
    const std::uint8_t flag = kSoftOsziTriggeredValue;
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamLogTriggeredEventLocal, 1, &flag, 1);
    if (result != 0) {
        accessError(me, "triggeredEventLocal", result);
        return 0;
    }
    return 1;
}

int CQR77SoftOsziLocal_createFile(CQR77SoftOsziLocal* me) {
    // Closes a file still held before fd is overwritten; its descriptor would be lost otherwise.
    softOsziClose(me->itsCAdapter, &me->fd);
    me->fd = softOsziCreate(me->itsCAdapter, me->path, false);
    if (me->fd < 0) {
        // something other than a regular file holds the path (a link is not followed)
        me->fd = kSoftOsziNoFd;
        report(me, eSoftOsziPlaceCreateFile);
        return 0;
    }
    return 1;
}

int CQR77SoftOsziLocal_closeFile(CQR77SoftOsziLocal* me) { return softOsziClose(me->itsCAdapter, &me->fd) ? 1 : 0; }

// Passes the descriptor along with the path, so an open file and its name are dealt with in one
// call. Stop, a failed trigger and a new start after a finished dataset all come through here.
int CQR77SoftOsziLocal_deleteFile(CQR77SoftOsziLocal* me) {
    return softOsziRemove(me->itsCAdapter, me->path, &me->fd) ? 1 : 0;
}
