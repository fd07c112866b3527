/*
 * Supervises one time-out with a small state machine that moves between idle and supervising until
 * it is terminated. The public calls only create an event and queue it;
 * watchdogClientDispatchEvent handles it later, and is where the timer is started and cancelled. A
 * client must be created and put through startBehavior before a start event can take effect. An
 * event that does not fit the current state is returned as not consumed and changes nothing.
 */
#include "system/startup/CWatchdogClient.h"

#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"

namespace {

constexpr int kTimeoutTimerId = 1;

void startTimer(CWatchdogClient* me) {
    frameworkScheduleTimeout(&me->ric_task, static_cast<long>(me->timeoutMs), kTimeoutTimerId, &me->ric_reactive);
}

void cancelTimer(CWatchdogClient* me) { frameworkCancelTimeout(&me->ric_task, kTimeoutTimerId, &me->ric_reactive); }

int watchdogClientDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CWatchdogClient*>(owner);
    switch (id) {
    case evWdClientStart_id:
        // A start is taken in idle only. While supervising, it leaves the running timer and the
        // old time-out in place, so a new time-out needs a suspend first.
        if (me->rootState == eWatchdogClientIdle) {
            auto* ev = reinterpret_cast<evWdClientStart*>(frameworkCurrentEvent(&me->ric_reactive));
            me->timeoutMs = static_cast<std::uint32_t>(ev->timeoutMs);
            startTimer(me);
            me->rootState = eWatchdogClientSupervising;
            return eventConsumed;
        }
        break;
    case evWdClientTrigger_id:
        if (me->rootState == eWatchdogClientSupervising) {
            // The old timer goes first, since both use the same timer id. With a time-out of 1000
            // ms, a trigger handled after 900 ms moves the expiry to 1900 ms.
            cancelTimer(me);
            startTimer(me);
            return eventConsumed;
        }
        break;
    case evWdClientSuspend_id:
        if (me->rootState == eWatchdogClientSupervising) {
            cancelTimer(me);
            me->rootState = eWatchdogClientIdle;
            return eventConsumed;
        }
        break;
    case RiC_TIMEOUT_EVENT_ID:
        // The state check drops a time-out event that is dispatched after a suspend, so the
        // callback is not run for a client that is already idle.
        if (me->rootState == eWatchdogClientSupervising &&
            frameworkCurrentTimeoutId(&me->ric_reactive) == kTimeoutTimerId) {
            // Idle is set before the callback runs, so a start event queued from the callback
            // finds the state it needs.
            me->rootState = eWatchdogClientIdle;
            if (me->callback != nullptr) {
                me->callback(me->owner, me->id);
            }
            return eventConsumed;
        }
        break;
    case evWdClientTerminate_id:
        // Neither state matches once terminated, so a second terminate is not consumed.
        if (me->rootState == eWatchdogClientIdle || me->rootState == eWatchdogClientSupervising) {
            if (me->rootState == eWatchdogClientSupervising) {
                cancelTimer(me);
            }
            me->rootState = eWatchdogClientTerminated;
            frameworkSetTerminate(&me->ric_reactive);
            return eventConsumed;
        }
        break;
    default:
        break;
    }
    return eventNotConsumed;
}

void watchdogClientInitialTransition(void* owner) { static_cast<CWatchdogClient*>(owner)->rootState = eWatchdogClientIdle; }

void CWatchdogClient_Cleanup(CWatchdogClient* me) {
    // Reverse order of CWatchdogClient_Create: the reactive part was initialised with a pointer to
    // the task, so it is cleaned up first.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->owner = nullptr;
    me->callback = nullptr;
}

const RiCReactiveVtbl kWatchdogClientVtbl =
    frameworkReactiveTable<watchdogClientDispatchEvent, watchdogClientInitialTransition, CWatchdogClient_Destroy,
                           CWatchdogClient_Cleanup>;

int sendTo(CWatchdogClient* me, CModelEvent* event) {
    // ric_reactive is not the first member, so taking its address from a null client would not
    // give null. The result is 0 even if the event could not be created.
    frameworkSendEvent(me == nullptr ? nullptr : &me->ric_reactive, event, nullptr);
    return 0;
}

}  // namespace

CWatchdogClient* CWatchdogClient_Create(std::uint32_t id, CSoftwareWatchdog* owner, WatchdogClientTimeoutFkt callback) {
    auto* me = static_cast<CWatchdogClient*>(frameworkAlloc(sizeof(CWatchdogClient)));
    if (me == nullptr) {
        return nullptr;
    }
    me->id = id;
    me->owner = owner;
    me->callback = callback;
    me->rootState = eWatchdogClientNone;
    // On failure only the memory is released, because the reactive part is not initialised yet and
    // CWatchdogClient_Cleanup would touch it.
    if (frameworkTaskInitEx(&me->ric_task, "CWatchdogClient", 0, 0, 0) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kWatchdogClientVtbl);
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

void CWatchdogClient_Destroy(CWatchdogClient* me) { frameworkDestroy(me, CWatchdogClient_Cleanup); }

int CWatchdogClient_startBehavior(CWatchdogClient* me) {
    int started = frameworkStartBehavior(&me->ric_reactive);
    // The thread runs only if the behaviour started; any other result goes back to the caller with
    // the task not started.
    if (started == 1) {
        frameworkTaskStart(&me->ric_task);
    }
    return started;
}

int CWatchdogClient_start(CWatchdogClient* me, std::uint32_t timeoutMs) {
    evWdClientStart* event = evWdClientStart_Create(static_cast<std::int32_t>(timeoutMs));
    return sendTo(me, event == nullptr ? nullptr : &event->ric_event);
}

int CWatchdogClient_suspend(CWatchdogClient* me) {
    evWdClientSuspend* event = evWdClientSuspend_Create();
    return sendTo(me, event == nullptr ? nullptr : &event->ric_event);
}

int CWatchdogClient_trigger(CWatchdogClient* me) {
    evWdClientTrigger* event = evWdClientTrigger_Create();
    return sendTo(me, event == nullptr ? nullptr : &event->ric_event);
}

int CWatchdogClient_terminate(CWatchdogClient* me) {
    evWdClientTerminate* event = evWdClientTerminate_Create();
    return sendTo(me, event == nullptr ? nullptr : &event->ric_event);
}
