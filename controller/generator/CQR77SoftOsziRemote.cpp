/*
 * Records fast signals inside the DSP modules and turns them into a dataset file once a trigger is
 * reported. The parameter observers run in the writer's thread; they store values, pass settings
 * on to the modules and queue events, while the statechart in the object's own thread does the
 * file work and the uploads. A dataset goes through fixed steps: channel table, header, the
 * records of each module into one list per module, lists cut to equal length, rows, then row count
 * and sample period. Starting needs an Init that ran to its end, and the observers exist only from
 * the initial transition on. The record lists are guarded by listLock; values that cross threads,
 * such as state, busy flag and settings, are atomics.
 */
#include "generator/CQR77SoftOsziRemote.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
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
#include "generator/CQR77DspLogRecord.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77SpiDefs.h"
#include "generator/SoftOsziDataset.h"
#include "generator/SoftOsziDatasetFile.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CSdoClient.h"

namespace {

constexpr std::uint8_t kSdoBlockAllowed = 1;
// Room of the upload buffer: more than any record, so that a longer upload shows.
constexpr std::uint8_t kUploadRoom = 255;

// The place number is the only thing that tells one such report from another, on the output as
// well as in the error handler, so each caller passes its own.
void report(CQR77SoftOsziRemote* me, std::uint32_t place, ErrorClass cls = kErrorClassWarning) {
    std::printf("%s: software fault reported, place %u\n", "CQR77SoftOsziRemote", place);
    std::fflush(stdout);
    CErrorHandler_reportError(me->itsCErrorHandler, cls, kErrorSoftwareFault, 1, place);
}

// A recording the modules cannot give (a module that does not answer, a
// cycle-time code it does not know): the user's request fails, the program
// is sound, so it is said and not reported as a software fault.
__attribute__((format(printf, 1, 2))) void noRecording(const char* format, ...) {
    std::printf("CQR77SoftOsziRemote: no recording: ");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

// The count that was found goes along as the error's detail.
void reportModuleCount(CQR77SoftOsziRemote* me) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorModuleCount, 1, me->nrOf12kWModules);
}

// Guards the loops over the modules: records[] has room for kSoftOsziRemoteMaxModules lists, so a
// count of 0 or above that limit must not get through. Each refusal reports the alarm again.
bool moduleCountValid(CQR77SoftOsziRemote* me) {
    if (me->nrOf12kWModules >= 1 && me->nrOf12kWModules <= kSoftOsziRemoteMaxModules) {
        return true;
    }
    reportModuleCount(me);
    return false;
}

// A null name only leaves out the printed line; the error handler gets the result in both cases.
void accessError(CQR77SoftOsziRemote* me, const char* name, int result) {
    if (name != nullptr) {
        std::printf("parameter '%s' has any error %i\n", name, result);
    }
    CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
}

// The event's base is taken only from an event that exists; when the creation gave null, null
// itself is handed to the framework instead of an address computed from it.
template <typename Event>
void queue(CQR77SoftOsziRemote* me, Event* event) {
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
}

// Modules count from 1 here: module 1 gives the index unchanged, module 3 gives it plus two
// strides.
std::uint16_t moduleParameter(std::uint16_t module1Index, int module) {
    return static_cast<std::uint16_t>(module1Index + kModuleDspParameterStride * (module - 1));
}

void pauseAfter() { CUtil_sleepNanoseconds(kSoftOsziRemotePauseNs); }

// Each step of the code halves the samples in a record, from 16 at code 1 down to 1 at code 5. The
// 0 for another code makes readModuleRecords refuse the dataset.
int samplesOfCode(std::uint32_t code) {
    switch (code) {
    case 1: return 16;
    case 2: return 8;
    case 3: return 4;
    case 4: return 2;
    case 5: return 1;
    default: return 0;
    }
}

// Takes over the list and its records; null is accepted. The loop ends at the first null it gets
// from the list, which is why readModuleRecords adds only records that were really created.
void destroyRecords(RiCList* list) {
    if (list == nullptr) {
        return;
    }
    while (void* record = frameworkListRemoveHead(list)) {
        CQR77DspLogRecord_Destroy(static_cast<CQR77DspLogRecord*>(record));
    }
    frameworkListDestroy(list);
}

// Runs over the full array and not over nrOf12kWModules, so that it also clears up when the count
// is out of range. The lock is taken anew for each module.
void dropAllLists(CQR77SoftOsziRemote* me) {
    for (int m = 1; m <= kSoftOsziRemoteMaxModules; ++m) {
        CQR77SoftOsziRemote_deleteList(me, m);
    }
}

// Replaces only the command field; the other bits of loggingCmdWord are kept between commands. The
// member holds the new command even when the write fails, and the next command then overwrites the
// field.
int writeLoggingCommand(CQR77SoftOsziRemote* me, std::int32_t command) {
    me->loggingCmdWord = static_cast<std::uint16_t>((me->loggingCmdWord & ~kSpiLoggingCmdMask) |
                                                    ((command << kSoftOsziLoggingCmdShift) & kSpiLoggingCmdMask));
    const std::uint16_t word = me->loggingCmdWord;
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamSpiLoggingCmd, 1, &word, sizeof word);
    if (result != 0) {
        accessError(me, nullptr, result);
        return 0;
    }
    return 1;
}

// Sends the whole word as it stands in syncWord; Init uses it to set the request and the observer
// to take it back.
void writeSyncWord(CQR77SoftOsziRemote* me) {
    const std::uint16_t word = me->syncWord.load();
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamSpiSync, 1, &word, sizeof word);
    if (result != 0) {
        accessError(me, nullptr, result);
    }
}

// A failed write is reported but does not change the state: the dataset file stays in place.
void writeDatasetReady(CQR77SoftOsziRemote* me) {
    const std::uint8_t ready = kSoftOsziRemoteDatasetReady;
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamLogDatasetReadyRemote, 1, &ready, 1);
    if (result != 0) {
        accessError(me, "datasetReadyRemote", result);
    }
}

// --- statechart -------------------------------------------------------------------------------

