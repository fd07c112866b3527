/*
 * Brings up the control mode arbiter and the SPI link, and announces readiness once both have
 * reported in. The initial transition creates the two, wires them to each other and starts them;
 * their ready callbacks come back as events, which the statechart accepts in either order. The
 * second one leads to Ready, where the registered callbacks are told, the status parameter is
 * written and a trace is logged. startLock keeps that announcement behind the end of the creation.
 * destroyObjects takes the pair down in a fixed order.
 */
#include "generator/CQR77SpiApplication.h"

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/CQR77ControlModeArbiter.h"
#include "generator/CQR77SpiLink.h"
#include "generator/CQR77SpiSupervision.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Shared by all instances and read once per createObjects; null selects the normal Create function
// of the class.
std::atomic<QR77ArbiterCreator> g_arbiterCreator{nullptr};
std::atomic<QR77SpiLinkCreator> g_linkCreator{nullptr};

void report(CQR77SpiApplication* me, ErrorClass errorClass, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, errorClass, kErrorSoftwareFault, 1, place);
}

// A failed creation arrives here as a null event and is handed on as null, so no member address is
// formed from a null pointer.
template <typename Event>
int queue(CQR77SpiApplication* me, Event* event) {
    return frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
}

void enterReady(CQR77SpiApplication* me) {
    // the ready events can overtake the end of the start in another thread
    frameworkMutexLock(&me->startLock);
    // Nothing is done under the lock: taking it merely waits until createObjects has returned, and
    // releasing it at once lets the callbacks below run without it.
    frameworkMutexUnlock(&me->startLock);
    // Stored before the callbacks run, so a callback that asks isIn already sees Ready.
    me->rootState.store(eSpiApplReady);
    CQR77SpiApplication_notifyCallbacks(me, kSpiStatusReady);
    const std::uint8_t ready = kSpiStatusReady;
    const int result =
        CParameterManager_setValue(me->itsCParameterManager, kParamApplicationStatusSpi, 1, &ready, sizeof ready);
    // A failed write is printed and reported but does not undo Ready: the callbacks have already
    // been told, and the trace below is still logged.
    if (result != 0) {
        std::printf("parameter 'applStatusSPI' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    CLoggingManager_logEvent(me->itsCLoggingManager, kTraceSpiApplicationReady, 1, 0);
}

// The two middle states remember which partner reported first. For example, evSpiLinkReady in
// Starting gives LinkReady, and the following evArbiterReady calls enterReady. A repeated event
// from the same partner is not consumed, so it cannot stand in for the missing one, and in Ready
// both events are refused, so the announcement is made once per start.
int qr77SpiApplicationDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SpiApplication*>(owner);
    switch (me->rootState.load()) {
    case eSpiApplStarting:
        if (id == evArbiterReady_id) {
            me->rootState.store(eSpiApplArbiterReady);
            return eventConsumed;
        }
        if (id == evSpiLinkReady_id) {
            me->rootState.store(eSpiApplLinkReady);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSpiApplArbiterReady:
        if (id == evSpiLinkReady_id) {
            enterReady(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSpiApplLinkReady:
        if (id == evArbiterReady_id) {
            enterReady(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

void qr77SpiApplicationInitialTransition(void* owner) {
    auto* me = static_cast<CQR77SpiApplication*>(owner);
    // Must come before the objects are created, because their ready events are only accepted from
    // Starting onwards.
    me->rootState.store(eSpiApplStarting);
    // Held for the whole creation. Without it, a ready event handled in another thread could
    // announce Ready before the started trace at the end of createObjects is logged.
    frameworkMutexLock(&me->startLock);
    CQR77SpiApplication_createObjects(me);
    frameworkMutexUnlock(&me->startLock);
}

const RiCReactiveVtbl kQR77SpiApplicationVtbl =
    frameworkReactiveTable<qr77SpiApplicationDispatchEvent, qr77SpiApplicationInitialTransition,
                           CQR77SpiApplication_Destroy, CQR77SpiApplication_Cleanup>;

}  // namespace

CQR77SpiApplication* CQR77SpiApplication_Create(CQR77SafeModeHandler* safeModeHandler, RiCTask* task) {
    return frameworkCreate(CQR77SpiApplication_Init, safeModeHandler, task);
}

void CQR77SpiApplication_Init(CQR77SpiApplication* me, CQR77SafeModeHandler* safeModeHandler, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kQR77SpiApplicationVtbl);
    frameworkListInit(&me->callbacks);
    RiCOSMutex_init(&me->startLock);
    me->rootState.store(eSpiApplNone);
    me->itsCQR77ControlModeArbiter = nullptr;
    me->itsCQR77SpiLink = nullptr;
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCQR77SafeModeHandler = safeModeHandler;
}

// Only forgets the arbiter and the link without destroying them. destroyObjects has to run
// earlier, as it finds both through these pointers.
void CQR77SpiApplication_Cleanup(CQR77SpiApplication* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    RiCOSMutex_cleanup(&me->startLock);
    CQR77ApplCallbackEntry_clearList(&me->callbacks);
    frameworkListCleanup(&me->callbacks);
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCQR77ControlModeArbiter = nullptr;
    me->itsCQR77SpiLink = nullptr;
    me->itsCQR77SafeModeHandler = nullptr;
}

void CQR77SpiApplication_Destroy(CQR77SpiApplication* me) { frameworkDestroy(me, CQR77SpiApplication_Cleanup); }

// Also serves a start that failed halfway, when the arbiter or the link may be null.
void CQR77SpiApplication_destroyObjects(CQR77SpiApplication* me) {
    if (me == nullptr) {
        return;
    }
    CQR77SpiLink* link = me->itsCQR77SpiLink;
    CQR77ControlModeArbiter* arbiter = me->itsCQR77ControlModeArbiter;
    // Cleared first, so the getters return null while the objects are being taken down.
    me->itsCQR77SpiLink = nullptr;
    me->itsCQR77ControlModeArbiter = nullptr;
    // No more writes reach the arbiter, and what they queued is handled, so
    // it sends nothing more to the link.
    if (arbiter != nullptr) {
        CQR77ControlModeArbiter_unregisterObservers(arbiter);
        frameworkTaskWaitIdle(&arbiter->ric_task, kSpiStopWaitMs);
    }
    // then the link: its thread is what sends to the supervision and the arbiter
    CQR77SpiSupervision* supervision = CQR77SpiLink_getItsCQR77SpiSupervision(link);
    CQR77SpiLink_Destroy(link);
    CQR77SpiSupervision_Destroy(supervision);
    CQR77ControlModeArbiter_Destroy(arbiter);
}

int CQR77SpiApplication_startBehavior(CQR77SpiApplication* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

// Returns 0 when the entry was added and -1 otherwise. Register before startBehavior: a status
// already sent is not repeated for late entries.
int CQR77SpiApplication_registerCallback(CQR77SpiApplication* me, void* context, QR77ApplStatusCallback function) {
    if (me == nullptr) {
        return -1;
    }
    if (CQR77ApplCallbackEntry_addToList(&me->callbacks, context, function) != 0) {
        report(me, kErrorClassWarning, eSpiPlaceRegisterCallback);
        return -1;
    }
    return 0;
}

int CQR77SpiApplication_notifyCallbacks(CQR77SpiApplication* me, std::uint8_t status) {
    return me == nullptr ? 0 : CQR77ApplCallbackEntry_notifyList(&me->callbacks, status);
}

// Only queues the event; the state changes later in the dispatch function. The link's callback
// works the same way.
int CQR77SpiApplication_arbiterReadyCallback(void* application, std::uint8_t /*status*/) {
    return queue(static_cast<CQR77SpiApplication*>(application), evArbiterReady_Create());
}

int CQR77SpiApplication_linkReadyCallback(void* application, std::uint8_t /*status*/) {
    return queue(static_cast<CQR77SpiApplication*>(application), evSpiLinkReady_Create());
}

// Runs under startLock, including the failure callbacks. On a failed creation it reports an alarm,
// sends kSpiStatusFailed and returns with the state still Starting; an arbiter created before the
// link failed stays unstarted until destroyObjects.
void CQR77SpiApplication_createObjects(CQR77SpiApplication* me) {
    QR77ArbiterCreator createArbiter = g_arbiterCreator.load();
    QR77SpiLinkCreator createLink = g_linkCreator.load();
    me->itsCQR77ControlModeArbiter =
        createArbiter != nullptr ? createArbiter() : CQR77ControlModeArbiter_Create();
    if (me->itsCQR77ControlModeArbiter == nullptr) {
        report(me, kErrorClassAlarm, eSpiPlaceCreateArbiter);
        CQR77SpiApplication_notifyCallbacks(me, kSpiStatusFailed);
        return;
    }
    // Registered before the arbiter is started, since a ready report sent earlier would be lost
    // and Ready never reached. The same holds for the link below.
    CQR77ControlModeArbiter_registerCallback(me->itsCQR77ControlModeArbiter, me,
                                             CQR77SpiApplication_arbiterReadyCallback);
    me->itsCQR77SpiLink = createLink != nullptr ? createLink() : CQR77SpiLink_Create();
    if (me->itsCQR77SpiLink == nullptr) {
        report(me, kErrorClassAlarm, eSpiPlaceCreateLink);
        CQR77SpiApplication_notifyCallbacks(me, kSpiStatusFailed);
        return;
    }
    CQR77SpiLink_registerCallback(me->itsCQR77SpiLink, me, CQR77SpiApplication_linkReadyCallback);
    // Both directions are set before either object starts, so each already knows its partner when
    // it begins to run.
    CQR77ControlModeArbiter_setItsCQR77SpiLink(me->itsCQR77ControlModeArbiter, me->itsCQR77SpiLink);
    CQR77SpiLink_setItsCQR77ControlModeArbiter(me->itsCQR77SpiLink, me->itsCQR77ControlModeArbiter);
    CQR77SpiLink_startBehavior(me->itsCQR77SpiLink);
    CQR77ControlModeArbiter_startBehavior(me->itsCQR77ControlModeArbiter);
    CLoggingManager_logEvent(me->itsCLoggingManager, kTraceSpiApplicationStarted, 0, 0);
}

// Compares with the exact state: after the arbiter has reported, asking for Starting gives 0. A
// null object is in no state.
int CQR77SpiApplication_isIn(const CQR77SpiApplication* me, QR77SpiApplicationState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

// Null before the start, after a failed creation and after destroyObjects. The object still
// belongs to the application, so the pointer must not be used beyond destroyObjects.
CQR77ControlModeArbiter* CQR77SpiApplication_getItsCQR77ControlModeArbiter(const CQR77SpiApplication* me) {
    return me == nullptr ? nullptr : me->itsCQR77ControlModeArbiter;
}
CQR77SpiLink* CQR77SpiApplication_getItsCQR77SpiLink(const CQR77SpiApplication* me) {
    return me == nullptr ? nullptr : me->itsCQR77SpiLink;
}
CQR77SafeModeHandler* CQR77SpiApplication_getItsCQR77SafeModeHandler(const CQR77SpiApplication* me) {
    return me == nullptr ? nullptr : me->itsCQR77SafeModeHandler;
}

// Takes effect at the next createObjects, so call it before startBehavior; objects that already
// exist are not replaced. Passing null restores the normal creation.
void CQR77SpiApplication_setCreators(QR77ArbiterCreator arbiterCreator, QR77SpiLinkCreator linkCreator) {
    g_arbiterCreator.store(arbiterCreator);
    g_linkCreator.store(linkCreator);
}
