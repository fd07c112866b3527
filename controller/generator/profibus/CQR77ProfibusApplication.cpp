/*
 * Applies the operating state and set point sent by the master to the controller's parameters and
 * builds the state answer from the generator's status. The dispatch methods run a request at once
 * in the caller's thread, other events are queued to the object's own task, and dpMutex keeps the
 * two apart. The control word has a lock of its own and is changed by reading, altering and
 * writing it back. Creation keeps its outcome in creationResult until the start reports it, so
 * callbacks have to be registered in between. An acknowledge sets a control bit that later passes
 * take back.
 */
#include "generator/profibus/CQR77ProfibusApplication.h"

#include <cstdio>
#include <cstring>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/CQR77SafeModeHandler.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/ProfibusDpEvents.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77ControlModeLock.h"
#include "generator/QR77SafeModeDefs.h"
#include "generator/QR77SpiDefs.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusApplicationCallbackEntry.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusLink.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "interfaces/CInterfaceManager.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

constexpr int kQR77ProfibusApplicationMaxModules = 8;

// The source is usually a place number, but the module count errors pass the count itself there.
void report(CQR77ProfibusApplication* me, ErrorClass errorClass, std::uint32_t number, std::uint32_t source) {
    CErrorHandler_reportError(me->itsCErrorHandler, errorClass, number, kSoftwareFaultValue, source);
}

void qr77ProfibusApplicationReportAccess(CQR77ProfibusApplication* me, int result) {
    CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
}

// The result is reported here and also returned, so a caller only has to decide whether to go on.
int qr77ProfibusApplicationSetParameter(CQR77ProfibusApplication* me, std::uint16_t index, const void* value, std::uint16_t length) {
    const int result = CParameterManager_setValue(me->itsCParameterManager, index, kParamSubindex, value, length);
    if (result != 0) {
        qr77ProfibusApplicationReportAccess(me, result);
    }
    return result;
}

// A read of the creation: prints the parameter's message on failure.
bool creationRead(CQR77ProfibusApplication* me, std::uint16_t index, void* buffer, std::uint16_t length,
                  const char* name) {
    const int result = CParameterManager_getValue(me->itsCParameterManager, index, kParamSubindex, buffer, length);
    if (result != 0) {
        std::printf("parameter '%s' has any error %i\n", name, result);
        qr77ProfibusApplicationReportAccess(me, result);
        return false;
    }
    return true;
}

// Under the control-word lock: takes the current 5102 as the copy (a
// failed read keeps the copy), sets and clears bits and writes it. 0 or
// the write's result.
int changeControlModeLocked(CQR77ProfibusApplication* me, std::uint16_t set, std::uint16_t clear) {
    std::uint16_t current = 0;
    const int read = CParameterManager_getValue(me->itsCParameterManager, kParamSpiControlMode, kParamSubindex,
                                                &current, sizeof current);
    if (read == 0) {
        // Starting from the value just read keeps bits that others have changed in the parameter
        // since the last copy.
        me->controlMode = current;
    } else {
        qr77ProfibusApplicationReportAccess(me, read);
    }
    // Clearing comes after setting, so a bit named in both ends up 0. Example: copy 0x0010, set
    // 0x0003, clear 0x0011 gives 0x0013 and then 0x0002.
    me->controlMode = static_cast<std::uint16_t>((me->controlMode | set) & ~clear);
    return qr77ProfibusApplicationSetParameter(me, kParamSpiControlMode, &me->controlMode, sizeof me->controlMode);
}

// For callers that do not hold the control-word lock. The mutex is not recursive, so code that
// already holds it has to call changeControlModeLocked instead.
int changeControlMode(CQR77ProfibusApplication* me, std::uint16_t set, std::uint16_t clear) {
    std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
    return changeControlModeLocked(me, set, clear);
}

// Takes over the event in either case: with a handler it is sent on, without one it is destroyed
// here because nobody else would do it.
void sendToOutputHandler(CQR77ProfibusApplication* me, CModelEvent* event) {
    if (me->itsCQR77ProfibusOutputHandler == nullptr) {
        if (event != nullptr && event->destroy != nullptr) {
            event->destroy(event);
        }
        return;
    }
    frameworkSendEvent(&me->itsCQR77ProfibusOutputHandler->ric_reactive, event, me);
}

// Checks for the handler first, so no event is created only to be destroyed again.
void queueOutputWritten(CQR77ProfibusApplication* me, std::uint16_t channel) {
    if (me->itsCQR77ProfibusOutputHandler != nullptr) {
        evPbOutputWritten* event = evPbOutputWritten_Create(channel);
        sendToOutputHandler(me, event == nullptr ? nullptr : &event->ric_event);
    }
}

// Only keeps the status. The creation does not wait for it, and creationResult does not depend on
// it.
int storeInputHandlerStatus(void* instance, std::uint8_t status) {
    static_cast<CQR77ProfibusApplication*>(instance)->inputHandlerStatus.store(status);
    return 0;
}

int storeOutputHandlerStatus(void* instance, std::uint8_t status) {
    static_cast<CQR77ProfibusApplication*>(instance)->outputHandlerStatus.store(status);
    return 0;
}

// Reads into a local first, so a failed read leaves the target with its previous value. The length
// passed is the size of T, so the target's type has to match the parameter's width.
template <typename T>
bool readInternal(CQR77ProfibusApplication* me, std::uint16_t index, T* value) {
    T read{};
    const int result = CParameterManager_getValueInternal(me->itsCParameterManager, index, kParamSubindex, &read,
                                                          sizeof read);
    if (result != 0) {
        qr77ProfibusApplicationReportAccess(me, result);
        return false;
    }
    *value = read;
    return true;
}