void enter(CQR77SoftOsziRemote* me, SoftOsziRemoteState state) { me->rootState.store(state); }

// The file is made when recording starts, not at the trigger. If it cannot be created the state is
// entered all the same; writeHeader then finds no descriptor at the trigger and the dataset ends
// in datasetFailed.
void startRecording(CQR77SoftOsziRemote* me) {
    CQR77SoftOsziRemote_createFile(me);
    me->busy.store(1);
    enter(me, eRemoteRecording);
}

// Also serves a stop in eRemoteWriting, when evDatasetWritten may still be queued: neither
// eRemoteIdle nor eRemoteRecording consumes that event, so the removed dataset is not announced
// later.
void stopAndRemove(CQR77SoftOsziRemote* me) {
    CQR77SoftOsziRemote_setLoggingCmdStop(me);
    CQR77SoftOsziRemote_deleteFile(me);
    me->busy.store(0);
    enter(me, eRemoteIdle);
}

// A dataset that will not come: nothing of it stays behind, and the log
// control, which waits for it, is told.
void datasetFailed(CQR77SoftOsziRemote* me) {
    CQR77SoftOsziRemote_deleteFile(me);
    dropAllLists(me);
    me->busy.store(0);
    enter(me, eRemoteIdle);
    std::printf("CQR77SoftOsziRemote: dataset failed, file removed\n");
    std::fflush(stdout);
    // Called last, so that the callback already finds the object idle, not busy and without a
    // file.
    if (me->failedFkt != nullptr) {
        me->failedFkt(me->failedContext);
    }
}

// The dataset of a trigger report.
void produceDataset(CQR77SoftOsziRemote* me) {
    // The whole upload and writing happen inside this call. writeDataset queues evDatasetWritten
    // before eRemoteWriting is entered; the event is handled only when the current one is
    // finished, and so meets the right state.
    if (CQR77SoftOsziRemote_writeDataset(me) == 1) {
        enter(me, eRemoteWriting);
        return;
    }
    datasetFailed(me);
}

