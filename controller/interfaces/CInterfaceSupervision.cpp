/*
 * Runs a small state machine with one time-out on its own thread and keeps track of the alarm it
 * has reported. The public calls either store an atomic value or queue an event, and
 * supervisionDispatch takes the events one at a time, so state, alarmActive and alarmSource need
 * no lock. A start event schedules the time-out, a retrigger replaces it, and an expiry goes
 * through timedOut, which schedules the next one. Callback, time and interface id are best set
 * before start, since the values stored at that moment are the ones used.
 */
#include "interfaces/CInterfaceSupervision.h"

#include <new>

#include "framework/FrameworkActiveObject.h"
#include "interfaces/InterfaceDefs.h"
#include "base/ModelEvents.h"
#include "system/errors/CErrorHandler.h"

namespace {

// Retriggers come with every request of the interface in control.
constexpr int kSupervisionQueueLength = 32;

void scheduleTimeout(CInterfaceSupervision* me) {
    frameworkScheduleTimeout(&me->ric_task, me->supervisionTime.load(), kSupervisionTimeoutId, &me->ric_reactive);
}

void cancelTimeout(CInterfaceSupervision* me) {
    frameworkCancelTimeout(&me->ric_task, kSupervisionTimeoutId, &me->ric_reactive);
}

// The current id is withdrawn even when no alarm is noted here. With an alarm reported for id 3
// and the id since set to 5, a retrigger withdraws 5 first and then 3.
void withdrawAlarm(CInterfaceSupervision* me) {
    const std::uint8_t id = me->interfaceId.load();
    CErrorHandler_unreportError(me->itsErrorHandler, kErrorClassAlarm, kErrorInterfaceSupervision, 0, id);
    // An alarm raised for an interface that has lost control since goes as well.
    if (me->alarmActive != 0 && me->alarmSource != id) {
        CErrorHandler_unreportError(me->itsErrorHandler, kErrorClassAlarm, kErrorInterfaceSupervision, 0,
                                    me->alarmSource);
    }
    me->alarmActive = 0;
}

void timedOut(CInterfaceSupervision* me) {
    // The alarm names the interface that was supervised when the time ran out.
    const std::uint8_t id = me->interfaceId.load();
    cancelTimeout(me);
    // The callback runs on this thread and before the report. It may set another interface id,
    // which is why id was copied first. Its return value is not used.
    InterfaceSupervisionCallback callback = me->timeoutCallback.load();
    void* context = me->callbackContext.load();
    if (callback != nullptr && context != nullptr) {
        callback(context);
    }
    CErrorHandler_reportError(me->itsErrorHandler, kErrorClassAlarm, kErrorInterfaceSupervision, 0, id);
    me->alarmActive = 1;
    me->alarmSource = id;
    // Without a retrigger, callback and report therefore repeat after each further supervision
    // time until a stop event is taken.
    scheduleTimeout(me);
}

int supervisionDispatch(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CInterfaceSupervision*>(owner);
    // A retrigger taken while stopped is not consumed: it neither schedules a time-out nor
    // withdraws an alarm.
    if (me->state == eSupervisionStopped) {
        if (eventId != evSupervisionStart_id) {
            return eventNotConsumed;
        }
        scheduleTimeout(me);
        me->state = eSupervisionRunning;
        return eventConsumed;
    }
    // A start event taken while running ends in the default branch and leaves the pending time-out
    // as it is.
    switch (eventId) {
    // Stopping does not withdraw a reported alarm. It stays noted in alarmActive, so a retrigger
    // after the next start withdraws it.
    case evSupervisionStop_id:
        cancelTimeout(me);
        me->state = eSupervisionStopped;
        return eventConsumed;
    case evSupervisionRetrigger_id:
        // The pending time-out has to go before a new one is scheduled, or the old one would still
        // expire at its earlier time.
        cancelTimeout(me);
        withdrawAlarm(me);
        scheduleTimeout(me);
        return eventConsumed;
    case RiC_TIMEOUT_EVENT_ID:
        if (frameworkCurrentTimeoutId(&me->ric_reactive) != kSupervisionTimeoutId) {
            return eventNotConsumed;
        }
        timedOut(me);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void supervisionInitial(void* owner) { static_cast<CInterfaceSupervision*>(owner)->state = eSupervisionStopped; }
const RiCReactiveVtbl kSupervisionVtbl =
    frameworkReactiveTable<supervisionDispatch, supervisionInitial, CInterfaceSupervision_Destroy,
                           CInterfaceSupervision_Cleanup, frameworkFreeConstructed<CInterfaceSupervision>>;

template <typename Event>
void send(CInterfaceSupervision* me, Event* event) {
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, me);
    }
}

}  // namespace

