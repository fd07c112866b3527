/*
 * Waits for the start reports of two parts, in either order, and turns them into one verdict for
 * the registered callbacks. The initial transition creates, joins and starts the parts; each
 * report stores a status byte and queues an event, and the event that arrives second triggers the
 * evaluation. rootState steers the dispatch and is stored before the callbacks hear of a change.
 * Callbacks have to be registered before startBehavior, because a part that cannot be created is
 * notified inside that call.
 */
#include "generator/profibus/CQR77ProfibusApplStatus.h"

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusApplStatusCallbackEntry.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusLink.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "generator/profibus/CQR77ProfibusSupervision.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Both parts share the same error number and value, so the place alone tells which of them failed.
void alarm(CQR77ProfibusApplStatus* me, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSoftwareFault, kSoftwareFaultValue, place);
}

// A part failed (not created, or started with status 2): never ready.
void fail(CQR77ProfibusApplStatus* me, std::uint32_t place) {
    // The state goes first, so a callback that asks isIn during the notification already finds
    // Failed.
    me->rootState.store(ePbApplStatusFailed);
    alarm(me, place);
    CQR77ProfibusApplStatus_notifyCallbacks(me, kApplStatusFailed);
}

// The callbacks hear the status before the parameter is written, so a callback that reads the
// parameter still finds the earlier value.
void ready(CQR77ProfibusApplStatus* me) {
    me->rootState.store(ePbApplStatusReady);
    CQR77ProfibusApplStatus_notifyCallbacks(me, kApplStatusReady);
    const std::uint8_t one = kApplStatusReady;
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamApplicationStatusPb, kParamSubindex,
                                                  &one, sizeof one);
    // A refused write is reported but does not take Ready back: the state stays, and the trace
    // below is still logged.
    if (result != 0) {
        std::printf("parameter 'applStatusPB' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    CLoggingManager_logEvent(me->itsCLoggingManager, kTraceProfibusApplStatusReady, 1, 0);
}

// Both parts have reported: ready only when both started.
void bothReported(CQR77ProfibusApplStatus* me) {
    // The application is judged first. When both parts report 2, a single alarm with the
    // application's place is raised and the link is not mentioned.
    if (me->applicationStatus.load() != kApplStatusReady) {
        fail(me, ePlaceCreateProfibusApplication);
    } else if (me->linkStatus.load() != kApplStatusReady) {
        fail(me, ePlaceCreateProfibusLink);
    } else {
        ready(me);
    }
}

// The events carry no status; they only mark that a report has arrived, and the values lie in the
// two atomics. Example: the link event leads to LinkReady, then the application event runs
// bothReported, which reads both values.
int qr77ProfibusApplStatusDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77ProfibusApplStatus*>(owner);
    switch (me->rootState.load()) {
    case ePbApplStatusWaitingForReady:
        if (id == evPbApplicationReady_id) {
            me->rootState.store(ePbApplStatusApplicationReady);
            return eventConsumed;
        }
        if (id == evPbLinkReady_id) {
            me->rootState.store(ePbApplStatusLinkReady);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePbApplStatusApplicationReady:
        if (id == evPbLinkReady_id) {
            bothReported(me);
            return eventConsumed;
        }
        // A repeated application event is not taken for the missing link report; the state waits
        // on.
        return eventNotConsumed;
    case ePbApplStatusLinkReady:
        if (id == evPbApplicationReady_id) {
            bothReported(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    // Ready and Failed have no way out through events, so the verdict is given once.
    default:
        return eventNotConsumed;
    }
}

// Creates, registers, joins and starts in that order. The application notifies its callbacks from
// its own initial transition, so a callback registered after its start could miss the one report.
void startProfibusApplication(CQR77ProfibusApplStatus* me) {
    me->itsCQR77ProfibusApplication = CQR77ProfibusApplication_Create(me->itsCQR77SafeModeHandler);
    if (me->itsCQR77ProfibusApplication == nullptr) {
        fail(me, ePlaceCreateProfibusApplication);
        return;
    }
    CQR77ProfibusApplication_registerCallback(me->itsCQR77ProfibusApplication, me,
                                              CQR77ProfibusApplStatus_callbackApplicationReady);
    me->itsCQR77ProfibusLink = CQR77ProfibusLink_Create(nullptr);
    // Without a link the application is left created but not started. Its pointer stays in the
    // object, and Destroy frees it later.
    if (me->itsCQR77ProfibusLink == nullptr) {
        fail(me, ePlaceCreateProfibusLink);
        return;
    }
    CQR77ProfibusLink_registerCallback(me->itsCQR77ProfibusLink, me, CQR77ProfibusApplStatus_callbackLinkReady);
    // The two are joined before either starts, so neither begins to run without knowing the other.
    CQR77ProfibusApplication_setItsCQR77ProfibusLink(me->itsCQR77ProfibusApplication, me->itsCQR77ProfibusLink);
    CQR77ProfibusLink_setItsCQR77ProfibusApplication(me->itsCQR77ProfibusLink, me->itsCQR77ProfibusApplication);
    CQR77ProfibusApplication_startBehavior(me->itsCQR77ProfibusApplication);
    CQR77ProfibusLink_startBehavior(me->itsCQR77ProfibusLink);
    CLoggingManager_logEvent(me->itsCLoggingManager, kTraceProfibusApplStatusStarted, 0, 0);
}

void qr77ProfibusApplStatusInitialTransition(void* owner) {
    auto* me = static_cast<CQR77ProfibusApplStatus*>(owner);
    // Has to precede the creation: a failure there stores Failed, which a later store would
    // overwrite, and reports that arrive in state None would not be consumed.
    me->rootState.store(ePbApplStatusWaitingForReady);
    startProfibusApplication(me);
}

// Shared by both reports; the pointer to member selects which status field is written. The store
// comes before the send, so the task that handles the event finds the status in place.
int queue(void* instance, std::atomic<std::uint8_t> CQR77ProfibusApplStatus::*field, std::uint8_t status,
          CModelEvent* event) {
    auto* me = static_cast<CQR77ProfibusApplStatus*>(instance);
    (me->*field).store(status);
    return frameworkSendEvent(&me->ric_reactive, event, me);
}

const RiCReactiveVtbl kQR77ProfibusApplStatusVtbl =
    frameworkReactiveTable<qr77ProfibusApplStatusDispatchEvent, qr77ProfibusApplStatusInitialTransition,
                           CQR77ProfibusApplStatus_Destroy, CQR77ProfibusApplStatus_Cleanup>;

}  // namespace

CQR77ProfibusApplStatus* CQR77ProfibusApplStatus_Create(CQR77SafeModeHandler* safeModeHandler, RiCTask* task) {
    return frameworkCreate(CQR77ProfibusApplStatus_Init, safeModeHandler, task);
}

// The status bytes start at 0, which means no report yet, and rootState starts at None, the one
// state from which startBehavior goes on.
void CQR77ProfibusApplStatus_Init(CQR77ProfibusApplStatus* me, CQR77SafeModeHandler* safeModeHandler, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task != nullptr ? task : frameworkMainTask(), &kQR77ProfibusApplStatusVtbl);
    frameworkListInit(&me->callbacks);
    me->itsCQR77ProfibusApplication = nullptr;
    me->itsCQR77ProfibusLink = nullptr;
    me->rootState.store(ePbApplStatusNone);
    me->applicationStatus.store(0);
    me->linkStatus.store(0);
    me->itsCQR77SafeModeHandler = safeModeHandler;
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
}

// Only forgets the parts, it does not destroy them. A caller that still needs them has to copy the
// pointers beforehand, as Destroy does.
void CQR77ProfibusApplStatus_Cleanup(CQR77ProfibusApplStatus* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    CQR77ProfibusApplStatus_clearCallbacks(me);
    frameworkListCleanup(&me->callbacks);
    me->itsCErrorHandler = nullptr;
    me->itsCQR77ProfibusApplication = nullptr;
    me->itsCQR77ProfibusLink = nullptr;
    me->itsCQR77SafeModeHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77ProfibusApplStatus_Destroy(CQR77ProfibusApplStatus* me) {
    if (me == nullptr) {
        return;
    }
    // Copied now because Cleanup sets both fields to null.
    CQR77ProfibusLink* link = me->itsCQR77ProfibusLink;
    CQR77ProfibusApplication* application = me->itsCQR77ProfibusApplication;
    CQR77ProfibusApplStatus_Cleanup(me);
    if (link != nullptr) {
        // the link's cleanup closes the device first: no package arrives after it
        CQR77ProfibusSupervision* supervision = CQR77ProfibusLink_getItsCQR77ProfibusSupervision(link);
        // The supervision was reached through the link, so its pointer had to be fetched before
        // this call.
        CQR77ProfibusLink_Destroy(link);
        CQR77ProfibusSupervision_Destroy(supervision);
    }
    if (application != nullptr) {
        // The application's Cleanup drops these three pointers without destroying the objects, so
        // they are read first and destroyed here. The table goes last because both handlers were
        // created with it.
        CQR77ProcessDataTable* table = application->itsCQR77ProcessDataTable;
        CQR77ProfibusOutputHandler* output = application->itsCQR77ProfibusOutputHandler;
        CQR77ProfibusInputHandler* input = application->itsCQR77ProfibusInputHandler;
        CQR77ProfibusApplication_Destroy(application);
        CQR77ProfibusOutputHandler_Destroy(output);
        CQR77ProfibusInputHandler_Destroy(input);
        CQR77ProcessDataTable_Destroy(table);
    }
    frameworkFree(me);
}

int CQR77ProfibusApplStatus_startBehavior(CQR77ProfibusApplStatus* me) {
    // Any state but None means the start has been taken, so a later call cannot create the parts a
    // second time.
    if (me == nullptr || me->rootState.load() != ePbApplStatusNone) {
        return 0;
    }
    return frameworkStartBehavior(&me->ric_reactive);
}

// A null argument and a failed allocation end in the same null entry, so one path handles them
// all.
int CQR77ProfibusApplStatus_registerCallback(CQR77ProfibusApplStatus* me, void* instance,
                                             int (*function)(void*, std::uint8_t)) {
    CQR77ProfibusApplStatusCallbackEntry* entry =
        me == nullptr || instance == nullptr || function == nullptr
            ? nullptr
            : CQR77ProfibusApplStatusCallbackEntry_Create(function, instance);
    if (entry == nullptr) {
        // Without an object there is no stored handler to use, so the shared instance takes the
        // warning.
        CErrorHandler_reportError(me != nullptr ? me->itsCErrorHandler : CErrorHandler_getInstance(),
                                  kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                                  ePlaceRegisterCallback);
        return -1;
    }
    // Duplicates are not looked for: the same pair registered twice gives two entries and is
    // called twice.
    frameworkListAddHead(&me->callbacks, entry);
    return 0;
}

// Example: A registers, then B. B is called first; if it answers 5, A is not called and 5 is
// returned. A callback that wants the others to be heard has to answer 0.
int CQR77ProfibusApplStatus_notifyCallbacks(CQR77ProfibusApplStatus* me, std::uint8_t status) {
    int answer = 0;
    RiCIterator it;
    for (frameworkListIterFirst(&me->callbacks, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CQR77ProfibusApplStatusCallbackEntry*>(frameworkListIterValue(&it));
        answer = entry->callback(entry->instance, status);
        if (answer != 0) {
            break;
        }
    }
    return answer;
}

// Takes the list entry itself, not the function and instance. It is freed only when the list
// reports the removal, so a pointer the list does not hold is left alone.
void CQR77ProfibusApplStatus_removeCallback(CQR77ProfibusApplStatus* me, void* entry) {
    if (frameworkListRemove(&me->callbacks, entry) != 0) {
        CQR77ProfibusApplStatusCallbackEntry_Destroy(static_cast<CQR77ProfibusApplStatusCallbackEntry*>(entry));
    }
}

void CQR77ProfibusApplStatus_clearCallbacks(CQR77ProfibusApplStatus* me) {
    // Each entry leaves the list before it is freed, so the list does not point at freed memory.
    while (void* entry = frameworkListRemoveHead(&me->callbacks)) {
        CQR77ProfibusApplStatusCallbackEntry_Destroy(static_cast<CQR77ProfibusApplStatusCallbackEntry*>(entry));
    }
}

// The result of the send becomes the answer to the application, whose round of callbacks ends at a
// non-zero answer.
int CQR77ProfibusApplStatus_callbackApplicationReady(void* instance, std::uint8_t status) {
    evPbApplicationReady* event = evPbApplicationReady_Create();
    // The address of the embedded event is formed only for a created event; taken from a null
    // pointer it would not be valid.
    return queue(instance, &CQR77ProfibusApplStatus::applicationStatus, status,
                 event == nullptr ? nullptr : &event->ric_event);
}

int CQR77ProfibusApplStatus_callbackLinkReady(void* instance, std::uint8_t status) {
    evPbLinkReady* event = evPbLinkReady_Create();
    return queue(instance, &CQR77ProfibusApplStatus::linkStatus, status, event == nullptr ? nullptr : &event->ric_event);
}

int CQR77ProfibusApplStatus_isIn(const CQR77ProfibusApplStatus* me, ProfibusApplStatusState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

CQR77ProfibusApplication* CQR77ProfibusApplStatus_getItsCQR77ProfibusApplication(const CQR77ProfibusApplStatus* me) {
    return me->itsCQR77ProfibusApplication;
}

CQR77ProfibusLink* CQR77ProfibusApplStatus_getItsCQR77ProfibusLink(const CQR77ProfibusApplStatus* me) {
    return me->itsCQR77ProfibusLink;
}
