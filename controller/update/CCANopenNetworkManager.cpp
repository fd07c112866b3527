/*
 * Takes the CANopen network of one CAN line from waiting for the line, through loading an
 * assignment list and configuring the slaves, to operation. After Create and startBehavior, events
 * reach networkDispatch on the manager's own task, which picks a handler by state; the handler
 * does the work, stores the new state and then tells the observer. State, node tables and callback
 * pairs are shared with other threads under tableLock, which is not held while observers run.
 * Nodes taken out of the tables move to retired lists and are destroyed at cleanup, so pointers
 * handed out earlier stay usable until then.
 */
#include "update/CCANopenNetworkManager.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <thread>

#include "base/ModelEvents.h"
#include "canopen/CCANopenFront.h"
#include "framework/FrameworkActiveObject.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenSlaveNode.h"

namespace {

// Also the upper bound in Init: 255 stands for no line, which leaves 0 to 254 as storable line
// numbers.
constexpr std::uint8_t kLineUnset = 255;
constexpr int kNetworkQueueLength = 32;
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kCANopenNetworkManagerFailed = -1;

void logTrace(CCANopenNetworkManager* me, std::uint32_t code, std::int32_t value = 0) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, 0, value);
}

// The handlers pass withdraw the same class, number, value and source as the report it takes back,
// so a change to one call needs the same change in its partner.
void report(CCANopenNetworkManager* me, ErrorClass errorClass, std::uint32_t error, std::uint32_t value,
            std::uint32_t source) {
    CErrorHandler_reportError(me->itsCErrorHandler, errorClass, error, value, source);
}

// Handlers call this on success without tracking whether the error was reported before.
void withdraw(CCANopenNetworkManager* me, ErrorClass errorClass, std::uint32_t error, std::uint32_t value,
              std::uint32_t source) {
    CErrorHandler_unreportError(me->itsCErrorHandler, errorClass, error, value, source);
}

void syncParameters(CCANopenNetworkManager* me) { CParameterManager_syncRemoteParameters(me->itsCParameterManager); }

// Takes tableLock itself, as do countNodesIn and enterState. The mutex is not recursive, so none
// of them may be called with the lock already held.
void resetMemberCount(CCANopenNetworkManager* me) {
    std::lock_guard<std::mutex> guard(me->tableLock);
    me->memberCount = 0;
}

// The count is a snapshot: node states may change as soon as the lock is released. Index 0 is
// skipped because it is no node id.
int countNodesIn(CCANopenNetworkManager* me, std::int32_t nodeState) {
    std::lock_guard<std::mutex> guard(me->tableLock);
    int count = 0;
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (me->nodeState[id] == nodeState) {
            ++count;
        }
    }
    return count;
}

// Changes the stored value and nothing else; the handlers send the notice and the trace
// themselves. They store the state first, so an observer asking getState from its callback already
// sees the new one.
void enterState(CCANopenNetworkManager* me, std::int32_t state) {
    std::lock_guard<std::mutex> guard(me->tableLock);
    me->state = state;
}

// --- the statechart ----------------------------------------------------------------------

void onStarting(CCANopenNetworkManager* me) {
    // Acknowledges the null transition that networkInitial marked as pending. The wait that
    // follows blocks this task, for up to lineWaitLimitMs if the line neither comes up nor fails,
    // and events are not handled meanwhile.
    frameworkNullTransitionTaken(&me->ric_reactive);
    if (CCANopenNetworkManager_waitForLine(me) != nullptr) {
        enterState(me, eNetworkWaitAssignment);
        // The old state is told as not started, because entering the starting state was not
        // announced to the observer.
        CCANopenNetworkManager_notifyStateChange(me, eNetworkNotStarted, eNetworkWaitAssignment, kOk);
        logTrace(me, kTraceWaitAssignment);
    } else {
        // Final state: networkDispatch has no case for it, so later events are not consumed and
        // the manager stays here.
        enterState(me, eNetworkNoLine);
        report(me, kErrorClassAlarm, kErrorCanConfigurationFailed, 0, kSourceNoLine);
    }
}

void onLoad(CCANopenNetworkManager* me, const char* path) {
    // A failed load leaves the state and the node tables as they were, so another load can be
    // asked for. The notice with equal old and new state and code -1 tells the observer that the
    // request failed.
    const int loaded = CCANopenNetworkManager_loadAssignment(me, path);
    if (loaded != 0) {
        report(me, kErrorClassAlarm, kErrorCanAssignmentNotLoaded, 0, 0);
        CCANopenNetworkManager_notifyStateChange(me, eNetworkWaitAssignment, eNetworkWaitAssignment, kCANopenNetworkManagerFailed);
        logTrace(me, kTraceWaitAssignment);
        return;
    }
    // At this point the list has been read and its nodes are in the tables. The not-loaded alarm
    // is therefore withdrawn even though the line set-up failed, and the set-up alarm takes its
    // place. The state still waits for an assignment, so the next attempt starts with a load.
    if (CCANopenNetworkManager_setupLine(me) != 0) {
        withdraw(me, kErrorClassAlarm, kErrorCanAssignmentNotLoaded, 0, 0);
        report(me, kErrorClassAlarm, kErrorCanLineSetupFailed, 0, 0);
        CCANopenNetworkManager_notifyStateChange(me, eNetworkWaitAssignment, eNetworkWaitAssignment, kCANopenNetworkManagerFailed);
        logTrace(me, kTraceWaitAssignment);
        return;
    }
    withdraw(me, kErrorClassAlarm, kErrorCanAssignmentNotLoaded, 0, 0);
    withdraw(me, kErrorClassAlarm, kErrorCanLineSetupFailed, 0, 0);
    enterState(me, eNetworkLoaded);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkWaitAssignment, eNetworkLoaded, kOk);
    resetMemberCount(me);
    logTrace(me, kTraceLoaded);
}

