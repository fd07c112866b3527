#include "platform_test/update/PlatformSoftwareUpdater.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkMemory.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "model/CParameterManager.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "swupdate/UpdateArchiveCheck.h"
#include "swupdate/UpdateSources.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/CUpdateComponent.h"
#include "update/UpdateDefs.h"

namespace {

constexpr int kPlatformUpdaterQueueLength = 32;
constexpr std::uint32_t kValueNone = 0;
constexpr std::uint32_t kSourceNone = 0;
constexpr char kDefinitionPath[] = "./UpdateFiles/UpdateFileDefinition.xml";

std::atomic<const PlatformUpdaterLinks*> gPlatformLinks{nullptr};

PlatformSoftwareUpdater* managerOf(void* owner) { return static_cast<PlatformSoftwareUpdater*>(owner); }

// --- small actions ------------------------------------------------------------------------

void report(PlatformSoftwareUpdater* me, std::uint32_t number) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, number, kValueNone, kSourceNone);
}

void logEvent(PlatformSoftwareUpdater* me, std::uint32_t code, std::int32_t value2 = 0) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, 0, value2);
}

void enter(PlatformSoftwareUpdater* me, PlatformUpdaterState state) { me->state.store(state); }

// A completion state: its transition is taken right after it is entered.
void enterCompletion(PlatformSoftwareUpdater* me, PlatformUpdaterState state) {
    frameworkNullTransitionPending(&me->ric_reactive);
    enter(me, state);
}

void returnToIdle(PlatformSoftwareUpdater* me) {
    enter(me, ePlatformUpdaterIdle);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateIdle);
    me->abortRequested.store(0);
}

void abortToIdle(PlatformSoftwareUpdater* me, std::uint32_t eventCode) {
    report(me, kErrorUpdateAborted);
    logEvent(me, eventCode);
    returnToIdle(me);
}

void toWaitForUpdateSource(PlatformSoftwareUpdater* me) {
    enter(me, ePlatformUpdaterWaitForUpdateSource);
    CGenericSoftwareUpdater_removeUpdateFiles(me);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateWaitForUpdateSource);
}

void toCheckingUpdate(PlatformSoftwareUpdater* me) {
    enterCompletion(me, ePlatformUpdaterCheckingUpdate);
    logEvent(me, eUpdateEventArchiveInPlace);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateCheckingUpdate);
}

void fetched(PlatformSoftwareUpdater* me, int result, UpdateArchiveSource source) {
    logEvent(me, eUpdateEventSourceTaken, source);
    if (result == 0) {
        toCheckingUpdate(me);
        return;
    }
    report(me, kErrorUpdateFetchFailed);
    logEvent(me, eUpdateEventFetchFailed);
    returnToIdle(me);
}

// The checks of checkingUpdate, in their order: unpack, read, identity.
void checkUpdate(PlatformSoftwareUpdater* me) {
    if (CGenericSoftwareUpdater_extractArchive(me) != 0) {
        returnToIdle(me);  // 61102 reported by the unpacking
        return;
    }
    if (CGenericSoftwareUpdater_readUpdateDefinition(me, kDefinitionPath) != 0) {
        report(me, kErrorUpdateDefinitionFile);
        returnToIdle(me);
        return;
    }
    if (CGenericSoftwareUpdater_checkSystemIdentity(me) != 0) {
        logEvent(me, eUpdateEventCheckFailed);
        returnToIdle(me);
        return;
    }
    enter(me, ePlatformUpdaterReadyToUpdate);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateReadyToUpdate);
}

void cancelSecuredWait(PlatformSoftwareUpdater* me) {
    frameworkCancelTimeout(&me->ric_task, kSystemSecuredTimeoutId, &me->ric_reactive);
}

// The run, from startingUpdate: updating, which completes to updateFinished.
void runUpdate(PlatformSoftwareUpdater* me) {
    enterCompletion(me, ePlatformUpdaterUpdating);
    CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateUpdating);
    logEvent(me, eUpdateEventRunStarts);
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
    if (component != nullptr) {
        CUpdateComponent_setUpdateIndication(component, static_cast<std::uint8_t>(event->value));
    }
}

