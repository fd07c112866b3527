/*
 * Turns the alives of a connection into a status parameter and an alarm: when none comes for the
 * supervision time, the alarm is raised and status 0 written, and the next alive takes both back.
 * sendAlive runs in the caller's thread and either just notes the time or queues evSpiAlive; the
 * dispatch function does the reporting on the object's own thread. Besides the event queue, the
 * two sides share the atomics rootState and lastAliveMs, and the order in which each side writes
 * one and reads the other keeps an alive from being missed. Init has to run before startBehavior,
 * which arms the first timer.
 */
#include "generator/CQR77SpiSupervision.h"

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

constexpr std::uint32_t kConnectionLostValue = 1;

void trace(CQR77SpiSupervision* me, std::uint32_t code, std::int32_t value1) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, value1, 0);
}

// A refused write is printed and passed on to the error handler but not returned, so the change of
// state under way goes on regardless.
void writeStatus(CQR77SpiSupervision* me, std::uint8_t status) {
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamSpiConnectionStatus, 1, &status,
                                                  sizeof status);
    if (result != 0) {
        std::printf("parameter 'spiConnStatus' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
}

void reportLost(CQR77SpiSupervision* me) {
    trace(me, kTraceSpiConnectionLost, 1);
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorConnectionLost, kConnectionLostValue,
                              eSpiPlaceSupervision);
    writeStatus(me, 0);
}

// The connected state's 5 s run from the last alive: an alive only notes
// its time, and the timer, when it expires, sleeps on for the rest or
// declares the connection lost (one timer per 5 s instead of a cancel and
// an arm per alive).
void enterConnected(CQR77SpiSupervision* me) {
    // No other timer of this object is pending at this point: Starting cancels its own first, and
    // Lost has none.
    me->rootState.store(eSpiSupervisionConnected);
    me->lastAliveMs = frameworkNowMs();
    frameworkScheduleTimeout(&me->ric_task, kSpiSupervisionTimeoutMs, kSpiConnectedTimeoutId, &me->ric_reactive);
}

// Milliseconds of the connected state's time left since the last alive, 0 when over.
long connectedTimeLeft(const CQR77SpiSupervision* me) {
    // The clock is read before the alive time, so the link can store a newer time in between and
    // last may exceed now. That counts as no silence, where an unsigned subtraction would wrap to
    // a huge number and look like a time-out. With 5000 ms allowed, an alive 2000 ms ago leaves
    // 3000, and one exactly 5000 ms ago leaves 0.
    const std::uint64_t now = frameworkNowMs();
    const std::uint64_t last = me->lastAliveMs.load();
    const std::uint64_t silent = now > last ? now - last : 0;
    return silent >= static_cast<std::uint64_t>(kSpiSupervisionTimeoutMs)
               ? 0
               : kSpiSupervisionTimeoutMs - static_cast<long>(silent);
}