void onConfigure(CCANopenNetworkManager* me) {
    // The slaves are configured only after the preparation returned 0; either failure takes the
    // same path below. The state then remains loaded, so the configuration can be requested again
    // without loading the list anew.
    int result = CCANopenNetworkManager_prepareConfiguration(me);
    if (result == 0) {
        result = CCANopenNetworkManager_configureSlaves(me);
    }
    if (result != 0) {
        report(me, kErrorClassAlarm, kErrorCanConfigurationFailed, 0, 0);
        CCANopenNetworkManager_notifyStateChange(me, eNetworkLoaded, eNetworkLoaded, kCANopenNetworkManagerFailed);
        resetMemberCount(me);
        logTrace(me, kTraceLoaded);
        return;
    }
    withdraw(me, kErrorClassAlarm, kErrorCanConfigurationFailed, 0, 0);
    enterState(me, eNetworkConfigured);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkLoaded, eNetworkConfigured, kOk);
    syncParameters(me);
    logTrace(me, kTraceConfigured);
}

// The from value goes into the notice alone. Both wait handlers pass configured, so the observer
// sees the change 7 to 3 whether or not the wait state lay between.
void goOperational(CCANopenNetworkManager* me, std::int32_t from) {
    withdraw(me, kErrorClassAlarm, kErrorCanNotOperational, 0, 0);
    enterState(me, eNetworkOperational);
    CCANopenNetworkManager_notifyStateChange(me, from, eNetworkOperational, kOk);
    // SYNC is started once the state is operational and announced. Its result goes into the trace
    // only: a failed start does not take the network out of operation, and the operational notice
    // still follows.
    const int sync = CCANopenNetworkManager_startSyncProducer(me);
    logTrace(me, kTraceOperational, sync);
    CCANopenNetworkManager_notifyOperational(me);
}

void onOperational(CCANopenNetworkManager* me) {
    // On failure the state stays configured and the observer gets (7, 7, -1), so the start can be
    // requested again.
    if (CCANopenNetworkManager_startNetwork(me, 1) == 0) {
        goOperational(me, eNetworkConfigured);
        return;
    }
    report(me, kErrorClassAlarm, kErrorCanNotOperational, 0, 0);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkConfigured, eNetworkConfigured, kCANopenNetworkManagerFailed);
    syncParameters(me);
    logTrace(me, kTraceConfigured);
}

// The state does not change here. The notice (7, 7, 0) tells the observer that the restart was
// carried out, in contrast to code -1 after a failed start.
void restartFromConfigured(CCANopenNetworkManager* me) {
    CCANopenNetworkManager_enterPreOperational(me, 0);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkConfigured, eNetworkConfigured, kOk);
    syncParameters(me);
    logTrace(me, kTraceConfigured);
}

void restartFromOperational(CCANopenNetworkManager* me) {
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master != nullptr) {
        // The period is set to 0 before the nodes are sent to pre-operational, so the master has
        // been told to stop producing SYNC by then. Its result is ignored and the restart goes on.
        CCANopenMasterNode_clearSyncPeriod(master);
    }
    CCANopenNetworkManager_enterPreOperational(me, 0);
    enterState(me, eNetworkConfigured);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkOperational, eNetworkConfigured, kOk);
    syncParameters(me);
    logTrace(me, kTraceConfigured);
}

// Goes one step further back than a restart: from loaded the slaves must be configured again
// before the network can be started.
void preOperationalFromConfigured(CCANopenNetworkManager* me) {
    CCANopenNetworkManager_stopNetwork(me);
    enterState(me, eNetworkLoaded);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkConfigured, eNetworkLoaded, kOk);
    resetMemberCount(me);
    logTrace(me, kTraceLoaded);
}

// State 3 with a slave out of operation: a slave that booted, went
// pre-operational or fell silent (node state 7 or 5) no longer takes part
// in the process data. Told once, as the change (3, 3, -1).
void onSlaveOutOfOperation(CCANopenNetworkManager* me) {
    // The tables are looked at again because the event may be old by now: if no node is booted or
    // in error control any more, nothing is told. With one node booted and none in error control
    // the sum is 1 and the notice goes out.
    if (me->slaveOutOfOperation.load() ||
        countNodesIn(me, eNodeBooted) + countNodesIn(me, eNodeErrorControl) == 0) {
        return;
    }
    // Set before the notice, so further events of this kind return early until a restart or a new
    // configuration clears it. It also opens the way for reconfigureFromOperational.
    me->slaveOutOfOperation.store(true);
    std::printf("CCANopenNetworkManager: line %u: a slave left operation, the network is not complete\n",
                static_cast<unsigned>(me->line));
    std::fflush(stdout);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkOperational, eNetworkOperational,
                                             kCANopenNetworkManagerFailed);
}

