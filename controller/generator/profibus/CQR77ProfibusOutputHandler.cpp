/*
 * Copies channel descriptions from the process-data table into item parameters, driven by a
 * statechart whose steps are started by one timer. Events enter through the dispatch function; a
 * timeout runs a step, which goes block by block and channel by channel down to single parameter
 * writes, and the result selects the next state. The parameter observer runs outside the handler's
 * thread, so it hands over its bytes through atomics and wakes the statechart with events. Init
 * has to come before startBehavior, whose initial transition registers the observers that Cleanup
 * later removes.
 */
#include "generator/profibus/CQR77ProfibusOutputHandler.h"

#include <cstdio>

#include "base/CUtil.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusCallbackList.h"
#include "generator/profibus/ProfibusHandlerDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Largest module count whose blocks are downloaded; 0 and anything above this are refused by
// moduleCountServed.
constexpr int kQR77ProfibusOutputHandlerMaxModules = 8;
constexpr int kAiSystemChannels = 14;   // analog inputs 0..13
// Consecutive channels per power module, counted from the base that OQR77Package_moduleChannelBase
// returns.
constexpr int kAiModuleChannels = 19;
constexpr int kDioSystemChannels = 8;   // digital channels 0..7
constexpr int kDioModuleChannels = 8;
constexpr int kAoChannelCount = 4;

// A refused module count is kept apart from a failed write because runStep repeats a failed step
// but halts on a refused count.
enum class StepResult { Done, Failed, BadModuleCount };

void warn(CQR77ProfibusOutputHandler* me, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                              place);
}

void trace(CQR77ProfibusOutputHandler* me, std::uint32_t code) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, 1, 0);
}

// One item: level 7, subindex 1, the value's own width. false (and the
// result reported) when the write fails.
template <typename T>
bool writeItem(CQR77ProfibusOutputHandler* me, std::uint16_t index, T value) {
    // The byte count sent is the size of T, so the field type in the table's records decides the
    // width: a std::uint16_t goes out as 2 bytes. Changing a field's type there changes what is
    // written here.
    const int result = CParameterManager_setValue(me->itsCParameterManager, index, kParamSubindex, &value,
                                                  sizeof value);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return false;
    }
    return true;
}

// Blocks the handler's own thread, so queued events wait meanwhile. With 8 modules the analog
// input step writes 14 + 8 * 19 = 166 channels, which is 830 ms of pauses at 5 ms each, on top of
// the writes.
void pause() { CUtil_sleepNanoseconds(kPbOutputChannelPauseNs); }

// Channels first..first+count-1 with the pause after each one written.
int writeChannels(CQR77ProfibusOutputHandler* me, int first, int count,
                  int (*write)(CQR77ProfibusOutputHandler*, int)) {
    // The range is half open: first 0 and count 14 write channels 0 to 13. A failure returns at
    // once, and the channels before it keep their new values.
    for (int channel = first; channel < first + count; ++channel) {
        if (write(me, channel) == 0) {
            return 0;
        }
        pause();
    }
    return 1;
}

bool moduleCountServed(int count) { return count >= 1 && count <= kQR77ProfibusOutputHandlerMaxModules; }

// Shared by the analog input and digital steps, which differ just in the block writer. Block 0 is
// the system block, and it is written before the module count is looked at, so a refused count
// still leaves the system channels downloaded.
StepResult downloadBlocks(CQR77ProfibusOutputHandler* me, int (*writeBlock)(CQR77ProfibusOutputHandler*, int)) {
    if (writeBlock(me, 0) == 0) {
        return StepResult::Failed;
    }
    const int count = me->moduleCount;
    if (!moduleCountServed(count)) {
        return StepResult::BadModuleCount;
    }
    for (int module = 1; module <= count; ++module) {
        if (writeBlock(me, module) == 0) {
            return StepResult::Failed;
        }
    }
    return StepResult::Done;
}

