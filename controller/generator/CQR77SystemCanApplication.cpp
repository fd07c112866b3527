#include "generator/CQR77SystemCanApplication.h"

#include <cstdio>

#include "base/CUtil.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CCANopenNetworkManager.h"

namespace {

constexpr int kSystemCanQueueLength = 16;
constexpr std::int32_t kStepDone = 0;
constexpr std::int32_t kStepFailed = -1;

// Entry i belongs to i + 1 modules of 12 kW each, so the order of the files matters: index 2 is
// three modules, 36 kW.
const char* const kModuleFiles[kSystemCanMaxModules] = {
    "/opt/ZQ/prog/config/qr77_12kw.xml", "/opt/ZQ/prog/config/qr77_24kw.xml", "/opt/ZQ/prog/config/qr77_36kw.xml",
    "/opt/ZQ/prog/config/qr77_48kw.xml", "/opt/ZQ/prog/config/qr77_60kw.xml", "/opt/ZQ/prog/config/qr77_72kw.xml",
    "/opt/ZQ/prog/config/qr77_84kw.xml", "/opt/ZQ/prog/config/qr77_96kw.xml"};

void trace(CQR77SystemCanApplication* me, std::uint32_t code, std::int32_t value1) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, value1, 0);
}

// The network manager of line 1; null reports warning 61501 place 52.
CCANopenNetworkManager* networkManager(CQR77SystemCanApplication* me) {
    // Fetched anew on each call rather than taken from itsCCANopenNetworkManager, so each request
    // made without a manager reports the warning again.
    CCANopenNetworkManager* manager = CCANopenNetworkManager_getInstanceOfLine1();
    if (manager == nullptr) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                                  ePlaceNoNetworkManager);
    }
    return manager;
}

// Hands the event over to the manager's statechart. The answer tells whether there is a manager,
// not whether the step succeeded; that comes later as a notification.
template <typename Event>
int sendToManager(CQR77SystemCanApplication* me, Event* event) {
    CCANopenNetworkManager* manager = networkManager(me);
    if (manager == nullptr) {
        // Without a receiver the event still belongs to this function, so it is destroyed here or
        // it would leak.
        if (event != nullptr) {
            event->ric_event.destroy(&event->ric_event);
        }
        return 0;
    }
    if (event != nullptr) {
        frameworkSendEvent(&manager->ric_reactive, &event->ric_event, me);
    }
    return 1;
}

// The three waiting states have their own codes; reachOperational and leaveOperational log the
// operational code themselves, with 1 and 0.
std::uint32_t traceOf(int state) {
    switch (state) {
    case eSystemCanLoadingAssignment: return kTraceSystemCanLoading;
    case eSystemCanConfiguringNodes: return kTraceSystemCanConfiguring;
    case eSystemCanStartingNetwork: return kTraceSystemCanStarting;
    default: return kTraceSystemCanOperational;
    }
}

// retryPending mirrors the timer, so a cancel goes to the framework only while a timer is running.
void cancelRetry(CQR77SystemCanApplication* me) {
    if (me->retryPending != 0) {
        frameworkCancelTimeout(&me->ric_task, kSystemCanRetryTimeoutId, &me->ric_reactive);
        me->retryPending = 0;
    }
}

// Stores and traces the state but sends no request; the caller does that where one is due.
// Entering LoadingAssignment also announces a null transition, which leave must take back before
// the state changes.
void enter(CQR77SystemCanApplication* me, int state) {
    if (state == eSystemCanLoadingAssignment) {
        // the test switch's completion transition
        frameworkNullTransitionPending(&me->ric_reactive);
    }
    me->rootState.store(state);
    trace(me, traceOf(state), 1);
}

// Counterpart of enter. It reads the old state from rootState, so it has to run before a new state
// is stored; otherwise the pending null transition of LoadingAssignment would stay registered.
void leave(CQR77SystemCanApplication* me) {
    if (me->rootState.load() == eSystemCanLoadingAssignment) {
        frameworkNullTransitionTaken(&me->ric_reactive);
    }
}

