/*
 * Runs a three-state watch over incoming Profibus data as an active object. dataReceived only
 * queues an event; the dispatch function later takes it, or a timer expiry, and moves rootState
 * while helpers update the status parameter, the alarm and control access. Init must come before
 * startBehavior, because it fetches the singletons that each transition uses and startBehavior
 * runs the initial transition that arms the first timer. rootState is atomic, so isIn can read it
 * from other threads while transitions are under way.
 */
#include "generator/profibus/CQR77ProfibusSupervision.h"

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "interfaces/CInterfaceManager.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/startup/CSoftwareWatchdog.h"

namespace {

void trace(CQR77ProfibusSupervision* me, std::uint32_t code) { CLoggingManager_logEvent(me->itsCLoggingManager, code, 1, 0); }

// The name appears only in the console line; the error handler gets just the result code. Callers
// carry on afterwards, so a failed parameter access never blocks a state change.
void accessFailed(CQR77ProfibusSupervision* me, const char* name, int result) {
    std::printf("parameter '%s' has any error %i\n", name, result);
    CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
}

// status is a by-value copy, so its address can be handed over as a one-byte value. The name only
// labels a failed write.
void writeStatus(CQR77ProfibusSupervision* me, std::uint8_t status, const char* name) {
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamProfibusConnectionStatus,
                                                  kParamSubindex, &status, sizeof status);
    if (result != 0) {
        accessFailed(me, name, result);
    }
}

// The Profibus interface id from 5114; false when unreadable (reported).
bool interfaceId(CQR77ProfibusSupervision* me, std::uint8_t* id) {
    const int result =
        CParameterManager_getValue(me->itsCParameterManager, kParamPbInterfaceId, kParamSubindex, id, sizeof *id);
    if (result != 0) {
        accessFailed(me, "status", result);
        return false;
    }
    return true;
}

void warn(CQR77ProfibusSupervision* me, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                              place);
}

// Shared by both timeout paths. The state is stored first, so isIn already answers ConnectionLost
// while the alarm, the status write and the release are still being carried out.
void connectionLost(CQR77ProfibusSupervision* me) {
    me->rootState.store(ePbSupervisionConnectionLost);
    trace(me, kTracePbSupervisionLost);
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorConnectionLost, kSoftwareFaultValue,
                              ePbPlaceConnectionLost);
    writeStatus(me, 0, "profibusStatus");
    std::uint8_t id = 0;
    // The checks short-circuit: an unreadable id skips the rest, and control held by a different
    // interface is left alone. The warning is raised only when a release was really tried and
    // returned non-zero.
    if (interfaceId(me, &id) && CInterfaceManager_getControllingInterface(CInterfaceManager_getInstance()) == id &&
        CInterfaceManager_releaseControl(CInterfaceManager_getInstance(), id) != 0) {
        warn(me, ePbPlaceReleaseControl);
    }
}

// Leaves rootState at ConnectionLost; the caller must follow with enterConnected to change the
// state and arm the timer. The alarm is withdrawn with the same class, number, value and place
// that connectionLost raised it with.
void connectionReturned(CQR77ProfibusSupervision* me) {
    CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorConnectionLost, kSoftwareFaultValue,
                                ePbPlaceConnectionLost);
    writeStatus(me, kProfibusConnected, "profibusConnStatus");
    std::uint8_t id = 0;
    // No check of who holds control at present: the request is made whenever the id is readable. A
    // refusal costs only a warning, and the connection still counts as returned.
    if (interfaceId(me, &id) && CInterfaceManager_requestControl(CInterfaceManager_getInstance(), id) != 0) {
        warn(me, ePbPlaceRequestControl);
    }
    trace(me, kTracePbSupervisionContact);
}

