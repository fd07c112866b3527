/*
 * Switches four loggers on, then fetches one list of log items and keeps it until Cleanup. The
 * work is a chain of states in dispatchEvent: a null event triggers the activation, the first
 * time-out the fetch, and the second ends the chain, about 200 ms after the activation. The
 * manager has to be linked before the start. The list is shared with callers of heldItemCount, so
 * every access after Init goes through itemListMutex.
 */
#include "platform_test/testapp/CLoggingManagerTester.h"

#include <cstdio>

#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "system/logging/CParameterLogItem.h"
#include "system/logging/HistoryDefs.h"

namespace {

// One id serves both waits, as they never overlap; the state tells which of them has run out.
constexpr int kWaitTimerId = 1;
// The samples the tester reads: those of single cyclic parameters.
constexpr std::int32_t kFetchSelector = eCyclicHistorySingles;

// Releases the mutex on every way out of a scope, including the early returns in fetchStep and
// freeHeldList.
struct ItemListLock {
    explicit ItemListLock(CLoggingManagerTester* tester) : me(tester) { frameworkMutexLock(&me->itemListMutex); }
    ~ItemListLock() { frameworkMutexUnlock(&me->itemListMutex); }
    // A copy would unlock the same mutex a second time.
    ItemListLock(const ItemListLock&) = delete;
    ItemListLock& operator=(const ItemListLock&) = delete;
    CLoggingManagerTester* me;
};

void loggingManagerTesterPrintLine(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Any result other than 0 counts as failure. It is only printed, so the remaining loggers are
// still tried.
void activate(CLoggingManagerTester* me, LoggerKind kind, const char* failure) {
    if (CLoggingManager_activateLogger(me->itsCLoggingManager, kind) != 0) {
        loggingManagerTesterPrintLine(failure);
    }
}

void activationStep(CLoggingManagerTester* me) {
    activate(me, eEventLogger, "\n CLoggingManagerTester: statechart ERROR [eEventLogger not activated] ");
    activate(me, eErrorHistoryLogger,
             "\n CLoggingManagerTester: statechart ERROR [eErrorHistoryLogger not activated] ");
    activate(me, eParameterLogger, "\n CLoggingManagerTester: statechart ERROR [eParameterLogger not activated] ");
    activate(me, eCyclicParameterLogger,
             "\n CLoggingManagerTester: statechart ERROR [eCyclicParameterLogger not activated] ");
    // Set regardless of the activation result; fetchStep reads the logger kind from here.
    me->logger = eCyclicParameterLogger;
}

void fetchStep(CLoggingManagerTester* me) {
    ItemListLock lock(me);
    // Overwriting a held list would lose the only pointer to it and its items, so a new one is
    // fetched only when none is held.
    if (me->itemList != nullptr) {
        loggingManagerTesterPrintLine("\n CLoggingManagerTester: statechart [no list created, first delete old list]");
        return;
    }
    me->itemList = CLoggingManager_getLogItems(me->itsCLoggingManager, static_cast<LoggerKind>(me->logger),
                                               kFetchSelector);
    if (me->itemList == nullptr) {
        loggingManagerTesterPrintLine("CLoggingManagerTester: statechart [no list created: list is empty, ERROR or Logger not activated]");
    }
}

void freeHeldList(CLoggingManagerTester* me) {
    ItemListLock lock(me);
    if (me->itemList == nullptr) {
        return;
    }
    // The items are destroyed one by one before the list, because afterwards nothing would lead to
    // them any more.
    while (!frameworkListIsEmpty(me->itemList)) {
        CParameterLogItem_Destroy(static_cast<CParameterLogItem*>(frameworkListRemoveHead(me->itemList)));
    }
    frameworkListDestroy(me->itemList);
    // Tells fetchStep and heldItemCount that no list is held, and makes a second call return
    // early.
    me->itemList = nullptr;
}

void enterWaiting(CLoggingManagerTester* me, LoggingManagerTesterState state) {
    // Stored before the timer is armed, so that the time-out finds the state it belongs to.
    me->rootState = state;
    frameworkScheduleTimeout(&me->ric_task, kLoggingManagerTesterWaitMs, kWaitTimerId, &me->ric_reactive);
}

const RiCReactiveVtbl kLoggingManagerTesterVtbl =
    frameworkReactiveTable<CLoggingManagerTester_dispatchEvent, CLoggingManagerTester_initialTransition,
                           CLoggingManagerTester_Destroy, CLoggingManagerTester_Cleanup>;

}  // namespace

CLoggingManagerTester* CLoggingManagerTester_Create(RiCTask* task) {
    auto* me = static_cast<CLoggingManagerTester*>(frameworkAlloc(sizeof(CLoggingManagerTester)));
    if (me == nullptr) {
        return nullptr;
    }
    // Init fails only when the task cannot be made, before the mutex exists, so there is nothing
    // to undo but the memory.
    if (CLoggingManagerTester_Init(me, task) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CLoggingManagerTester_Init(CLoggingManagerTester* me, RiCTask* /*task*/) {
    if (frameworkTaskInitEx(&me->ric_task, "CLoggingManagerTester", 0, 0, 0) == 0) {
        return 0;
    }
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kLoggingManagerTesterVtbl);
    me->logger = 0;
    me->itemList = nullptr;
    me->itsCLoggingManager = nullptr;
    me->rootState = eLoggingManagerTesterNone;
    RiCOSMutex_init(&me->itemListMutex);
    return 1;
}

void CLoggingManagerTester_Cleanup(CLoggingManagerTester* me) {
    loggingManagerTesterPrintLine("CLoggingManagerTester: Cleanup()");
    // The order matters: the thread stops before its list is freed, and the mutex goes after the
    // list because freeHeldList still locks it.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    freeHeldList(me);
    RiCOSMutex_cleanup(&me->itemListMutex);
    me->itsCLoggingManager = nullptr;
}

void CLoggingManagerTester_Destroy(CLoggingManagerTester* me) { frameworkDestroy(me, CLoggingManagerTester_Cleanup); }

int CLoggingManagerTester_startBehavior(CLoggingManagerTester* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

void CLoggingManagerTester_setItsCLoggingManager(CLoggingManagerTester* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CLoggingManager* CLoggingManagerTester_getItsCLoggingManager(const CLoggingManagerTester* me) {
    return me->itsCLoggingManager;
}

void CLoggingManagerTester_initialTransition(CLoggingManagerTester* me) {
    me->rootState = eLoggingManagerTesterActivatingLoggers;
    // Announces a null event, which dispatchEvent answers with the activation; the default
    // transition itself therefore does no logger work.
    frameworkNullTransitionPending(&me->ric_reactive);
}

int CLoggingManagerTester_dispatchEvent(CLoggingManagerTester* me, std::int16_t id) {
    // Read once, so that all the tests below judge the same state.
    const int state = me->rootState.load();
    if (id == RiC_NULL_EVENT_ID) {
        if (state != eLoggingManagerTesterActivatingLoggers) {
            return eventNotConsumed;
        }
        // Settles the transition announced by initialTransition before the actions run.
        frameworkNullTransitionTaken(&me->ric_reactive);
        activationStep(me);
        enterWaiting(me, eLoggingManagerTesterWaitFetch);
        return eventConsumed;
    }
    if (id != RiC_TIMEOUT_EVENT_ID || frameworkCurrentTimeoutId(&me->ric_reactive) != kWaitTimerId) {
        return eventNotConsumed;
    }
    if (state == eLoggingManagerTesterWaitFetch) {
        // Cancelled before enterWaiting arms the same id again; the other order would cancel the
        // new wait.
        frameworkCancelTimeout(&me->ric_task, kWaitTimerId, &me->ric_reactive);
        fetchStep(me);
        enterWaiting(me, eLoggingManagerTesterWaitRead);
        return eventConsumed;
    }
    if (state == eLoggingManagerTesterWaitRead) {
        frameworkCancelTimeout(&me->ric_task, kWaitTimerId, &me->ric_reactive);
        // No further timer is armed, so the tester stays here and the list remains held.
        me->rootState = eLoggingManagerTesterHoldingItems;
        return eventConsumed;
    }
    return eventNotConsumed;
}

int CLoggingManagerTester_isIn(const CLoggingManagerTester* me, LoggingManagerTesterState state) {
    return me->rootState.load() == state ? 1 : 0;
}

// Takes a non-const tester because locking changes the mutex. A call made during the fetch waits
// until the fetch is over.
std::size_t CLoggingManagerTester_heldItemCount(CLoggingManagerTester* me) {
    ItemListLock lock(me);
    return me->itemList == nullptr ? 0 : frameworkListSize(me->itemList);
}