// The local copy is set before the parameter, so getPbMdfStatus returns the new value even when
// the parameter write fails. Such a failure is reported and does not hold up the statechart.
void setPbMdfStatus(CQR77ProfibusOutputHandler* me, std::uint8_t value) {
    me->pbMdfStatus.store(value);
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamPbMdfStatus, kParamSubindex, &value,
                                                  sizeof value);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
}

// A status that cannot be read counts as not ready, so the waiting state simply tries again at its
// next timeout.
bool systemCanReady(CQR77ProfibusOutputHandler* me) {
    std::uint8_t status = 0;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamApplStatusSystemCan, kParamSubindex,
                                                  &status, sizeof status);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return false;
    }
    return status == kApplStatusReady;
}

// The waiting state and the three download states share this one timer id. A handled timeout is
// therefore cancelled before a state is entered that may arm it again.
void scheduleStep(CQR77ProfibusOutputHandler* me) {
    frameworkScheduleTimeout(&me->ric_task, kPbOutputStepDelayMs, kPbOutputTimerId, &me->ric_reactive);
}

void cancelStep(CQR77ProfibusOutputHandler* me) {
    frameworkCancelTimeout(&me->ric_task, kPbOutputTimerId, &me->ric_reactive);
}

// Declared ahead because enterWaitSystemCan and enterState call each other.
void enterState(CQR77ProfibusOutputHandler* me, ProfibusOutputHandlerState state);

// When the system CAN is ready this moves on within the same call, so the caller may find the
// handler already in ePbOutputDownloadAi. The recursion ends there, as that state just arms the
// timer.
void enterWaitSystemCan(CQR77ProfibusOutputHandler* me) {
    me->rootState.store(ePbOutputWaitSystemCan);
    if (systemCanReady(me)) {
        enterState(me, ePbOutputDownloadAi);
        return;
    }
    scheduleStep(me);
}

// Runs the entry actions of a state. Entering the current state again is the normal way to repeat
// a step, since entry arms the timer once more.
void enterState(CQR77ProfibusOutputHandler* me, ProfibusOutputHandlerState state) {
    // Each entry lifts a halt, so takeModuleCount can restart a halted step just by entering its
    // state again.
    me->stepHalted = 0;
    switch (state) {
    case ePbOutputInitial:
        me->rootState.store(state);
        trace(me, kTracePbOutputInitial);
        break;
    case ePbOutputWaitSystemCan:
        enterWaitSystemCan(me);
        break;
    case ePbOutputDownloadAi:
        me->rootState.store(state);
        trace(me, kTracePbOutputDownloadAi);
        scheduleStep(me);
        break;
    case ePbOutputDownloadAo:
        me->rootState.store(state);
        trace(me, kTracePbOutputDownloadAo);
        scheduleStep(me);
        break;
    case ePbOutputDownloadDio:
        me->rootState.store(state);
        trace(me, kTracePbOutputDownloadDio);
        scheduleStep(me);
        break;
    case ePbOutputIdle:
        me->rootState.store(state);
        trace(me, kTracePbOutputIdle);
        break;
    default:
        break;
    }
}

// Uses the same class, number, value and place as the withdrawal in runStep; the two argument
// lists have to stay alike for the alarm to be matched.
void reportStepAlarm(CQR77ProfibusOutputHandler* me) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSoftwareFault, kSoftwareFaultValue,
                              ePbPlaceDownloadStep);
}

