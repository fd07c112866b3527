/*
 * Runs the statechart that turns the recordings of a local and a remote oscilloscope into one file
 * for a reader. Parameter writes reach the post-write observer, which queues events; the
 * dispatcher takes these through Starting, Running, Triggered, a wait for the second dataset and
 * DatasetsReady, and a stop command leads from each of these but Starting to Stopped. In
 * DatasetsReady the selected dataset is copied over the read file, and the log state and the
 * selection are published as parameters. Starting needs an object whose Init found the adapter,
 * the parameter manager and the logging manager.
 */
#include "generator/CQR77LoggingCtrl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "generator/GeneratorEvents.h"
#include "generator/SoftOsziDatasetFile.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "sim/SimBoard.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Bytes moved per read and write. With full reads a dataset of 10000 bytes goes over as 4096, 4096
// and 1808, and the next read of 0 ends the loop.
constexpr int kCopyChunk = 4096;

// Every report here carries the same fault code, so the place is what tells the failures apart.
// The class is a warning unless the caller raises it, as createSoftOszis does.
void report(CQR77LoggingCtrl* me, std::uint32_t place, ErrorClass cls = kErrorClassWarning) {
    std::printf("%s: software fault reported, place %u\n", "CQR77LoggingCtrl", place);
    std::fflush(stdout);
    CErrorHandler_reportError(me->itsCErrorHandler, cls, kErrorSoftwareFault, 1, place);
}

// Prints and reports only; callers carry on, so a failed parameter access does not hold up a state
// change.
void accessError(CQR77LoggingCtrl* me, const char* name, int result) {
    std::printf("parameter '%s' has any error %i\n", name, result);
    CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
}

// A template because each event type is its own struct with a ric_event inside. A failed creation
// goes on as a null pointer instead of an address computed from a null event.
template <typename Event>
void queue(CQR77LoggingCtrl* me, Event* event) {
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
}

// The member is set before the parameter and keeps the new state even if the parameter write
// fails. The enum is copied into an int32 first, so that 4 bytes are written whatever the enum's
// own size.
void publishLogState(CQR77LoggingCtrl* me, LoggingCtrlLogState state) {
    me->logState.store(state);
    const std::int32_t value = state;
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamLogState, 1, &value, sizeof value);
    if (result != 0) {
        accessError(me, "logState", result);
    }
}

// Takes 0 for no dataset, or the selection whose copy now lies in the read file. It is to be
// called after the copy, so that the parameter does not name a dataset ahead of the file's
// content.
void publishSelection(CQR77LoggingCtrl* me, std::uint8_t value) {
    me->fileSelectionReady = value;
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamLogFileSelectionReady, 1, &value, 1);
    if (result != 0) {
        accessError(me, "fileSelectionReady", result);
    }
}

// How a copy of a dataset over the read file ended.
enum class CopyOutcome { eCopied, eNoDataset, eFailed };

// The read file is written under this name beside it and renamed over it
// once whole: a reader never finds a half-copied dataset in it.
std::string partPath(const char* readPath) { return std::string(readPath) + ".part"; }

// An empty read file: what a reader finds when no dataset is selected.
void emptyReadFile(CQR77LoggingCtrl* me) {
    const int empty = softOsziCreate(me->itsCAdapter, me->readPath, true);
    if (empty >= 0) {
        CAdapter_close(me->itsCAdapter, empty);
    }
}