// Statechart: one state, Running. The class-local events carry their
// buffers; the queued ones their own.
int qr77ProfibusApplicationDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77ProfibusApplication*>(owner);
    // Until the initial transition has stored Running, nothing is consumed, and a DP request
    // leaves its answer buffer as the caller passed it.
    if (me->rootState.load() != ePbApplicationRunning) {
        return eventNotConsumed;
    }
    CModelEvent* event = frameworkCurrentEvent(&me->ric_reactive);
    // These three cases come before the lock below because the dispatch methods already hold
    // dpMutex when they take the trigger. Locking it again in the same thread would block forever.
    switch (id) {
    case evPbOutputDataReceived_id: {
        // The event was passed as its embedded ric_event; casting back holds only while that is
        // the first member of the structure.
        auto* received = reinterpret_cast<evPbOutputDataReceived*>(event);
        received->response[kPbRecordStatus] = 0;
        CQR77ProfibusApplication_decodeOutputData(me, received->request, received->response);
        return eventConsumed;
    }
    case evPbInputDataRequest_id: {
        auto* request = reinterpret_cast<evPbInputDataRequest*>(event);
        CQR77ProfibusApplication_answerInputDataRequest(me, request->request, request->input);
        return eventConsumed;
    }
    case evPbStateInfo_id: {
        auto* state = reinterpret_cast<evPbStateInfo*>(event);
        // The evaluation comes first because building the answer may release a pending
        // acknowledge, and the release looks at the pbOpState stored here.
        CQR77ProfibusApplication_evaluateStateInfo(me, state->state);
        CQR77ProfibusApplication_buildStateAnswer(me, state->answer);
        return eventConsumed;
    }
    default:
        break;
    }
    // the queued events, one at a time with the DP dispatches
    std::lock_guard<std::mutex> lock(*me->dpMutex);
    switch (id) {
    // The event says only that the value changed. It is read here, so several queued events all
    // end at the current value.
    case evSoftwareVersionChanged_id: {
        std::uint32_t version = 0;
        if (readInternal(me, kParamSoftwareVersion, &version)) {
            me->softwareVersion.store(version);
        }
        return eventConsumed;
    }
    case evControlModeChanged_id: {
        // The control-word lock is taken while dpMutex is held, as on the state information path.
        // Code that needs both has to keep this order, or two threads can block each other.
        std::lock_guard<std::mutex> control(QR77ControlModeLock_get());
        readInternal(me, kParamSpiControlMode, &me->controlMode);
        return eventConsumed;
    }
    case evStatusChanged_id: {
        std::uint16_t status = 0;
        if (readInternal(me, kParamSpiStatus, &status)) {
            me->status.store(status);
        }
        // The buffer is thrown away; the call is made for its other effects. It refreshes the
        // generator state and its two parameters and moves a pending acknowledge on even when no
        // state information arrives.
        std::uint8_t answer[kPbStateInfoSize] = {};
        CQR77ProfibusApplication_buildStateAnswer(me, answer);
        return eventConsumed;
    }
    // Keeps the copy in step with the parameter. evaluateStateInfo compares the master's word with
    // this copy to decide whether a write is needed.
    case evNominalValuePIChanged_id:
        readInternal(me, kParamSpiNominalValuePI, &me->nominalValuePI);
        return eventConsumed;
    case evNominalValuePRChanged_id:
        readInternal(me, kParamSpiNominalValuePR, &me->nominalValuePR);
        return eventConsumed;
    case evNominalValueCh3Changed_id:
        readInternal(me, kParamPbNominalValueCh3, &me->nominalValueCh3);
        return eventConsumed;
    case evNominalValueCh4Changed_id:
        readInternal(me, kParamPbNominalValueCh4, &me->nominalValueCh4);
        return eventConsumed;
    case evModuleCountChanged_id: {
        // The master's count is passed on only when it equals the factory count. Example: master 4
        // and factory 4 writes 4; master 3 and factory 4 writes nothing and raises the alarm with
        // 3 as its source.
        std::uint8_t master = me->nrOf12kWModulesMaster.load();
        if (master == me->nrOf12kWModules_FACTORY) {
            qr77ProfibusApplicationSetParameter(me, kParamSystemDspNrOf12kWModules, &master, sizeof master);
        } else {
            report(me, kErrorClassAlarm, kErrorModuleCountMismatch, master);
        }
        return eventConsumed;
    }
    case evPICorrectionFactorChanged_id:
    case evPRCorrectionFactorChanged_id:
    case evCh3CorrectionFactorChanged_id:
    case evCh4CorrectionFactorChanged_id:
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void registerObservers(CQR77ProfibusApplication* me, bool add) {
    // One list serves both directions, so an observer added here is also removed. The two manager
    // functions have to keep the same signature for this choice to compile.
    auto apply = add ? CParameterManager_addPostWriteObserver : CParameterManager_removePostWriteObserver;
    apply(me->itsCParameterManager, kParamSoftwareVersion, me, CQR77ProfibusApplication_callback_ParameterCatalog);
    apply(me->itsCParameterManager, kParamSystemStatus, me, CQR77ProfibusApplication_callback_ParameterCatalog);
    // Has a callback of its own because it also writes the parameter back to 0.
    apply(me->itsCParameterManager, kParamPbResetAllErrors, me, CQR77ProfibusApplication_callbackResetAllErrors);
    apply(me->itsCParameterManager, kParamPbMdfStatus, me, CQR77ProfibusApplication_callback_ParameterCatalog);
}

void qr77ProfibusApplicationInitialTransition(void* owner) {
    auto* me = static_cast<CQR77ProfibusApplication*>(owner);
    registerObservers(me, true);
    // Tells Cleanup that there is something to remove; an application that was never started skips
    // that step.
    me->observersRegistered = 1;
    CErrorHandler_addErrorReportCallback(me->itsCErrorHandler, me, CQR77ProfibusApplication_callbackErrorReport);
    // Reports the outcome that Init could only store. The callbacks run before Running is set, so
    // an event dispatched from within them is not consumed yet.
    CQR77ProfibusApplication_notifyCallbacks(me, me->creationResult);
    // Running is entered after a failed creation too; whoever hears the status has to judge it.
    me->rootState.store(ePbApplicationRunning);
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbApplicationRunning, 1, 0);
}