// The timer of a download state: runs its step and moves on.
void runStep(CQR77ProfibusOutputHandler* me, ProfibusOutputHandlerState state) {
    StepResult result = StepResult::Failed;
    ProfibusOutputHandlerState next = ePbOutputIdle;
    switch (state) {
    case ePbOutputDownloadAi:
        result = downloadBlocks(me, CQR77ProfibusOutputHandler_writeAiBlock);
        next = ePbOutputDownloadAo;
        break;
    case ePbOutputDownloadAo:
        // The analog outputs do not depend on the module count, so this step ends as Done or
        // Failed and cannot halt.
        result = CQR77ProfibusOutputHandler_writeAoChannels(me) == 1 ? StepResult::Done : StepResult::Failed;
        next = ePbOutputDownloadDio;
        break;
    // Stands for ePbOutputDownloadDio, because the dispatcher calls this function in the three
    // download states alone.
    default:
        result = downloadBlocks(me, CQR77ProfibusOutputHandler_writeDioBlock);
        next = ePbOutputIdle;
        break;
    }
    // Has to precede the switch: enterState arms the same timer id, and cancelling afterwards
    // would remove the timeout of the next step.
    cancelStep(me);
    switch (result) {
    case StepResult::Done:
        // Only the digital step has Idle as its successor, so completion is published after all
        // three steps have succeeded. Success of the two analog steps leaves pbMdfStatus as it
        // was.
        if (next == ePbOutputIdle) {
            setPbMdfStatus(me, kPbMdfDone);
        }
        CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSoftwareFault, kSoftwareFaultValue,
                                    ePbPlaceDownloadStep);
        enterState(me, next);
        break;
    case StepResult::Failed:
        setPbMdfStatus(me, kPbMdfStepFailed);
        reportStepAlarm(me);
        // Entering the same state arms the timer again, and the step then starts over from its
        // first channel, not from the one that failed.
        enterState(me, state);
        break;
    case StepResult::BadModuleCount:
        // One standing alarm; the step waits for another count in 5112
        // instead of rewriting the system block every 500 ms.
        setPbMdfStatus(me, kPbMdfStepFailed);
        // The refused count is itself the alarm's source, for example 9, so moduleCount must keep
        // that value until the alarm has been withdrawn.
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorModuleCount, kSoftwareFaultValue,
                                  me->moduleCount);
        me->moduleCountAlarm = 1;
        reportStepAlarm(me);
        // No state is entered here, so no timer is running. rootState still names the step, which
        // tells takeModuleCount what to resume.
        me->stepHalted = 1;
        break;
    }
}

// 5112 was written: another count withdraws the alarm of a refused one and
// repeats a halted step.
void takeModuleCount(CQR77ProfibusOutputHandler* me) {
    // Takes the latest stored count, as the event carries none. If 9 and then 4 are written before
    // the first event is handled, that event takes 4 and the second finds nothing changed.
    const std::uint8_t count = me->writtenModuleCount.load();
    if (count == me->moduleCount) {
        return;
    }
    // Withdrawn before moduleCount is overwritten, because the old count is needed to name the
    // alarm.
    if (me->moduleCountAlarm != 0) {
        CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorModuleCount, kSoftwareFaultValue,
                                    me->moduleCount);
        me->moduleCountAlarm = 0;
    }
    me->moduleCount = count;
    // Without a halt the count is merely kept for the next block download; in Idle this starts
    // nothing. After a halt the step runs again, and if the new count is refused too, say 12 after
    // 9, the alarm is raised anew with 12 as its source.
    if (me->stepHalted != 0) {
        enterState(me, static_cast<ProfibusOutputHandlerState>(me->rootState.load()));
    }
}