int dispatchCompletion(PlatformSoftwareUpdater* me, std::int32_t state) {
    switch (state) {
    case ePlatformUpdaterCheckingUpdate:
        frameworkNullTransitionTaken(&me->ric_reactive);
        checkUpdate(me);
        return eventConsumed;
    case ePlatformUpdaterStartingUpdate:
        frameworkNullTransitionTaken(&me->ric_reactive);
        runUpdate(me);
        return eventConsumed;
    case ePlatformUpdaterUpdating:
        frameworkNullTransitionTaken(&me->ric_reactive);
        enter(me, ePlatformUpdaterUpdateFinished);
        CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateUpdateFinished);
        report(me, kErrorUpdateRunEnded);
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
            fetched(me, CGenericSoftwareUpdater_fetchFromUsbStick(me), eArchiveSourceUsbStick);
            return eventConsumed;
        case evUpdateFetchTftp_id:
            fetched(me, CGenericSoftwareUpdater_fetchFromTftpServer(me), eArchiveSourceTftp);
            return eventConsumed;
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
            toCheckingUpdate(me);
            return eventConsumed;
        }
        if (eventId == evUpdateAbort_id) {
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
                frameworkSendEvent(&me->itsCCANopenNetworkManager->ric_reactive, &evNetworkRestart_Create()->ric_event,
                                   me);
            } else {
                enterCompletion(me, ePlatformUpdaterStartingUpdate);
            }
            CGenericSoftwareUpdater_setUpdateState(me, ePlatformStateStartingUpdate);
            logEvent(me, eUpdateEventNetworkRestart);
            return eventConsumed;
        }
        [[fallthrough]];
    case ePlatformUpdaterCheckingUpdate:
    case ePlatformUpdaterUpdating:
    case ePlatformUpdaterUpdateFinished:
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
    if (eventId == evUpdateFileReceived_id) {
        me->archiveInFlight.store(0);  // taken or dropped; the state tells the rest
    }
    return status;
}

void slotInitial(void* owner) { CGenericSoftwareUpdater_initialTransition(managerOf(owner)); }

void freeManager(PlatformSoftwareUpdater* me) {
    me->~PlatformSoftwareUpdater();
    frameworkFree(me);
}

void slotCleanup(void* owner) { CGenericSoftwareUpdater_Cleanup(managerOf(owner)); }

void slotFree(void* owner) { freeManager(managerOf(owner)); }

void slotDestroy(void* owner) {
    CGenericSoftwareUpdater_Cleanup(managerOf(owner));
    freeManager(managerOf(owner));
}

const RiCReactiveVtbl kPlatformUpdaterVtbl = {slotDispatch, slotInitial, slotDestroy, slotCleanup, slotFree};

// The result of the last program start, as the start-up environment left it.
void checkStartupResult(PlatformSoftwareUpdater* me) {
    const char* result = std::getenv(kStartupResultVariable);
    if (result != nullptr && result[0] == '0') {
        return;
    }
    const bool failed = result != nullptr && (result[0] == '1' || result[0] == '2');
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning,
                              failed ? kErrorStartupResultFailed : kErrorStartupResultUnknown, kValueNone,
                              kSourceNone);
}

// --- operations table ------------------------------------------------------------------------

CGenericSoftwareUpdater* tableCreate() {
    void* memory = frameworkAlloc(sizeof(PlatformSoftwareUpdater));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) PlatformSoftwareUpdater();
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

