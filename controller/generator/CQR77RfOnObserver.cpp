/*
 * Drives the operating-time counter from two parameters. Writes of the status word and of the
 * system state arrive in the writer's thread, where they become events; the object's own thread
 * takes these and moves the statechart, which starts or stops the counter. RF events before the
 * system is ready change nothing, so the step into readiness reads the status word itself. Init
 * fetches the shared services that the registration of the observers needs, so it has to run
 * before the behaviour is started.
 */
#include "generator/CQR77RfOnObserver.h"

#include <cstring>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

template <typename Event>
void queue(CQR77RfOnObserver* me, Event* event) {
    // A null event is passed on as null, because the address of a member must not be formed
    // through a null pointer.
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
}

void startCounter(CQR77RfOnObserver* me) {
    if (me->itsCOperatingTimeCounter != nullptr) {
        COperatingTimeCounter_start(me->itsCOperatingTimeCounter);
    }
}

void stopCounter(CQR77RfOnObserver* me) {
    if (me->itsCOperatingTimeCounter != nullptr) {
        COperatingTimeCounter_stop(me->itsCOperatingTimeCounter);
    }
}

// Ready: RF that is on already counts from now on; otherwise the next RF
// event decides.
void becomeReady(CQR77RfOnObserver* me) {
    std::uint16_t status = 0;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamSpiStatus, 1, &status, sizeof status);
    // The failure is reported and the state still moves on: whether RF is on stays unknown, and
    // the next evRfOn starts the counter.
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        me->rootState.store(eRfOnObserverSystemReady);
        return;
    }
    if ((status & kSpiStatusRfOn) != 0) {
        // RfOn is entered directly, so the evRfOn of a later write of the same status is not
        // consumed and starts nothing twice.
        startCounter(me);
        me->rootState.store(eRfOnObserverRfOn);
        return;
    }
    me->rootState.store(eRfOnObserverSystemReady);
}

// Acts on changes, not on repeated events. After readiness with RF off, status writes 0x0000,
// 0x0004, 0x0004, 0x0000 lead from SystemReady to RfOff (stop), to RfOn (start), stay there, and
// lead back to RfOff (stop). An event that the current state does not name is answered with
// eventNotConsumed and changes nothing.
int qr77RfOnObserverDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77RfOnObserver*>(owner);
    const std::int32_t state = me->rootState.load();
    switch (state) {
    case eRfOnObserverWaitForSystemReady:
        if (id == evSystemReady_id) {
            becomeReady(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eRfOnObserverSystemReady:
    case eRfOnObserverRfOff:
        if (id == evRfOn_id) {
            startCounter(me);
            me->rootState.store(eRfOnObserverRfOn);
            return eventConsumed;
        }
        // Of the two states that share this branch, only SystemReady takes evRfOff: the first one
        // stops the counter even though this object has not started it yet, while in RfOff another
        // one is a repeat.
        if (id == evRfOff_id && state == eRfOnObserverSystemReady) {
            stopCounter(me);
            me->rootState.store(eRfOnObserverRfOff);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eRfOnObserverRfOn:
        if (id == evRfOff_id) {
            stopCounter(me);
            me->rootState.store(eRfOnObserverRfOff);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

void qr77RfOnObserverInitialTransition(void* owner) {
    auto* me = static_cast<CQR77RfOnObserver*>(owner);
    CQR77RfOnObserver_registerObservers(me);
    me->rootState.store(eRfOnObserverWaitForSystemReady);
}

const RiCReactiveVtbl kQR77RfOnObserverVtbl =
    frameworkReactiveTable<qr77RfOnObserverDispatchEvent, qr77RfOnObserverInitialTransition, CQR77RfOnObserver_Destroy,
                           CQR77RfOnObserver_Cleanup>;

}  // namespace

CQR77RfOnObserver* CQR77RfOnObserver_Create(RiCTask* /*task*/) {
    return frameworkCreate(CQR77RfOnObserver_Init);
}

void CQR77RfOnObserver_Init(CQR77RfOnObserver* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77RfOnObserver", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77RfOnObserverVtbl);
    me->status.store(0);
    me->systemState.store(kRfOnInitialSystemState);
    me->rootState.store(eRfOnObserverNone);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCOperatingTimeCounter = COperatingTimeCounter_getInstance();
    CLoggingManager_logEvent(me->itsCLoggingManager, kRfOnObserverTraceCode, 0, 0);
}

void CQR77RfOnObserver_Cleanup(CQR77RfOnObserver* me) {
    // The statechart and the thread end before the pointers are cleared, since event handling
    // reads them.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCOperatingTimeCounter = nullptr;
}

void CQR77RfOnObserver_Destroy(CQR77RfOnObserver* me) { frameworkDestroy(me, CQR77RfOnObserver_Cleanup); }

int CQR77RfOnObserver_startBehavior(CQR77RfOnObserver* me) {
    // Null answers 0, so the result of Create can be passed on unchecked.
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

void CQR77RfOnObserver_registerObservers(CQR77RfOnObserver* me) {
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamSpiStatus, me,
                                           CQR77RfOnObserver_callback_ParameterCatalog);
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamSystemStatus, me,
                                           CQR77RfOnObserver_callback_ParameterCatalog);
}

int CQR77RfOnObserver_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77RfOnObserver*>(context);
    if (index == kParamSpiStatus) {
        std::uint16_t status;
        // The value has to point to at least two bytes here and to one byte for 5110; memcpy asks
        // for no alignment of them.
        std::memcpy(&status, value, sizeof status);
        me->status.store(status);
        // Each write queues an event, also when the bit did not change; the statechart sorts out
        // the repeats.
        if ((status & kSpiStatusRfOn) != 0) {
            queue(me, evRfOn_Create());
        } else {
            queue(me, evRfOff_Create());
        }
    } else if (index == kParamSystemStatus) {
        std::uint8_t state;
        std::memcpy(&state, value, sizeof state);
        me->systemState.store(state);
        // Other system states queue nothing, so a change from 3 to another state does not stop the
        // counting.
        if (state == kSystemStateReady) {
            queue(me, evSystemReady_Create());
        }
    } else {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, 1,
                                  kRfOnObserverPlaceUnknownObserver);
    }
    return 0;
}

int CQR77RfOnObserver_isIn(const CQR77RfOnObserver* me, RfOnObserverState state) {
    // The answer is a snapshot: the object's thread may change the state right after the load.
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

CErrorHandler* CQR77RfOnObserver_getItsCErrorHandler(const CQR77RfOnObserver* me) { return me->itsCErrorHandler; }
void CQR77RfOnObserver_setItsCErrorHandler(CQR77RfOnObserver* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CLoggingManager* CQR77RfOnObserver_getItsCLoggingManager(const CQR77RfOnObserver* me) {
    return me->itsCLoggingManager;
}
void CQR77RfOnObserver_setItsCLoggingManager(CQR77RfOnObserver* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77RfOnObserver_getItsCParameterManager(const CQR77RfOnObserver* me) {
    return me->itsCParameterManager;
}
void CQR77RfOnObserver_setItsCParameterManager(CQR77RfOnObserver* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
COperatingTimeCounter* CQR77RfOnObserver_getItsCOperatingTimeCounter(const CQR77RfOnObserver* me) {
    return me->itsCOperatingTimeCounter;
}
void CQR77RfOnObserver_setItsCOperatingTimeCounter(CQR77RfOnObserver* me, COperatingTimeCounter* counter) {
    // A plain pointer without a lock: set it before the behaviour starts, as the object's thread
    // reads it from then on.
    me->itsCOperatingTimeCounter = counter;
}