const RiCReactiveVtbl kQR77ProfibusApplicationVtbl =
    frameworkReactiveTable<qr77ProfibusApplicationDispatchEvent, qr77ProfibusApplicationInitialTransition,
                           CQR77ProfibusApplication_Destroy, CQR77ProfibusApplication_Cleanup>;

// Steps 3 to 7 of the creation: false when one failed (creationResult 2).
bool createParts(CQR77ProfibusApplication* me) {
    me->itsCInterfaceManager = CInterfaceManager_getInstance();
    // The id comes first because the parameter, the table and both handlers below are all given
    // it.
    me->interfaceId =
        CInterfaceManager_registerInterface(me->itsCInterfaceManager, kPbInterfaceName, kPbInterfaceSessionVariant);
    const int written = CParameterManager_setValue(me->itsCParameterManager, kParamPbInterfaceId, kParamSubindex,
                                                   &me->interfaceId, sizeof me->interfaceId);
    if (written != 0) {
        std::printf("parameter 'interfaceId' has any error %i\n", written);
        qr77ProfibusApplicationReportAccess(me, written);
        return false;
    }
    // From here on a failure leaves the parts made so far in their fields. Nothing is undone here;
    // the owner of the application destroys them.
    me->itsCQR77ProcessDataTable = CQR77ProcessDataTable_Create(me->interfaceId);
    if (me->itsCQR77ProcessDataTable == nullptr) {
        report(me, kErrorClassAlarm, kErrorSoftwareFault, ePbPlaceProcessDataTable);
        return false;
    }
    me->itsCQR77ProfibusOutputHandler = CQR77ProfibusOutputHandler_Create(me->itsCQR77ProcessDataTable, me->interfaceId);
    if (me->itsCQR77ProfibusOutputHandler == nullptr) {
        report(me, kErrorClassAlarm, kErrorSoftwareFault, ePbPlaceOutputHandler);
        return false;
    }
    // Registered before the start, so a status sent during the start is stored as well.
    CQR77ProfibusOutputHandler_registerCallback(me->itsCQR77ProfibusOutputHandler, me, storeOutputHandlerStatus);
    CQR77ProfibusOutputHandler_startBehavior(me->itsCQR77ProfibusOutputHandler);
    me->itsCQR77ProfibusInputHandler = CQR77ProfibusInputHandler_Create(me->itsCQR77ProcessDataTable, me->interfaceId);
    if (me->itsCQR77ProfibusInputHandler == nullptr) {
        report(me, kErrorClassAlarm, kErrorSoftwareFault, ePbPlaceInputHandler);
        return false;
    }
    CQR77ProfibusInputHandler_registerCallback(me->itsCQR77ProfibusInputHandler, me, storeInputHandlerStatus);
    CQR77ProfibusInputHandler_startBehavior(me->itsCQR77ProfibusInputHandler);
    return true;
}

// Steps 8 to 15: false when an access failed.
bool readParameters(CQR77ProfibusApplication* me) {
    {
        // The inner block ends the lock before the reads that follow. The write of 0 makes the
        // creation begin with all control bits cleared, and it is done under the lock so that no
        // other change falls in between.
        std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
        me->controlMode = 0;
        const int result = CParameterManager_setValue(me->itsCParameterManager, kParamSpiControlMode, kParamSubindex,
                                                      &me->controlMode, sizeof me->controlMode);
        if (result != 0) {
            std::printf("parameter 'controlMode' has any error %i\n", result);
            qr77ProfibusApplicationReportAccess(me, result);
            return false;
        }
    }
    std::uint8_t byte = 0;
    std::uint16_t word = 0;
    std::uint32_t version = 0;
    if (!creationRead(me, kParamSystemStatus, &byte, sizeof byte, "systemState")) {
        return false;
    }
    me->systemState.store(byte);
    if (!creationRead(me, kParamSpiStatus, &word, sizeof word, "status")) {
        return false;
    }
    me->status.store(word);
    me->softwareVersion.store(0);
    // Raised at each creation that gets this far, before pbMdfStatus has been read. A later
    // acknowledge raises it again only while that status is still 0.
    report(me, kErrorClassWarning, kErrorProfibusMdfNotDownloaded, ePbPlaceMdfNotDownloaded);
    // Matches a generator state of 0: the shut-off byte is the complement within the mask, the
    // same relation buildStateAnswer keeps.
    me->pbOpStateGenShutOff = kPbOpStateMask;
    me->pbOpState.store(0);
    me->pbOpStateGen = 0;
    if (!creationRead(me, kParamSoftwareVersion, &version, sizeof version, "softwareVersion")) {
        return false;
    }
    me->softwareVersion.store(version);
    if (!creationRead(me, kParamNrOf12kWModules, &byte, sizeof byte, "nrOf12kWModules_FACTORY")) {
        return false;
    }
    me->nrOf12kWModules_FACTORY = byte;
    // The second read picks up a change made since the first. The observer that follows this
    // parameter is not registered until the start.
    if (!creationRead(me, kParamSystemStatus, &byte, sizeof byte, "systemState")) {
        return false;
    }
    me->systemState.store(byte);
    if (!creationRead(me, kParamPbMdfStatus, &byte, sizeof byte, "pbMdfStatus")) {
        return false;
    }
    me->pbMdfStatus.store(byte);
    return true;
}

