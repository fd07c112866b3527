/*
 * Keeps the list of active errors and derives from it the counters and overall state that other
 * code can query. Reports, unreports and resets from callers become time-stamped events, and
 * dispatchHandler works through them one after another as the handler's reactive object. Each step
 * changes the list under ErrorHandlerLock, recounts it, and publishes the result as parameters
 * once the lock is released. Queries read atomics or copy the list under the lock. New entries of
 * errors that need an unreport can also go to a stored image, and these writes are queued while a
 * power failure is signalled.
 */
#include "system/errors/CErrorHandler.h"

#include <cstdio>
#include <cstring>

#include "framework/FrameworkActiveObject.h"
#include "system/services/SystemServiceTables.h"
#include "system/errors/CErrorEntry.h"
#include "system/errors/CErrorImageQueueItem.h"
#include "system/errors/CErrorReportCallbackEntry.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/errors/CErrorStateCallbackEntry.h"
#include "system/logging/CLoggingManager.h"
#include "model/CParameterManager.h"
#include "system/errors/ErrorHandlerLock.h"
#include "system/errors/ErrorHandlerPlatform.h"
#include "base/ModelEvents.h"

namespace {

// The board's time of day.
void timeOfDay(std::int32_t* seconds, std::uint32_t* microseconds) {
    struct timeval now {};
    // now starts at zero, so both results are defined even if the platform call leaves the
    // structure untouched.
    errorHandlerTimeOfDay(&now);
    *seconds = static_cast<std::int32_t>(now.tv_sec);
    *microseconds = static_cast<std::uint32_t>(now.tv_usec);
}

// Declared ahead of its definition because the table below takes it as a template argument.
int dispatchHandler(void* owner, std::int16_t id);
void initialHandler(void* owner) {
    // The start state is set here as well as in CErrorHandler_Init, so starting the behavior
    // begins outside the reset window.
    static_cast<CErrorHandler*>(owner)->rootState = eErrorHandlerIdle;
}

// Binds the framework's callbacks to this handler: events arrive in dispatchHandler, and
// destruction goes through the same Destroy and Cleanup functions that callers use.
const RiCReactiveVtbl kHandlerVtbl =
    frameworkReactiveTable<dispatchHandler, initialHandler, CErrorHandler_Destroy, CErrorHandler_Cleanup>;

// Common path of reportError and unreportError: it builds the matching event and puts it in the
// handler's queue without touching the error list, so no lock is needed. The result is 0 when the
// event was sent and 1 on a null handler, a failed event creation or a failed send.
int sendReport(CErrorHandler* me, bool report, ErrorClass errorClass, std::uint32_t errorNumber,
               std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    std::int32_t seconds = 0;
    std::uint32_t microseconds = 0;
    // The time is taken in the caller's context, before queueing. An entry therefore carries the
    // moment of the report, not the later moment at which the handler gets to it.
    timeOfDay(&seconds, &microseconds);
    CModelEvent* event = nullptr;
    if (report) {
        auto* ev = evErrorReport_Create(seconds, static_cast<std::int32_t>(microseconds), errorClass,
                                        static_cast<std::int32_t>(errorNumber), static_cast<std::int32_t>(value),
                                        static_cast<std::int32_t>(source));
        event = ev == nullptr ? nullptr : &ev->ric_event;
    } else {
        auto* ev = evErrorUnreport_Create(seconds, static_cast<std::int32_t>(microseconds), errorClass,
                                          static_cast<std::int32_t>(errorNumber),
                                          static_cast<std::int32_t>(value), static_cast<std::int32_t>(source));
        event = ev == nullptr ? nullptr : &ev->ric_event;
    }
    if (event == nullptr) {
        return 1;
    }
    // The framework signals success with 1, while this interface signals it with 0, so the result
    // is turned round.
    return frameworkSendEvent(&me->ric_reactive, event, nullptr) == 1 ? 0 : 1;
}

// Class rank for the choice of an entry that makes room: information 0,
// warning 1, alarm 2.
int classRank(ErrorClass errorClass) {
    if (errorClass == kErrorClassAlarm) {
        return 2;
    }
    return errorClass == kErrorClassWarning ? 1 : 0;
}

bool isOverflowReport(std::uint32_t errorNumber, std::uint32_t value, std::uint32_t source) {
    // All three numbers must match: a kErrorSoftwareFault with another value or source is an
    // ordinary report. The class is not looked at.
    return errorNumber == kErrorSoftwareFault && value == kErrorListOverflowValue &&
           source == kErrorListOverflowSource;
}

// An entry is identified by error number, value and source together; the class is not part of the
// key. Error 7 with value 1 and source 2 finds its entry even when it is now reported as an alarm
// and was a warning before, so that entry is changed and no second one appears. The lock must be
// held, since the list is walked and the pointer stays valid only until the entry is removed.
CErrorEntry* findEntry(CErrorHandler* me, std::uint32_t errorNumber, std::uint32_t value, std::uint32_t source) {
    RiCIterator it;
    for (frameworkListIterFirst(&me->activeList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
        if (entry->errorNumber == errorNumber && entry->value == value && entry->source == source) {
            return entry;
        }
    }
    return nullptr;
}

// The list is full and a new triple of this class arrives: removes the oldest
// entry of the lowest class not above the new one. False when every entry is
// of a higher class (the report is then refused). Either way the overflow is
// printed, counted and reported. The overflow warning itself never takes the
// place of an entry that made room on a full list: it announces that entry,
// so when no other entry can go, the warning is only printed and counted.
bool makeRoom(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
              std::uint32_t source) {
    // Worked example: a warning arrives, so limit is 1 and victimRank starts at 2. From head to
    // tail the list holds an alarm, information A, a warning and information B. The alarm fails
    // rank <= limit, A becomes the victim with rank 0, the warning fails 1 <= 0, and B replaces A
    // because 0 <= 0. B is removed, being the older of the two.
    const int limit = classRank(errorClass);
    const bool notice = isOverflowReport(errorNumber, value, source);
    CErrorEntry* victim = nullptr;
    // One above the limit, so the first entry of a permitted rank is accepted; from then on the
    // value can only stay or fall.
    int victimRank = limit + 1;
    RiCIterator it;
    // head to tail: a later candidate of the same rank is older
    for (frameworkListIterFirst(&me->activeList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
        int rank = classRank(entry->errorClass);
        if (notice && entry->enteredOnFullList) {
            continue;
        }
        if (rank <= victimRank && rank <= limit) {
            victim = entry;
            victimRank = rank;
        }
    }
    me->overflowCount.fetch_add(1);
    if (victim != nullptr) {
        std::printf("CErrorCollector: WARNING: error list full, removed error %lu (class %d, value %lu, "
                    "source %lu) for error %lu (class %d)\n",
                    static_cast<unsigned long>(victim->errorNumber), static_cast<int>(victim->errorClass),
                    static_cast<unsigned long>(victim->value), static_cast<unsigned long>(victim->source),
                    static_cast<unsigned long>(errorNumber), static_cast<int>(errorClass));
        // Removed only now because the message above still reads the entry's fields. activeCount
        // has to follow each removal, as it alone decides whether the list counts as full.
        frameworkListRemove(&me->activeList, victim);
        CErrorEntry_delete(victim);
        --me->activeCount;
    } else {
        std::printf("CErrorCollector: WARNING: error list full, refused error %lu (class %d, value %lu, "
                    "source %lu)\n",
                    static_cast<unsigned long>(errorNumber), static_cast<int>(errorClass),
                    static_cast<unsigned long>(value), static_cast<unsigned long>(source));
    }
    std::fflush(stdout);
    // The overflow warning must not report itself. If it did, a full list that refuses it would
    // queue another one at each attempt, without end.
    if (!notice) {
        // queued: the handler takes it after the present step
        CErrorHandler_reportError(me, kErrorClassWarning, kErrorSoftwareFault, kErrorListOverflowValue,
                                  kErrorListOverflowSource);
    }
    return victim != nullptr;
}

// Runs with the handler's lock held, in the middle of addOrModifyErrorEntry and before the
// recount. A callback that asks for the counters here still gets those of the previous step.
// Entries are added at the head, so the callback registered last is called first.
void callReportCallbacks(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                         std::uint32_t value, std::uint32_t source) {
    RiCIterator it;
    for (frameworkListIterFirst(&me->reportCallbacks, &it); !frameworkListIterAtEnd(&it);
         frameworkListIterNext(&it)) {
        auto* callback = static_cast<CErrorReportCallbackEntry*>(frameworkListIterValue(&it));
        if (callback != nullptr && callback->function != nullptr && callback->context != nullptr) {
            callback->function(callback->context, errorClass, errorNumber, value, source);
        }
    }
}

// Called from updateErrorState after the new counters and state are stored, so a callback that
// queries them sees the values that belong to newState. The lock is held during the calls.
void callStateCallbacks(CErrorHandler* me, ErrorState oldState, ErrorState newState) {
    RiCIterator it;
    for (frameworkListIterFirst(&me->stateCallbacks, &it); !frameworkListIterAtEnd(&it);
         frameworkListIterNext(&it)) {
        auto* callback = static_cast<CErrorStateCallbackEntry*>(frameworkListIterValue(&it));
        if (callback != nullptr && callback->function != nullptr && callback->context != nullptr) {
            callback->function(callback->context, oldState, newState);
        }
    }
}

void writeParameter(CParameterManager* manager, std::uint16_t index, std::uint16_t value) {
    // The size is that of the 16-bit argument, so each of the four parameters is written with two
    // bytes.
    CParameterManager_setValue(manager, index, kErrorParameterSubindex, &value, sizeof(value));
}

// Writes 201 to 204 from the last recount. Runs after the handler mutex is
// released, so a parameter's observers never wait for the handler's lock
// while the handler waits for the parameter's.
void writeErrorParameters(CErrorHandler* me) {
    // The pointer is atomic and is loaded once: the null check and the writes below use the same
    // manager even if the wiring changes meanwhile.
    CParameterManager* manager = me->itsParameterManager;
    if (manager == nullptr) {
        return;
    }
    writeParameter(manager, kParamOverallErrorState, static_cast<std::uint16_t>(me->errorState.load()));
    writeParameter(manager, kParamNumberOfAlarms, me->alarmCount.load());
    writeParameter(manager, kParamNumberOfWarnings, me->warningCount.load());
    writeParameter(manager, kParamNumberOfInformations, me->informationCount.load());
}


// --- the steps of the statechart -------------------------------------------

void reportStep(CErrorHandler* me, const evErrorReport* ev) {
    {
        // The lock ends with this inner block. publishErrorState takes it again for a short time
        // and then writes the parameters without it, so the call must stay outside the block.
        ErrorHandlerLock lock(me);
        const auto errorNumber = static_cast<std::uint32_t>(ev->errorNumber);
        const auto value = static_cast<std::uint32_t>(ev->value);
        const auto source = static_cast<std::uint32_t>(ev->source);
        // A filter hook that returns anything but 0 drops the report: no entry, no callback, no
        // log. Without a hook each report passes. Unreports are not shown to the hook, so an entry
        // made before the hook was set can still be cleared.
        if (me->filterHookFkt == nullptr ||
            me->filterHookFkt(me->filterHookContext, ev->errorClass, errorNumber, value, source) == 0) {
            CErrorHandler_addOrModifyErrorEntry(me, eErrorReport, ev->errorClass, errorNumber, value, source,
                                                ev->timeSeconds, static_cast<std::uint32_t>(ev->timeMicroseconds),
                                                1);
        }
    }
    CErrorHandler_publishErrorState(me);
}

void unreportStep(CErrorHandler* me, const evErrorUnreport* ev) {
    {
        ErrorHandlerLock lock(me);
        // The final 1 is the history argument, which lets the change reach the log. The class sent
        // with the unreport goes to callbacks and log, but the entry is found without it.
        CErrorHandler_addOrModifyErrorEntry(me, eErrorUnreport, ev->errorClass,
                                            static_cast<std::uint32_t>(ev->errorNumber),
                                            static_cast<std::uint32_t>(ev->value),
                                            static_cast<std::uint32_t>(ev->source), ev->timeSeconds,
                                            static_cast<std::uint32_t>(ev->timeMicroseconds), 1);
    }
    CErrorHandler_publishErrorState(me);
}

// Acknowledges the errors: first the network's slaves, then the entries of the list, all with one
// common time stamp. Entries are not removed in the loop; the recount afterwards drops those that
// have become inactive.
void resetStep(CErrorHandler* me) {
    std::int32_t seconds = 0;
    std::uint32_t microseconds = 0;
    timeOfDay(&seconds, &microseconds);
    // Done before the lock is taken. Errors that the network passes to onNetworkError meanwhile
    // are only queued, so they are handled after this reset and are not wiped by it.
    if (CCANopenNetworkManager* network = me->itsNetworkManager.load()) {
        SystemServices_resetSlaveErrors(network, 0);
    }
    {
        ErrorHandlerLock lock(me);
        RiCIterator it;
        for (frameworkListIterFirst(&me->activeList, &it); !frameworkListIterAtEnd(&it);
             frameworkListIterNext(&it)) {
            CErrorEntry_reset(static_cast<CErrorEntry*>(frameworkListIterValue(&it)), seconds, microseconds);
        }
        CErrorHandler_updateErrorState(me);
    }
    CErrorHandler_publishErrorState(me);
}

// Runs when the reset window expires undisturbed. Each entry is told that the window is over,
// which may make it inactive, so the recount has to follow within the same lock.
void windowEndStep(CErrorHandler* me) {
    {
        ErrorHandlerLock lock(me);
        RiCIterator it;
        for (frameworkListIterFirst(&me->activeList, &it); !frameworkListIterAtEnd(&it);
             frameworkListIterNext(&it)) {
            CErrorEntry_endResetWindow(static_cast<CErrorEntry*>(frameworkListIterValue(&it)));
        }
        CErrorHandler_updateErrorState(me);
    }
    CErrorHandler_publishErrorState(me);
}

// Timer and state belong together: the timeout is accepted only while rootState says the window is
// open. Called after resetStep, so the window is measured from the end of the reset work.
void startResetWindow(CErrorHandler* me) {
    frameworkScheduleTimeout(&me->ric_task, kErrorResetWindowMs, kErrorResetWindowTimerId, &me->ric_reactive);
    me->rootState = eErrorHandlerResetWindow;
}

void cancelResetWindow(CErrorHandler* me) {
    frameworkCancelTimeout(&me->ric_task, kErrorResetWindowTimerId, &me->ric_reactive);
}

// Two states, idle and reset window. A reset opens the window, or restarts it at full length if it
// is already open. A report or unreport closes it early, and windowEndStep does not run then. Only
// the expiry of the timer leads to windowEndStep. Events with other ids are returned as not
// consumed.
int dispatchHandler(void* owner, std::int16_t id) {
    auto* me = static_cast<CErrorHandler*>(owner);
    CModelEvent* event = frameworkCurrentEvent(&me->ric_reactive);
    // Read once at the start, because the cases below change rootState.
    const bool inWindow = me->rootState == eErrorHandlerResetWindow;
    switch (id) {
    case evErrorReset_id:
        if (inWindow) {
            // The running timer must go first; otherwise the old one could end the new window too
            // soon.
            cancelResetWindow(me);
        }
        resetStep(me);
        startResetWindow(me);
        return eventConsumed;
    case evErrorReport_id:
        if (inWindow) {
            cancelResetWindow(me);
            me->rootState = eErrorHandlerIdle;
        }
        // The event was sent through its ric_event member, and the cast back to the full event
        // relies on that member standing at the start of the structure. The id decides which type
        // is behind the pointer.
        reportStep(me, reinterpret_cast<const evErrorReport*>(event));
        return eventConsumed;
    case evErrorUnreport_id:
        if (inWindow) {
            cancelResetWindow(me);
            me->rootState = eErrorHandlerIdle;
        }
        unreportStep(me, reinterpret_cast<const evErrorUnreport*>(event));
        return eventConsumed;
    case RiC_TIMEOUT_EVENT_ID:
        // Both conditions count: a timeout with another id, or one that arrives when no window is
        // open, is left unconsumed.
        if (inWindow && frameworkCurrentTimeoutId(&me->ric_reactive) == kErrorResetWindowTimerId) {
            me->rootState = eErrorHandlerIdle;
            windowEndStep(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;
    }
}

// Empties a list whose items belong to the handler. Each item is taken out before it is destroyed,
// so the list does not refer to freed memory, and an empty list is left as it is.
template <typename Item, void (*destroy)(Item*)>
void destroyAll(RiCList* list) {
    while (!frameworkListIsEmpty(list)) {
        destroy(static_cast<Item*>(frameworkListRemoveHead(list)));
    }
}

}  // namespace

// --- life cycle ------------------------------------------------------------

CErrorHandler* CErrorHandler_Create(RiCTask* task) {
    // Returns null when no memory is available. Otherwise the handler is set up but not yet
    // running: the caller still has to call CErrorHandler_startBehavior, and reports sent before
    // that depend on the queue.
    auto* me = static_cast<CErrorHandler*>(frameworkAlloc(sizeof(CErrorHandler)));
    if (me != nullptr) {
        CErrorHandler_Init(me, task);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

// Puts the handler into its empty start state. Create allocates plain memory and runs no
// constructor, so the fields used later must get their values here. The task argument is ignored:
// the handler brings its own task.
void CErrorHandler_Init(CErrorHandler* me, RiCTask* /*task*/) {
    frameworkTaskInitEx(&me->ric_task, nullptr, kErrorHandlerPriority, kErrorHandlerStackSize,
                        kErrorHandlerQueueLength);
    // The reactive part is tied to the handler's own task, so its events are handled there and not
    // in the thread that reports. The task must be initialised before it is passed on.
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kHandlerVtbl);
    frameworkListInit(&me->activeList);
    frameworkListInit(&me->reportCallbacks);
    frameworkListInit(&me->stateCallbacks);
    frameworkListInit(&me->imageQueue);
    me->activeCount = 0;
    me->filterHookFkt = nullptr;
    me->filterHookContext = nullptr;
    me->imageEnabled = 0;
    me->imagePath[0] = '\0';
    me->alarmCount.store(0);
    me->informationCount.store(0);
    me->warningCount.store(0);
    me->errorState.store(NoActiveReport);
    me->vuvudFail.store(0);
    me->imagePending = 0;
    me->overflowCount.store(0);
    me->parametersDue = 0;
    me->rootState = eErrorHandlerIdle;
    // A default thread id stands for no thread, so the mutex starts without an owner.
    me->mutexOwner.store(std::thread::id());
    if (RiCOSMutex_init(&me->mutex) != 1) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CErrorHandler_Init");
    }
    CErrorDefinitionTable_fill(me);
    me->itsLoggingManager = CLoggingManager_getInstance();
    me->loggerKind = eErrorHistoryLogger;
    if (me->itsLoggingManager != nullptr) {
        CLoggingManager_activateLogger(me->itsLoggingManager, eErrorHistoryLogger);
    }
    me->itsAdapter = OHardware_getAdapter();
    // The managers stay null until the wiring functions below are called. Until then resets leave
    // out the network and the parameter writes are skipped.
    me->itsParameterManager = nullptr;
    me->itsNetworkManager = nullptr;
    me->itsNetworkManagerOfLine2 = nullptr;
    me->maxEntries = kErrorListCapacity;
    me->imageCapacity = kErrorImageCapacity;
    // snprintf limits the path to the field's size and always ends it with a zero byte.
    std::snprintf(me->imagePath, sizeof(me->imagePath), "%s", kErrorImagePath);
}

void CErrorHandler_Cleanup(CErrorHandler* me) {
    // timeouts and queued events first, so nothing reaches the handler once
    // its thread is gone
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    // The items are destroyed before the lists that hold them are cleaned up, and the mutex goes
    // after both. No lock is taken, because the handler's thread has been shut down; other threads
    // must have stopped using the handler by now.
    destroyAll<CErrorEntry, CErrorEntry_Destroy>(&me->activeList);
    destroyAll<CErrorReportCallbackEntry, CErrorReportCallbackEntry_Destroy>(&me->reportCallbacks);
    destroyAll<CErrorStateCallbackEntry, CErrorStateCallbackEntry_Destroy>(&me->stateCallbacks);
    destroyAll<CErrorImageQueueItem, CErrorImageQueueItem_Destroy>(&me->imageQueue);
    frameworkListCleanup(&me->activeList);
    frameworkListCleanup(&me->reportCallbacks);
    frameworkListCleanup(&me->stateCallbacks);
    frameworkListCleanup(&me->imageQueue);
    me->activeCount = 0;
    RiCOSMutex_cleanup(&me->mutex);
    me->itsAdapter = nullptr;
    me->itsLoggingManager = nullptr;
    me->itsParameterManager = nullptr;
    me->itsNetworkManager = nullptr;
    me->itsNetworkManagerOfLine2 = nullptr;
}

void CErrorHandler_Destroy(CErrorHandler* me) { frameworkDestroy(me, CErrorHandler_Cleanup); }

// Result convention differs from the reporting functions: 0 means failure here. The behavior is
// started before the task, so the state is set when the task begins to handle events.
int CErrorHandler_startBehavior(CErrorHandler* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

// --- reporting ---------------------------------------------------------------

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    // 0 only says that the report is queued. Whether it becomes an entry is decided later, by the
    // filter hook and by the room in the list.
    return sendReport(me, true, errorClass, errorNumber, value, source);
}

int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source) {
    return sendReport(me, false, errorClass, errorNumber, value, source);
}

// Queued like a report, so resets and reports are handled in the order of the queue. Returns 0
// when sent, 1 otherwise.
int CErrorHandler_resetErrors(CErrorHandler* me) {
    if (me == nullptr) {
        return 1;
    }
    evErrorReset* ev = evErrorReset_Create();
    if (ev == nullptr) {
        return 1;
    }
    return frameworkSendEvent(&me->ric_reactive, &ev->ric_event, nullptr) == 1 ? 0 : 1;
}

// --- queries and registration --------------------------------------------------

ErrorState CErrorHandler_getErrorState(CErrorHandler* me) {
    // Reads the atomic without the lock, so the call does not wait for a running step. A null
    // handler counts as having no active report.
    return me == nullptr ? NoActiveReport : static_cast<ErrorState>(me->errorState.load());
}

ErrorCounters CErrorHandler_getErrorCounters(CErrorHandler* me) {
    // The four values are loaded one by one without the lock. A recount in between can mix old and
    // new values, so they are not a snapshot of one moment.
    ErrorCounters counters{0, 0, 0, NoActiveReport};
    if (me != nullptr) {
        counters.alarmCount = me->alarmCount.load();
        counters.informationCount = me->informationCount.load();
        counters.warningCount = me->warningCount.load();
        counters.errorState = static_cast<ErrorState>(me->errorState.load());
    }
    return counters;
}

// Returns copies of the active entries of one class, or of all classes, in a new list that belongs
// to the caller, items included. Null means there is nothing to deliver: null handler, unknown
// selector, no matching entry or no memory. Later changes to the active list do not alter the
// copies.
RiCList* CErrorHandler_getErrorSnapshotList(CErrorHandler* me, ErrorClass selector) {
    if (me == nullptr) {
        return nullptr;
    }
    // The counters answer the common empty case without taking the lock. They are only a first
    // check; the list itself is examined again below, as it may have changed since.
    switch (selector) {
    case kErrorClassAlarm:
        if (me->alarmCount.load() == 0) {
            return nullptr;
        }
        break;
    case kErrorClassWarning:
        if (me->warningCount.load() == 0) {
            return nullptr;
        }
        break;
    case kErrorClassInformation:
        if (me->informationCount.load() == 0) {
            return nullptr;
        }
        break;
    case kErrorClassAll:
        if (me->alarmCount.load() == 0 && me->warningCount.load() == 0 && me->informationCount.load() == 0) {
            return nullptr;
        }
        break;
    default:
        return nullptr;
    }
    ErrorHandlerLock lock(me);
    if (frameworkListIsEmpty(&me->activeList)) {
        return nullptr;
    }
    RiCList* list = frameworkListCreate();
    if (list == nullptr) {
        return nullptr;
    }
    RiCIterator it;
    for (frameworkListIterFirst(&me->activeList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
        if (selector != kErrorClassAll && selector != entry->errorClass) {
            continue;
        }
        CErrorSnapshotItem* item =
            CErrorSnapshotItem_Create(entry->errorClass, entry->errorNumber, entry->value, entry->source,
                                      entry->reportSeconds, entry->reportMicroseconds);
        // An item that cannot be created is left out, so the result can be shorter than the active
        // list when memory runs out.
        if (item != nullptr) {
            frameworkListAdd(list, item);
        }
    }
    // Happens when the last matching entry went away between the counter check and the lock, or
    // when no item could be created. Callers thus never get an empty list.
    if (frameworkListIsEmpty(list)) {
        frameworkListDestroy(list);
        return nullptr;
    }
    return list;
}

// The entry is created before the lock is taken, which keeps the locked part short. Duplicates are
// not checked: the same pair registered twice is called twice and has to be removed twice. The
// context may not be null, since the call loop skips entries without one.
int CErrorHandler_addErrorStateCallback(CErrorHandler* me, void* context, ErrorStateCallbackFkt function) {
    if (me == nullptr || context == nullptr || function == nullptr) {
        return eErrorHandlerFailed;
    }
    CErrorStateCallbackEntry* entry = CErrorStateCallbackEntry_Create(context, function);
    if (entry == nullptr) {
        return eErrorHandlerFailed;
    }
    ErrorHandlerLock lock(me);
    frameworkListAddHead(&me->stateCallbacks, entry);
    return eErrorHandlerDone;
}

int CErrorHandler_addErrorReportCallback(CErrorHandler* me, void* context, ErrorReportCallbackFkt function) {
    if (me == nullptr || context == nullptr || function == nullptr) {
        return eErrorHandlerFailed;
    }
    CErrorReportCallbackEntry* entry = CErrorReportCallbackEntry_Create(context, function);
    if (entry == nullptr) {
        return eErrorHandlerFailed;
    }
    ErrorHandlerLock lock(me);
    frameworkListAddHead(&me->reportCallbacks, entry);
    return eErrorHandlerDone;
}

namespace {

// Removes and frees the first entry of the list that holds function and
// context; the handler's lock is held.
template <typename Entry, typename Function, void (*destroy)(Entry*)>
int removeCallbackEntry(RiCList* list, void* context, Function function) {
    RiCIterator it;
    for (frameworkListIterFirst(list, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<Entry*>(frameworkListIterValue(&it));
        if (entry != nullptr && entry->function == function && entry->context == context) {
            // The function returns right after the removal, so the iterator, which stands on the
            // removed entry, is not used again.
            frameworkListRemove(list, entry);
            destroy(entry);
            return eErrorHandlerDone;
        }
    }
    return eErrorHandlerFailed;
}

}  // namespace

// Function and context must both match the registration. Because the callbacks run under the same
// lock, another thread's removal waits for a running round of calls, and the callback is not
// called once this has returned.
int CErrorHandler_removeErrorStateCallback(CErrorHandler* me, void* context, ErrorStateCallbackFkt function) {
    if (me == nullptr) {
        return eErrorHandlerFailed;
    }
    ErrorHandlerLock lock(me);
    return removeCallbackEntry<CErrorStateCallbackEntry, ErrorStateCallbackFkt, CErrorStateCallbackEntry_Destroy>(
        &me->stateCallbacks, context, function);
}

int CErrorHandler_removeErrorReportCallback(CErrorHandler* me, void* context, ErrorReportCallbackFkt function) {
    if (me == nullptr) {
        return eErrorHandlerFailed;
    }
    ErrorHandlerLock lock(me);
    return removeCallbackEntry<CErrorReportCallbackEntry, ErrorReportCallbackFkt, CErrorReportCallbackEntry_Destroy>(
        &me->reportCallbacks, context, function);
}

int CErrorHandler_setFilterHook(CErrorHandler* me, void* context, ErrorFilterHookFkt function) {
    // Both pointers must be set, to install a hook, or both null, to remove it. A mixed pair
    // fails.
    if (me == nullptr || (context == nullptr) != (function == nullptr)) {
        return eErrorHandlerFailed;
    }
    ErrorHandlerLock lock(me);
    if (function != nullptr) {
        if (me->filterHookFkt != nullptr) {
            // An installed hook is not replaced. To change it, remove it with two null pointers
            // first; removing when none is installed gives the same result code.
            return eErrorHandlerHookState;
        }
        me->filterHookFkt = function;
        me->filterHookContext = context;
        return eErrorHandlerDone;
    }
    if (me->filterHookFkt == nullptr) {
        return eErrorHandlerHookState;
    }
    me->filterHookFkt = nullptr;
    me->filterHookContext = nullptr;
    return eErrorHandlerDone;
}

// Counts each time a new entry met a full list, whether an old entry was removed or the new one
// refused. It starts at 0 and is not reduced by a reset.
std::uint32_t CErrorHandler_getOverflowCount(CErrorHandler* me) {
    return me == nullptr ? 0 : me->overflowCount.load();
}

// --- wiring ------------------------------------------------------------------

void CErrorHandler_setItsParameterManager(CErrorHandler* me, CParameterManager* parameterManager) {
    if (me == nullptr) {
        return;
    }
    me->itsParameterManager = parameterManager;
    if (parameterManager != nullptr) {
        // Writes the present values at once, so the parameters also show errors that arrived
        // before the manager was connected. Without this they would wait for the next recount.
        writeErrorParameters(me);
    }
}

void CErrorHandler_setItsNetworkManager(CErrorHandler* me, CCANopenNetworkManager* networkManager) {
    if (me == nullptr) {
        return;
    }
    me->itsNetworkManager = networkManager;
    if (networkManager != nullptr) {
        // From here on the network's errors come in through onNetworkError, with this handler as
        // the context. The handler must therefore outlive the network manager's use of the
        // callback.
        SystemServices_setNetworkErrorCallback(networkManager, me, CErrorHandler_onNetworkError);
    }
}

void CErrorHandler_setItsLoggingManager(CErrorHandler* me, CLoggingManager* loggingManager) {
    if (me != nullptr) {
        me->itsLoggingManager = loggingManager;
    }
}

void CErrorHandler_setItsAdapter(CErrorHandler* me, CAdapter* adapter) {
    if (me != nullptr) {
        me->itsAdapter = adapter;
    }
}

CParameterManager* CErrorHandler_getItsParameterManager(const CErrorHandler* me) {
    return me == nullptr ? nullptr : me->itsParameterManager.load();
}

void CErrorHandler_setItsNetworkManagerOfLine2(CErrorHandler* me, CCANopenNetworkManager* networkManager) {
    if (me != nullptr) {
        // Stores the pointer only; unlike the setter of the first network manager, it registers no
        // callback.
        me->itsNetworkManagerOfLine2 = networkManager;
    }
}

CCANopenNetworkManager* CErrorHandler_getItsNetworkManagerOfLine2(const CErrorHandler* me) {
    return me == nullptr ? nullptr : me->itsNetworkManagerOfLine2.load();
}

CCANopenNetworkManager* CErrorHandler_getItsNetworkManager(const CErrorHandler* me) {
    return me == nullptr ? nullptr : me->itsNetworkManager.load();
}

CLoggingManager* CErrorHandler_getItsLoggingManager(const CErrorHandler* me) {
    return me == nullptr ? nullptr : me->itsLoggingManager;
}

CAdapter* CErrorHandler_getItsAdapter(const CErrorHandler* me) {
    return me == nullptr ? nullptr : me->itsAdapter;
}

// Translates a record of the network into a report or unreport. It only queues events and needs no
// lock.
void CErrorHandler_onNetworkError(void* context, const CCANopenErrorRecord* record) {
    auto* me = static_cast<CErrorHandler*>(context);
    if (me == nullptr || record == nullptr) {
        return;
    }
    // The node id becomes the value of the triple, so the same error on nodes 3 and 5 gives two
    // separate entries, each cleared by the unreport of its own node.
    const std::uint32_t value = record->nodeId;
    switch (record->action) {
    case eCANopenReportAlarm:
        CErrorHandler_reportError(me, kErrorClassAlarm, record->errorId, value, record->source);
        break;
    case eCANopenUnreportAlarm:
        CErrorHandler_unreportError(me, kErrorClassAlarm, record->errorId, value, record->source);
        break;
    case eCANopenReportWarning:
        CErrorHandler_reportError(me, kErrorClassWarning, record->errorId, value, record->source);
        break;
    case eCANopenUnreportWarning:
        CErrorHandler_unreportError(me, kErrorClassWarning, record->errorId, value, record->source);
        break;
    case eCANopenReportInformation:
        CErrorHandler_reportError(me, kErrorClassInformation, record->errorId, value, record->source);
        break;
    // Actions without a case here are ignored.
    default:
        break;
    }
}

// --- list work -------------------------------------------------------------------

void CErrorHandler_addOrModifyErrorEntry(CErrorHandler* me, ErrorReportKind kind, ErrorClass errorClass,
                                         std::uint32_t errorNumber, std::uint32_t value,
                                         std::uint32_t source, std::int32_t seconds,
                                         std::uint32_t microseconds, std::uint8_t history) {
    std::uint8_t notify = 0;
    CErrorEntry* entry = findEntry(me, errorNumber, value, source);
    if (entry != nullptr) {
        if (kind == eErrorReport) {
            // Asked before the report changes the entry. Moving it to the head makes it the
            // youngest, which matters when makeRoom looks for the oldest. The number of entries
            // stays the same, so activeCount is not touched.
            if (CErrorEntry_needsMove(entry, eErrorReport, errorClass)) {
                frameworkListRemove(&me->activeList, entry);
                frameworkListAddHead(&me->activeList, entry);
            }
            notify = CErrorEntry_report(entry, errorClass, seconds, microseconds);
        } else {
            notify = CErrorEntry_unreport(entry, seconds, microseconds);
        }
    } else if (kind == eErrorReport) {
        const bool full = me->activeCount >= me->maxEntries;
        // makeRoom is called only on a full list, and with success it has already freed a place.
        // If creating the entry then fails, the removed one stays gone and activeCount is still
        // right.
        const bool room = !full || makeRoom(me, errorClass, errorNumber, value, source);
        entry = room ? CErrorEntry_Create(errorClass, errorNumber, value, source, nullptr) : nullptr;
        if (entry != nullptr) {
            // Lets makeRoom spare this entry when the overflow warning that announces it arrives
            // and finds the list full again.
            entry->enteredOnFullList = full ? 1 : 0;
            CErrorEntry_startBehavior(entry);
            const int needsUnreport = CErrorHandler_checkErrorValidity(me, errorNumber);
            // The entry must be started and know whether it needs an unreport before its first
            // report reaches it below.
            CErrorEntry_setNeedsUnreport(entry, errorNumber, static_cast<std::uint8_t>(needsUnreport));
            notify = CErrorEntry_report(entry, errorClass, seconds, microseconds);
            frameworkListAddHead(&me->activeList, entry);
            ++me->activeCount;
            // Only new entries of errors that need an unreport are stored. An error number missing
            // from the table yields 0 and so never reaches the image.
            if (history && needsUnreport == 1 && me->imageEnabled) {
                if (me->vuvudFail.load() == 0) {
                    if (CErrorHandler_writeImage(me, eErrorReport, errorClass, errorNumber, value, source,
                                                 seconds, microseconds, eErrorImageAdd) == 0) {
                        std::printf("\n\n CErrorHandler: addOrModifyErrorEntry() BAD SRAM ERROR [trouble to add] \n");
                    }
                } else {
                    std::printf("\n\n CErrorHandler: addOrModifyErrorEntry() [powerfail -> don't write to sram, "
                                "errorId= %lu] \n\n",
                                static_cast<unsigned long>(errorNumber));
                    // During a power failure the write is kept in the queue with the original
                    // time, and imagePending tells unreportVuvudFail that there is something to
                    // catch up on.
                    me->imagePending = 1;
                    CErrorImageQueueItem* item =
                        CErrorImageQueueItem_Create(eErrorReport, errorClass, errorNumber, value, source,
                                                    seconds, microseconds, eErrorImageAdd);
                    if (item != nullptr) {
                        frameworkListAdd(&me->imageQueue, item);
                    }
                }
            }
        }
    }
    // The entry decides whether the change is worth telling; a report that alters nothing of note
    // can stay silent. Callbacks come first, then the log.
    if (notify) {
        callReportCallbacks(me, errorClass, errorNumber, value, source);
        if (history && me->itsLoggingManager != nullptr) {
            CLoggingManager_logError(me->itsLoggingManager, seconds, microseconds, errorClass, errorNumber, value,
                                     source);
        }
    }
    // Must stay last: the recount may delete the entry, so the pointer must not be used
    // afterwards.
    CErrorHandler_updateErrorState(me);
}

// Removes inactive entries, counts the rest by class and derives the overall state from the
// highest class present. The lock must be held. With one warning and three informations the state
// is ActiveWarning; a fourth information raises its counter, but the state stays and no state
// callback runs.
void CErrorHandler_updateErrorState(CErrorHandler* me) {
    RiCIterator it;
    frameworkListIterFirst(&me->activeList, &it);
    while (!frameworkListIterAtEnd(&it)) {
        auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
        // Advanced before the entry is examined, because the entry may be removed and deleted in
        // this pass.
        frameworkListIterNext(&it);
        if (CErrorEntry_isInactive(entry)) {
            frameworkListRemove(&me->activeList, entry);
            CErrorEntry_delete(entry);
            --me->activeCount;
        }
    }
    std::uint16_t alarms = 0;
    std::uint16_t warnings = 0;
    std::uint16_t informations = 0;
    for (frameworkListIterFirst(&me->activeList, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
        if (entry->errorClass == kErrorClassAlarm) {
            ++alarms;
        } else if (entry->errorClass == kErrorClassWarning) {
            ++warnings;
        } else {
            ++informations;
        }
    }
    me->alarmCount.store(alarms);
    me->warningCount.store(warnings);
    me->informationCount.store(informations);
    ErrorState newState = NoActiveReport;
    if (alarms > 0) {
        newState = ActiveAlarm;
    } else if (warnings > 0) {
        newState = ActiveWarning;
    } else if (informations > 0) {
        newState = ActiveInformation;
    }
    // exchange stores the new state and returns the old one in a single step, so the callbacks get
    // a matching pair.
    const auto oldState = static_cast<ErrorState>(me->errorState.exchange(newState));
    if (newState != oldState) {
        callStateCallbacks(me, oldState, newState);
    }
    // Set on each recount, not just on a change of state, because the counters can change while
    // the state stays the same.
    me->parametersDue = 1;
}

// Second half of each step, to be called without the lock. The flag is fetched and cleared under
// the lock and the parameters are written after it. Several recounts before one call lead to one
// write, and a call with nothing due writes nothing.
void CErrorHandler_publishErrorState(CErrorHandler* me) {
    if (me == nullptr) {
        return;
    }
    bool due;
    {
        ErrorHandlerLock lock(me);
        due = me->parametersDue != 0;
        me->parametersDue = 0;
    }
    if (due) {
        writeErrorParameters(me);
    }
}

// --- error-number table and power failure ------------------------------------

int CErrorHandler_checkErrorValidity(CErrorHandler* me, std::uint32_t errorNumber) {
    if (me == nullptr) {
        return 0;
    }
    // The second condition keeps the walk within kErrorDefinitionCount rows whatever the row count
    // says. The first row with the number decides.
    for (int row = 0; row < me->errorDefinitionRows && row < kErrorDefinitionCount; ++row) {
        if (me->errorDefinitionIds[row] != errorNumber) {
            continue;
        }
        const std::uint32_t flag = me->errorDefinitionFlags[row];
        if (flag == kErrorNeedsNoUnreport) {
            return 0;
        }
        // A flag that is neither of the two known values is printed and then treated as needing an
        // unreport. A number without any row is printed too, but gives 0.
        if (flag != kErrorNeedsUnreport) {
            std::printf("\n\n CErrorCollector: checkErrorValidity() ERROR [trouble needsUnreport for errorID %lu "
                        "-> check xml] \n\n",
                        static_cast<unsigned long>(errorNumber));
        }
        return 1;
    }
    std::printf("\n\n CErrorCollector: checkErrorValidity() ERROR [unkown error with errorID %lu -> check xml] \n\n",
                static_cast<unsigned long>(errorNumber));
    return 0;
}

void CErrorHandler_setImageSwitch(CErrorHandler* me, std::uint8_t on) {
    if (me != nullptr) {
        // addOrModifyErrorEntry reads the switch under the same lock, so it cannot change in the
        // middle of a step.
        ErrorHandlerLock lock(me);
        me->imageEnabled = on ? 1 : 0;
    }
}

void CErrorHandler_signalVuvudFail(CErrorHandler* me) {
    if (me == nullptr) {
        return;
    }
    std::printf("\n\n CErrorCollector: signalVuvudFail() \n");
    // Only an atomic store without the lock, so the signal does not wait for a running step. Image
    // writes that check the flag from now on are queued.
    me->vuvudFail.store(1);
}

void CErrorHandler_unreportVuvudFail(CErrorHandler* me) {
    if (me == nullptr) {
        return;
    }
    std::printf("\n\n CErrorCollector: unreportVuvudFail() \n");
    // Held for the whole catch-up, so no step can add to the queue or write a newer image entry
    // before the older ones are through.
    ErrorHandlerLock lock(me);
    me->vuvudFail.store(0);
    if (!me->imagePending) {
        return;
    }
    me->imagePending = 0;
    // Writes the queue from its first item on. An item is removed even if its write failed, so the
    // loop always ends and a failed write is not repeated.
    while (!frameworkListIsEmpty(&me->imageQueue)) {
        auto* item = static_cast<CErrorImageQueueItem*>(frameworkListGetFirst(&me->imageQueue));
        if (CErrorHandler_writeImage(me, item->kind, item->errorClass, item->errorNumber, item->value, item->source,
                                     item->seconds, item->microseconds, item->operation) == 0) {
            std::printf("\n CErrorCollector: unreportVuvudFail() SRAM ERROR [trouble to add] ");
        } else {
            std::printf("\n\n\n CErrorCollectorr: unreportVuvudFail() [now write to sram, errorId= %lu] \n\n\n",
                        static_cast<unsigned long>(item->errorNumber));
        }
        // Taken out only after its fields have been used for the write and the message, and
        // destroyed once the list no longer holds it.
        frameworkListRemoveHead(&me->imageQueue);
        CErrorImageQueueItem_Destroy(item);
    }
}