int tableStart(CGenericSoftwareUpdater* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

int tableResetUpdate(CGenericSoftwareUpdater* /*me*/) { return 0; }  // nothing to reset in this firmware

void tableTransferStarted(CGenericSoftwareUpdater* me) {
    CGenericSoftwareUpdater_queuePlatformEvent(static_cast<PlatformSoftwareUpdater*>(me),
                                               evUpdateSourceServiceInterface_id);
}

void tableTransferFinished(CGenericSoftwareUpdater* me) {
    if (me == nullptr) {
        return;
    }
    me->archiveInFlight.store(1);  // until the manager has taken it, another archive waits
    if (CGenericSoftwareUpdater_queuePlatformEvent(static_cast<PlatformSoftwareUpdater*>(me),
                                                   evUpdateFileReceived_id) != 1) {
        me->archiveInFlight.store(0);
    }
}

RiCReactive* tableReactive(CGenericSoftwareUpdater* me) { return me == nullptr ? nullptr : &me->ric_reactive; }

int tableAcceptsArchive(CGenericSoftwareUpdater* me) {
    return CGenericSoftwareUpdater_takesServiceArchive(static_cast<PlatformSoftwareUpdater*>(me));
}

void tableLinkNetworkManager(CGenericSoftwareUpdater* me, CCANopenNetworkManager* manager) {
    CGenericSoftwareUpdater_linkNetworkManager(static_cast<PlatformSoftwareUpdater*>(me), manager);
}

const SoftwareUpdaterOperations kPlatformOperations = {
    tableCreate,          tableDestroy,          tableStart,    tableResetUpdate,
    tableTransferStarted, tableTransferFinished, tableReactive, tableAcceptsArchive,
    tableLinkNetworkManager,
};

}  // namespace

void CGenericSoftwareUpdater_setPlatformLinks(const PlatformUpdaterLinks* links) { gPlatformLinks.store(links); }

int CGenericSoftwareUpdater_Init(PlatformSoftwareUpdater* me, int /*task*/) {
    if (frameworkTaskInitEx(&me->ric_task, "SoftwareUpdater", 0, 0, kPlatformUpdaterQueueLength) != 1) {
        return 0;
    }
    if (frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kPlatformUpdaterVtbl) != 1) {
        frameworkTaskCleanup(&me->ric_task);
        return 0;
    }
    me->state.store(ePlatformUpdaterNoState);
    me->abortRequested.store(0);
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
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamComponentUpdateIndication, me,
                                           CGenericSoftwareUpdater_indicationWritten);
    me->numberOfLocalTarBzUpdaters = 0;
    me->numberOfIntelHexUpdaters = 0;
    me->numberOfBinaryUpdaters = 0;
    me->itsCUpdater = nullptr;
    me->dueComponentsFailed = 0;
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCAccessCodeCalculator = CAccessCodeCalculator_getInstance();
    checkStartupResult(me);
    return 1;
}

void CGenericSoftwareUpdater_Cleanup(PlatformSoftwareUpdater* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamSwUpdateCommand, me,
                                              CGenericSoftwareUpdater_commandCallback);
    CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamComponentUpdateIndication, me,
                                              CGenericSoftwareUpdater_indicationWritten);
    if (me->itsCCANopenNetworkManager != nullptr) {
        CCANopenNetworkManager_clearOperationalCallback(me->itsCCANopenNetworkManager);
    }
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
    returnToIdle(me);
}

int CGenericSoftwareUpdater_dispatchEvent(PlatformSoftwareUpdater* me, std::int16_t eventId) {
    const std::int32_t state = me->state.load();
    if (eventId == evUpdateIndicationChanged_id) {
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
    me->networkManagerLinked = 1;
    if (manager != nullptr) {
        // The run reads the nodes only once line 1 runs again: at "configured"
        // the manager is still at work on them (start, SYNC producer), and
        // a restart from operational never configures them at all.
        CCANopenNetworkManager_setOperationalCallback(manager, me, CGenericSoftwareUpdater_networkBootedCallback);
    }
}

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
    evUpdateIndicationChanged* event =
        evUpdateIndicationChanged_Create(subindex, *static_cast<const std::uint8_t*>(value));
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
    return 0;
}