CInterfaceSupervision* CInterfaceSupervision_Create(int /*argument*/) {
    void* memory = frameworkAlloc(sizeof(CInterfaceSupervision));
    if (memory == nullptr) {
        return nullptr;
    }
    // Placement new begins the lifetime of the atomics in the raw memory; frameworkFreeConstructed
    // is the matching release.
    auto* me = new (memory) CInterfaceSupervision();
    if (CInterfaceSupervision_Init(me) == 0) {
        frameworkFreeConstructed<CInterfaceSupervision>(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

// Returns 1 on success and 0 on failure. A failure of the second step undoes the first, so Create
// only has to free the memory.
int CInterfaceSupervision_Init(CInterfaceSupervision* me) {
    if (frameworkTaskInitEx(&me->ric_task, "IfcSupervision", 0, 0, kSupervisionQueueLength) != 1) {
        return 0;
    }
    if (frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kSupervisionVtbl) != 1) {
        frameworkTaskCleanup(&me->ric_task);
        return 0;
    }
    me->timeoutCallback.store(nullptr);
    me->callbackContext.store(nullptr);
    me->interfaceId.store(0);
    me->supervisionTime.store(0);
    me->itsErrorHandler = CErrorHandler_getInstance();
    me->state = eSupervisionStopped;
    me->alarmActive = 0;
    me->alarmSource = 0;
    return 1;
}

void CInterfaceSupervision_Cleanup(CInterfaceSupervision* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsErrorHandler = nullptr;
}

void CInterfaceSupervision_Destroy(CInterfaceSupervision* me) {
    if (me == nullptr) {
        return;
    }
    CInterfaceSupervision_Cleanup(me);
    frameworkFreeConstructed<CInterfaceSupervision>(me);
}

void CInterfaceSupervision_setTimeoutCallback(CInterfaceSupervision* me, InterfaceSupervisionCallback function,
                                              void* context) {
    if (me == nullptr) {
        return;
    }
    // The context goes in before the function because timedOut loads them the other way round: a
    // first callback it sees already has its context.
    me->callbackContext.store(context);
    me->timeoutCallback.store(function);
}

int CInterfaceSupervision_startBehavior(CInterfaceSupervision* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

void CInterfaceSupervision_setSupervisionTime(CInterfaceSupervision* me, std::uint16_t timeMs) {
    if (me != nullptr) {
        me->supervisionTime.store(timeMs);
    }
}

void CInterfaceSupervision_setInterfaceId(CInterfaceSupervision* me, std::uint8_t interfaceId) {
    if (me != nullptr) {
        me->interfaceId.store(interfaceId);
    }
}

void CInterfaceSupervision_start(CInterfaceSupervision* me) {
    if (me != nullptr) {
        send(me, evSupervisionStart_Create());
    }
}

void CInterfaceSupervision_stop(CInterfaceSupervision* me) {
    if (me != nullptr) {
        send(me, evSupervisionStop_Create());
    }
}

void CInterfaceSupervision_retrigger(CInterfaceSupervision* me) {
    if (me != nullptr) {
        send(me, evSupervisionRetrigger_Create());
    }
}