// The request of the step the present state waits for.
void requestStep(CQR77SystemCanApplication* me) {
    switch (me->rootState.load()) {
    case eSystemCanLoadingAssignment:
        CQR77SystemCanApplication_loadNetworkAssignment(me);
        break;
    case eSystemCanConfiguringNodes:
        CQR77SystemCanApplication_configureNetwork(me);
        break;
    case eSystemCanStartingNetwork:
        CQR77SystemCanApplication_startNetwork(me);
        break;
    // The operational and out-of-operation states have no step of their own to repeat.
    default:
        break;
    }
}

// Shared end of the normal path, from StartingNetwork, and of the test switch, from
// LoadingAssignment. Cancelling the retry here means that no timer runs in the two states that
// follow.
void reachOperational(CQR77SystemCanApplication* me) {
    leave(me);
    cancelRetry(me);
    me->rootState.store(eSystemCanNetworkOperational);
    CQR77SystemCanApplication_notifyCallbacks(me, kApplStatusReady);
    const std::uint8_t status = kApplStatusReady;
    const int result =
        CParameterManager_setValue(me->itsCParameterManager, kParamApplStatusSystemCan, kParamSubindex, &status, 1);
    // A failed write is printed and reported but changes nothing else: the state stays operational
    // and the observers have already been told.
    if (result != 0) {
        std::printf("parameter 'applStatusSystemCAN' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    trace(me, kTraceSystemCanOperational, 1);
}

// A slave left operation while the network ran: the network is not ready.
void leaveOperational(CQR77SystemCanApplication* me) {
    // Stored before the observers run, so one that calls getState already sees the new state. No
    // leave is needed, since the operational state holds no pending null transition.
    me->rootState.store(eSystemCanSlaveOutOfOperation);
    std::printf("CQR77SystemCanApplication: a module's node left operation, system CAN not ready\n");
    std::fflush(stdout);
    const std::uint8_t status = kApplStatusNotReady;
    const int result =
        CParameterManager_setValue(me->itsCParameterManager, kParamApplStatusSystemCan, kParamSubindex, &status, 1);
    if (result != 0) {
        std::printf("parameter 'applStatusSystemCAN' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    CQR77SystemCanApplication_notifyCallbacks(me, kApplStatusNotReady);
    trace(me, kTraceSystemCanOperational, 0);
}

bool isChange(const evNetworkConfigNotification* n, std::int32_t from, std::int32_t to, std::int32_t flag) {
    return n->previousState == from && n->newState == to && n->flag == flag;
}

// The next state of a matching change and its request; the request goes
// out inside the test, so a missing manager counts as no match.
bool matchAndRequestNext(CQR77SystemCanApplication* me, const evNetworkConfigNotification* n, int* next) {
    // A failed step or a report without a change can never move the statechart on.
    if (n->flag != kStepDone || n->previousState == n->newState) {
        return false;
    }
    switch (me->rootState.load()) {
    case eSystemCanLoadingAssignment:
        if (n->previousState == eNetworkWaitAssignment && n->newState == eNetworkLoaded) {
            *next = eSystemCanConfiguringNodes;
            // The request goes out before the new state is stored. That is harmless, because the
            // manager's answer is queued and is dispatched only after the present event is
            // finished.
            return CQR77SystemCanApplication_configureNetwork(me) == 1;
        }
        return false;
    case eSystemCanConfiguringNodes:
        if (n->previousState == eNetworkLoaded && n->newState == eNetworkConfigured) {
            *next = eSystemCanStartingNetwork;
            return CQR77SystemCanApplication_startNetwork(me) == 1;
        }
        return false;
    case eSystemCanStartingNetwork:
        if (n->previousState == eNetworkConfigured && n->newState == eNetworkOperational) {
            *next = eSystemCanNetworkOperational;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Handles one notification by the present state: operational looks for a lost slave, out of
// operation for the new configuration, and the three waiting states for their own change. In a
// waiting state anything else repeats the step, at once or after the delay.
void onNotification(CQR77SystemCanApplication* me, const evNetworkConfigNotification* n) {
    const int state = me->rootState.load();
    if (state == eSystemCanNetworkOperational) {
        if (isChange(n, eNetworkOperational, eNetworkOperational, kStepFailed)) {
            leaveOperational(me);
        }
        return;
    }
    if (state == eSystemCanSlaveOutOfOperation) {
        // The start is requested only when the change matches. Without a manager the state stays
        // as it is, and the later (3, 7, 0) notifications are tested again.
        if (isChange(n, eNetworkOperational, eNetworkConfigured, kStepDone) &&
            CQR77SystemCanApplication_startNetwork(me) == 1) {
            me->retryDelayMs = kSystemCanFirstRetryMs;
            enter(me, eSystemCanStartingNetwork);
        } else if (isChange(n, eNetworkOperational, eNetworkLoaded, kStepFailed)) {
            // the configuration failed: asked for again after the delay
            enter(me, eSystemCanConfiguringNodes);
            // No cancelRetry is needed first: reachOperational stopped the timer and nothing
            // starts one while the network is operational or out of operation.
            frameworkScheduleTimeout(&me->ric_task, me->retryDelayMs, kSystemCanRetryTimeoutId, &me->ric_reactive);
            me->retryPending = 1;
            // The delay used now is doubled for the next failure and capped: 1000, 2000, 4000,
            // then 5000, because 8000 exceeds the limit.
            me->retryDelayMs = me->retryDelayMs * 2 > kSystemCanLongestRetryMs ? kSystemCanLongestRetryMs
                                                                               : me->retryDelayMs * 2;
        }
        return;
    }
    int next = eSystemCanNone;
    if (matchAndRequestNext(me, n, &next)) {
        // Progress ends the retries of the old step and resets the delay, so the next step starts
        // again at one second.
        cancelRetry(me);
        me->retryDelayMs = kSystemCanFirstRetryMs;
        if (next == eSystemCanNetworkOperational) {
            reachOperational(me);
            return;
        }
        leave(me);
        enter(me, next);
        return;
    }
    // No match: the same state is left and entered again, which logs its trace once more and keeps
    // the null transition's pending and taken calls in pairs.
    leave(me);
    enter(me, state);
    if (n->flag == kStepFailed) {
        // the step failed: asked for again after the delay, not at once
        cancelRetry(me);
        frameworkScheduleTimeout(&me->ric_task, me->retryDelayMs, kSystemCanRetryTimeoutId, &me->ric_reactive);
        me->retryPending = 1;
        me->retryDelayMs = me->retryDelayMs * 2 > kSystemCanLongestRetryMs ? kSystemCanLongestRetryMs
                                                                           : me->retryDelayMs * 2;
        return;
    }
    // While a retry is waiting, an unrelated change must not trigger the request early, or the
    // delay would lose its effect.
    if (me->retryPending == 0) {
        requestStep(me);
    }
}

// Entry point of the statechart for each event. It reads the state once and uses that copy
// throughout, including for entering the same state again after a timeout.
int systemCanDispatch(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SystemCanApplication*>(owner);
    const int state = me->rootState.load();
    // Before the default transition there is no state that could handle an event.
    if (state == eSystemCanNone) {
        return eventNotConsumed;
    }
    if (state == eSystemCanNetworkOperational || state == eSystemCanSlaveOutOfOperation) {
        // only the manager's notifications: a slave out of operation, the slaves configured again
        if (id != evNetworkConfigNotification_id) {
            return eventNotConsumed;
        }
        auto* n = reinterpret_cast<const evNetworkConfigNotification*>(frameworkCurrentEvent(&me->ric_reactive));
        if (n != nullptr) {
            onNotification(me, n);
        }
        return eventConsumed;
    }
    if (id == RiC_NULL_EVENT_ID) {
        // The completion transition fires only if CUtil_noOperation answers non-zero. It then goes
        // straight to operational, without waiting for the load, configure and start steps.
        if (state != eSystemCanLoadingAssignment || CUtil_noOperation(0, 0) == 0) {
            return eventNotConsumed;
        }
        reachOperational(me);
        return eventConsumed;
    }
    if (id == RiC_TIMEOUT_EVENT_ID) {
        if (frameworkCurrentTimeoutId(&me->ric_reactive) != kSystemCanRetryTimeoutId) {
            return eventNotConsumed;
        }
        // The timer has run out, so the flag is cleared before anything else could try to cancel
        // it. retryDelayMs is left alone: if this attempt fails too, the next wait is the longer
        // one already set.
        me->retryPending = 0;
        leave(me);
        enter(me, state);
        requestStep(me);
        return eventConsumed;
    }
    if (id == evNetworkConfigNotification_id) {
        auto* n = reinterpret_cast<const evNetworkConfigNotification*>(frameworkCurrentEvent(&me->ric_reactive));
        if (n != nullptr) {
            onNotification(me, n);
        }
        return eventConsumed;
    }
    return eventNotConsumed;
}

// Only enters the state. The assignment it waits for was already requested by Init.
void systemCanInitial(void* owner) { enter(static_cast<CQR77SystemCanApplication*>(owner), eSystemCanLoadingAssignment); }

const RiCReactiveVtbl kSystemCanVtbl =
    frameworkReactiveTable<systemCanDispatch, systemCanInitial, CQR77SystemCanApplication_Destroy,
                           CQR77SystemCanApplication_Cleanup>;

}  // namespace

// --- callback entries ----------------------------------------------------------------------

CQR77SystemCanApplicationCallbackEntry* CQR77SystemCanApplicationCallbackEntry_Create(
    CQR77SystemCanApplicationCallbackFkt function, void* context) {
    auto* me = static_cast<CQR77SystemCanApplicationCallbackEntry*>(
        frameworkAlloc(sizeof(CQR77SystemCanApplicationCallbackEntry)));
    if (me != nullptr) {
        me->function = function;
        me->context = context;
    }
    return me;
}

void CQR77SystemCanApplicationCallbackEntry_Destroy(CQR77SystemCanApplicationCallbackEntry* me) { frameworkFree(me); }

// --- the application -----------------------------------------------------------------------

const char* CQR77SystemCanApplication_moduleFile(unsigned moduleCount) {
    // Rejecting 0 also protects the index below, which would wrap round for an unsigned count.
    if (moduleCount < kSystemCanMinModules || moduleCount > kSystemCanMaxModules) {
        return nullptr;
    }
    return kModuleFiles[moduleCount - 1];
}

CQR77SystemCanApplication* CQR77SystemCanApplication_Create(int unused) {
    return frameworkCreate(CQR77SystemCanApplication_Init, unused);
}

// The order matters: task, statechart, list and lock must exist before the callback is registered,
// since the manager's thread may queue an event from then on.
void CQR77SystemCanApplication_Init(CQR77SystemCanApplication* me, int /*unused*/) {
    frameworkTaskInitEx(&me->ric_task, "CQR77SystemCanApplication", 0, 0, kSystemCanQueueLength);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kSystemCanVtbl);
    frameworkListInit(&me->observers);
    RiCOSMutex_init(&me->observerLock);
    me->nrOf12kWModules = kSystemCanMinModules;
    me->rootState.store(eSystemCanNone);
    me->retryDelayMs = kSystemCanFirstRetryMs;
    me->retryPending = 0;

    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();

    CCANopenNetworkManager* manager = networkManager(me);
    // itsCCANopenNetworkManager keeps the null of the zero-filled memory, and Cleanup then knows
    // that there is no callback to withdraw.
    if (manager == nullptr) {
        return;
    }
    me->itsCCANopenNetworkManager = manager;
    // Registered before the first request, so the manager's answer to it cannot be missed.
    CCANopenNetworkManager_setStateChangeCallback(manager, me, CQR77SystemCanApplication_networkStateCallback);
    std::uint8_t count = 0;
    const int result =
        CParameterManager_getValue(me->itsCParameterManager, kParamNrOf12kWModules, kParamSubindex, &count, 1);
    // The module count keeps its starting value of 1, and no assignment is requested.
    if (result != 0) {
        std::printf("parameter 'nrOf12kWModules_FACTORY' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return;
    }
    me->nrOf12kWModules = count;
    CQR77SystemCanApplication_loadNetworkAssignment(me);
    trace(me, kTraceSystemCanCreated, 0);
}

// Takes things down in reverse of their use. The callback goes first so that the manager queues
// nothing more to a statechart being dismantled, and the task stops before the observers it calls
// are freed.
void CQR77SystemCanApplication_Cleanup(CQR77SystemCanApplication* me) {
    if (me->itsCCANopenNetworkManager != nullptr) {
        CCANopenNetworkManager_clearStateChangeCallback(me->itsCCANopenNetworkManager);
        me->itsCCANopenNetworkManager = nullptr;
    }
    frameworkTaskCleanup(&me->ric_task);
    frameworkReactiveCleanup(&me->ric_reactive);
    {
        // Frees the entries only; the contexts belong to those who registered them.
        frameworkMutexLock(&me->observerLock);
        while (void* entry = frameworkListRemoveHead(&me->observers)) {
            CQR77SystemCanApplicationCallbackEntry_Destroy(static_cast<CQR77SystemCanApplicationCallbackEntry*>(entry));
        }
        frameworkMutexUnlock(&me->observerLock);
    }
    frameworkListCleanup(&me->observers);
    RiCOSMutex_cleanup(&me->observerLock);
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77SystemCanApplication_Destroy(CQR77SystemCanApplication* me) {
    frameworkDestroy(me, CQR77SystemCanApplication_Cleanup);
}

int CQR77SystemCanApplication_startBehavior(CQR77SystemCanApplication* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

int CQR77SystemCanApplication_registerCallback(CQR77SystemCanApplication* me, void* context,
                                               CQR77SystemCanApplicationCallbackFkt function) {
    // The entry is built before the lock is taken, and a null context or function ends in the same
    // warning as a failed allocation.
    CQR77SystemCanApplicationCallbackEntry* entry =
        context == nullptr || function == nullptr ? nullptr
                                                  : CQR77SystemCanApplicationCallbackEntry_Create(function, context);
    if (entry == nullptr) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                                  ePlaceRegisterCallback);
        return -1;
    }
    frameworkMutexLock(&me->observerLock);
    frameworkListAddHead(&me->observers, entry);
    frameworkMutexUnlock(&me->observerLock);
    return 0;
}

// Newest observer first: with A, B and C registered in that order, C is called, then B, and if B
// answers 1, A is skipped and 1 is returned. The lock is held during the calls, so a registration
// from another thread waits until the round ends.
int CQR77SystemCanApplication_notifyCallbacks(CQR77SystemCanApplication* me, std::uint8_t status) {
    frameworkMutexLock(&me->observerLock);
    RiCIterator it;
    int answer = 0;
    for (frameworkListIterFirst(&me->observers, &it); !frameworkListIterAtEnd(&it) && answer == 0;
         frameworkListIterNext(&it)) {
        auto* entry = static_cast<CQR77SystemCanApplicationCallbackEntry*>(frameworkListIterValue(&it));
        answer = entry->function(entry->context, status);
    }
    frameworkMutexUnlock(&me->observerLock);
    return answer;
}

void CQR77SystemCanApplication_networkStateCallback(void* application, std::int32_t oldState, std::int32_t newState,
                                                    std::int32_t flag) {
    auto* me = static_cast<CQR77SystemCanApplication*>(application);
    if (me == nullptr) {
        return;
    }
    // The event takes the new state first, the reverse of this callback's own parameters. Nothing
    // of the application's state is touched here, as this is the manager's thread. If no event can
    // be created, the notification is dropped.
    evNetworkConfigNotification* event = evNetworkConfigNotification_Create(newState, oldState, flag);
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
}

int CQR77SystemCanApplication_loadNetworkAssignment(CQR77SystemCanApplication* me) {
    if (networkManager(me) == nullptr) {
        return 0;
    }
    // The count read from the parameter is not range-checked in Init, so a stored 0 or 9 is caught
    // here, and the alarm is raised each time the step is asked for.
    const char* file = CQR77SystemCanApplication_moduleFile(me->nrOf12kWModules);
    if (file == nullptr) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorModuleCount, 1, me->nrOf12kWModules);
        return 1;
    }
    sendToManager(me, evLoadNetworkAssignment_Create(file));
    return 1;
}

// matchAndRequestNext relies on the answer 1 to move on; the nodes are configured later, in the
// manager.
int CQR77SystemCanApplication_configureNetwork(CQR77SystemCanApplication* me) {
    return sendToManager(me, evNetworkConfigure_Create());
}

int CQR77SystemCanApplication_startNetwork(CQR77SystemCanApplication* me) {
    return sendToManager(me, evNetworkOperational_Create());
}

// rootState is atomic, so other threads may ask; the answer can be out of date by the time it is
// used.
QR77SystemCanState CQR77SystemCanApplication_getState(CQR77SystemCanApplication* me) {
    return static_cast<QR77SystemCanState>(me->rootState.load());
}

std::uint8_t CQR77SystemCanApplication_getNrOf12kWModules(const CQR77SystemCanApplication* me) {
    return me->nrOf12kWModules;
}