// Copies the dataset at source over the read file in-process. A dataset
// that is missing (its recorder made none) or cannot be copied leaves an
// empty read file.
CopyOutcome copyDataset(CQR77LoggingCtrl* me, const char* source) {
    // The open descriptor belongs to the file about to be replaced; after the rename it would
    // still refer to the old content.
    CQR77LoggingCtrl_closeReadFile(me);
    struct stat info {};
    // Only ENOENT means that there is no dataset. Another lstat error falls through to the open
    // below, and if that fails too the outcome is eFailed, which copySelected reports as a fault.
    if (::lstat(simBoardPath(source).c_str(), &info) != 0 && errno == ENOENT) {
        std::printf("CQR77LoggingCtrl: no dataset to offer, %s was not made\n", source);
        std::fflush(stdout);
        emptyReadFile(me);
        return CopyOutcome::eNoDataset;
    }
    const std::string part = partPath(me->readPath);
    const int in = softOsziOpenExisting(me->itsCAdapter, source);
    // The part file lies in the same directory as the read file, which lets rename replace it in
    // one step.
    const int out = softOsziCreate(me->itsCAdapter, part.c_str(), true);
    bool good = in >= 0 && out >= 0;
    if (good) {
        char chunk[kCopyChunk];
        for (;;) {
            const int got = CAdapter_read(me->itsCAdapter, in, chunk, sizeof chunk);
            if (got < 0) {
                good = false;
                break;
            }
            if (got == 0) {
                break;
            }
            // A short write counts as a failure and is not continued; the part file is then
            // dropped.
            if (CAdapter_write(me->itsCAdapter, out, chunk, got) != got) {
                good = false;
                break;
            }
        }
    }
    // Each descriptor is closed on its own condition, since one open may have succeeded where the
    // other failed.
    if (in >= 0) {
        CAdapter_close(me->itsCAdapter, in);
    }
    // A write error may show only at close, so a failing close spoils the copy. It has to come
    // before the rename, which would otherwise publish a file not known to be whole.
    if (out >= 0 && CAdapter_close(me->itsCAdapter, out) != 0) {
        good = false;
    }
    // rename and unlink are called directly and not through the adapter, so both paths must go
    // through simBoardPath here.
    if (good && ::rename(simBoardPath(part.c_str()).c_str(), simBoardPath(me->readPath).c_str()) != 0) {
        good = false;
    }
    if (!good) {
        std::printf("\n CQR77LoggingCtrl: statechart ERROR [copy error of %s] \n", source);
        std::fflush(stdout);
        ::unlink(simBoardPath(part.c_str()).c_str());
        // nothing half-copied stays readable as the selected dataset
        emptyReadFile(me);
        return CopyOutcome::eFailed;
    }
    return CopyOutcome::eCopied;
}

// --- statechart -------------------------------------------------------------------------------

void enter(CQR77LoggingCtrl* me, LoggingCtrlState state) { me->rootState.store(state); }

// Callers create the read file first, so the published Running state finds it in place. Publishing
// selection 0 before the state keeps a reader from taking the last run's selection for the new
// one.
void enterRunning(CQR77LoggingCtrl* me) {
    // a new run: no dataset is selected until one has been copied
    publishSelection(me, 0);
    enter(me, eLogCtrlRunning);
    publishLogState(me, eLogStateRunning);
}

// The read file is removed before Stopped is published, so whoever reacts to the state no longer
// finds the old dataset.
void enterStopped(CQR77LoggingCtrl* me) {
    CQR77LoggingCtrl_deleteReadFile(me);
    enter(me, eLogCtrlStopped);
    publishLogState(me, eLogStateStopped);
}

// Marks a null transition as pending, so that the dispatcher is also called with RiC_NULL_EVENT_ID
// and can ask whether the missing recorder is idle. The state is set first, as that event is only
// understood in the two waiting states.
void enterWaiting(CQR77LoggingCtrl* me, LoggingCtrlState state) {
    enter(me, state);
    frameworkNullTransitionPending(&me->ric_reactive);
}

// Counterpart of enterWaiting: each way out of a waiting state must call it exactly once, before
// the next state is entered, or the null transition stays pending.
void leaveWaiting(CQR77LoggingCtrl* me) { frameworkNullTransitionTaken(&me->ric_reactive); }

// The selected dataset into the read file and 5141 naming it; without one
// (its recorder made none) 5141 is 0 and the read file empty. Only a copy
// of an existing dataset that fails is a fault of the program.
void copySelected(CQR77LoggingCtrl* me, std::uint8_t selection) {
    const char* source = nullptr;
    if (selection == eSelectRemoteDataset) {
        source = me->remotePath;
    } else if (selection == eSelectLocalDataset) {
        source = me->localPath;
    } else {
        // A value naming neither dataset changes nothing: the read file and the published
        // selection stay as they are.
        return;
    }
    const CopyOutcome outcome = copyDataset(me, source);
    if (outcome == CopyOutcome::eCopied) {
        ++me->copies;
        publishSelection(me, selection);
        return;
    }
    // copyDataset has left an empty read file in both remaining outcomes, so 0 matches what a
    // reader finds there.
    publishSelection(me, 0);
    if (outcome == CopyOutcome::eFailed) {
        report(me, eLogCtrlPlaceCopy);
    }
}