// The release under the control-word lock.
void releaseLocked(CQR77ProfibusApplication* me) {
    // While the status still shows an alarm or warning, calls are only counted until the limit is
    // reached, then the bit is taken back anyway. Example: with a limit of 3, calls one to three
    // count and the fourth clears the bit.
    if ((me->status.load() & kPbStatusAlarmOrWarning) != 0) {
        if (me->acknowledgeWaitCount < kPbAcknowledgeWaitLimit) {
            ++me->acknowledgeWaitCount;
            return;
        }
        // The marks are reset only after a successful write, so a failed one is tried again on the
        // next call.
        if (changeControlModeLocked(me, 0, kPbControlAcknowledge) == 0) {
            me->acknowledgePending = 0;
            me->acknowledgeWaitCount = 0;
        }
        return;
    }
    // Once the alarm is gone, the same write that clears the acknowledge also sets the interlock
    // bit if the master's last state asks for it.
    const std::uint16_t set = (me->pbOpState.load() & 0x02) != 0 ? kPbControlInterlock : 0;
    if (changeControlModeLocked(me, set, kPbControlAcknowledge) == 0) {
        me->acknowledgePending = 0;
        me->acknowledgeWaitCount = 0;
    }
}

// The release when an acknowledge waits for it.
void releaseIfPending(CQR77ProfibusApplication* me) {
    // The flag is tested under the lock because acknowledge sets it under the same lock.
    std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
    if (me->acknowledgePending != 0) {
        releaseLocked(me);
    }
}

}  // namespace

// --- life ------------------------------------------------------------------------------

CQR77ProfibusApplication* CQR77ProfibusApplication_Create(CQR77SafeModeHandler* safeModeHandler) {
    return frameworkCreate(CQR77ProfibusApplication_Init, safeModeHandler);
}

void CQR77ProfibusApplication_Init(CQR77ProfibusApplication* me, CQR77SafeModeHandler* safeModeHandler) {
    frameworkTaskInitEx(&me->ric_task, "CQR77ProfibusApplication", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77ProfibusApplicationVtbl);
    me->rootState.store(ePbApplicationNone);
    frameworkListInit(&me->callbacks);
    // Has to exist before the first dispatch, and Cleanup deletes it, so no dispatch may come
    // after Cleanup.
    me->dpMutex = new std::mutex;
    me->unitNumber = 1;
    me->creationResult = 0;
    me->firstTimeSync = 1;
    me->generatorTypeCode = kPbInitialGeneratorTypeCode;
    me->nrOf12kWModules_FACTORY = 1;
    me->nrOf12kWModulesMaster.store(1);
    me->systemState.store(kSystemStateStarting);
    me->nominalValueFromStateInfo = 1;
    CQR77ProfibusErrorReader_Init(&me->itsCQR77ProfibusErrorReader);
    CQR77ProfibusErrorReader_setItsCQR77ProfibusApplication(&me->itsCQR77ProfibusErrorReader, me);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCQR77SafeModeHandler = safeModeHandler;
    // The parameters are read only when all parts exist. Init has no return value, so a failure is
    // kept in creationResult and the object stays allocated for its owner to destroy.
    if (!createParts(me) || !readParameters(me)) {
        me->creationResult = kApplStatusFailed;
        return;
    }
    me->creationResult = kApplStatusReady;
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbApplicationCreated, 0, 0);
}

void CQR77ProfibusApplication_Cleanup(CQR77ProfibusApplication* me) {
    // The observers go first, while the managers and the mutex still exist; a parameter write
    // after that no longer calls into an object being taken apart.
    if (me->observersRegistered != 0 && me->itsCParameterManager != nullptr) {
        registerObservers(me, false);
        CErrorHandler_removeErrorReportCallback(me->itsCErrorHandler, me, CQR77ProfibusApplication_callbackErrorReport);
        me->observersRegistered = 0;
    }
    // The statechart and the task end before the mutex is deleted, because the dispatch of queued
    // events locks it.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    while (void* entry = frameworkListRemoveHead(&me->callbacks)) {
        CQR77ProfibusApplicationCallbackEntry_Destroy(static_cast<CQR77ProfibusApplicationCallbackEntry*>(entry));
    }
    frameworkListCleanup(&me->callbacks);
    CQR77ProfibusErrorReader_close(&me->itsCQR77ProfibusErrorReader);
    CQR77ProfibusErrorReader_Cleanup(&me->itsCQR77ProfibusErrorReader);
    delete me->dpMutex;
    me->dpMutex = nullptr;
    me->itsCErrorHandler = nullptr;
    // With null the setter also clears the link's pointer back to this object, if a link is
    // attached.
    CQR77ProfibusApplication_setItsCQR77ProfibusLink(me, nullptr);
    // The handlers and the table are only forgotten here, so an owner that wants to destroy them
    // has to read these pointers before.
    me->itsCQR77ProfibusInputHandler = nullptr;
    me->itsCQR77ProcessDataTable = nullptr;
    me->itsCQR77ProfibusOutputHandler = nullptr;
    me->itsCQR77SafeModeHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCInterfaceManager = nullptr;
}