// Serves first entry and every later package alike. A caller coming from a state with a running
// timer cancels it first. Example: data at 0 s arms expiry for 10 s; data at 4 s cancels that and
// arms a new one for 14 s.
void enterConnected(CQR77ProfibusSupervision* me) {
    me->rootState.store(ePbSupervisionConnected);
    frameworkScheduleTimeout(&me->ric_task, kPbSupervisionTimeoutMs, kPbConnectedTimerId, &me->ric_reactive);
}

int qr77ProfibusSupervisionDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77ProfibusSupervision*>(owner);
    // Events other than timeouts get -1, which matches neither timer id (1 or 2). Comparing ids
    // per state also means that a timer 1 expiry arriving in Connected is not consumed instead of
    // being taken for a loss.
    const int timeoutId = id == RiC_TIMEOUT_EVENT_ID ? frameworkCurrentTimeoutId(&me->ric_reactive) : -1;
    switch (me->rootState.load()) {
    case ePbSupervisionWaitingForData:
        if (timeoutId == kPbWaitingTimerId) {
            frameworkCancelTimeout(&me->ric_task, kPbWaitingTimerId, &me->ric_reactive);
            trace(me, kTracePbSupervisionContact);
            connectionLost(me);
            return eventConsumed;
        }
        if (id == evPbDataReceived_id) {
            frameworkCancelTimeout(&me->ric_task, kPbWaitingTimerId, &me->ric_reactive);
            trace(me, kTracePbSupervisionContact);
            CQR77ProfibusSupervision_setConnected(me);
            enterConnected(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePbSupervisionConnected:
        if (timeoutId == kPbConnectedTimerId) {
            frameworkCancelTimeout(&me->ric_task, kPbConnectedTimerId, &me->ric_reactive);
            // Runs before connectionLost, so the reset is requested while rootState is still
            // Connected and the alarm is not yet raised. With watchdogActive 0 this returns at
            // once and only the loss handling follows.
            CQR77ProfibusSupervision_resetIfWatchdogActive(me);
            connectionLost(me);
            return eventConsumed;
        }
        if (id == evPbDataReceived_id) {
            frameworkCancelTimeout(&me->ric_task, kPbConnectedTimerId, &me->ric_reactive);
            enterConnected(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case ePbSupervisionConnectionLost:
        // No timer is cancelled here because none is armed in this state: it is entered on an
        // expiry and connectionLost schedules nothing. The object therefore stays here until data
        // arrives, and the alarm is raised once per loss.
        if (id == evPbDataReceived_id) {
            connectionReturned(me);
            enterConnected(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

// Arms timer 1 so that a master that never sends anything is noticed too: without it
// WaitingForData could be left only by data.
void qr77ProfibusSupervisionInitialTransition(void* owner) {
    auto* me = static_cast<CQR77ProfibusSupervision*>(owner);
    me->rootState.store(ePbSupervisionWaitingForData);
    trace(me, kTracePbSupervisionStarted);
    frameworkScheduleTimeout(&me->ric_task, kPbSupervisionTimeoutMs, kPbWaitingTimerId, &me->ric_reactive);
}

// Both callbacks cast their owner pointer back to CQR77ProfibusSupervision, so this table fits
// only a reactive part initialised with such an object, as Init does.
const RiCReactiveVtbl kQR77ProfibusSupervisionVtbl =
    frameworkReactiveTable<qr77ProfibusSupervisionDispatchEvent, qr77ProfibusSupervisionInitialTransition,
                           CQR77ProfibusSupervision_Destroy, CQR77ProfibusSupervision_Cleanup>;

}  // namespace

CQR77ProfibusSupervision* CQR77ProfibusSupervision_Create(void* /*unused*/) {
    return frameworkCreate(CQR77ProfibusSupervision_Init);
}

void CQR77ProfibusSupervision_Init(CQR77ProfibusSupervision* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77ProfibusSupervision", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77ProfibusSupervisionVtbl);
    me->watchdogActive = 0;
    // Until the initial transition runs, dispatch falls into its default branch and consumes
    // nothing.
    me->rootState.store(ePbSupervisionNone);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCSoftwareWatchdog = CSoftwareWatchdog_getInstance();
    // Read into a local so that a failed read leaves watchdogActive at the 0 set above, meaning no
    // reset on a loss. The singletons are fetched earlier because both the read and accessFailed
    // use them.
    std::uint8_t active = 0;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamPbActivateWatchdog, kParamSubindex,
                                                  &active, sizeof active);
    if (result == 0) {
        me->watchdogActive = active;
    } else {
        accessFailed(me, "watchdogActive", result);
    }
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbSupervisionCreated, 0, 0);
}

// The framework parts go first, since event handling uses the pointers cleared below. The
// singletons themselves are not destroyed.
void CQR77ProfibusSupervision_Cleanup(CQR77ProfibusSupervision* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCSoftwareWatchdog = nullptr;
}

void CQR77ProfibusSupervision_Destroy(CQR77ProfibusSupervision* me) {
    frameworkDestroy(me, CQR77ProfibusSupervision_Cleanup);
}

int CQR77ProfibusSupervision_startBehavior(CQR77ProfibusSupervision* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// Returns once the event is handed to the framework, so isIn may still report the old state right
// afterwards. If the event cannot be created, null is passed on and the framework's send result is
// returned.
int CQR77ProfibusSupervision_dataReceived(CQR77ProfibusSupervision* me, void* sender) {
    if (me == nullptr) {
        return 0;
    }
    evPbDataReceived* event = evPbDataReceived_Create();
    return frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, sender);
}

// Used for the first data after the start; unlike connectionReturned it requests no control
// access. The alarm is withdrawn even though this object has not raised it since starting.
void CQR77ProfibusSupervision_setConnected(CQR77ProfibusSupervision* me) {
    writeStatus(me, kProfibusConnected, "profibusConnStatus");
    CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorConnectionLost, kSoftwareFaultValue,
                                ePbPlaceConnectionLost);
}

void CQR77ProfibusSupervision_resetIfWatchdogActive(CQR77ProfibusSupervision* me) {
    if (me->watchdogActive == 0) {
        return;
    }
    // Logged before the reset is requested, so the trace entry does not depend on that call
    // returning.
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbWatchdogReset, 1, 0);
    CSoftwareWatchdog_controlledSoftwareReset(me->itsCSoftwareWatchdog);
}

// A null object yields 0 for every state, including ePbSupervisionNone, which an initialised but
// unstarted object answers with 1.
int CQR77ProfibusSupervision_isIn(const CQR77ProfibusSupervision* me, ProfibusSupervisionState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

CErrorHandler* CQR77ProfibusSupervision_getItsCErrorHandler(const CQR77ProfibusSupervision* me) {
    return me->itsCErrorHandler;
}
// This and the other setters replace a plain pointer without locking or taking ownership.
// Transitions read these pointers on the supervision's thread, so replace them after Init, which
// overwrites them, and before startBehavior.
void CQR77ProfibusSupervision_setItsCErrorHandler(CQR77ProfibusSupervision* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CLoggingManager* CQR77ProfibusSupervision_getItsCLoggingManager(const CQR77ProfibusSupervision* me) {
    return me->itsCLoggingManager;
}
void CQR77ProfibusSupervision_setItsCLoggingManager(CQR77ProfibusSupervision* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77ProfibusSupervision_getItsCParameterManager(const CQR77ProfibusSupervision* me) {
    return me->itsCParameterManager;
}
void CQR77ProfibusSupervision_setItsCParameterManager(CQR77ProfibusSupervision* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
CSoftwareWatchdog* CQR77ProfibusSupervision_getItsCSoftwareWatchdog(const CQR77ProfibusSupervision* me) {
    return me->itsCSoftwareWatchdog;
}
void CQR77ProfibusSupervision_setItsCSoftwareWatchdog(CQR77ProfibusSupervision* me, CSoftwareWatchdog* watchdog) {
    me->itsCSoftwareWatchdog = watchdog;
}