int qr77SpiSupervisionDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SpiSupervision*>(owner);
    // The -1 matches neither timer id, so an ordinary event falls through the time-out tests
    // below.
    const int timeoutId = id == RiC_TIMEOUT_EVENT_ID ? frameworkCurrentTimeoutId(&me->ric_reactive) : -1;
    switch (me->rootState.load()) {
    case eSpiSupervisionStarting:
        if (timeoutId == kSpiStartingTimeoutId) {
            frameworkCancelTimeout(&me->ric_task, kSpiStartingTimeoutId, &me->ric_reactive);
            trace(me, kTraceSpiConnected, 1);
            reportLost(me);
            me->rootState.store(eSpiSupervisionLost);
            return eventConsumed;
        }
        if (id == evSpiAlive_id) {
            // Left running, the start timer would expire in Connected and be turned away there, as
            // its id is not that state's.
            frameworkCancelTimeout(&me->ric_task, kSpiStartingTimeoutId, &me->ric_reactive);
            trace(me, kTraceSpiConnected, 1);
            CQR77SpiSupervision_setConnected(me);
            enterConnected(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSpiSupervisionConnected:
        if (timeoutId == kSpiConnectedTimeoutId) {
            // Alives since the timer was armed have only moved lastAliveMs, so an expiry alone
            // proves nothing. Entered at 0 with the last alive at 3000, the expiry at 5000 finds
            // 3000 ms left and sleeps on until 8000.
            long left = connectedTimeLeft(me);
            if (left == 0) {
                // Lost from here on, so that an alive noted from now on is
                // queued; one noted just before shows in the second look
                me->rootState.store(eSpiSupervisionLost);
                // The sender stores its time and then reads the state; here the state is stored
                // and then the time read. With sequentially consistent atomics at least one side
                // sees the other: the link finds Lost and queues an event, or this look finds the
                // new time.
                left = connectedTimeLeft(me);
                if (left > 0) {
                    // An alive that saw Lost in the meantime has queued its event as well;
                    // Connected accepts it below and merely notes the time again.
                    me->rootState.store(eSpiSupervisionConnected);
                }
            }
            if (left > 0) {
                frameworkScheduleTimeout(&me->ric_task, left, kSpiConnectedTimeoutId, &me->ric_reactive);
                return eventConsumed;
            }
            reportLost(me);
            return eventConsumed;
        }
        if (id == evSpiAlive_id) {
            me->lastAliveMs = frameworkNowMs();
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSpiSupervisionLost:
        // No timer runs in Lost, so only an alive leads out, and a long outage is reported once.
        if (id == evSpiAlive_id) {
            CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorConnectionLost,
                                        kConnectionLostValue, eSpiPlaceSupervision);
            writeStatus(me, 1);
            trace(me, kTraceSpiConnected, 1);
            enterConnected(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

void qr77SpiSupervisionInitialTransition(void* owner) {
    auto* me = static_cast<CQR77SpiSupervision*>(owner);
    // Set before the timer is armed, so that the expiry finds the one state that accepts this id.
    me->rootState.store(eSpiSupervisionStarting);
    trace(me, kTraceSpiSupervisionStarted, 1);
    frameworkScheduleTimeout(&me->ric_task, kSpiSupervisionTimeoutMs, kSpiStartingTimeoutId, &me->ric_reactive);
}

// One table serves all instances; the owner pointer given to frameworkReactiveInit tells the
// functions which object is meant.
const RiCReactiveVtbl kQR77SpiSupervisionVtbl =
    frameworkReactiveTable<qr77SpiSupervisionDispatchEvent, qr77SpiSupervisionInitialTransition,
                           CQR77SpiSupervision_Destroy, CQR77SpiSupervision_Cleanup>;

}  // namespace

CQR77SpiSupervision* CQR77SpiSupervision_Create(void) {
    auto* me = static_cast<CQR77SpiSupervision*>(frameworkAlloc(sizeof(CQR77SpiSupervision)));
    if (me != nullptr) {
        CQR77SpiSupervision_Init(me);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CQR77SpiSupervision_Init(CQR77SpiSupervision* me) {
    // The task is set up first because the reactive part receives its address.
    frameworkTaskInitEx(&me->ric_task, "CQR77SpiSupervision", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77SpiSupervisionVtbl);
    // The dispatch has no branch for None, so it consumes nothing until the initial transition
    // sets Starting.
    me->rootState.store(eSpiSupervisionNone);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    CLoggingManager_logEvent(me->itsCLoggingManager, kTraceSpiSupervisionCreated, 0, 0);
}

void CQR77SpiSupervision_Cleanup(CQR77SpiSupervision* me) {
    // The reactive part goes before the task it refers to. The manager pointers are cleared last,
    // since the dispatch uses them without a null test.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77SpiSupervision_Destroy(CQR77SpiSupervision* me) { frameworkDestroy(me, CQR77SpiSupervision_Cleanup); }

int CQR77SpiSupervision_startBehavior(CQR77SpiSupervision* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// Used on the way out of Starting, before this object has reported any loss itself. The withdrawal
// names the same class, number, value and place as reportLost.
void CQR77SpiSupervision_setConnected(CQR77SpiSupervision* me) {
    writeStatus(me, 1);
    CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorConnectionLost, kConnectionLostValue,
                                eSpiPlaceSupervision);
}

int CQR77SpiSupervision_sendAlive(CQR77SpiSupervision* me, void* sender) {
    if (me == nullptr) {
        return 0;
    }
    // While connected an alive only moves the time-out on: its time is
    // noted without waking the supervision's thread
    me->lastAliveMs.store(frameworkNowMs());
    if (me->rootState.load() == eSpiSupervisionConnected) {
        return 1;
    }
    // Any state but Connected ends up here, because changing the state is left to the
    // supervision's own thread.
    evSpiAlive* event = evSpiAlive_Create();
    return frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, sender);
}

// The answer is a snapshot, as the supervision's thread may change the state right afterwards. A
// null object is in no state, not even None.
int CQR77SpiSupervision_isIn(const CQR77SpiSupervision* me, QR77SpiSupervisionState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

CErrorHandler* CQR77SpiSupervision_getItsCErrorHandler(const CQR77SpiSupervision* me) {
    return me == nullptr ? nullptr : me->itsCErrorHandler;
}
CLoggingManager* CQR77SpiSupervision_getItsCLoggingManager(const CQR77SpiSupervision* me) {
    return me == nullptr ? nullptr : me->itsCLoggingManager;
}
CParameterManager* CQR77SpiSupervision_getItsCParameterManager(const CQR77SpiSupervision* me) {
    return me == nullptr ? nullptr : me->itsCParameterManager;
}