// Asks the parameter for the selection instead of relying on a select event: one that arrives in
// an earlier state is not consumed. For example, a local selection written while Running takes
// effect here. If the read fails nothing is copied, yet the state is still announced.
void enterDatasetsReady(CQR77LoggingCtrl* me) {
    enter(me, eLogCtrlDatasetsReady);
    std::uint8_t selection = 0;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamLogSelectFile, 1, &selection, 1);
    if (result != 0) {
        accessError(me, "selectFile", result);
    } else {
        me->selectedFile.store(selection);
        copySelected(me, selection);
    }
    // announced once the selected dataset lies in the read file
    publishLogState(me, eLogStateDatasetsReady);
}

bool isStop(std::int16_t id) { return id == evLogCmdStop_id; }

// Handles one event for the current state. An event the state has no use for is answered with
// eventNotConsumed and changes nothing, so a start while Running does not restart the run.
int qr77LoggingCtrlDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77LoggingCtrl*>(owner);
    switch (me->rootState.load()) {
    case eLogCtrlStarting:
        // The timeout id is compared as well, so that only the start delay ends this state.
        if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kLoggingCtrlStartTimeoutId) {
            frameworkCancelTimeout(&me->ric_task, kLoggingCtrlStartTimeoutId, &me->ric_reactive);
            CQR77LoggingCtrl_createReadFile(me);
            enterRunning(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eLogCtrlRunning:
        if (isStop(id)) {
            enterStopped(me);
            return eventConsumed;
        }
        // The first trigger from any of the three sources wins. A second one, such as the remote
        // recorder reporting the same incident after the local one, arrives in Triggered and is
        // not consumed.
        if (id == evLogCmdTrigger_id || id == evLocalTriggerOccurred_id || id == evRemoteTriggerOccurred_id) {
            enter(me, eLogCtrlTriggered);
            publishLogState(me, eLogStateTriggered);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eLogCtrlStopped:
        if (id == evLogCmdStart_id) {
            CQR77LoggingCtrl_createReadFile(me);
            enterRunning(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eLogCtrlTriggered:
        // Whichever dataset comes first decides which one is still awaited: local ready leads to
        // WaitForRemoteDataset, remote ready to WaitForLocalDataset.
        if (id == evLocalDatasetReady_id) {
            enterWaiting(me, eLogCtrlWaitForRemoteDataset);
            return eventConsumed;
        }
        if (id == evRemoteDatasetReady_id) {
            enterWaiting(me, eLogCtrlWaitForLocalDataset);
            return eventConsumed;
        }
        if (isStop(id)) {
            enterStopped(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eLogCtrlWaitForRemoteDataset:
        // Two ways to finish: the remote dataset is announced, or the remote recorder is found
        // idle and has nothing more to deliver. Without the second, a recorder that was never
        // triggered would hold the state until a stop.
        if (id == evRemoteDatasetReady_id ||
            (id == RiC_NULL_EVENT_ID && CQR77LoggingCtrl_isRemoteIdle(me) == 1)) {
            leaveWaiting(me);
            enterDatasetsReady(me);
            return eventConsumed;
        }
        if (isStop(id)) {
            leaveWaiting(me);
            enterStopped(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eLogCtrlWaitForLocalDataset:
        // Mirror of the remote case: the local dataset is announced, or its recorder is idle.
        if (id == evLocalDatasetReady_id ||
            (id == RiC_NULL_EVENT_ID && CQR77LoggingCtrl_isLocalIdle(me) == 1)) {
            leaveWaiting(me);
            enterDatasetsReady(me);
            return eventConsumed;
        }
        if (isStop(id)) {
            leaveWaiting(me);
            enterStopped(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eLogCtrlDatasetsReady:
        // A reader may change its choice as often as it likes; each select event copies again and
        // the state stays DatasetsReady.
        if (id == evSelectLocalFile_id || id == evSelectRemoteFile_id) {
            copySelected(me, id == evSelectLocalFile_id ? eSelectLocalDataset : eSelectRemoteDataset);
            CQR77LoggingCtrl_closeReadFile(me);
            return eventConsumed;
        }
        // Deletes and recreates the read file, so that the new run starts without the previous
        // dataset in it.
        if (id == evLogCmdStart_id) {
            CQR77LoggingCtrl_deleteReadFile(me);
            CQR77LoggingCtrl_createReadFile(me);
            enterRunning(me);
            return eventConsumed;
        }
        if (isStop(id)) {
            enterStopped(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

// The remote oscilloscope's dataset failed: counted as announced, so that
// the log control finishes (the copy of a missing dataset then reports).
void remoteDatasetFailed(void* context) {
    auto* me = static_cast<CQR77LoggingCtrl*>(context);
    queue(me, evRemoteDatasetReady_Create());
}

// The order matters: observers are registered and Starting is entered before the oscilloscopes are
// created and started, so their first parameter writes are already seen. The start timeout is
// armed even if an oscilloscope could not be created.
void qr77LoggingCtrlInitialTransition(void* owner) {
    auto* me = static_cast<CQR77LoggingCtrl*>(owner);
    CQR77LoggingCtrl_registerObservers(me);
    enter(me, eLogCtrlStarting);
    CQR77LoggingCtrl_createSoftOszis(me);
    frameworkScheduleTimeout(&me->ric_task, kLoggingCtrlStartDelayMs, kLoggingCtrlStartTimeoutId, &me->ric_reactive);
}

const RiCReactiveVtbl kQR77LoggingCtrlVtbl =
    frameworkReactiveTable<qr77LoggingCtrlDispatchEvent, qr77LoggingCtrlInitialTransition, CQR77LoggingCtrl_Destroy,
                           CQR77LoggingCtrl_Cleanup>;

}  // namespace

CQR77LoggingCtrl* CQR77LoggingCtrl_Create(void* /*unused*/) {
    return frameworkCreate(CQR77LoggingCtrl_Init);
}

// Gives each member a defined value before the first early return, so Cleanup and startBehavior
// can work on an object whose adapter was missing.
void CQR77LoggingCtrl_Init(CQR77LoggingCtrl* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77LoggingCtrl", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77LoggingCtrlVtbl);
    me->datasetReadyLocal.store(0);
    me->datasetReadyRemote.store(0);
    me->fd = kSoftOsziNoFd;
    me->fileSelectionReady = 0;
    me->logCommand.store(0);
    me->readPath[0] = me->localPath[0] = me->remotePath[0] = '\0';
    me->logState.store(eLogStateStarting);
    me->localBusy = 0;
    me->remoteBusy = 0;
    me->selectedFile.store(0);
    me->localTriggered.store(0);
    me->remoteTriggered.store(0);
    me->initialised = 0;
    me->copies = 0;
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCQR77SoftOsziLocal = nullptr;
    me->itsCQR77SoftOsziRemote = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->rootState.store(eLogCtrlNone);

    me->itsCAdapter = OHardware_getAdapter();
    // Leaves initialised at 0, which makes startBehavior refuse the object.
    if (me->itsCAdapter == nullptr) {
        return;
    }
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    std::snprintf(me->readPath, sizeof me->readPath, "%s", kLoggingCtrlReadPath);
    std::snprintf(me->localPath, sizeof me->localPath, "%s", kSoftOsziLocalPath);
    std::snprintf(me->remotePath, sizeof me->remotePath, "%s", kSoftOsziRemotePath);
    // The error handler is not part of the condition: an object without one still counts as
    // initialised.
    me->initialised = me->itsCParameterManager != nullptr && me->itsCLoggingManager != nullptr ? 1 : 0;
    CLoggingManager_logEvent(me->itsCLoggingManager, kLoggingCtrlTraceCode, 0, 0);
}

// The reactive part and the task are cleaned up before the pointers go, because the dispatcher
// uses them. The read file must be closed while itsCAdapter is still set. The other objects are
// only forgotten here, not destroyed.
void CQR77LoggingCtrl_Cleanup(CQR77LoggingCtrl* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    softOsziClose(me->itsCAdapter, &me->fd);
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCQR77SoftOsziLocal = nullptr;
    me->itsCQR77SoftOsziRemote = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77LoggingCtrl_Destroy(CQR77LoggingCtrl* me) { frameworkDestroy(me, CQR77LoggingCtrl_Cleanup); }

// Answers 0 for a null or uninitialised object, otherwise the framework's result. The thread is
// started only after that result is 1.
int CQR77LoggingCtrl_startBehavior(CQR77LoggingCtrl* me) {
    if (me == nullptr) {
        return 0;
    }
    if (me->initialised == 0) {
        // When Init gave up for want of an adapter it had not yet fetched the error handler, so
        // the instance is looked up here.
        CErrorHandler_reportError(me->itsCErrorHandler != nullptr ? me->itsCErrorHandler : CErrorHandler_getInstance(),
                                  kErrorClassWarning, kErrorSoftwareFault, 1, eLogCtrlPlaceNotInitialised);
        return 0;
    }
    const int started = frameworkStartBehavior(&me->ric_reactive);
    if (started == 1) {
        frameworkTaskStart(&me->ric_task);
    }
    return started;
}

// A null object is in no state and gives 0. The state is read atomically, so other threads may
// ask.
int CQR77LoggingCtrl_isIn(const CQR77LoggingCtrl* me, LoggingCtrlState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

// Stores the written byte and queues an event; the state change itself is left to the dispatcher.
// It answers 0 in every case, so a write is not refused on account of the log control. The value
// must point to at least one readable byte.
int CQR77LoggingCtrl_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                               void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77LoggingCtrl*>(context);
    if (index == kParamLogCommand) {
        // The command is passed on as the raw pointer, ahead of the one-byte reading that the
        // other indexes share.
        SoftOsziLogCommand_forward(&me->ric_reactive, me, &me->logCommand, value);
        return 0;
    }
    const std::uint8_t byte = *static_cast<const std::uint8_t*>(value);
    switch (index) {
    case kParamLogTriggeredEventLocal:
        me->localTriggered.store(byte);
        // Only the triggered value makes an event. Any other byte, such as one that resets the
        // flag, is just stored; the cases below follow the same pattern.
        if (byte == kSoftOsziTriggeredValue) {
            queue(me, evLocalTriggerOccurred_Create());
        }
        return 0;
    case kParamLogTriggeredEventRemote:
        me->remoteTriggered.store(byte);
        if (byte == kSoftOsziRemoteTriggeredValue) {
            queue(me, evRemoteTriggerOccurred_Create());
        }
        return 0;
    case kParamLogDatasetReadyLocal:
        me->datasetReadyLocal.store(byte);
        if (byte == kSoftOsziDatasetReadyValue) {
            queue(me, evLocalDatasetReady_Create());
        }
        return 0;
    case kParamLogDatasetReadyRemote:
        me->datasetReadyRemote.store(byte);
        if (byte == kSoftOsziRemoteDatasetReady) {
            queue(me, evRemoteDatasetReady_Create());
        }
        return 0;
    case kParamLogSelectFile:
        me->selectedFile.store(byte);
        if (byte == eSelectRemoteDataset) {
            queue(me, evSelectRemoteFile_Create());
        } else if (byte == eSelectLocalDataset) {
            queue(me, evSelectLocalFile_Create());
        }
        return 0;
    default:
        report(me, eLogCtrlPlaceUnknownObserver);
        return 0;
    }
}

// A failed registration does not stop the loop, so the remaining parameters are still observed;
// the answer is 1 only if all of them succeeded.
int CQR77LoggingCtrl_registerObservers(CQR77LoggingCtrl* me) {
    const std::uint16_t observed[] = {kParamLogCommand,           kParamLogTriggeredEventLocal,
                                      kParamLogTriggeredEventRemote, kParamLogDatasetReadyLocal,
                                      kParamLogDatasetReadyRemote,   kParamLogSelectFile};
    int all = 1;
    for (std::uint16_t index : observed) {
        if (CParameterManager_addPostWriteObserver(me->itsCParameterManager, index, me,
                                                   CQR77LoggingCtrl_callback_ParameterCatalog) != 0) {
            all = 0;
        }
    }
    return all;
}

// Both oscilloscopes are created before either is started: if the second creation fails, the first
// does not run alone. A failure is reported as an alarm, with a place of its own for each
// oscilloscope.
int CQR77LoggingCtrl_createSoftOszis(CQR77LoggingCtrl* me) {
    me->itsCQR77SoftOsziLocal = CQR77SoftOsziLocal_Create();
    if (me->itsCQR77SoftOsziLocal == nullptr) {
        report(me, eLogCtrlPlaceCreateLocal, kErrorClassAlarm);
        return 0;
    }
    me->itsCQR77SoftOsziRemote = CQR77SoftOsziRemote_Create(nullptr);
    if (me->itsCQR77SoftOsziRemote == nullptr) {
        report(me, eLogCtrlPlaceCreateRemote, kErrorClassAlarm);
        return 0;
    }
    // Set before the remote oscilloscope starts, so that an early failure already reaches the log
    // control.
    CQR77SoftOsziRemote_setDatasetFailedCallback(me->itsCQR77SoftOsziRemote, remoteDatasetFailed, me);
    CQR77SoftOsziLocal_startBehavior(me->itsCQR77SoftOsziLocal);
    CQR77SoftOsziRemote_startBehavior(me->itsCQR77SoftOsziRemote);
    return 1;
}

// Closes a descriptor still held before opening anew, so none is lost when a run is started again.
// The new one stays in fd until a copy, a delete or Cleanup closes it.
int CQR77LoggingCtrl_createReadFile(CQR77LoggingCtrl* me) {
    softOsziClose(me->itsCAdapter, &me->fd);
    me->fd = softOsziCreate(me->itsCAdapter, me->readPath, true);
    return me->fd >= 0 ? 1 : 0;
}

// Hands over fd together with the path, so that an open read file is dealt with in the same call.
int CQR77LoggingCtrl_deleteReadFile(CQR77LoggingCtrl* me) {
    return softOsziRemove(me->itsCAdapter, me->readPath, &me->fd) ? 1 : 0;
}

int CQR77LoggingCtrl_closeReadFile(CQR77LoggingCtrl* me) { return softOsziClose(me->itsCAdapter, &me->fd) ? 1 : 0; }

// Copies without going through a selection event. The statechart uses copySelected instead, which
// also publishes 0 and reports when a copy fails.
int CQR77LoggingCtrl_copyLocalFile(CQR77LoggingCtrl* me) {
    if (copyDataset(me, me->localPath) != CopyOutcome::eCopied) {
        return 0;
    }
    ++me->copies;
    publishSelection(me, eSelectLocalDataset);
    return 1;
}

int CQR77LoggingCtrl_copyRemoteFile(CQR77LoggingCtrl* me) {
    if (copyDataset(me, me->remotePath) != CopyOutcome::eCopied) {
        return 0;
    }
    ++me->copies;
    publishSelection(me, eSelectRemoteDataset);
    return 1;
}

// Asks the recorder anew each time and keeps the answer in localBusy. It is called on null events
// in WaitForLocalDataset, where 1 ends the wait.
int CQR77LoggingCtrl_isLocalIdle(CQR77LoggingCtrl* me) {
    me->localBusy = CQR77SoftOsziLocal_isBusy(me->itsCQR77SoftOsziLocal);
    return me->localBusy == 0 ? 1 : 0;
}

int CQR77LoggingCtrl_isRemoteIdle(CQR77LoggingCtrl* me) {
    me->remoteBusy = CQR77SoftOsziRemote_isBusy(me->itsCQR77SoftOsziRemote);
    return me->remoteBusy == 0 ? 1 : 0;
}

CAdapter* CQR77LoggingCtrl_getItsCAdapter(const CQR77LoggingCtrl* me) { return me->itsCAdapter; }
// To be set while fd is closed: a descriptor opened through the previous adapter would otherwise
// be closed through the new one.
void CQR77LoggingCtrl_setItsCAdapter(CQR77LoggingCtrl* me, CAdapter* adapter) { me->itsCAdapter = adapter; }
CErrorHandler* CQR77LoggingCtrl_getItsCErrorHandler(const CQR77LoggingCtrl* me) { return me->itsCErrorHandler; }
void CQR77LoggingCtrl_setItsCErrorHandler(CQR77LoggingCtrl* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CQR77SoftOsziLocal* CQR77LoggingCtrl_getItsCQR77SoftOsziLocal(const CQR77LoggingCtrl* me) {
    return me->itsCQR77SoftOsziLocal;
}
// Only replaces the pointer that isLocalIdle polls; the oscilloscope held before is neither
// stopped nor destroyed.
void CQR77LoggingCtrl_setItsCQR77SoftOsziLocal(CQR77LoggingCtrl* me, CQR77SoftOsziLocal* local) {
    me->itsCQR77SoftOsziLocal = local;
}
CQR77SoftOsziRemote* CQR77LoggingCtrl_getItsCQR77SoftOsziRemote(const CQR77LoggingCtrl* me) {
    return me->itsCQR77SoftOsziRemote;
}
void CQR77LoggingCtrl_setItsCQR77SoftOsziRemote(CQR77LoggingCtrl* me, CQR77SoftOsziRemote* remote) {
    me->itsCQR77SoftOsziRemote = remote;
}
CLoggingManager* CQR77LoggingCtrl_getItsCLoggingManager(const CQR77LoggingCtrl* me) { return me->itsCLoggingManager; }
void CQR77LoggingCtrl_setItsCLoggingManager(CQR77LoggingCtrl* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77LoggingCtrl_getItsCParameterManager(const CQR77LoggingCtrl* me) {
    return me->itsCParameterManager;
}
// Observers are not moved: those added by registerObservers stay with the manager that was set at
// that time.
void CQR77LoggingCtrl_setItsCParameterManager(CQR77LoggingCtrl* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