// Takes one event in the current state and says whether it was used. Producing a dataset runs
// within one call, so a stop sent meanwhile waits in the queue until the dataset is complete or
// has failed.
int qr77SoftOsziRemoteDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SoftOsziRemote*>(owner);
    switch (me->rootState.load()) {
    case eRemoteStarting:
        // The event id only says that some timeout expired; the timeout id shows that it is the
        // start delay. Recording then begins by itself, without a log command.
        if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kSoftOsziRemoteStartTimeoutId) {
            CQR77SoftOsziRemote_setLoggingCmdStart(me);
            startRecording(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eRemoteRecording:
        switch (id) {
        // The user's trigger and the local oscilloscope's are treated alike: the command is only
        // passed on, and the records are fetched when the modules report back with
        // evLogTriggerCondition.
        case evLogCmdTrigger_id:
        case evLocalTriggerOccurred_id:
            if (CQR77SoftOsziRemote_setLoggingCmdTrigger(me) == 1) {
                enter(me, eRemoteTriggerRequested);
            } else {
                // the DSP board never gets the trigger: no dataset comes
                noRecording("the trigger did not reach the DSP board");
                datasetFailed(me);
            }
            return eventConsumed;
        // Consumed without effect: a start must not replace the file or restart a recording that
        // is already running.
        case evLogCmdStart_id:
            return eventConsumed;
        case evLogCmdStop_id:
            stopAndRemove(me);
            return eventConsumed;
        // The modules triggered by themselves. Logging is stopped before anything is read, and the
        // triggering module is looked for before the dataset is produced, because writeRecords
        // takes the time stamps from that module.
        case evLogTriggerCondition_id:
            CQR77SoftOsziRemote_setLoggingCmdStop(me);
            CQR77SoftOsziRemote_setTriggeredEventRemote(me);
            CQR77SoftOsziRemote_findTriggeredModule(me);
            produceDataset(me);
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    case eRemoteTriggerRequested:
        if (id == evLogCmdStop_id) {
            stopAndRemove(me);
            return eventConsumed;
        }
        // The trigger was asked for from this side, so unlike in eRemoteRecording it is not
        // announced as a remote trigger and no module is searched for.
        if (id == evLogTriggerCondition_id) {
            CQR77SoftOsziRemote_setLoggingCmdStop(me);
            produceDataset(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eRemoteIdle:
        if (id == evLogCmdStart_id) {
            // Only a start command that was written leads to a new file and the busy flag;
            // otherwise the object stays idle.
            if (CQR77SoftOsziRemote_setLoggingCmdStart(me) == 1) {
                startRecording(me);
            } else {
                me->busy.store(0);
            }
            return eventConsumed;
        }
        return eventNotConsumed;
    case eRemoteWriting:
        // The file is closed before the dataset is announced, so that whoever reacts to the
        // announcement finds it complete.
        if (id == evDatasetWritten_id) {
            CQR77SoftOsziRemote_closeFile(me);
            enter(me, eRemoteDatasetReady);
            writeDatasetReady(me);
            return eventConsumed;
        }
        if (id == evLogCmdStop_id) {
            stopAndRemove(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eRemoteDatasetReady:
        // The command goes out first and the old dataset is removed only once that worked. If it
        // failed, the old file is still there and is announced again.
        if (id == evLogCmdStart_id) {
            if (CQR77SoftOsziRemote_setLoggingCmdStart(me) == 1) {
                CQR77SoftOsziRemote_deleteFile(me);
                startRecording(me);
            } else {
                writeDatasetReady(me);
            }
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

// Runs from startBehavior, so observers are registered only for an object whose Init was complete.
// Each index in this list needs its case in CQR77SoftOsziRemote_callback_ParameterCatalog, whose
// default reports a fault.
void qr77SoftOsziRemoteInitialTransition(void* owner) {
    auto* me = static_cast<CQR77SoftOsziRemote*>(owner);
    const std::uint16_t observed[] = {kParamLogCommand,           kParamLogCycleTimeRemote, kParamLogTriggerEventRemote,
                                      kParamLogTriggeredEventLocal, kParamSpiLoggingTriggered, kParamSpiLoggingCmdCnf,
                                      kParamSpiSyncCnf};
    for (std::uint16_t index : observed) {
        CParameterManager_addPostWriteObserver(me->itsCParameterManager, index, me,
                                               CQR77SoftOsziRemote_callback_ParameterCatalog);
    }
    // The state comes before the timeout is scheduled, because only eRemoteStarting accepts that
    // timeout.
    enter(me, eRemoteStarting);
    frameworkScheduleTimeout(&me->ric_task, kSoftOsziRemoteStartDelayMs, kSoftOsziRemoteStartTimeoutId,
                             &me->ric_reactive);
}

const RiCReactiveVtbl kQR77SoftOsziRemoteVtbl =
    frameworkReactiveTable<qr77SoftOsziRemoteDispatchEvent, qr77SoftOsziRemoteInitialTransition,
                           CQR77SoftOsziRemote_Destroy, CQR77SoftOsziRemote_Cleanup>;

// The settings to the modules (below): 0, -1 for a module count out of
// range, or the failed write's result; and that as the writer's answer.
int writeCycleTime(CQR77SoftOsziRemote* me);
int writeTriggerEvent(CQR77SoftOsziRemote* me);
int writerResult(int walk);

}  // namespace

CQR77SoftOsziRemote* CQR77SoftOsziRemote_Create(void* /*unused*/) {
    return frameworkCreate(CQR77SoftOsziRemote_Init);
}

// All plain fields and relations get a value before the first step that can fail. An early return
// thus leaves null relations and initialised at 0, which startBehavior refuses and Cleanup can
// tell apart.
void CQR77SoftOsziRemote_Init(CQR77SoftOsziRemote* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77SoftOsziRemote", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77SoftOsziRemoteVtbl);
    me->loggingCmdWord = 0;
    me->syncWord.store(0);
    me->fd = kSoftOsziNoFd;
    me->logCommand.store(0);
    me->path[0] = '\0';
    me->logParamCycleTimeRemote.store(0);
    me->channelCount = 0;
    std::memset(me->channelIndex, 0, sizeof me->channelIndex);
    std::memset(me->channelSubindex, 0, sizeof me->channelSubindex);
    me->logParamTriggerEventRemote.store(0);
    me->cycleTimeWriteResult.store(0);
    me->triggerEventWriteResult.store(0);
    me->busy.store(0);
    me->moduleIdTriggered = 0;
    me->recordSize = 0;
    me->samplesPerRecord = 0;
    // One module is assumed until the parameter has been read, and stays so if that read fails.
    me->nrOf12kWModules = 1;
    for (RiCList*& list : me->records) {
        list = nullptr;
    }
    me->cycleTimeCode = 0;
    me->triggerEvent = 0;
    me->loggingCmdCnf.store(0);
    me->loggingTriggered.store(0);
    me->syncCnf.store(0);
    me->timeBase = CQR77TimeStamp{0, 0};
    me->triggerReason = 0;
    me->localTriggered.store(0);
    me->initialised = 0;
    me->rowsWritten = 0;
    me->uploads = 0;
    me->uploadUs = 0;
    me->failedFkt = nullptr;
    me->failedContext = nullptr;
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCQR77TimeStampCalculator = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCCANopenNetworkManager = nullptr;
    me->rootState.store(eRemoteNone);

    me->itsCAdapter = OHardware_getAdapter();
    if (me->itsCAdapter == nullptr) {
        return;
    }
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    // the network manager of line 1 is taken when the first records are read
    std::snprintf(me->path, sizeof me->path, "%s", kSoftOsziRemotePath);
    if (me->itsCParameterManager == nullptr) {
        return;
    }

    // The value is taken as it comes; a count out of range is reported by moduleCountValid when it
    // is first used, not here.
    std::uint8_t modules = 0;
    int result = CParameterManager_getValue(me->itsCParameterManager, kParamNrOf12kWModules, 1, &modules, 1);
    if (result != 0) {
        accessError(me, "nrOf12kWModules_FACTORY", result);
    } else {
        me->nrOf12kWModules = modules;
    }
    // The request bit stays set until the observer of kParamSpiSyncCnf sees the sync done and
    // clears it.
    me->syncWord.store(kSoftOsziSyncRequest);
    writeSyncWord(me);
    // The time base is added to the time of each row later on. A failure here is reported but does
    // not stop the initialisation.
    result = CQR77SoftOsziRemote_readTimeBase(me);
    if (result != 0) {
        accessError(me, nullptr, result);
    }
    me->itsCQR77TimeStampCalculator = CQR77TimeStampCalculator_Create();
    if (me->itsCQR77TimeStampCalculator == nullptr) {
        report(me, eRemotePlaceCalculator, kErrorClassAlarm);
        return;
    }
    // When the lock cannot be made, the calculator is given back and its pointer set to null,
    // because Cleanup takes an existing calculator as the sign that the lock exists too.
    if (RiCOSMutex_init(&me->listLock) != 1) {
        CQR77TimeStampCalculator_Destroy(me->itsCQR77TimeStampCalculator);
        me->itsCQR77TimeStampCalculator = nullptr;
        return;
    }
    // The logging manager is required as well: without it the object cannot be started, although
    // calculator and lock exist and are released by Cleanup.
    me->initialised = me->itsCLoggingManager != nullptr ? 1 : 0;
    CLoggingManager_logEvent(me->itsCLoggingManager, kSoftOsziRemoteTraceCode, 0, 0);
}

// The framework parts go first, then the file, then lists, lock and calculator. The lists must go
// before the lock, since deleting each one takes it.
void CQR77SoftOsziRemote_Cleanup(CQR77SoftOsziRemote* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    softOsziClose(me->itsCAdapter, &me->fd);
    if (me->itsCQR77TimeStampCalculator != nullptr) {
        // the lock exists exactly when the calculator does
        dropAllLists(me);
        RiCOSMutex_cleanup(&me->listLock);
        CQR77TimeStampCalculator_Destroy(me->itsCQR77TimeStampCalculator);
    }
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCQR77TimeStampCalculator = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCCANopenNetworkManager = nullptr;
}

void CQR77SoftOsziRemote_Destroy(CQR77SoftOsziRemote* me) { frameworkDestroy(me, CQR77SoftOsziRemote_Cleanup); }

int CQR77SoftOsziRemote_startBehavior(CQR77SoftOsziRemote* me) {
    if (me == nullptr) {
        return 0;
    }
    // Init may have returned before it fetched the error handler, for instance without an adapter,
    // so the handler is fetched here if need be; otherwise this report would have no receiver.
    if (me->initialised == 0) {
        CErrorHandler_reportError(me->itsCErrorHandler != nullptr ? me->itsCErrorHandler : CErrorHandler_getInstance(),
                                  kErrorClassWarning, kErrorSoftwareFault, 1, eRemotePlaceNotInitialised);
        return 0;
    }
    // The initial transition runs in the caller's thread and registers the observers; the object's
    // own thread is started only if that worked.
    if (frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

// May be asked from another thread, as the flag is atomic. It is set from the start of a recording
// until a stop or a failure, so a finished dataset that is still there counts as busy.
std::uint8_t CQR77SoftOsziRemote_isBusy(const CQR77SoftOsziRemote* me) { return me == nullptr ? 0 : me->busy.load(); }

int CQR77SoftOsziRemote_isIn(const CQR77SoftOsziRemote* me, SoftOsziRemoteState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

// Rows of the last dataset that was written completely; a failed one leaves the earlier number in
// place.
std::uint32_t CQR77SoftOsziRemote_rowsWritten(const CQR77SoftOsziRemote* me) { return me->rowsWritten; }

// The callback runs in the object's thread, from datasetFailed. Both fields are plain and set one
// after the other, so they belong set before startBehavior; null means no callback.
void CQR77SoftOsziRemote_setDatasetFailedCallback(CQR77SoftOsziRemote* me, SoftOsziRemoteFailedFkt fkt,
                                                   void* context) {
    me->failedFkt = fkt;
    me->failedContext = context;
}

CAdapter* CQR77SoftOsziRemote_getItsCAdapter(const CQR77SoftOsziRemote* me) { return me->itsCAdapter; }
void CQR77SoftOsziRemote_setItsCAdapter(CQR77SoftOsziRemote* me, CAdapter* adapter) { me->itsCAdapter = adapter; }
CErrorHandler* CQR77SoftOsziRemote_getItsCErrorHandler(const CQR77SoftOsziRemote* me) { return me->itsCErrorHandler; }
void CQR77SoftOsziRemote_setItsCErrorHandler(CQR77SoftOsziRemote* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CLoggingManager* CQR77SoftOsziRemote_getItsCLoggingManager(const CQR77SoftOsziRemote* me) {
    return me->itsCLoggingManager;
}
void CQR77SoftOsziRemote_setItsCLoggingManager(CQR77SoftOsziRemote* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77SoftOsziRemote_getItsCParameterManager(const CQR77SoftOsziRemote* me) {
    return me->itsCParameterManager;
}
void CQR77SoftOsziRemote_setItsCParameterManager(CQR77SoftOsziRemote* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
CCANopenNetworkManager* CQR77SoftOsziRemote_getItsCCANopenNetworkManager(const CQR77SoftOsziRemote* me) {
    return me->itsCCANopenNetworkManager;
}
void CQR77SoftOsziRemote_setItsCCANopenNetworkManager(CQR77SoftOsziRemote* me, CCANopenNetworkManager* manager) {
    me->itsCCANopenNetworkManager = manager;
}

// Runs in the thread of whoever writes the parameter. The return value is the writer's answer:
// only the two settings passed on to the modules can give something other than 0. The values are
// copied out with memcpy because the pointer carries no type and no promise of alignment.
int CQR77SoftOsziRemote_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                  void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77SoftOsziRemote*>(context);
    switch (index) {
    case kParamLogCommand:
        SoftOsziLogCommand_forward(&me->ric_reactive, me, &me->logCommand, value);
        return 0;
    case kParamLogCycleTimeRemote: {
        std::uint32_t code;
        std::memcpy(&code, value, sizeof code);
        // Zero is neither stored nor sent. Other codes are not checked against 1 to 5 here; an
        // unknown one shows when a dataset is read and samplesOfCode gives 0.
        if (code != 0) {
            // Stored first, because writeCycleTime reads the value from the member.
            me->logParamCycleTimeRemote.store(code);
            return writerResult(writeCycleTime(me));
        }
        return 0;
    }
    case kParamLogTriggerEventRemote: {
        std::uint16_t event;
        std::memcpy(&event, value, sizeof event);
        // As with the cycle time, zero leaves the last trigger event in force, in the member and
        // in the modules.
        if (event != 0) {
            me->logParamTriggerEventRemote.store(event);
            return writerResult(writeTriggerEvent(me));
        }
        return 0;
    }
    case kParamLogTriggeredEventLocal: {
        const std::uint8_t flag = *static_cast<const std::uint8_t*>(value);
        me->localTriggered.store(flag);
        // Other values of the flag are stored but start nothing, so resetting the parameter does
        // not trigger.
        if (flag == kSoftOsziLocalTriggeredValue) {
            queue(me, evLocalTriggerOccurred_Create());
        }
        return 0;
    }
    case kParamSpiLoggingTriggered: {
        std::uint16_t word;
        std::memcpy(&word, value, sizeof word);
        me->loggingTriggered.store(word);
        // One bit of the mask is enough. Each such write queues an event, but only
        // eRemoteRecording and eRemoteTriggerRequested consume it, so a repeated report does not
        // produce a second dataset.
        if ((word & kSoftOsziModulesTriggered) != 0) {
            queue(me, evLogTriggerCondition_Create());
        }
        return 0;
    }
    case kParamSpiLoggingCmdCnf: {
        std::uint16_t word;
        std::memcpy(&word, value, sizeof word);
        me->loggingCmdCnf.store(word);
        return 0;
    }
    case kParamSpiSyncCnf: {
        std::uint16_t word;
        std::memcpy(&word, value, sizeof word);
        me->syncCnf.store(word);
        // Ends the handshake begun in Init: the request bit alone is cleared, in one atomic step,
        // and the word is sent again.
        if ((word & kSoftOsziSyncDone) != 0) {
            me->syncWord.fetch_and(static_cast<std::uint16_t>(~kSoftOsziSyncRequest));
            writeSyncWord(me);
        }
        return 0;
    }
    default:
        report(me, eRemotePlaceUnknownObserver);
        return 0;
    }
}

// --- settings to the modules (writer's thread) -----------------------------------------------

namespace {

// What writeToModules answers for a module count out of range (reported
// as such; the writer of the setting is not refused for it).
constexpr int kNoModuleWalk = -1;

// The value to every module: 0 done, kNoModuleWalk, else the result of the
// first write that failed. The failure's line is printed when lastResult
// held another result.
template <typename T>
int writeToModules(CQR77SoftOsziRemote* me, std::uint16_t module1Index, T value, const char* name,
                   std::atomic<std::int32_t>& lastResult) {
    if (!moduleCountValid(me)) {
        return kNoModuleWalk;
    }
    // Stops at the first refusal. With three modules and a failure at module 2, module 1 already
    // has the new value and module 3 still has the old one.
    for (int k = 1; k <= me->nrOf12kWModules; ++k) {
        const int result =
            CParameterManager_setValue(me->itsCParameterManager, moduleParameter(module1Index, k), 1, &value, sizeof value);
        if (result != 0) {
            // the writer gets the module's answer; a module that does not
            // take the setting is no fault of the program
            if (resultChanged(lastResult, result)) {
                std::printf("parameter '%s' has any error %i (module %d)\n", name, result, k);
                std::fflush(stdout);
            }
            return result;
        }
    }
    // Forgets the last failure, so that the next one is printed even if it has the same result.
    lastResult.store(0);
    return 0;
}

int writeCycleTime(CQR77SoftOsziRemote* me) {
    // The type is given explicitly because its size is what gets written: four bytes for the cycle
    // time, two for the trigger event.
    return writeToModules<std::uint32_t>(me, kParamDspLoggingCycleTime, me->logParamCycleTimeRemote.load(),
                                         "logParamCycleTimeRemote", me->cycleTimeWriteResult);
}

int writeTriggerEvent(CQR77SoftOsziRemote* me) {
    return writeToModules<std::uint16_t>(me, kParamDspLoggingTriggerEvent, me->logParamTriggerEventRemote.load(),
                                         "logParamTriggerEventRemote", me->triggerEventWriteResult);
}

// A wrong module count has already raised its own alarm, so the writer gets 0 for it; a module's
// refusal is passed through unchanged.
int writerResult(int walk) { return walk == kNoModuleWalk ? 0 : walk; }

}  // namespace

// Unlike the answer to a parameter's writer, a module count out of range counts as failure here.
int CQR77SoftOsziRemote_writeCycleTime(CQR77SoftOsziRemote* me) { return writeCycleTime(me) == 0 ? 1 : 0; }

int CQR77SoftOsziRemote_writeTriggerEvent(CQR77SoftOsziRemote* me) { return writeTriggerEvent(me) == 0 ? 1 : 0; }

int CQR77SoftOsziRemote_setLoggingCmdStart(CQR77SoftOsziRemote* me) { return writeLoggingCommand(me, eLogCommandStart); }

// Gives 1 in any case: a failed write has been reported by writeLoggingCommand, and the statechart
// goes on with closing or reading regardless.
int CQR77SoftOsziRemote_setLoggingCmdStop(CQR77SoftOsziRemote* me) {
    writeLoggingCommand(me, eLogCommandStop);
    return 1;
}

int CQR77SoftOsziRemote_setLoggingCmdTrigger(CQR77SoftOsziRemote* me) {
    return writeLoggingCommand(me, eLogCommandTrigger);
}

// The local oscilloscope observes this parameter, which is how a trigger in the modules reaches it
// as well.
int CQR77SoftOsziRemote_setTriggeredEventRemote(CQR77SoftOsziRemote* me) {
    const std::uint8_t flag = kSoftOsziRemoteTriggeredValue;
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamLogTriggeredEventRemote, 1, &flag, 1);
    if (result != 0) {
        accessError(me, "triggeredEventRemote", result);
        return 0;
    }
    return 1;
}

// Takes the lowest-numbered module that gives a real trigger reason, keeps its node id and
// publishes it. A module whose reason cannot be read is passed over, so that one silent module
// does not end the search.
int CQR77SoftOsziRemote_findTriggeredModule(CQR77SoftOsziRemote* me) {
    if (!moduleCountValid(me)) {
        return 0;
    }
    for (int k = 1; k <= me->nrOf12kWModules; ++k) {
        std::uint16_t reason = 0;
        int result = CParameterManager_getValue(me->itsCParameterManager,
                                                moduleParameter(kParamDspLoggingTriggerReason, k), 1, &reason, 2);
        if (result != 0) {
            std::printf("parameter 'triggerReason' has any error %i (module %d)\n", result, k);
            continue;
        }
        me->triggerReason = reason;
        if (reason == kDspTriggerReasonNone || reason == kDspTriggerReasonNotFired) {
            continue;
        }
        // Node ids follow the module numbers: module 1 has kFirstModuleDspNodeId itself, module 3
        // that id plus 2.
        const std::uint16_t node = static_cast<std::uint16_t>(kFirstModuleDspNodeId - 1 + k);
        me->moduleIdTriggered = node;
        result = CParameterManager_setValue(me->itsCParameterManager, kParamLogModuleIdTriggered, 1, &node, 2);
        if (result == 0) {
            return 1;
        }
        accessError(me, "moduleIdTriggered", result);
    }
    // the rows then take their time from module 1
    std::printf("CQR77SoftOsziRemote: no module names the trigger; the times are module 1's\n");
    std::fflush(stdout);
    return 0;
}

// --- the dataset (object's thread) -----------------------------------------------------------

int CQR77SoftOsziRemote_writeDataset(CQR77SoftOsziRemote* me) {
    const auto begin = std::chrono::steady_clock::now();
    // Both counters cover one dataset only; readModuleRecords adds to them and the developer line
    // below prints them.
    me->uploads = 0;
    me->uploadUs = 0;
    // The order is fixed: the header is written from the channel table, and the rows must follow
    // the header in the file.
    if (CQR77SoftOsziRemote_buildChannels(me) == 0) {
        report(me, eRemotePlaceChannels);
        return 0;
    }
    if (CQR77SoftOsziRemote_writeHeader(me) == 0) {
        report(me, eRemotePlaceHeaderBlock);
        return 0;
    }
    if (CQR77SoftOsziRemote_readAndWriteRecords(me) == 0) {
        // the cause was said where it was found
        return 0;
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    developerPrint("CQR77SoftOsziRemote: dataset of %u rows in %lld us, %u record uploads in %lld us\n",
                   static_cast<unsigned>(me->rowsWritten), static_cast<long long>(took.count()),
                   static_cast<unsigned>(me->uploads), static_cast<long long>(me->uploadUs));
    // Queued only after rows, row count and sample period have all been written.
    queue(me, evDatasetWritten_Create());
    return 1;
}

int CQR77SoftOsziRemote_buildChannels(CQR77SoftOsziRemote* me) {
    me->channelCount = 0;
    std::memset(me->channelIndex, 0, sizeof me->channelIndex);
    std::memset(me->channelSubindex, 0, sizeof me->channelSubindex);
    if (!moduleCountValid(me)) {
        return 0;
    }
    // per module: PI 1, PR 1, PI 2, PR 2 = the module's channels 1, 3, 2, 4 in parameter order
    static const std::uint16_t kOrder[kSoftOsziRemoteChannelsPerModule] = {0, 2, 1, 3};
    // With four channels per module, module 2 (k = 1) gets the offsets 4, 6, 5 and 7 from
    // kParamLogFirstDspChannel. The resulting order is that of the columns in writeRecords, so the
    // two must be changed together.
    for (int k = 0; k < me->nrOf12kWModules; ++k) {
        for (int c = 0; c < kSoftOsziRemoteChannelsPerModule; ++c) {
            me->channelIndex[me->channelCount] =
                static_cast<std::uint16_t>(kParamLogFirstDspChannel + kSoftOsziRemoteChannelsPerModule * k + kOrder[c]);
            me->channelSubindex[me->channelCount] = 0;
            ++me->channelCount;
        }
    }
    return 1;
}

// Needs the file opened by createFile. Each channel is declared as UINT16 because the rows hold
// two bytes per sample.
int CQR77SoftOsziRemote_writeHeader(CQR77SoftOsziRemote* me) {
    if (me->fd == kSoftOsziNoFd) {
        return 0;
    }
    std::vector<SoftOsziChannel> channels;
    for (int k = 0; k < me->channelCount; ++k) {
        channels.push_back(SoftOsziChannel{me->channelIndex[k], me->channelSubindex[k], static_cast<std::uint8_t>(UINT16)});
    }
    return softOsziWriteHeader(me->itsCAdapter, me->fd, channels) ? 1 : 0;
}

// Asks module 1 what it really logs with instead of using the values last set here; its answer
// stands for all modules. The members change only when both reads succeed, so they stay a matching
// pair.
int CQR77SoftOsziRemote_readLoggingSettings(CQR77SoftOsziRemote* me) {
    std::uint32_t code = 0;
    int result = CParameterManager_getValue(me->itsCParameterManager, kParamDspLoggingCycleTime, 1, &code, sizeof code);
    if (result != 0) {
        noRecording("module 1 does not give its cycle-time code (result %i)", result);
        return 0;
    }
    std::uint16_t event = 0;
    result = CParameterManager_getValue(me->itsCParameterManager, kParamDspLoggingTriggerEvent, 1, &event, sizeof event);
    if (result != 0) {
        noRecording("module 1 does not give its trigger event (result %i)", result);
        return 0;
    }
    me->cycleTimeCode = code;
    me->triggerEvent = event;
    return 1;
}

int CQR77SoftOsziRemote_readAndWriteRecords(CQR77SoftOsziRemote* me) {
    if (!moduleCountValid(me)) {
        return 0;
    }
    // Comes before the uploads, since cycleTimeCode decides the samples per record and so the size
    // expected of each record.
    if (CQR77SoftOsziRemote_readLoggingSettings(me) == 0) {
        return 0;
    }
    // All modules are read before the first row is written, because a row holds samples from each
    // of them. One module that fails ends the dataset.
    for (int k = 1; k <= me->nrOf12kWModules; ++k) {
        if (CQR77SoftOsziRemote_readModuleRecords(me, static_cast<std::uint8_t>(kFirstModuleDspNodeId - 1 + k)) == 0) {
            dropAllLists(me);
            return 0;
        }
    }
    CQR77SoftOsziRemote_equaliseLists(me);
    const int written = CQR77SoftOsziRemote_writeRecords(me);
    dropAllLists(me);
    return written;
}

// Fetches the records of one module into a list of its own and puts it into records[] only when it
// is complete. On failure the list kept there before is untouched.
int CQR77SoftOsziRemote_readModuleRecords(CQR77SoftOsziRemote* me, std::uint8_t nodeId) {
    const int module = nodeId - kFirstModuleDspNodeId + 1;
    if (module < 1 || module > kSoftOsziRemoteMaxModules) {
        report(me, eRemotePlaceRecordNode);
        return 0;
    }
    const int samples = samplesOfCode(me->cycleTimeCode);
    if (samples == 0) {
        noRecording("the modules log at cycle-time code %u, not one of 1 to 5",
                    static_cast<unsigned>(me->cycleTimeCode));
        return 0;
    }
    me->samplesPerRecord = static_cast<std::uint8_t>(samples);
    me->recordSize = static_cast<std::uint8_t>(kDspLogBlockSize(samples));

    // each module's own record count
    std::uint16_t count = 0;
    const std::uint16_t countIndex = moduleParameter(kParamDspLoggingRecordCount, module);
    int result = CParameterManager_getValue(me->itsCParameterManager, countIndex, 1, &count, sizeof count);
    if (result != 0) {
        noRecording("module %d (node %u) does not give its record count (result %i)", module, nodeId, result);
        return 0;
    }
    // Kept once found; while it is null, each further call asks again.
    if (me->itsCCANopenNetworkManager == nullptr) {
        me->itsCCANopenNetworkManager = CCANopenNetworkManager_getInstanceOfLine1();
    }
    // Without a manager there is no client; the first record then counts as a failed read and the
    // module is said not to answer.
    CSdoClient* client = me->itsCCANopenNetworkManager == nullptr
                             ? nullptr
                             : CCANopenNetworkManager_getSdoClient(me->itsCCANopenNetworkManager, nodeId);
    RiCList* list = frameworkListCreate();
    if (list == nullptr) {
        return 0;
    }
    std::uint8_t buffer[kUploadRoom];
    // The same object is read count times, so the module has to hand out the next record at each
    // read. With a count of 0 nothing is read and the empty list below means failure.
    for (std::uint16_t r = 0; r < count; ++r) {
        // a cleared buffer per record, and exactly one record's bytes taken
        std::memset(buffer, 0, sizeof buffer);
        // Goes in as the expected size and comes back as the size received, so it has to be set
        // again for each record.
        std::uint8_t size = me->recordSize;
        const auto begin = std::chrono::steady_clock::now();
        const int read = client == nullptr ? 1
                                           : CSdoClient_read(client, kDspLogRecordObject, kDspLogRecordSubindex,
                                                             kCANopenDomain, kSdoBlockAllowed, &size, buffer,
                                                             kUploadRoom);
        me->uploadUs += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin)
                            .count();
        ++me->uploads;
        // A record of another length would be taken apart at the wrong places, so it is refused
        // like a failed read, and the records already fetched are dropped with it.
        if (read != 0 || size != me->recordSize) {
            if (read == 0) {
                noRecording("module %d (node %u) sent %u bytes for a record of %u", module, nodeId, size,
                            me->recordSize);
            } else {
                noRecording("module %d (node %u) does not answer (record %u, result %i)", module, nodeId,
                            static_cast<unsigned>(r), read);
            }
            destroyRecords(list);
            return 0;
        }
        CQR77DspLogRecord* record = CQR77DspLogRecord_CreateFrom(buffer, size, samples);
        if (record == nullptr) {
            std::printf("CQR77SoftOszi: createList()) ERROR [item not in List] ");
        } else {
            // Adding at the head turns the order round: the record uploaded last comes first in
            // the list, and writeRecords walks it that way.
            frameworkListAddHead(list, record);
        }
        pauseAfter();
    }
    if (frameworkListIsEmpty(list)) {
        frameworkListDestroy(list);
        return 0;
    }
    // Only the result matters here: the module must still answer after its uploads. The count
    // itself is not used again.
    result = CParameterManager_getValue(me->itsCParameterManager, countIndex, 1, &count, sizeof count);
    if (result != 0) {
        noRecording("module %d (node %u) does not give its record count (result %i)", module, nodeId, result);
        destroyRecords(list);
        return 0;
    }
    // The old list is destroyed and the new one put in under one lock, so another thread sees
    // neither a freed nor a half-built list. From here on records[] owns it.
    frameworkMutexLock(&me->listLock);
    destroyRecords(me->records[module - 1]);
    me->records[module - 1] = list;
    frameworkMutexUnlock(&me->listLock);
    return 1;
}

// Cuts the lists to the shortest one from the head, so that they still match at the tail, where
// the first uploads are. Lengths of 12, 10 and 11 lose 2, 0 and 1 records. A module without a list
// counts as 0 and empties the others, which writeRecords then refuses.
int CQR77SoftOsziRemote_equaliseLists(CQR77SoftOsziRemote* me) {
    if (!moduleCountValid(me)) {
        return 0;
    }
    // No list can be longer, as the record count has 16 bits.
    int shortest = 65535;
    for (int k = 0; k < me->nrOf12kWModules; ++k) {
        const int length = me->records[k] == nullptr ? 0 : static_cast<int>(frameworkListSize(me->records[k]));
        shortest = std::min(shortest, length);
    }
    for (int k = 0; k < me->nrOf12kWModules; ++k) {
        if (me->records[k] == nullptr) {
            continue;
        }
        // The surplus is worked out once, before the first removal changes the size.
        for (int extra = static_cast<int>(frameworkListSize(me->records[k])) - shortest; extra > 0; --extra) {
            void* record = frameworkListRemoveHead(me->records[k]);
            if (record == nullptr) {
                std::printf("\n RiCList_removeHead for DSP_%d failed ", k + 1);
                break;
            }
            CQR77DspLogRecord_Destroy(static_cast<CQR77DspLogRecord*>(record));
        }
    }
    return 1;
}

int CQR77SoftOsziRemote_writeRecords(CQR77SoftOsziRemote* me) {
    if (!moduleCountValid(me)) {
        return 0;
    }
    frameworkMutexLock(&me->listLock);
    // Gives the lock back on each way out, including the returns from inside the loops. It is
    // therefore held during the whole writing, pauses included.
    struct Unlock {
        RiCOSMutex* lock;
        ~Unlock() { frameworkMutexUnlock(lock); }
    } unlock{&me->listLock};

    const int modules = me->nrOf12kWModules;
    const int n = me->samplesPerRecord;
    RiCIterator it[kSoftOsziRemoteMaxModules];
    // One iterator per module, all moved on together, so that the records at the same place in the
    // lists form the same rows.
    for (int k = 0; k < modules; ++k) {
        if (me->records[k] == nullptr || frameworkListIsEmpty(me->records[k])) {
            return 0;
        }
        frameworkListIterFirst(me->records[k], &it[k]);
    }
    // Index of the module whose time stamps are used. A node id outside the modules present, such
    // as the initial 0, leaves module 1.
    int reference = 0;
    if (me->moduleIdTriggered >= kFirstModuleDspNodeId && me->moduleIdTriggered < kFirstModuleDspNodeId + modules) {
        reference = me->moduleIdTriggered - kFirstModuleDspNodeId;
    }
    // A time stamp and two bytes per channel: with three modules of four channels, 24 bytes follow
    // the time stamp.
    const std::uint32_t rowLength = kSoftOsziTimeStampSize + 2u * kSoftOsziRemoteChannelsPerModule * modules;
    std::vector<std::uint8_t> row(rowLength);
    std::uint32_t rows = 0;
    for (;;) {
        bool atEnd = false;
        // Ends with the first list that runs out, so no iterator is read past its end even if the
        // lengths differed.
        for (int k = 0; k < modules; ++k) {
            atEnd = atEnd || frameworkListIterAtEnd(&it[k]);
        }
        if (atEnd) {
            break;
        }
        // Only this module's time is used for the row; the other modules' records at the same
        // place are taken as simultaneous.
        const auto* ref = static_cast<const CQR77DspLogRecord*>(frameworkListIterValue(&it[reference]));
        CQR77TimeStamp recordTime{};
        CQR77DspLogRecord_getTimeStamp(&recordTime, ref);
        // The record's time stamp belongs to its last sample, so earlier ones are set back. At
        // code 3 a record has 4 samples: the first lies 3 * 3 = 9 times kDspSampleSpacingPerCodeUs
        // before the stamp, the last 0. The rows of a record thus come out in rising time.
        for (int i = 0; i < n; ++i) {
            const CQR77TimeStamp offset{0, static_cast<std::int32_t>(kDspSampleSpacingPerCodeUs *
                                                                    static_cast<std::int32_t>(me->cycleTimeCode) *
                                                                    (n - 1 - i))};
            CQR77TimeStamp sampleTime{};
            CQR77TimeStamp rowTime{};
            // First the sample's time on the module's own clock, then the time base on top, which
            // gives the time stored in the row.
            CQR77TimeStampCalculator_subtract(me->itsCQR77TimeStampCalculator, &sampleTime, &offset, &recordTime);
            CQR77TimeStampCalculator_add(me->itsCQR77TimeStampCalculator, &rowTime, &sampleTime, &me->timeBase);
            softOsziStoreTimeStamp(row.data(), rowTime.seconds, static_cast<std::uint32_t>(rowTime.microseconds));
            std::uint8_t* at = row.data() + kSoftOsziTimeStampSize;
            for (int k = 0; k < modules; ++k) {
                const auto* record = static_cast<const CQR77DspLogRecord*>(frameworkListIterValue(&it[k]));
                // Column order as in the header: the second column, getChannel2, belongs to the
                // parameter at offset 2 and the third to offset 1, as kOrder in buildChannels lays
                // down.
                softOsziStore16(at, CQR77DspLogRecord_getChannel1(record, i));
                softOsziStore16(at + 2, CQR77DspLogRecord_getChannel2(record, i));
                softOsziStore16(at + 4, CQR77DspLogRecord_getChannel3(record, i));
                softOsziStore16(at + 6, CQR77DspLogRecord_getChannel4(record, i));
                at += 2 * kSoftOsziRemoteChannelsPerModule;
            }
            // A row that cannot be written gives up the dataset; datasetFailed then removes the
            // part already in the file.
            if (!softOsziWriteAll(me->itsCAdapter, me->fd, row.data(), rowLength)) {
                return 0;
            }
            ++rows;
        }
        for (int k = 0; k < modules; ++k) {
            frameworkListIterNext(&it[k]);
        }
        // One pause per record, that is after n rows, not after each row.
        pauseAfter();
    }
    // The distance between two rows in nanoseconds, from the same spacing and code as the offsets
    // above, so it agrees with the time stamps.
    const std::uint32_t periodNs =
        static_cast<std::uint32_t>(kDspSampleSpacingPerCodeUs) * me->cycleTimeCode * kSoftOsziNsPerUs;
    // Both values are filled in at the end because the header was written before the number of
    // rows was known.
    if (!softOsziWriteRecordCount(me->itsCAdapter, me->fd, rows) ||
        !softOsziWriteSamplePeriod(me->itsCAdapter, me->fd, periodNs)) {
        return 0;
    }
    me->rowsWritten = rows;
    return 1;
}

// The module counts from 1. The pointer is set to null under the lock, so a second call finds
// nothing to free. Since the lock is taken here, readAndWriteRecords calls it only after
// writeRecords has released its own.
int CQR77SoftOsziRemote_deleteList(CQR77SoftOsziRemote* me, int module) {
    if (module < 1 || module > kSoftOsziRemoteMaxModules) {
        return 0;
    }
    frameworkMutexLock(&me->listLock);
    destroyRecords(me->records[module - 1]);
    me->records[module - 1] = nullptr;
    frameworkMutexUnlock(&me->listLock);
    return 1;
}

// --- the dataset file (as the local oscilloscope's, SoftOsziDataset.h) ----------------------

int CQR77SoftOsziRemote_createFile(CQR77SoftOsziRemote* me) {
    // A descriptor still open from an earlier recording would be lost when fd is overwritten, so
    // it is closed first.
    softOsziClose(me->itsCAdapter, &me->fd);
    me->fd = softOsziCreate(me->itsCAdapter, me->path, false);
    if (me->fd < 0) {
        // Any negative result becomes the one value that writeHeader tests for.
        me->fd = kSoftOsziNoFd;
        return 0;
    }
    return 1;
}

int CQR77SoftOsziRemote_closeFile(CQR77SoftOsziRemote* me) { return softOsziClose(me->itsCAdapter, &me->fd) ? 1 : 0; }

// Also used when the file is already closed, as in eRemoteDatasetReady; the path is what names the
// file to remove, and fd is handed over by address along with it.
int CQR77SoftOsziRemote_deleteFile(CQR77SoftOsziRemote* me) {
    return softOsziRemove(me->itsCAdapter, me->path, &me->fd) ? 1 : 0;
}