// Runs one event to completion on the handler's thread. Module count changes are taken before the
// state is considered, since a count may arrive during any step; other events count as consumed
// only where the current state has a use for them.
int qr77ProfibusOutputHandlerDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77ProfibusOutputHandler*>(owner);
    const auto state = static_cast<ProfibusOutputHandlerState>(me->rootState.load());
    if (id == evModuleCountChanged_id) {
        takeModuleCount(me);
        return eventConsumed;
    }
    switch (state) {
    // The first error reset starts a download whatever the system state is; the check of
    // systemState applies from Idle onwards.
    case ePbOutputInitial:
        if (id == evPbErrorReset_id) {
            setPbMdfStatus(me, kPbMdfRunning);
            enterState(me, ePbOutputWaitSystemCan);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePbOutputIdle:
        if (id == evPbErrorReset_id) {
            // When the system is not up, exchange tests and clears the request in one atomic
            // action, so a request set by the observer's thread cannot slip in between and be
            // lost.
            if (QR77SystemState_isUp(me->systemState.load()) || me->downloadAgain.exchange(0) != 0) {
                setPbMdfStatus(me, kPbMdfRunning);
                enterState(me, ePbOutputWaitSystemCan);
            } else {
                enterState(me, ePbOutputIdle);
            }
            return eventConsumed;
        }
        if (id == evPbOutputWritten_id) {
            // The id has been compared already, so the current event can be read as an
            // evPbOutputWritten.
            auto* event = reinterpret_cast<evPbOutputWritten*>(frameworkCurrentEvent(&me->ric_reactive));
            if (event != nullptr) {
                // The result can be dropped because writeItem has reported a failure; there is no
                // repeat for a single correction factor.
                CQR77ProfibusOutputHandler_writeCorrectionFactor(me, event->entryNumber);
            }
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePbOutputWaitSystemCan:
        // All timeouts share one event id, so the timer id is compared as well. Entering the state
        // again repeats the readiness check.
        if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kPbOutputTimerId) {
            cancelStep(me);
            enterState(me, ePbOutputWaitSystemCan);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePbOutputDownloadAi:
    case ePbOutputDownloadAo:
    case ePbOutputDownloadDio:
        if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kPbOutputTimerId) {
            runStep(me, state);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

// Both observers are registered before Initial is entered, with me as the context they get back.
// Cleanup must name the same index, context and function to remove them.
void qr77ProfibusOutputHandlerInitialTransition(void* owner) {
    auto* me = static_cast<CQR77ProfibusOutputHandler*>(owner);
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamSystemStatus, me,
                                           CQR77ProfibusOutputHandler_callback_ParameterCatalog);
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamNrOf12kWModules, me,
                                           CQR77ProfibusOutputHandler_callback_ParameterCatalog);
    enterState(me, ePbOutputInitial);
}

const RiCReactiveVtbl kQR77ProfibusOutputHandlerVtbl =
    frameworkReactiveTable<qr77ProfibusOutputHandlerDispatchEvent, qr77ProfibusOutputHandlerInitialTransition,
                           CQR77ProfibusOutputHandler_Destroy, CQR77ProfibusOutputHandler_Cleanup>;

}  // namespace

// --- life ------------------------------------------------------------------------------

CQR77ProfibusOutputHandler* CQR77ProfibusOutputHandler_Create(CQR77ProcessDataTable* table,
                                                              std::uint8_t interfaceId) {
    return frameworkCreate(CQR77ProfibusOutputHandler_Init, table, interfaceId);
}

void CQR77ProfibusOutputHandler_Init(CQR77ProfibusOutputHandler* me, CQR77ProcessDataTable* table,
                                     std::uint8_t interfaceId) {
    // The task comes first because the reactive part is given a pointer to it.
    frameworkTaskInitEx(&me->ric_task, "CQR77ProfibusOutputHandler", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77ProfibusOutputHandlerVtbl);
    // Stays None until the initial transition has run; in that state the dispatcher consumes
    // nothing but module count changes.
    me->rootState.store(ePbOutputNone);
    CQR77ProfibusCallbackList_Init(&me->callbacks);
    me->interfaceId = interfaceId;
    me->pbMdfStatus.store(0);
    me->moduleCount = 1;
    // Starts as not up, so the observer asks for a new download only after it has once seen the
    // system up.
    me->systemState.store(kSystemStateStarting);
    me->downloadAgain.store(0);
    me->moduleCountAlarm = 0;
    me->stepHalted = 0;
    me->itsCQR77ProcessDataTable = table;
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    std::uint8_t count = 1;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamNrOf12kWModules, kParamSubindex,
                                                  &count, sizeof count);
    if (result == 0) {
        me->moduleCount = count;
    } else {
        std::printf("parameter 'nrOf12kWModules_FACTORY' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    // Both copies start equal, so a later write of the same count to 5112 makes takeModuleCount
    // return without effect.
    me->writtenModuleCount.store(me->moduleCount);
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbOutputCreated, 0, 0);
}