int CGenericSoftwareUpdater_queuePlatformEvent(PlatformSoftwareUpdater* me, std::int16_t eventId) {
    if (me == nullptr) {
        return 0;
    }
    CModelEvent* event = nullptr;
    switch (eventId) {
    case evUpdateStart_id:
        event = &evUpdateStart_Create()->ric_event;
        break;
    case evUpdateSourceServiceInterface_id:
        event = &evUpdateSourceServiceInterface_Create()->ric_event;
        break;
    case evUpdateFileReceived_id:
        event = &evUpdateFileReceived_Create()->ric_event;
        break;
    case evUpdateAbort_id:
        event = &evUpdateAbort_Create()->ric_event;
        break;
    case evUpdateSystemSecured_id:
        event = &evUpdateSystemSecured_Create()->ric_event;
        break;
    case evUpdateFetchUsb_id:
        event = &evUpdateFetchUsb_Create()->ric_event;
        break;
    case evUpdateFetchTftp_id:
        event = &evUpdateFetchTftp_Create()->ric_event;
        break;
    case evUpdateRequest_id:
        event = &evUpdateRequest_Create()->ric_event;
        break;
    case evUpdateNetworkBooted_id:
        event = &evUpdateNetworkBooted_Create()->ric_event;
        break;
    default:
        return 0;
    }
    return frameworkSendEvent(&me->ric_reactive, event, nullptr) != 0 ? 1 : 0;
}

int CGenericSoftwareUpdater_commandCallback(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                            void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<PlatformSoftwareUpdater*>(context);
    if (me == nullptr || value == nullptr) {
        return 0;
    }
    switch (*static_cast<const std::uint8_t*>(value)) {
    case ePlatformCommandServiceInterface:
        CGenericSoftwareUpdater_queuePlatformEvent(me, evUpdateSourceServiceInterface_id);
        break;
    case ePlatformCommandFileReceived:
        CGenericSoftwareUpdater_queuePlatformEvent(me, evUpdateFileReceived_id);
        break;
    case ePlatformCommandStart:
        CGenericSoftwareUpdater_queuePlatformEvent(me, evUpdateStart_id);
        break;
    case ePlatformCommandRequest:
        if (CGenericSoftwareUpdater_callSafeStateCallback(me) != 0) {
            logEvent(me, eUpdateEventSafeStateRefused);
            return 1;
        }
        CGenericSoftwareUpdater_queuePlatformEvent(me, evUpdateRequest_id);
        break;
    case ePlatformCommandUsbStick:
        CGenericSoftwareUpdater_queuePlatformEvent(me, evUpdateFetchUsb_id);
        break;
    case ePlatformCommandTftp:
        CGenericSoftwareUpdater_queuePlatformEvent(me, evUpdateFetchTftp_id);
        break;
    case ePlatformCommandAbort:
        CGenericSoftwareUpdater_queuePlatformEvent(me, evUpdateAbort_id);
        me->abortRequested.store(1);
        break;
    default:
        break;
    }
    return 0;
}

int CGenericSoftwareUpdater_setUpdateState(PlatformSoftwareUpdater* me, std::uint8_t value) {
    me->updateState = value;
    return CParameterManager_setValue(me->itsCParameterManager, kParamSwUpdateState, 1, &value, sizeof value);
}

int CGenericSoftwareUpdater_needsSystemSecuring(PlatformSoftwareUpdater* me) {
    return CAccessCodeCalculator_callUpdateHook(me->itsCAccessCodeCalculator);
}

int CGenericSoftwareUpdater_callSafeStateCallback(PlatformSoftwareUpdater* /*me*/) {
    const PlatformUpdaterLinks* links = gPlatformLinks.load();
    return links != nullptr && links->callSafeStateCallback != nullptr ? links->callSafeStateCallback() : 0;
}

std::int32_t CGenericSoftwareUpdater_getPlatformState(const PlatformSoftwareUpdater* me) { return me->state.load(); }

int CGenericSoftwareUpdater_takesServiceArchive(PlatformSoftwareUpdater* me) {
    if (me == nullptr) {
        return 1;
    }
    if (me->archiveInFlight.load() != 0 || me->state.load() == ePlatformUpdaterCheckingUpdate) {
        return -1;
    }
    return 1;
}