void CQR77ProfibusApplication_Destroy(CQR77ProfibusApplication* me) {
    frameworkDestroy(me, CQR77ProfibusApplication_Cleanup);
}

// The events then run on the application's own task. A null object answers 0.
int CQR77ProfibusApplication_startBehavior(CQR77ProfibusApplication* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// The object itself must not be null: the failure path reports through its error handler.
int CQR77ProfibusApplication_registerCallback(CQR77ProfibusApplication* me, void* instance,
                                              int (*function)(void*, std::uint8_t)) {
    CQR77ProfibusApplicationCallbackEntry* entry =
        instance == nullptr || function == nullptr ? nullptr
                                                   : CQR77ProfibusApplicationCallbackEntry_Create(function, instance);
    if (entry == nullptr) {
        report(me, kErrorClassWarning, kErrorSoftwareFault, ePbPlaceApplRegisterCallback);
        return -1;
    }
    frameworkListAddHead(&me->callbacks, entry);
    return 0;
}

// Newest entry first, ending at the first non-zero answer, which is returned; 0 when every
// callback answered 0 or the list is empty.
int CQR77ProfibusApplication_notifyCallbacks(CQR77ProfibusApplication* me, std::uint8_t status) {
    RiCIterator it;
    for (frameworkListIterFirst(&me->callbacks, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CQR77ProfibusApplicationCallbackEntry*>(frameworkListIterValue(&it));
        const int answer = entry->callback(entry->instance, status);
        if (answer != 0) {
            return answer;
        }
    }
    return 0;
}

// --- dispatches --------------------------------------------------------------------------

void CQR77ProfibusApplication_dispatchOutputDataReceived(CQR77ProfibusApplication* me, std::uint8_t* request,
                                                         std::uint8_t* response) {
    // The event lives on the stack, which works because the trigger is handled before this method
    // returns. It must not be queued. The buffers stay the caller's and are filled on return.
    evPbOutputDataReceived event;
    evPbOutputDataReceived_Init(&event, request, response);
    std::lock_guard<std::mutex> lock(*me->dpMutex);
    frameworkTakeTrigger(&me->ric_reactive, &event.ric_event);
}

void CQR77ProfibusApplication_dispatchInputDataRequest(CQR77ProfibusApplication* me, std::uint8_t* request,
                                                       std::uint8_t* response) {
    evPbInputDataRequest event;
    evPbInputDataRequest_Init(&event, request, response);
    // Held for the whole handling, so a queued event cannot change the object in the middle of a
    // request.
    std::lock_guard<std::mutex> lock(*me->dpMutex);
    frameworkTakeTrigger(&me->ric_reactive, &event.ric_event);
}

// The answer buffer needs kPbStateInfoSize bytes, since building the answer clears that many
// first.
void CQR77ProfibusApplication_dispatchStateInfo(CQR77ProfibusApplication* me, std::uint8_t* stateInfo,
                                                std::uint8_t* stateAnswer) {
    evPbStateInfo event;
    evPbStateInfo_Init(&event, stateInfo, stateAnswer);
    std::lock_guard<std::mutex> lock(*me->dpMutex);
    frameworkTakeTrigger(&me->ric_reactive, &event.ric_event);
}

void CQR77ProfibusApplication_noteControlRefused(CQR77ProfibusApplication* me) {
    me->controlRefusedCount.fetch_add(1);
    // The exchange lets only the first refusal of a series be logged; evaluateStateInfo clears the
    // flag once control is allowed. Example: five refusals in a row add 5 to the counter and write
    // one log entry.
    if (me->controlRefused.exchange(1) == 0) {
        CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbApplicationControlRefused,
                                 CInterfaceManager_getControllingInterface(me->itsCInterfaceManager), 0);
    }
}

// --- state information and answer ----------------------------------------------------------

int CQR77ProfibusApplication_mayControl(CQR77ProfibusApplication* me) {
    // The answer holds for this moment only. Control counts as allowed when nobody holds it or
    // when this interface is the holder.
    const std::uint8_t holder = CInterfaceManager_getControllingInterface(me->itsCInterfaceManager);
    return holder == kPbNoControllingInterface || holder == me->interfaceId ? 1 : 0;
}

void CQR77ProfibusApplication_evaluateStateInfo(CQR77ProfibusApplication* me, const std::uint8_t* stateInfo) {
    const std::uint8_t state = stateInfo[0] & kPbOpStateMask;
    const bool allowed = CQR77ProfibusApplication_mayControl(me) != 0;
    // Read once and used for both halves below, so the state and the set point are judged by the
    // same condition.
    const bool safeMode = (CParameterManager_getWriteProtectFlags(me->itsCParameterManager) & kSafeModeLockFlag) != 0;
    // In safe mode or without control the master's state is still stored and published, but the
    // control word stays untouched. The flag set here makes the same state count as new later.
    if (safeMode || !allowed) {
        if (safeMode) {
            me->writeProtectSeen = 1;
        } else {
            CQR77ProfibusApplication_noteControlRefused(me);
        }
        if (state != me->pbOpState.load()) {
            me->pbOpState.store(state);
            if (qr77ProfibusApplicationSetParameter(me, kParamProfibusOperatingState, &state, sizeof state) != 0) {
                return;
            }
        }
    } else if (state != me->pbOpState.load() || me->writeProtectSeen != 0 || me->controlRefused.load() != 0) {
        // Entered on a new state, or on an unchanged one after safe mode or a refusal. Example:
        // state 3 arrives during safe mode and is only stored; the first telegram afterwards again
        // brings 3, and because writeProtectSeen is 1 it now reaches the control word.
        me->writeProtectSeen = 0;
        me->controlRefused.store(0);
        me->pbOpState.store(state);
        if (qr77ProfibusApplicationSetParameter(me, kParamProfibusOperatingState, &state, sizeof state) != 0) {
            return;
        }
        std::uint16_t set = 0;
        if ((state & 0x01) != 0) {
            set |= kPbControlStandby;
        }
        if ((state & 0x02) != 0) {
            set |= kPbControlInterlock;
        }
        // RF on needs both low bits. Example: 0x01 gives standby alone, 0x02 interlock alone, 0x03
        // all three.
        if ((state & 0x03) == 0x03) {
            set |= kPbControlRfOn;
        }
        const std::uint16_t all = kPbControlStandby | kPbControlInterlock | kPbControlRfOn;
        // Whatever of the three is not asked for is cleared in the same write; other bits of the
        // word keep their value. Example: state 0x01 sets standby and clears interlock and RF on.
        changeControlMode(me, set, static_cast<std::uint16_t>(all & ~set));
    }
    if (me->nominalValueFromStateInfo == 1 && !safeMode) {
        // Low byte first: the bytes 0x34 and 0x12 give 0x1234.
        std::uint16_t word = static_cast<std::uint16_t>(stateInfo[2] | (stateInfo[3] << 8));
        if (((word >> 15) & 1) != (word & 1)) {
            return;  // bits 15 and 0 differ: not a set point
        }
        // Bits 15 and 0 are equal here and only served the check, so both are removed. Example:
        // 0x9235 becomes 0x1234, and 0x1234 stays as it is, while 0x0001 was rejected above.
        word &= 0x7FFE;
        if (word != me->nominalValuePI) {
            // Only a changed set point counts as an attempt to control; repeating the current
            // value without control is not noted as a refusal here.
            if (!allowed) {
                CQR77ProfibusApplication_noteControlRefused(me);
                return;
            }
            me->nominalValuePI = word;
            qr77ProfibusApplicationSetParameter(me, kParamSpiNominalValuePI, &word, sizeof word);
        }
    }
}

void CQR77ProfibusApplication_buildStateAnswer(CQR77ProfibusApplication* me, std::uint8_t* stateAnswer) {
    // Cleared first, so a failed status read leaves an answer of zeros instead of old bytes.
    for (int i = 0; i < kPbStateInfoSize; ++i) {
        stateAnswer[i] = 0;
    }
    std::uint16_t status = 0;
    if (!readInternal(me, kParamSpiStatus, &status)) {
        return;
    }
    me->status.store(status);
    // Has to follow the store above, because the release decides by me->status whether the alarm
    // is gone.
    releaseIfPending(me);
    std::uint8_t gen = 0;
    if ((status & kPbStatusStandby) != 0) {
        gen |= 0x01;
    }
    if ((status & kPbStatusInterlock) != 0) {
        gen |= 0x02;
    }
    if ((status & kPbStatusRfOn) != 0) {
        // RF on fills two bits of the answer. Example: standby with RF on gives 0x01 | 0x0C =
        // 0x0D.
        gen |= 0x0C;
    }
    me->pbOpStateGen = gen;
    // The complement is limited to the mask, so each state bit is set in exactly one of the two
    // bytes.
    me->pbOpStateGenShutOff = static_cast<std::uint8_t>(~gen & kPbOpStateMask);
    stateAnswer[0] = gen;
    // The answer is already complete at this point; a failed write here is reported but does not
    // change what the master receives.
    if (qr77ProfibusApplicationSetParameter(me, kParamPbOpStateGen, &me->pbOpStateGen, 1) != 0) {
        return;
    }
    qr77ProfibusApplicationSetParameter(me, kParamPbOpStateGenShutOff, &me->pbOpStateGenShutOff, 1);
}

// --- acknowledge ---------------------------------------------------------------------------------

void CQR77ProfibusApplication_acknowledge(CQR77ProfibusApplication* me) {
    // Works in three steps: clear the controller's own errors, pass the acknowledge on, then raise
    // again the errors whose cause still exists.
    const ErrorCounters counters = CErrorHandler_getErrorCounters(me->itsCErrorHandler);
    if (counters.alarmCount != 0 || counters.warningCount != 0) {
        CErrorHandler_resetErrors(me->itsCErrorHandler);
    }
    if ((CParameterManager_getWriteProtectFlags(me->itsCParameterManager) & kSafeModeLockFlag) != 0) {
        // In safe mode the request goes to the safe mode handler and the control word is left
        // alone.
        CQR77SafeModeHandler_requestErrorReset(me->itsCQR77SafeModeHandler);
    } else {
        std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
        std::uint16_t status = 0;
        // Both words are read before anything is decided. If either read fails, the method ends
        // without touching the control word and without the checks at the end.
        int result = CParameterManager_getValue(me->itsCParameterManager, kParamSpiControlMode, kParamSubindex,
                                                &me->controlMode, sizeof me->controlMode);
        if (result == 0) {
            result = CParameterManager_getValue(me->itsCParameterManager, kParamSpiStatus, kParamSubindex, &status,
                                                sizeof status);
        }
        if (result != 0) {
            qr77ProfibusApplicationReportAccess(me, result);
            return;
        }
        me->status.store(status);
        // A bit that is still set belongs to an earlier acknowledge, so this call moves that one
        // towards its release instead of setting the bit again.
        if ((me->controlMode & kPbControlAcknowledge) != 0) {
            releaseLocked(me);
        } else if ((status & kPbStatusAlarmOrWarning) != 0) {
            // Lets the following state answers withdraw the bit through releaseIfPending.
            me->acknowledgePending = 1;
            if (changeControlModeLocked(me, kPbControlAcknowledge, 0) != 0) {
                return;
            }
            // Each new acknowledge gets the full number of waiting passes.
            me->acknowledgeWaitCount = 0;
        }
    }
    if (me->pbMdfStatus.load() == 0) {
        report(me, kErrorClassWarning, kErrorProfibusMdfNotDownloaded, ePbPlaceMdfNotDownloaded);
    }
    // Valid counts are 1 to 8, so 0 and 9 both raise the alarm, with the count as its source.
    if (me->nrOf12kWModules_FACTORY == 0 || me->nrOf12kWModules_FACTORY > kQR77ProfibusApplicationMaxModules) {
        report(me, kErrorClassAlarm, kErrorModuleCount, me->nrOf12kWModules_FACTORY);
    }
    // Compared only once the master has sent a count; until then its field holds just the initial
    // 1, which would raise a false mismatch.
    if (me->moduleCountReceived.load() != 0 && me->nrOf12kWModulesMaster.load() != me->nrOf12kWModules_FACTORY) {
        report(me, kErrorClassAlarm, kErrorModuleCountMismatch, me->nrOf12kWModulesMaster.load());
    }
}

// Does not ask whether an acknowledge is pending, unlike releaseIfPending. The caller must not
// hold the control-word lock.
void CQR77ProfibusApplication_releaseAcknowledge(CQR77ProfibusApplication* me) {
    std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
    releaseLocked(me);
}

// Sets the operation bit and then applies the correction factors received so far. If the bit
// cannot be written, the factors are not applied either.
void CQR77ProfibusApplication_enterOperation(CQR77ProfibusApplication* me) {
    if (changeControlMode(me, kPbControlOperation, 0) != 0) {
        return;
    }
    struct Factor {
        std::atomic<std::uint8_t>* received;
        std::atomic<std::uint16_t>* value;
    };
    // The position in this array is the channel number used below: 0 is PI, 1 is PR, 2 and 3 are
    // channels 3 and 4.
    const Factor factors[] = {{&me->correctionFactorPISet, &me->correctionFactorPI},
                              {&me->correctionFactorPRSet, &me->correctionFactorPR},
                              {&me->correctionFactorCh3Set, &me->correctionFactorCh3},
                              {&me->correctionFactorCh4Set, &me->correctionFactorCh4}};
    for (std::uint16_t channel = 0; channel < 4; ++channel) {
        // A factor that was never received is skipped, so the table keeps its own value for that
        // channel.
        if (factors[channel].received->load() == 0) {
            continue;
        }
        if (me->itsCQR77ProcessDataTable != nullptr) {
            CQR77ProcessDataTable_setAnalogOutputCorrectionFactor(me->itsCQR77ProcessDataTable, channel,
                                                                  factors[channel].value->load());
        }
        // Queued after the table has the new factor, so the output handler finds it when it takes
        // the event.
        queueOutputWritten(me, channel);
    }
}

// --- observers ---------------------------------------------------------------------------------------

int CQR77ProfibusApplication_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                       void* value, AccessLevel /*level*/,
                                                       std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77ProfibusApplication*>(context);
    // Only the first byte is looked at, which is enough for the two status parameters. The
    // software version is longer, and its event makes the dispatch read it in full.
    const std::uint8_t first = *static_cast<const std::uint8_t*>(value);
    switch (index) {
    case kParamSoftwareVersion: {
        evSoftwareVersionChanged* event = evSoftwareVersionChanged_Create();
        frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
        break;
    }
    case kParamSystemStatus:
        // ready and locked alike are up: the entry once per rise, not at
        // each change between the two (the safe-mode lock set and cleared)
        if (!QR77SystemState_isUp(me->systemState.exchange(first)) && QR77SystemState_isUp(first)) {
            CQR77ProfibusApplication_enterOperation(me);
        }
        break;
    case kParamPbMdfStatus:
        me->pbMdfStatus.store(first);
        break;
    default:
        report(me, kErrorClassWarning, kErrorSoftwareFault, ePbPlaceApplUnknownObserver);
        break;
    }
    return 0;
}