// State 3 with a slave out of operation, asked to configure: the slaves are
// configured again as at the start (SYNC stopped, communication reset,
// identities checked, PDOs and heartbeats set up; a booted node's 60708
// withdrawn) and the network waits in 7 for the start request. A failure
// leaves it in 6, where the configuration can be asked for again.
void reconfigureFromOperational(CCANopenNetworkManager* me) {
    // A configure request while the network is complete is consumed without effect, so it cannot
    // interrupt running process data.
    if (!me->slaveOutOfOperation.load()) {
        return;
    }
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master != nullptr) {
        CCANopenMasterNode_clearSyncPeriod(master);
    }
    int result = CCANopenNetworkManager_prepareConfiguration(me);
    if (result == 0) {
        result = CCANopenNetworkManager_configureSlaves(me);
    }
    // Cleared on success and on failure alike, since state 3 is left either way. A flag left
    // standing would suppress the notice in the next operational phase.
    me->slaveOutOfOperation.store(false);
    if (result != 0) {
        report(me, kErrorClassAlarm, kErrorCanConfigurationFailed, 0, 0);
        enterState(me, eNetworkLoaded);
        CCANopenNetworkManager_notifyStateChange(me, eNetworkOperational, eNetworkLoaded, kCANopenNetworkManagerFailed);
        resetMemberCount(me);
        logTrace(me, kTraceLoaded);
        return;
    }
    withdraw(me, kErrorClassAlarm, kErrorCanConfigurationFailed, 0, 0);
    enterState(me, eNetworkConfigured);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkOperational, eNetworkConfigured, kOk);
    syncParameters(me);
    logTrace(me, kTraceConfigured);
}

// State 1: waits for every node to become operational. Nothing enters it.
void cancelWaitTimer(CCANopenNetworkManager* me) {
    frameworkCancelTimeout(&me->ric_task, kWaitOperationalTimeoutId, &me->ric_reactive);
}

void onWaitNodeOperational(CCANopenNetworkManager* me) {
    // Nodes still in the configured state are the ones being waited for. When none is left, the
    // network goes operational without waiting for the timer.
    if (countNodesIn(me, eNodeConfigured) == 0) {
        cancelWaitTimer(me);
        goOperational(me, eNetworkConfigured);
        return;
    }
    // The old timer is cancelled before a new one is scheduled, so one timeout with this id is
    // pending at most. The full kWaitOperationalMs thus runs from the latest node that became
    // operational, not from the start of the wait.
    cancelWaitTimer(me);
    frameworkScheduleTimeout(&me->ric_task, kWaitOperationalMs, kWaitOperationalTimeoutId, &me->ric_reactive);
    logTrace(me, kTraceWaitOperational);
}

void onWaitTimeout(CCANopenNetworkManager* me) {
    cancelWaitTimer(me);
    // Counted again, because the last node may have become operational while its event was still
    // queued behind the timeout.
    if (countNodesIn(me, eNodeConfigured) == 0) {
        goOperational(me, eNetworkConfigured);
        return;
    }
    // Nodes that did start are brought back to pre-operational, so the network returns to
    // configured as a whole and can be started again.
    CCANopenNetworkManager_enterPreOperational(me, 0);
    report(me, kErrorClassAlarm, kErrorCanNotOperational, 0, 0);
    enterState(me, eNetworkConfigured);
    CCANopenNetworkManager_notifyStateChange(me, eNetworkConfigured, eNetworkConfigured, kCANopenNetworkManagerFailed);
    syncParameters(me);
    logTrace(me, kTraceConfigured);
}