void CQR77ProfibusOutputHandler_Cleanup(CQR77ProfibusOutputHandler* me) {
    // The observers go first because they send events to the reactive part, which is taken down
    // next. The pointer is checked since Cleanup itself clears it at the end.
    if (me->itsCParameterManager != nullptr) {
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamSystemStatus, me,
                                                  CQR77ProfibusOutputHandler_callback_ParameterCatalog);
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamNrOf12kWModules, me,
                                                  CQR77ProfibusOutputHandler_callback_ParameterCatalog);
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    CQR77ProfibusCallbackList_Cleanup(&me->callbacks);
    me->itsCErrorHandler = nullptr;
    me->itsCQR77ProcessDataTable = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77ProfibusOutputHandler_Destroy(CQR77ProfibusOutputHandler* me) {
    frameworkDestroy(me, CQR77ProfibusOutputHandler_Cleanup);
}

int CQR77ProfibusOutputHandler_startBehavior(CQR77ProfibusOutputHandler* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// --- callbacks ----------------------------------------------------------------------------

int CQR77ProfibusOutputHandler_registerCallback(CQR77ProfibusOutputHandler* me, void* target,
                                               int (*function)(void*, std::uint8_t)) {
    if (CQR77ProfibusCallbackList_add(&me->callbacks, target, function) != 0) {
        warn(me, ePbPlaceRegisterCallback);
        return -1;
    }
    return 0;
}

int CQR77ProfibusOutputHandler_removeCallback(CQR77ProfibusOutputHandler* me, void* target,
                                             int (*function)(void*, std::uint8_t)) {
    return CQR77ProfibusCallbackList_remove(&me->callbacks, target, function);
}

void CQR77ProfibusOutputHandler_removeAllCallbacks(CQR77ProfibusOutputHandler* me) {
    CQR77ProfibusCallbackList_removeAll(&me->callbacks);
}

// --- steps ----------------------------------------------------------------------------------

int CQR77ProfibusOutputHandler_writeAiChannel(CQR77ProfibusOutputHandler* me, int channel) {
    CQR77ProcessDataTable* table = me->itsCQR77ProcessDataTable;
    const CQR77AnalogInputIndexes at = CQR77ProcessDataTable_getAnalogInputIndexes(table, channel);
    const CQR77ProcessDataEntry v = CQR77ProcessDataTable_getAnalogInputValues(table, channel);
    const bool written = writeItem(me, at.minValueIndex, v.minValue) && writeItem(me, at.maxValueIndex, v.maxValue) &&
                         writeItem(me, at.alarmLowerLimitIndex, v.alarmLowerLimit) &&
                         writeItem(me, at.alarmUpperLimitIndex, v.alarmUpperLimit) &&
                         writeItem(me, at.warningLowerLimitIndex, v.warningLowerLimit) &&
                         writeItem(me, at.warningUpperLimitIndex, v.warningUpperLimit) &&
                         writeItem(me, at.timeValueIndex, v.timeValue) &&
                         writeItem(me, at.timeFactorIndex, v.timeFactor) && writeItem(me, at.flagIndex, v.flag) &&
                         writeItem(me, at.exponentIndex, v.exponent) &&
                         writeItem(me, at.filfacRealValueIndex, v.filfacRealValue) &&
                         writeItem(me, at.filfacDisplayValueIndex, v.filfacDisplayValue) &&
                         writeItem(me, at.quadfacDisplayValueIndex, v.quadfacDisplayValue) &&
                         writeItem(me, at.channelIdentIndex, v.channelIdent) &&
                         writeItem(me, at.factorPercentIndex, v.factorPercent);
    return written ? 1 : 0;
}

// Works like writeAiChannel with five items. The correction factor comes last and can later be
// written alone by writeCorrectionFactor.
int CQR77ProfibusOutputHandler_writeAoChannel(CQR77ProfibusOutputHandler* me, int channel) {
    CQR77ProcessDataTable* table = me->itsCQR77ProcessDataTable;
    const CQR77AnalogOutputIndexes at = CQR77ProcessDataTable_getAnalogOutputIndexes(table, channel);
    const CQR77AnalogOutputValues v = CQR77ProcessDataTable_getAnalogOutputValues(table, channel);
    const bool written = writeItem(me, at.minValueIndex, v.minValue) && writeItem(me, at.maxValueIndex, v.maxValue) &&
                         writeItem(me, at.exponentIndex, v.exponent) &&
                         writeItem(me, at.channelIdentIndex, v.channelIdent) &&
                         writeItem(me, at.correctionFactorIndex, v.correctionFactor);
    return written ? 1 : 0;
}

int CQR77ProfibusOutputHandler_writeDioChannel(CQR77ProfibusOutputHandler* me, int channel) {
    CQR77ProcessDataTable* table = me->itsCQR77ProcessDataTable;
    const CQR77DigitalIOIndexes at = CQR77ProcessDataTable_getDigitalIOIndexes(table, channel);
    const CQR77DigitalIOValues v = CQR77ProcessDataTable_getDigitalIOValues(table, channel);
    const bool written = writeItem(me, at.channelIdentIndex, v.channelIdent) &&
                         writeItem(me, at.timeValueIndex, v.timeValue) &&
                         writeItem(me, at.timeFactorIndex, v.timeFactor) && writeItem(me, at.flagIndex, v.flag);
    return written ? 1 : 0;
}

// Modules are numbered from 1 here but from 0 in OQR77Package: module 3 asks for the base of 2.
// Module 0 has to be handled first, as module - 1 would wrap to a huge unsigned value.
int CQR77ProfibusOutputHandler_writeAiBlock(CQR77ProfibusOutputHandler* me, int module) {
    if (module == 0) {
        return writeChannels(me, 0, kAiSystemChannels, CQR77ProfibusOutputHandler_writeAiChannel);
    }
    return writeChannels(me, OQR77Package_moduleChannelBase(static_cast<unsigned>(module - 1)), kAiModuleChannels,
                         CQR77ProfibusOutputHandler_writeAiChannel);
}

// Same numbering as writeAiBlock, but the base comes from moduleRecordBase, since digital channels
// are laid out apart from the analog inputs.
int CQR77ProfibusOutputHandler_writeDioBlock(CQR77ProfibusOutputHandler* me, int module) {
    if (module == 0) {
        return writeChannels(me, 0, kDioSystemChannels, CQR77ProfibusOutputHandler_writeDioChannel);
    }
    return writeChannels(me, OQR77Package_moduleRecordBase(static_cast<unsigned>(module - 1)), kDioModuleChannels,
                         CQR77ProfibusOutputHandler_writeDioChannel);
}

int CQR77ProfibusOutputHandler_writeAoChannels(CQR77ProfibusOutputHandler* me) {
    return writeChannels(me, 0, kAoChannelCount, CQR77ProfibusOutputHandler_writeAoChannel);
}

// Folds a refused count and a failed write into 0. runStep calls downloadBlocks directly because
// it has to tell them apart.
int CQR77ProfibusOutputHandler_downloadAiChannels(CQR77ProfibusOutputHandler* me) {
    return downloadBlocks(me, CQR77ProfibusOutputHandler_writeAiBlock) == StepResult::Done ? 1 : 0;
}

int CQR77ProfibusOutputHandler_downloadDioChannels(CQR77ProfibusOutputHandler* me) {
    return downloadBlocks(me, CQR77ProfibusOutputHandler_writeDioBlock) == StepResult::Done ? 1 : 0;
}

// The value is held as std::uint16_t, so this item is written with 2 bytes whatever the width of
// the table's field.
int CQR77ProfibusOutputHandler_writeCorrectionFactor(CQR77ProfibusOutputHandler* me, int channel) {
    CQR77ProcessDataTable* table = me->itsCQR77ProcessDataTable;
    const std::uint16_t index = CQR77ProcessDataTable_getAnalogOutputIndexes(table, channel).correctionFactorIndex;
    const std::uint16_t value = CQR77ProcessDataTable_getAnalogOutputValues(table, channel).correctionFactor;
    return writeItem(me, index, value) ? 1 : 0;
}

// --- observers ------------------------------------------------------------------------------

int CQR77ProfibusOutputHandler_callback_ParameterCatalog(void* context, std::uint16_t index,
                                                         std::uint8_t /*subindex*/, void* value,
                                                         AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77ProfibusOutputHandler*>(context);
    // Read before the index is examined, so value must point to at least one readable byte for
    // every index this observer is registered with.
    const std::uint8_t first = *static_cast<const std::uint8_t*>(value);
    if (index == kParamSystemStatus) {
        // exchange stores the new state and returns the previous one in a single action. A change
        // from 3 to 2 asks for a download; 3 to 4 or 2 to 3 is just stored.
        if (QR77SystemState_isUp(me->systemState.exchange(first)) && !QR77SystemState_isUp(first)) {
            // Set before the event is queued, so the handler finds it when it takes the reset. The
            // system is no longer up by then, and this flag is what lets Idle start the download.
            me->downloadAgain.store(1);
            evPbErrorReset* event = evPbErrorReset_Create();
            frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
        }
        return 0;
    }
    if (index == kParamNrOf12kWModules) {
        // Stored before the event is sent, because takeModuleCount reads the count from here.
        me->writtenModuleCount.store(first);
        evModuleCountChanged* event = evModuleCountChanged_Create();
        frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
        return 0;
    }
    warn(me, ePbPlaceUnknownObserver);
    return 0;
}

// --- state and relations ----------------------------------------------------------------------

int CQR77ProfibusOutputHandler_isIn(const CQR77ProfibusOutputHandler* me, ProfibusOutputHandlerState state) {
    // Reads the atomic state, so other threads may ask; the answer can be outdated as soon as it
    // is returned.
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

std::uint8_t CQR77ProfibusOutputHandler_getPbMdfStatus(const CQR77ProfibusOutputHandler* me) {
    return me->pbMdfStatus.load();
}

CErrorHandler* CQR77ProfibusOutputHandler_getItsCErrorHandler(const CQR77ProfibusOutputHandler* me) {
    return me->itsCErrorHandler;
}
// This and the other setters just replace a borrowed pointer; nothing is released or
// re-registered.
void CQR77ProfibusOutputHandler_setItsCErrorHandler(CQR77ProfibusOutputHandler* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CQR77ProcessDataTable* CQR77ProfibusOutputHandler_getItsCQR77ProcessDataTable(const CQR77ProfibusOutputHandler* me) {
    return me->itsCQR77ProcessDataTable;
}
void CQR77ProfibusOutputHandler_setItsCQR77ProcessDataTable(CQR77ProfibusOutputHandler* me,
                                                            CQR77ProcessDataTable* table) {
    me->itsCQR77ProcessDataTable = table;
}
CLoggingManager* CQR77ProfibusOutputHandler_getItsCLoggingManager(const CQR77ProfibusOutputHandler* me) {
    return me->itsCLoggingManager;
}
void CQR77ProfibusOutputHandler_setItsCLoggingManager(CQR77ProfibusOutputHandler* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77ProfibusOutputHandler_getItsCParameterManager(const CQR77ProfibusOutputHandler* me) {
    return me->itsCParameterManager;
}
// Observers are registered with the manager held at the initial transition and removed from the
// one held at Cleanup, so a replacement belongs before startBehavior.
void CQR77ProfibusOutputHandler_setItsCParameterManager(CQR77ProfibusOutputHandler* me,
                                                        CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