int CQR77ProfibusApplication_callbackResetAllErrors(void* context, std::uint16_t index, std::uint8_t subindex,
                                                    void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77ProfibusApplication*>(context);
    std::int32_t code = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    // Copies the bytes because the pointer may not be aligned for a 32-bit read; the value has to
    // be at least four bytes long.
    std::memcpy(&code, bytes, sizeof code);  // host order, as the parameter holds it
    if (code == kPbAcknowledgeCode) {
        CQR77ProfibusApplication_acknowledge(me);
    }
    // Any written value is set back to 0, whether or not it was the acknowledge code, and the
    // result of that write is the answer.
    const std::int32_t zero = 0;
    return CParameterManager_setValueInternal(me->itsCParameterManager, index, subindex, &zero, sizeof zero);
}

// Only sets flags. It is called from error reporting, so raising an error here would lead back
// into the same callback. Other classes are ignored.
void CQR77ProfibusApplication_callbackErrorReport(void* context, ErrorClass errorClass, std::uint32_t /*errorNumber*/,
                                                  std::uint32_t /*value*/, std::uint32_t /*source*/) {
    auto* me = static_cast<CQR77ProfibusApplication*>(context);
    if (errorClass == kErrorClassWarning) {
        me->warningReported.store(1);
    } else if (errorClass == kErrorClassAlarm) {
        me->alarmReported.store(1);
    }
}