int networkDispatch(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CCANopenNetworkManager*>(owner);
    // The state is read once and the switch works on that copy. The lock is released before a
    // handler runs, so handlers may block on the bus and take tableLock themselves.
    const std::int32_t state = CCANopenNetworkManager_getState(me);
    switch (state) {
    case eNetworkStarting:
        // The starting state reacts to the null event alone; a load request dispatched here is not
        // consumed.
        if (eventId != RiC_NULL_EVENT_ID) {
            return eventNotConsumed;
        }
        onStarting(me);
        return eventConsumed;
    case eNetworkWaitAssignment:
        if (eventId != evLoadNetworkAssignment_id) {
            return eventNotConsumed;
        }
        {
            // The cast rests on the event id checked above. A missing event becomes a null path,
            // which loadAssignment refuses with -1, so it ends in the ordinary failure branch of
            // onLoad.
            auto* event = reinterpret_cast<evLoadNetworkAssignment*>(frameworkCurrentEvent(&me->ric_reactive));
            onLoad(me, event == nullptr ? nullptr : event->path);
        }
        return eventConsumed;
    case eNetworkLoaded:
        if (eventId != evNetworkConfigure_id) {
            return eventNotConsumed;
        }
        onConfigure(me);
        return eventConsumed;
    case eNetworkConfigured:
        switch (eventId) {
        case evNetworkOperational_id:
            onOperational(me);
            return eventConsumed;
        case evNetworkRestart_id:
            restartFromConfigured(me);
            return eventConsumed;
        case evNetworkPreOperational_id:
            preOperationalFromConfigured(me);
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    case eNetworkOperational:
        switch (eventId) {
        case evNetworkRestart_id:
            // Clears the flag before leaving state 3, so that a slave dropping out after the next
            // start is told again.
            me->slaveOutOfOperation.store(false);
            restartFromOperational(me);
            return eventConsumed;
        case evNodeNotOperational_id:
            onSlaveOutOfOperation(me);
            return eventConsumed;
        case evNetworkConfigure_id:
            reconfigureFromOperational(me);
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    case eNetworkWaitOperational:
        if (eventId == evNodeOperational_id) {
            onWaitNodeOperational(me);
            return eventConsumed;
        }
        // Any timeout of this object arrives under the same event id; the timeout id picks out the
        // one belonging to the wait.
        if (eventId == RiC_TIMEOUT_EVENT_ID &&
            frameworkCurrentTimeoutId(&me->ric_reactive) == kWaitOperationalTimeoutId) {
            onWaitTimeout(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    default:
        return eventNotConsumed;  // 0 and the final state 2
    }
}

void networkInitial(void* owner) {
    auto* me = static_cast<CCANopenNetworkManager*>(owner);
    // Makes the framework send the null event that carries the manager out of the starting state,
    // since no outside event does so.
    frameworkNullTransitionPending(&me->ric_reactive);
    // The line's front is made here, so that it runs with the master's root
    // task; it is waited for on the manager's own task (onStarting), so a
    // caller that starts the root task only after taking the manager is not
    // held up.
    enterState(me, eNetworkStarting);
    // The returned front is not kept: waitForLine asks for the same line again and stores it once
    // it runs.
    OHardware_getCanLine(me->line);
}

const RiCReactiveVtbl kNetworkVtbl =
    frameworkReactiveTable<networkDispatch, networkInitial, CCANopenNetworkManager_Destroy,
                           CCANopenNetworkManager_Cleanup, frameworkFreeConstructed<CCANopenNetworkManager>>;

// The manager's nodes as tables for the list writers (not owned by them).
CCANopenNodeTables viewOf(CCANopenNetworkManager* me) {
    // The view borrows the nodes, so it must not be passed to CCANopenNodeTables_clear, which
    // would destroy them. They outlive the lock because replaced nodes are retired and not
    // destroyed until cleanup.
    CCANopenNodeTables view{};
    CCANopenNodeTables_init(&view, me->line);
    std::lock_guard<std::mutex> guard(me->tableLock);
    view.master = me->master;
    for (int id = 1; id <= kHighestNodeId; ++id) {
        view.slaves[id] = me->slaves[id];
    }
    return view;
}

// Nodes get their SDO clients before other threads can see them, so no
// client is created lazily by two threads at once.
void giveClients(CCANopenMasterNode* master, CCANopenSlaveNode* const* slaves) {
    if (master != nullptr) {
        CCANopenMasterNode_getSdoClient(master);
    }
    // A null slave array is allowed, so setMasterNode can use the same function for a master
    // alone.
    for (int id = 1; slaves != nullptr && id <= kHighestNodeId; ++id) {
        if (slaves[id] != nullptr) {
            CCANopenSlaveNode_ensureSdoClient(slaves[id]);
        }
    }
}

// Collects the retired nodes and the current ones under the lock, then destroys them after
// releasing it, so the lock is not held during the SDO client teardown. Node pointers obtained
// earlier are invalid afterwards. A node must stand in one place only, a table slot or a retired
// list, or it would be destroyed twice.
void freeAllNodes(CCANopenNetworkManager* me) {
    std::vector<CCANopenMasterNode*> masters;
    std::vector<CCANopenSlaveNode*> slaves;
    {
        std::lock_guard<std::mutex> guard(me->tableLock);
        masters.swap(me->retiredMasters);
        slaves.swap(me->retiredSlaves);
        if (me->master != nullptr) {
            masters.push_back(me->master);
            me->master = nullptr;
        }
        for (int id = 1; id <= kHighestNodeId; ++id) {
            if (me->slaves[id] != nullptr) {
                slaves.push_back(me->slaves[id]);
                me->slaves[id] = nullptr;
            }
        }
    }
    for (CCANopenMasterNode* master : masters) {
        CCANopenMasterNode_Destroy(master);
    }
    for (CCANopenSlaveNode* slave : slaves) {
        CCANopenSlaveNode_Destroy(slave);
    }
}

}  // namespace

// --- life ------------------------------------------------------------------------------------

CCANopenNetworkManager* CCANopenNetworkManager_Create(int line, int /*unused*/) {
    void* memory = frameworkAlloc(sizeof(CCANopenNetworkManager));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CCANopenNetworkManager();
    if (CCANopenNetworkManager_Init(me, line) == 0) {
        // Init has already undone its own steps when it returns 0, so the object is just freed
        // here, without Cleanup.
        frameworkFreeConstructed<CCANopenNetworkManager>(me);
        return nullptr;
    }
    return me;
}

int CCANopenNetworkManager_Init(CCANopenNetworkManager* me, int line) {
    if (frameworkTaskInitEx(&me->ric_task, line == 2 ? "CANopenNet2" : "CANopenNet1", 0, 0, kNetworkQueueLength) !=
        1) {
        return 0;
    }
    if (frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kNetworkVtbl) != 1) {
        // The task was set up just before, so it is torn down here to leave nothing behind for the
        // caller.
        frameworkTaskCleanup(&me->ric_task);
        return 0;
    }
    me->configuredCallback = nullptr;
    me->configuredInstance = nullptr;
    me->operationalCallback = nullptr;
    me->operationalInstance = nullptr;
    me->slaveOutOfOperation.store(false);
    // Checked before narrowing: a line of 300 would otherwise become 44 and address another line.
    // Values outside 0 to 254 are stored as 255.
    me->line = line >= 0 && line < kLineUnset ? static_cast<std::uint8_t>(line) : kLineUnset;
    me->errorCallback = nullptr;
    me->errorInstance = nullptr;
    me->stateChangeCallback = nullptr;
    me->stateChangeInstance = nullptr;
    // Slot 0 is initialised too, although it is no node id, so that indexing the arrays with 0
    // reads defined values.
    for (int id = 0; id < kNodeTableSize; ++id) {
        me->realNmtState[id] = kNmtNone;
        me->nodeState[id] = eNodeNone;
        me->slaves[id] = nullptr;
        me->bootedBeforeConfiguration[id] = 0;
        me->registeredTime[id] = -1;
    }
    me->memberCount = 0;
    me->itsCCANopenFront = nullptr;
    me->master = nullptr;
    me->state = eNetworkNotStarted;
    me->lineWaitLimitMs = kLineWaitLimitMs;
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    // Registered last, because a parameter read can call into the manager as soon as the observer
    // is known; by then its fields hold defined values.
    CParameterManager_addPreReadObserver(me->itsCParameterManager, kParamSyscanNodeState, me,
                                         CCANopenNetworkManager_readNodeState);
    CParameterManager_addPreReadObserver(me->itsCParameterManager, kParamSyscanRealNodeState, me,
                                         CCANopenNetworkManager_readRealNodeState);
    CParameterManager_addPreReadObserver(me->itsCParameterManager, kParamSyscanTaskState, me,
                                         CCANopenNetworkManager_readTaskState);
    return 1;
}

// Undoes the set-up from the outside in: callbacks from the front first, then the reactive object
// and its task, and the nodes last, when no handler can be using them any more.
void CCANopenNetworkManager_Cleanup(CCANopenNetworkManager* me) {
    CCANopenFront* front = CCANopenNetworkManager_getItsCCANopenFront(me);
    // The front is null when the line did not come up or the wait for it has not finished.
    // Unhooking comes before taking callbackLock below, so no new callback can start once the
    // running one is done.
    if (front != nullptr) {
        CCANopenFront_clearNodeStateCallback(front);
        CCANopenFront_clearEmergencyCallback(front);
        CCANopenFront_clearLineStatusCallback(front);
        if (CParameter_isPlatformVariant() != 0) {
            CCANopenFront_clearValueCallback(front);
        }
    }
    {
        // A callback the front's event task is running finishes before the manager goes.
        std::lock_guard<std::mutex> running(me->callbackLock);
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    freeAllNodes(me);
    // The singletons stay known: a front callback under way may still report through them.
    std::lock_guard<std::mutex> guard(me->tableLock);
    me->itsCCANopenFront = nullptr;
}

void CCANopenNetworkManager_Destroy(CCANopenNetworkManager* me) {
    if (me == nullptr) {
        return;
    }
    CCANopenNetworkManager_Cleanup(me);
    frameworkFreeConstructed<CCANopenNetworkManager>(me);
}

// Separate from Create so that the caller can set callbacks and the line wait limit before the
// first event runs. Returns 0 for null.
int CCANopenNetworkManager_startBehavior(CCANopenNetworkManager* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// --- plain accessors -------------------------------------------------------------------------

std::uint8_t CCANopenNetworkManager_getLine(CCANopenNetworkManager* me) { return me == nullptr ? kLineUnset : me->line; }

// The value may be outdated once the lock is released, so callers on other threads should treat it
// as a snapshot.
std::int32_t CCANopenNetworkManager_getState(CCANopenNetworkManager* me) {
    if (me == nullptr) {
        return eNetworkNotStarted;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    return me->state;
}

CCANopenFront* CCANopenNetworkManager_getItsCCANopenFront(CCANopenNetworkManager* me) {
    if (me == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    return me->itsCCANopenFront;
}

// Written by the manager's task when the wait for the line ends and read by other threads, hence
// the lock.
void CCANopenNetworkManager_setItsCCANopenFront(CCANopenNetworkManager* me, CCANopenFront* front) {
    if (me != nullptr) {
        std::lock_guard<std::mutex> guard(me->tableLock);
        me->itsCCANopenFront = front;
    }
}

// Unlike the front, the error handler, logging and parameter manager pointers are not guarded by
// tableLock. The handlers read them through report, logTrace and syncParameters, so replace them
// before the task is started.
CErrorHandler* CCANopenNetworkManager_getItsCErrorHandler(CCANopenNetworkManager* me) {
    return me == nullptr ? nullptr : me->itsCErrorHandler;
}
void CCANopenNetworkManager_setItsCErrorHandler(CCANopenNetworkManager* me, CErrorHandler* handler) {
    if (me != nullptr) {
        me->itsCErrorHandler = handler;
    }
}
CLoggingManager* CCANopenNetworkManager_getItsCLoggingManager(CCANopenNetworkManager* me) {
    return me == nullptr ? nullptr : me->itsCLoggingManager;
}
void CCANopenNetworkManager_setItsCLoggingManager(CCANopenNetworkManager* me, CLoggingManager* manager) {
    if (me != nullptr) {
        me->itsCLoggingManager = manager;
    }
}
CParameterManager* CCANopenNetworkManager_getItsCParameterManager(CCANopenNetworkManager* me) {
    return me == nullptr ? nullptr : me->itsCParameterManager;
}
void CCANopenNetworkManager_setItsCParameterManager(CCANopenNetworkManager* me, CParameterManager* manager) {
    if (me != nullptr) {
        me->itsCParameterManager = manager;
    }
}

// For a null manager getState answers not started, which none of these queries tests for, so they
// return 0.
int CCANopenNetworkManager_isInWaitOperational(CCANopenNetworkManager* me) {
    return CCANopenNetworkManager_getState(me) == eNetworkWaitOperational ? 1 : 0;
}
int CCANopenNetworkManager_isInNoLine(CCANopenNetworkManager* me) {
    return CCANopenNetworkManager_getState(me) == eNetworkNoLine ? 1 : 0;
}
int CCANopenNetworkManager_isInOperational(CCANopenNetworkManager* me) {
    return CCANopenNetworkManager_getState(me) == eNetworkOperational ? 1 : 0;
}
int CCANopenNetworkManager_isInWaitAssignment(CCANopenNetworkManager* me) {
    return CCANopenNetworkManager_getState(me) == eNetworkWaitAssignment ? 1 : 0;
}
int CCANopenNetworkManager_isInStarting(CCANopenNetworkManager* me) {
    return CCANopenNetworkManager_getState(me) == eNetworkStarting ? 1 : 0;
}
int CCANopenNetworkManager_isInLoaded(CCANopenNetworkManager* me) {
    return CCANopenNetworkManager_getState(me) == eNetworkLoaded ? 1 : 0;
}
int CCANopenNetworkManager_isInConfigured(CCANopenNetworkManager* me) {
    return CCANopenNetworkManager_getState(me) == eNetworkConfigured ? 1 : 0;
}

// waitForLine computes its deadline on entry, so the limit has to be set before startBehavior.
// With 0, a line that is not yet running at the first check counts as failed.
void CCANopenNetworkManager_setLineWaitLimit(CCANopenNetworkManager* me, int ms) {
    if (me != nullptr) {
        me->lineWaitLimitMs = ms;
    }
}

// --- node tables ---------------------------------------------------------------------------------

CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager* me) {
    if (me == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    return me->master;
}

CCANopenSlaveNode* CCANopenNetworkManager_getSlaveNode(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    // The range is checked before indexing; 0 and ids above the highest node id give null, the
    // same answer as an empty slot.
    if (me == nullptr || nodeId == 0 || nodeId > kHighestNodeId) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    return me->slaves[nodeId];
}

// The manager takes over the nodes passed in. The exchange happens under one hold of the lock, so
// viewOf sees either the old set or the new one, not a mixture. A null array empties the slave
// table.
void CCANopenNetworkManager_replaceNodes(CCANopenNetworkManager* me, CCANopenMasterNode* master,
                                         CCANopenSlaveNode* const slaves[kNodeTableSize]) {
    if (me == nullptr) {
        return;
    }
    giveClients(master, slaves);
    std::lock_guard<std::mutex> guard(me->tableLock);
    if (me->master != nullptr) {
        me->retiredMasters.push_back(me->master);
    }
    me->master = master;
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (me->slaves[id] != nullptr) {
            me->retiredSlaves.push_back(me->slaves[id]);
        }
        me->slaves[id] = slaves == nullptr ? nullptr : slaves[id];
        // Reset for the whole id range, also where no slave is assigned, because the recorded
        // states describe the former nodes.
        me->nodeState[id] = eNodeUnassigned;
        me->realNmtState[id] = kNmtNone;
    }
}

// The nodes are retired rather than destroyed, so a thread still holding one of the pointers can
// finish with it.
void CCANopenNetworkManager_deleteNodes(CCANopenNetworkManager* me) {
    CCANopenNetworkManager_replaceNodes(me, nullptr, nullptr);
}

void CCANopenNetworkManager_setMasterNode(CCANopenNetworkManager* me, CCANopenMasterNode* master) {
    if (me == nullptr) {
        return;
    }
    giveClients(master, nullptr);
    std::lock_guard<std::mutex> guard(me->tableLock);
    // Setting the current master again must not retire it, or the same node would be in use and on
    // the retired list, and be destroyed twice at cleanup.
    if (me->master != nullptr && me->master != master) {
        me->retiredMasters.push_back(me->master);
    }
    me->master = master;
}

// The slot follows from the slave's own node id. If that id is out of range, nothing is stored and
// the slave remains the caller's to destroy; otherwise the manager takes it over.
void CCANopenNetworkManager_addSlave(CCANopenNetworkManager* me, CCANopenSlaveNode* slave) {
    if (me == nullptr || slave == nullptr) {
        return;
    }
    const std::uint8_t id = CCANopenSlaveNode_getNodeId(slave);
    if (id == 0 || id > kHighestNodeId) {
        return;
    }
    CCANopenSlaveNode_ensureSdoClient(slave);
    std::lock_guard<std::mutex> guard(me->tableLock);
    // The former slave of this id is retired unless it is the same object, for the reason given in
    // setMasterNode.
    if (me->slaves[id] != nullptr && me->slaves[id] != slave) {
        me->retiredSlaves.push_back(me->slaves[id]);
    }
    me->slaves[id] = slave;
}

// Searches by pointer, not by node id, so the slave is found even if its id was changed after it
// was added.
void CCANopenNetworkManager_removeSlave(CCANopenNetworkManager* me, CCANopenSlaveNode* slave) {
    if (me == nullptr || slave == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    bool held = false;
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (me->slaves[id] == slave) {
            me->slaves[id] = nullptr;
            held = true;
        }
    }
    // A slave the manager did not hold is not retired and stays the caller's. One that was held
    // belongs to the retired list from here on and must not be added again.
    if (held) {
        me->retiredSlaves.push_back(slave);
    }
}

// Leaves the master and the recorded node states alone, unlike replaceNodes, which resets the
// states too.
void CCANopenNetworkManager_clearSlaves(CCANopenNetworkManager* me) {
    if (me == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (me->slaves[id] != nullptr) {
            me->retiredSlaves.push_back(me->slaves[id]);
            me->slaves[id] = nullptr;
        }
    }
}

// --- callbacks ------------------------------------------------------------------------------------

int CCANopenNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* instance,
                                            CANopenNetworkErrorCallbackFkt function) {
    if (me != nullptr) {
        // Instance and function are stored under one lock, so a reader that takes both under it
        // cannot combine a new function with an old instance.
        std::lock_guard<std::mutex> guard(me->tableLock);
        me->errorInstance = instance;
        me->errorCallback = function;
    }
    return 0;
}

void CCANopenNetworkManager_clearErrorCallback(CCANopenNetworkManager* me) {
    CCANopenNetworkManager_setErrorCallback(me, nullptr, nullptr);
}

int CCANopenNetworkManager_setStateChangeCallback(CCANopenNetworkManager* me, void* instance,
                                                  CCANopenStateChangeCallback function) {
    if (me != nullptr) {
        std::lock_guard<std::mutex> guard(me->tableLock);
        me->stateChangeInstance = instance;
        me->stateChangeCallback = function;
    }
    return 0;
}

// Does not wait for a call under way: notifyStateChange may have copied the old pair just before.
// The instance must therefore outlive such a last call.
void CCANopenNetworkManager_clearStateChangeCallback(CCANopenNetworkManager* me) {
    CCANopenNetworkManager_setStateChangeCallback(me, nullptr, nullptr);
}

int CCANopenNetworkManager_setConfiguredCallback(CCANopenNetworkManager* me, void* instance,
                                                 CCANopenConfiguredCallback function) {
    if (me != nullptr) {
        std::lock_guard<std::mutex> guard(me->tableLock);
        me->configuredInstance = instance;
        me->configuredCallback = function;
    }
    return 0;
}

void CCANopenNetworkManager_clearConfiguredCallback(CCANopenNetworkManager* me) {
    CCANopenNetworkManager_setConfiguredCallback(me, nullptr, nullptr);
}

int CCANopenNetworkManager_setOperationalCallback(CCANopenNetworkManager* me, void* instance,
                                                  CCANopenConfiguredCallback function) {
    if (me != nullptr) {
        std::lock_guard<std::mutex> guard(me->tableLock);
        me->operationalInstance = instance;
        me->operationalCallback = function;
    }
    return 0;
}

void CCANopenNetworkManager_clearOperationalCallback(CCANopenNetworkManager* me) {
    CCANopenNetworkManager_setOperationalCallback(me, nullptr, nullptr);
}

namespace {

// Calls one of the manager's notices: the callback and its instance are taken
// under tableLock, the call is made outside it.
void networkManagerCallNotice(CCANopenNetworkManager* me, CCANopenConfiguredCallback CCANopenNetworkManager::*function,
                void* CCANopenNetworkManager::*instance) {
    CCANopenConfiguredCallback callback;
    void* argument;
    {
        // Calling outside the lock lets the callback use the manager, for example getState, which
        // takes the same non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(me->tableLock);
        callback = me->*function;
        argument = me->*instance;
    }
    if (callback != nullptr) {
        callback(argument);
    }
}

}  // namespace

void CCANopenNetworkManager_notifyConfigured(CCANopenNetworkManager* me) {
    networkManagerCallNotice(me, &CCANopenNetworkManager::configuredCallback, &CCANopenNetworkManager::configuredInstance);
}

void CCANopenNetworkManager_notifyOperational(CCANopenNetworkManager* me) {
    networkManagerCallNotice(me, &CCANopenNetworkManager::operationalCallback, &CCANopenNetworkManager::operationalInstance);
}

// The callback runs on the caller's thread. From the handlers that is the manager's own task, so a
// slow observer holds up the events behind it. Equal old and new states with code -1 mean that a
// request failed and the state was kept.
void CCANopenNetworkManager_notifyStateChange(CCANopenNetworkManager* me, std::int32_t oldState,
                                              std::int32_t newState, std::int32_t code) {
    CCANopenStateChangeCallback callback;
    void* instance;
    {
        std::lock_guard<std::mutex> guard(me->tableLock);
        callback = me->stateChangeCallback;
        instance = me->stateChangeInstance;
    }
    if (callback != nullptr) {
        callback(instance, oldState, newState, code);
    }
}

// --- waiting for the line ------------------------------------------------------------------------

CCANopenFront* CCANopenNetworkManager_waitForLine(CCANopenNetworkManager* me) {
    CCANopenFront* front = OHardware_getCanLine(me->line);
    if (front != nullptr) {
        bool waited = false;
        // The steady clock keeps the limit independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(me->lineWaitLimitMs);
        while (CCANopenFront_isRunning(front) == 0) {
            // The waiting trace is written once, not at each 1 ms poll; a line that is already
            // running leaves no trace at all.
            if (!waited) {
                logTrace(me, kTraceLineWait);
                waited = true;
            }
            // A line that reports failure ends the wait at once instead of using up the rest of
            // the limit.
            if (CCANopenFront_isFailed(front) != 0 || std::chrono::steady_clock::now() >= deadline) {
                logTrace(me, kTraceLineFailed);
                front = nullptr;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (front != nullptr && waited) {
            logTrace(me, kTraceLineUp);
        }
    }
    // Null is stored as well, so after a failed wait clearAssignment finds no front and Cleanup
    // has no callbacks to remove.
    CCANopenNetworkManager_setItsCCANopenFront(me, front);
    return front;
}

// --- the slave assignment list ------------------------------------------------------------------

void CCANopenNetworkManager_clearAssignment(CCANopenNetworkManager* me) {
    CCANopenFront* front = CCANopenNetworkManager_getItsCCANopenFront(me);
    // Skipped unless the line is running. Before the first load the line may be up but there is no
    // master yet, and the list function then does nothing.
    if (front == nullptr || CCANopenFront_isRunning(front) == 0) {
        return;
    }
    CCANopenNodeTables view = viewOf(me);
    CCANopenNodeTables_clearMasterAssignment(&view);
}

int CCANopenNetworkManager_loadAssignment(CCANopenNetworkManager* me, const char* path) {
    if (me == nullptr || path == nullptr) {
        return kCANopenNetworkManagerFailed;
    }
    // Must come before the exchange of nodes: the master still in the tables knows which of its
    // PDOs have to be disabled. It also happens when the file then turns out to be unreadable, so
    // after a failed load the old nodes remain while their assignment was cleared as far as the
    // writes succeeded.
    CCANopenNetworkManager_clearAssignment(me);
    CCANopenNodeTables tables{};
    CCANopenNodeTables_init(&tables, me->line);
    const int result = CCANopenNodeTables_loadAssignment(&tables, path);
    if (result != 0) {
        CCANopenNodeTables_clear(&tables);
        return result;
    }
    // Ownership passes to the manager here. The local tables must not be cleared afterwards, since
    // that would destroy the nodes now in use.
    CCANopenNetworkManager_replaceNodes(me, tables.master, tables.slaves);
    return 0;
}

int CCANopenNetworkManager_writeAssignment(CCANopenNetworkManager* me, const char* path) {
    if (me == nullptr || path == nullptr) {
        return kCANopenNetworkManagerFailed;
    }
    // Writing from a view means the lock is held for copying pointers only, not during the file
    // access, so other threads are not held up by the disk.
    const CCANopenNodeTables view = viewOf(me);
    return CCANopenNodeTables_writeAssignment(&view, path, std::time(nullptr));
}

int CCANopenNetworkManager_writePdoList(CCANopenNetworkManager* me, const char* path) {
    if (me == nullptr || path == nullptr) {
        return kCANopenNetworkManagerFailed;
    }
    // A result of -1 can mean a null argument or that no master is loaded; file errors come back
    // as negated error numbers.
    const CCANopenNodeTables view = viewOf(me);
    return CCANopenNodeTables_writePdoList(&view, path);
}
