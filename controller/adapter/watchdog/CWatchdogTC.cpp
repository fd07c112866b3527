/*
 * Supervises one caller's key with a timer that must expire twice without a trigger in between
 * before the client counts as expired. Trigger and terminate requests are queued to the client's
 * own thread, where the dispatcher changes the status and the state. The state is atomic because
 * the watchdog device reads it from another thread. After a terminate request the client frees
 * itself through the framework, so the sender must drop its pointer.
 */
#include "adapter/watchdog/CWatchdogTC.h"

#include "adapter/core/AdapterPrint.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"

namespace {

constexpr int kTimeoutTimerId = 1;

void startTimer(CWatchdogTC* me) {
    frameworkScheduleTimeout(&me->task, static_cast<long>(me->timeoutMs), kTimeoutTimerId, &me->reactive);
}

void cancelTimer(CWatchdogTC* me) { frameworkCancelTimeout(&me->task, kTimeoutTimerId, &me->reactive); }

// With a time-out of 1000 ms, a client created at 0 and triggered at 400 has its timer restarted.
// At 1400 the status drops from 0 to -1, and at 2400 the state becomes expired. A trigger at 2000
// would have set the status back to 0 and moved the expiry to 4000.
int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CWatchdogTC*>(owner);
    const int state = me->rootState.load();
    switch (id) {
    case evDevTrigger_id:
        if (state == eWatchdogTCSupervising) {
            me->status = 0;
            // The pending timeout is cancelled before a new one is armed, so the client gets a
            // full period and only one timer is outstanding.
            cancelTimer(me);
            startTimer(me);
            return eventConsumed;
        }
        if (state == eWatchdogTCExpired) {
            me->status = 0;
            // No cancel is needed here, because the timer was not armed again when the client
            // expired.
            startTimer(me);
            me->rootState = eWatchdogTCSupervising;
            return eventConsumed;
        }
        break;
    case RiC_TIMEOUT_EVENT_ID:
        if (state == eWatchdogTCSupervising && frameworkCurrentTimeoutId(&me->reactive) == kTimeoutTimerId) {
            if (me->status == 0) {
                me->status = -1;
                startTimer(me);
            } else {
                // The timer is left off, so the client stays expired until a trigger or a
                // terminate arrives.
                me->rootState = eWatchdogTCExpired;
            }
            return eventConsumed;
        }
        break;
    case evDevTerminate_id:
        if (state == eWatchdogTCSupervising || state == eWatchdogTCExpired) {
            if (state == eWatchdogTCSupervising) {
                cancelTimer(me);
            }
            me->rootState = eWatchdogTCTerminated;
            frameworkSetTerminate(&me->reactive);
            return eventConsumed;
        }
        break;
    default:
        break;
    }
    return eventNotConsumed;
}

// Starting with status -1 means the first timeout already expires a client that nobody has
// triggered.
void initialTransition(void* owner) {
    auto* me = static_cast<CWatchdogTC*>(owner);
    me->status = -1;
    startTimer(me);
    me->rootState = eWatchdogTCSupervising;
}

void CWatchdogTC_Cleanup(CWatchdogTC* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
}

// Unlike the device's table, this one names a destroy function, which lets the framework free a
// client whose statechart has terminated.
const RiCReactiveVtbl kVtbl =
    frameworkReactiveTable<dispatchEvent, initialTransition, CWatchdogTC_Destroy, CWatchdogTC_Cleanup>;

// A null client refuses the event, which the framework then destroys.
int sendTo(CWatchdogTC* me, CModelEvent* event) {
    return frameworkSendEvent(me == nullptr ? nullptr : &me->reactive, event, nullptr);
}

}  // namespace

CWatchdogTC* CWatchdogTC_Create(std::uintptr_t key, std::uint32_t timeoutMs) {
    auto* me = static_cast<CWatchdogTC*>(frameworkAlloc(sizeof(CWatchdogTC)));
    if (me == nullptr) {
        return nullptr;
    }
    me->key = key;
    me->timeoutMs = timeoutMs;
    me->status = -1;
    me->rootState = eWatchdogTCNone;
    if (frameworkTaskInitEx(&me->task, "CWatchdogTC", 0, 0, 0) == 0) {
        // The reactive part is not initialised yet, so the memory is simply freed; the later
        // failure path goes through the full destroy.
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    if (frameworkStartBehavior(&me->reactive) != 1 || frameworkTaskStart(&me->task) != 1) {
        adapterPrint("%s: Error: CWatchdogTC_startBehavior() failed\n", "Init");
        CWatchdogTC_Destroy(me);
        return nullptr;
    }
    return me;
}

void CWatchdogTC_Destroy(CWatchdogTC* me) { frameworkDestroy(me, CWatchdogTC_Cleanup); }

// Returns once the event is queued. An expired client therefore keeps reporting that it is not
// supervising until its own thread has handled the trigger.
int CWatchdogTC_trigger(CWatchdogTC* me) {
    evDevTrigger* event = evDevTrigger_Create();
    return sendTo(me, event == nullptr ? nullptr : &event->ric_event);
}

int CWatchdogTC_terminate(CWatchdogTC* me) {
    evDevTerminate* event = evDevTerminate_Create();
    return sendTo(me, event == nullptr ? nullptr : &event->ric_event);
}

// Besides an expired client, a null, not yet started or terminated one also gives false.
bool CWatchdogTC_isSupervising(const CWatchdogTC* me) {
    return me != nullptr && me->rootState.load() == eWatchdogTCSupervising;
}