// --- state and relations ----------------------------------------------------------------------------

int CQR77ProfibusApplication_isIn(const CQR77ProfibusApplication* me, ProfibusApplicationState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

// Gives the copy, not a fresh read of the parameter. The lock keeps it from being read in the
// middle of a change.
std::uint16_t CQR77ProfibusApplication_getControlMode(CQR77ProfibusApplication* me) {
    std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
    return me->controlMode;
}

CQR77ProfibusLink* CQR77ProfibusApplication_getItsCQR77ProfibusLink(const CQR77ProfibusApplication* me) {
    return me->itsCQR77ProfibusLink;
}
// With a link the work is left to the link's setter. Null detaches: the link loses its pointer to
// this object before this object forgets the link.
void CQR77ProfibusApplication_setItsCQR77ProfibusLink(CQR77ProfibusApplication* me, CQR77ProfibusLink* link) {
    if (link != nullptr) {
        CQR77ProfibusLink_setItsCQR77ProfibusApplication(link, me);  // both ways
        return;
    }
    if (me->itsCQR77ProfibusLink != nullptr) {
        me->itsCQR77ProfibusLink->itsCQR77ProfibusApplication.store(nullptr);
    }
    me->itsCQR77ProfibusLink = nullptr;
}
CErrorHandler* CQR77ProfibusApplication_getItsCErrorHandler(const CQR77ProfibusApplication* me) {
    return me->itsCErrorHandler;
}
// The initial transition registers with the handler held at that time, and Cleanup deregisters
// with the one held then, so the handler should not change between the two.
void CQR77ProfibusApplication_setItsCErrorHandler(CQR77ProfibusApplication* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CQR77ProfibusInputHandler* CQR77ProfibusApplication_getItsCQR77ProfibusInputHandler(const CQR77ProfibusApplication* me) {
    return me->itsCQR77ProfibusInputHandler;
}
void CQR77ProfibusApplication_setItsCQR77ProfibusInputHandler(CQR77ProfibusApplication* me,
                                                              CQR77ProfibusInputHandler* handler) {
    me->itsCQR77ProfibusInputHandler = handler;
}
CQR77ProcessDataTable* CQR77ProfibusApplication_getItsCQR77ProcessDataTable(const CQR77ProfibusApplication* me) {
    return me->itsCQR77ProcessDataTable;
}
// Replaces only the application's own pointer; the handlers keep the table they were created with,
// and the old table is not destroyed.
void CQR77ProfibusApplication_setItsCQR77ProcessDataTable(CQR77ProfibusApplication* me, CQR77ProcessDataTable* table) {
    me->itsCQR77ProcessDataTable = table;
}
CQR77ProfibusOutputHandler* CQR77ProfibusApplication_getItsCQR77ProfibusOutputHandler(
    const CQR77ProfibusApplication* me) {
    return me->itsCQR77ProfibusOutputHandler;
}
void CQR77ProfibusApplication_setItsCQR77ProfibusOutputHandler(CQR77ProfibusApplication* me,
                                                               CQR77ProfibusOutputHandler* handler) {
    // The previous handler is not destroyed. Events that are sent from now on go to the new one,
    // or are dropped when it is null.
    me->itsCQR77ProfibusOutputHandler = handler;
}
CQR77SafeModeHandler* CQR77ProfibusApplication_getItsCQR77SafeModeHandler(const CQR77ProfibusApplication* me) {
    return me->itsCQR77SafeModeHandler;
}
void CQR77ProfibusApplication_setItsCQR77SafeModeHandler(CQR77ProfibusApplication* me, CQR77SafeModeHandler* handler) {
    me->itsCQR77SafeModeHandler = handler;
}
CLoggingManager* CQR77ProfibusApplication_getItsCLoggingManager(const CQR77ProfibusApplication* me) {
    return me->itsCLoggingManager;
}
void CQR77ProfibusApplication_setItsCLoggingManager(CQR77ProfibusApplication* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
// The reader is a member of the application, so the pointer is valid only as long as the
// application lives.
CQR77ProfibusErrorReader* CQR77ProfibusApplication_getItsCQR77ProfibusErrorReader(CQR77ProfibusApplication* me) {
    return &me->itsCQR77ProfibusErrorReader;
}
CParameterManager* CQR77ProfibusApplication_getItsCParameterManager(const CQR77ProfibusApplication* me) {
    return me->itsCParameterManager;
}
// As with the error handler, the observers are added to and removed from whichever manager is held
// at that moment, so it should stay the same from start to Cleanup.
void CQR77ProfibusApplication_setItsCParameterManager(CQR77ProfibusApplication* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
