// The network manager's supervision and services: the front's node-state,
// emergency and line-status callbacks, the read observers of the member
// table, and the services other components call in their own threads.

#include "base/ModelEvents.h"
#include "canopen/CCANopenFront.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CSdoClient.h"

namespace {

// Turns what the CANopen front reports about nodes and line into node states, error reports and
// events to the manager itself, and answers questions from other threads about the same tables.
// The front callbacks run one at a time under callbackLock and hold tableLock only while they
// touch the shared tables, then act on local copies. The services likewise hold tableLock for the
// lookup and do their SDO transfers after releasing it. The read observers get a row's node id
// from the parameter manager, look up the state and store it as that row's value.
constexpr std::uint32_t kDataTypeUnsigned8 = 5;
constexpr std::uint32_t kDataTypeDomain = 15;
constexpr std::uint8_t kCANopenNetworkManagerSupervisionBlockAllowed = 1;
constexpr std::uint8_t kBlockNotAllowed = 0;
// An emergency code's top four bits select its family: 0xA to 0xE give families 0 to 4, and other
// codes are treated as plain information.
constexpr std::uint16_t kEmergencyFamilyBase = 0xA;
constexpr int kEmergencyFamilies = 5;

// What onNodeState must do once the table lock is released. The two Back actions also withdraw the
// guarding error that ReportLost raised.
enum class NodeAction { None, ReportBooted, ReportLost, NotOperational, Operational, BackNotOperational, BackOperational };

// The action to carry out and the node state to store. The step is computed under the lock, while
// its action runs afterwards.
struct NodeStep {
    NodeAction action;
    std::int32_t next;
};

bool isBootOrPreOperational(std::uint8_t nmt) { return nmt == kNmtBootUp || nmt == kNmtPreOperational; }
bool isErrorControl(std::uint8_t nmt) { return nmt == kNmtHeartbeatLost || nmt == kNmtGuardingUnexpected; }

// The supervision table: what a reported NMT state does to a node in a
// node state. Node state 1 of an assigned slave only means that its identity
// has not been examined yet (from the load to the configuration): its
// boot-up and pre-operational heartbeats then are what is expected of it.
NodeStep nodeStep(std::int32_t state, std::uint8_t nmt, bool assigned) {
    // A state without a case here, eNodeBooted among them, ignores every report, so a booted slave
    // leaves that state only when other code writes nodeState.
    switch (state) {
    case eNodeUnassigned:
        // An unknown node that boots is reported but stays unassigned, so each further boot-up or
        // pre-operational report raises the warning again.
        if (!assigned && isBootOrPreOperational(nmt)) {
            return {NodeAction::ReportBooted, state};
        }
        break;
    case eNodeOptionalPending:
    case eNodeMandatoryPending:
        // A pending slave is known to be alive with its first heartbeat. Pre-operational makes it
        // configured, while one that already runs goes straight to operational below.
        if (isBootOrPreOperational(nmt)) {
            return {NodeAction::NotOperational, eNodeConfigured};
        }
        if (nmt == kNmtOperational) {
            return {NodeAction::Operational, eNodeOperational};
        }
        break;
    case eNodeConfigured:
        if (nmt == kNmtOperational) {
            return {NodeAction::Operational, eNodeOperational};
        }
        // Only a boot-up counts here, unlike in the operational state: a configured slave is
        // expected to send pre-operational heartbeats, and treating those as a restart would take
        // it out of operation each time.
        if (nmt == kNmtBootUp) {
            return {NodeAction::ReportBooted, eNodeBooted};
        }
        if (isErrorControl(nmt)) {
            return {NodeAction::ReportLost, eNodeErrorControl};
        }
        break;
    case eNodeErrorControl:
        // Any sign of life ends the error-control state. Both ways out use a Back action, because
        // the guarding error reported on entry has to be withdrawn.
        if (isBootOrPreOperational(nmt)) {
            return {NodeAction::BackNotOperational, eNodeConfigured};
        }
        if (nmt == kNmtOperational) {
            return {NodeAction::BackOperational, eNodeOperational};
        }
        break;
    case eNodeOperational:
        // An operational slave that falls back to pre-operational has left operation just as one
        // that restarted, so both end in eNodeBooted.
        if (isBootOrPreOperational(nmt)) {
            return {NodeAction::ReportBooted, eNodeBooted};
        }
        if (isErrorControl(nmt)) {
            return {NodeAction::ReportLost, eNodeErrorControl};
        }
        break;
    default:
        break;
    }
    return {NodeAction::None, state};
}

// The caller must hold tableLock, since the master pointer can be exchanged under it. Without a
// master the id is 0, and errors are then reported with 0 as the master's id.
std::uint8_t masterIdLocked(CCANopenNetworkManager* me) {
    return me->master == nullptr ? 0 : CCANopenMasterNode_getNodeId(me->master);
}

template <typename Event>
void sendToManager(CCANopenNetworkManager* me, Event* event) {
    // A null event means that its creation failed; the notification is then dropped while the node
    // state already stored stays as it is.
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, me);
    }
}

// Gives the node id stored in a row of the member table. A failed read gives 0, which is no valid
// node id, so callers need only one test for an unusable row.
std::uint8_t readNodeIdOfRow(CCANopenNetworkManager* me, std::uint8_t row) {
    std::uint8_t id = 0;
    if (CParameterManager_getValueInternal(me->itsCParameterManager, kParamSyscanNodeId, row, &id, sizeof id) != 0) {
        return 0;
    }
    return id;
}

}  // namespace

// --- front callbacks ------------------------------------------------------------------------

void CCANopenNetworkManager_onNodeState(void* manager, std::uint8_t nodeId, std::uint8_t nmtState) {
    auto* me = static_cast<CCANopenNetworkManager*>(manager);
    // The id indexes the tables directly, so it must be within 1 to kHighestNodeId before any
    // access.
    if (me == nullptr || nodeId == 0 || nodeId > kHighestNodeId) {
        return;
    }
    // Held to the end of the function, so that the reports and events of two callbacks cannot
    // interleave. It is taken before tableLock; taking the two in the opposite order elsewhere
    // could deadlock.
    std::lock_guard<std::mutex> running(me->callbackLock);
    NodeStep step;
    std::uint8_t masterId;
    {
        std::lock_guard<std::mutex> guard(me->tableLock);
        // Recorded for every report, even when the supervision table does nothing with it, because
        // getRealNmtState returns the raw state.
        me->realNmtState[nodeId] = nmtState;
        // Reading the old state, choosing the step and storing the new state happen under one
        // lock, so no other thread can change the state in between.
        step = nodeStep(me->nodeState[nodeId], nmtState, me->slaves[nodeId] != nullptr);
        me->nodeState[nodeId] = step.next;
        masterId = masterIdLocked(me);
    }
    CErrorHandler* errors = me->itsCErrorHandler;
    switch (step.action) {
    case NodeAction::ReportBooted:
        CErrorHandler_reportError(errors, kErrorClassWarning, kErrorNodeBooted, masterId, nodeId);
        // ReportBooted comes from two kinds of node. For an unassigned one next is still
        // eNodeUnassigned, and the warning is all that happens.
        if (step.next == eNodeBooted) {
            sendToManager(me, evNodeNotOperational_Create());  // a configured slave: out of operation
        }
        break;
    case NodeAction::ReportLost:
        CErrorHandler_reportError(errors, kErrorClassWarning, kErrorNodeGuarding, masterId, nodeId);
        sendToManager(me, evNodeNotOperational_Create());
        break;
    case NodeAction::NotOperational:
        sendToManager(me, evNodeNotOperational_Create());
        break;
    case NodeAction::Operational:
        sendToManager(me, evNodeOperational_Create());
        break;
    case NodeAction::BackNotOperational:
        CErrorHandler_unreportError(errors, kErrorClassWarning, kErrorNodeGuarding, masterId, nodeId);
        sendToManager(me, evNodeNotOperational_Create());
        break;
    case NodeAction::BackOperational:
        CErrorHandler_unreportError(errors, kErrorClassWarning, kErrorNodeGuarding, masterId, nodeId);
        sendToManager(me, evNodeOperational_Create());
        break;
    case NodeAction::None:
        break;
    }
}

void CCANopenNetworkManager_onEmergency(void* manager, std::uint8_t nodeId, const USR_EmergencyRecord* emergency) {
    auto* me = static_cast<CCANopenNetworkManager*>(manager);
    if (me == nullptr || emergency == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> running(me->callbackLock);
    CANopenNetworkErrorCallbackFkt callback;
    void* instance;
    {
        // The callback and its instance are copied together, so a registration made meanwhile
        // cannot pair a new function with an old instance.
        std::lock_guard<std::mutex> guard(me->tableLock);
        callback = me->errorCallback;
        instance = me->errorInstance;
    }
    if (callback == nullptr) {
        return;
    }
    const std::uint8_t* m = emergency->manufacturer;
    CCANopenErrorRecord record{};
    record.nodeId = nodeId;
    // For 0xC123 the division by 4096 gives 12, and 12 - 10 is family 2, so the action becomes
    // eCANopenReportAlarm + 2. 0x8130 gives -2 and 0xF000 gives 5; both fall outside and take the
    // other branch.
    const int family = static_cast<int>(emergency->errorCode / 4096) - kEmergencyFamilyBase;
    if (family >= 0 && family < kEmergencyFamilies) {
        // The manufacturer bytes hold the id in three bytes and the source in two, lowest byte
        // first. Bytes 0x34, 0x12, 0x01 give the id 0x011234.
        record.errorId = m[0] + 256u * m[1] + 65536u * m[2];
        record.source = m[3] + 256u * m[4];
        record.action = eCANopenReportAlarm + static_cast<std::uint32_t>(family);
    } else {
        // Outside the families the manufacturer bytes are not evaluated. A fixed id is used and
        // the emergency code itself becomes the source.
        record.errorId = kErrorSlaveEmergency;
        record.source = emergency->errorCode;
        record.action = eCANopenReportInformation;
    }
    // Called with callbackLock held but tableLock free, so the receiver may ask for node states,
    // but must not cause a front callback in the same thread. The record lives on this stack and
    // is gone after the return.
    callback(instance, &record);
}

void CCANopenNetworkManager_onLineStatus(void* manager, std::uint16_t flags) {
    auto* me = static_cast<CCANopenNetworkManager*>(manager);
    if (me == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> running(me->callbackLock);
    std::uint8_t masterId;
    {
        std::lock_guard<std::mutex> guard(me->tableLock);
        masterId = masterIdLocked(me);
    }
    // One error per row, raised or withdrawn when at least one of the row's flags is set.
    struct FlagRow {
        std::uint16_t flags;
        bool report;
        std::uint32_t error;
    };
    static const FlagRow kRows[] = {
        {kCanFlagRxOverflow, true, kErrorCanRxOverflow},
        {kCanFlagTxOverflow, true, kErrorCanTxOverflow},
        {kCanFlagErrorPassive, true, kErrorCanErrorPassive},
        {kCanFlagErrorActive, false, kErrorCanErrorPassive},
        {kCanFlagBusOffState | kCanFlagBusOff, true, kErrorCanBusOff},
        {kCanFlagWarning | kCanFlagWarningClear, true, kErrorCanWarning},
        {kCanFlagGuardingLost, true, kErrorNodeGuarding},
        {kCanFlagGuardingBack, false, kErrorNodeGuarding},
        {kCanFlagDriver, true, kErrorCanDriver},
    };
    // The rows are handled in table order, and a withdrawing row stands after the row that raises
    // the same error. If error passive and error active arrive in one word, the error is raised
    // first and ends up withdrawn.
    for (const FlagRow& row : kRows) {
        if ((flags & row.flags) == 0) {
            continue;
        }
        if (row.report) {
            // The line has no node of its own, so the master's id stands in both places. A
            // guarding error raised here therefore differs from one raised for a slave by
            // onNodeState.
            CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, row.error, masterId, masterId);
        } else {
            CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassWarning, row.error, masterId, masterId);
        }
    }
}

// --- services --------------------------------------------------------------------------------

std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    // Tested before the null check, so an id that is too high gives the out-of-range code even
    // without a manager, whereas node 0 gives 0.
    if (nodeId > kHighestNodeId) {
        return static_cast<std::uint8_t>(kNodeStateOutOfRange);
    }
    if (me == nullptr || nodeId == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    return static_cast<std::uint8_t>(me->nodeState[nodeId]);
}

std::uint8_t CCANopenNetworkManager_getRealNmtState(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    if (me == nullptr || nodeId == 0 || nodeId > kHighestNodeId) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    return me->realNmtState[nodeId];
}

// Finds the client for the master's own id or for an assigned slave, and null for anything else.
// The lock covers only the lookup, so the node must stay in place for as long as the caller uses
// the client.
CSdoClient* CCANopenNetworkManager_getSdoClient(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    if (me == nullptr || nodeId == 0 || nodeId > kHighestNodeId) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    if (me->master != nullptr && CCANopenMasterNode_getNodeId(me->master) == nodeId) {
        return CCANopenMasterNode_getSdoClient(me->master);
    }
    if (me->slaves[nodeId] != nullptr) {
        return CCANopenSlaveNode_getSdoClient(me->slaves[nodeId]);
    }
    return nullptr;
}

// Reads a domain as a series of SDO reads of the same object, each continuing in the buffer where
// the last one ended. Returns 0 when totalSize bytes have arrived and 1 otherwise; after a failure
// the buffer may be partly filled. A totalSize of 0 succeeds without any transfer.
int CCANopenNetworkManager_readDomain(CCANopenNetworkManager* me, std::uint8_t nodeId, std::uint16_t index,
                                      std::uint8_t subIndex, std::uint16_t totalSize, std::uint8_t pieceSize,
                                      std::uint8_t* buffer) {
    CSdoClient* client = CCANopenNetworkManager_getSdoClient(me, nodeId);
    if (client == nullptr || buffer == nullptr || totalSize > kDomainMaxTotal || pieceSize == 0) {
        return 1;
    }
    std::uint16_t remaining = totalSize;
    std::uint16_t offset = 0;
    while (remaining > 0) {
        const std::uint8_t piece = static_cast<std::uint8_t>(remaining < pieceSize ? remaining : pieceSize);
        // Goes in as the size wanted and comes back as the size delivered. For 100 bytes in pieces
        // of 40 the requests are 40, 40 and 20; if the first brings only 30, the next starts at
        // offset 30 with 70 remaining.
        std::uint8_t size = piece;
        if (CSdoClient_read(client, index, subIndex, kDataTypeDomain, kCANopenNetworkManagerSupervisionBlockAllowed, &size, buffer + offset,
                            static_cast<std::uint8_t>(remaining)) != 0) {
            return 1;
        }
        // The upper bound also keeps the unsigned remaining from wrapping below zero.
        if (size == 0 || size > remaining) {
            return 1;  // nothing delivered (would repeat for ever) or more than asked for
        }
        offset = static_cast<std::uint16_t>(offset + size);
        remaining = static_cast<std::uint16_t>(remaining - size);
    }
    return 0;
}

// The counterpart of readDomain. A successful write counts as having taken the whole piece, so the
// offset advances by the requested size. Pieces written before a failure are not taken back.
int CCANopenNetworkManager_writeDomain(CCANopenNetworkManager* me, std::uint8_t nodeId, std::uint16_t index,
                                       std::uint8_t subIndex, std::uint16_t totalSize, std::uint8_t pieceSize,
                                       const std::uint8_t* data) {
    CSdoClient* client = CCANopenNetworkManager_getSdoClient(me, nodeId);
    if (client == nullptr || data == nullptr || totalSize > kDomainMaxTotal || pieceSize == 0) {
        return 1;
    }
    std::uint16_t remaining = totalSize;
    std::uint16_t offset = 0;
    while (remaining > 0) {
        const std::uint8_t piece = static_cast<std::uint8_t>(remaining < pieceSize ? remaining : pieceSize);
        if (CSdoClient_write(client, index, subIndex, kDataTypeDomain, kCANopenNetworkManagerSupervisionBlockAllowed, piece, data + offset) != 0) {
            return 1;
        }
        offset = static_cast<std::uint16_t>(offset + piece);
        remaining = static_cast<std::uint16_t>(remaining - piece);
    }
    return 0;
}

// Writes the reset value to one slave, or to all of them when nodeId is 0. One failure makes the
// result -1 but does not stop the loop, so the remaining slaves are still reset.
int CCANopenNetworkManager_resetSlaveErrors(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    if (me == nullptr || nodeId > kHighestNodeId || CCANopenNetworkManager_waitForLine(me) == nullptr) {
        return -1;
    }
    int result = 0;
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (nodeId != 0 && id != nodeId) {
            continue;
        }
        CSdoClient* client = nullptr;
        {
            std::lock_guard<std::mutex> guard(me->tableLock);
            const std::int32_t state = me->nodeState[id];
            // A slave that is not examined yet is passed over without an error, so naming such a
            // node, or one that is not assigned, returns 0.
            if (me->slaves[id] == nullptr || state == eNodeUnassigned || state == eNodeOptionalPending ||
                state == eNodeMandatoryPending) {
                continue;
            }
            // Only the pointer is fetched under the lock; the write below waits for the slave's
            // answer and would otherwise hold up every user of the tables.
            client = CCANopenSlaveNode_getSdoClient(me->slaves[id]);
        }
        const std::uint8_t value = kResetErrorsValue;
        if (client == nullptr ||
            CSdoClient_write(client, kObjectResetErrors, 0, kDataTypeUnsigned8, kBlockNotAllowed, 1, &value) != 0) {
            result = -1;
        }
    }
    // A reset of all slaves also asks for a new configuration if a slave had dropped out, even
    // when some of the writes failed.
    if (nodeId == 0 && me->slaveOutOfOperation.load()) {
        sendToManager(me, evNetworkConfigure_Create());  // taken only while the network runs
    }
    return result;
}

// --- read observers of the member table -----------------------------------------------------------

int CCANopenNetworkManager_readNodeState(void* manager, std::uint16_t /*index*/, std::uint8_t subIndex,
                                         void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CCANopenNetworkManager*>(manager);
    const std::uint8_t id = readNodeIdOfRow(me, subIndex);
    // Stays the answer for a row without a usable id, so the out-of-range code of getSlaveState
    // does not reach the table.
    std::uint8_t state = eNodeUnassigned;
    if (id != 0 && id <= kHighestNodeId) {
        state = CCANopenNetworkManager_getSlaveState(me, id);
    }
    // The observer delivers its result by storing it in the parameter being read; the value
    // pointer it is given is not used.
    return CParameterManager_setValueInternal(me->itsCParameterManager, kParamSyscanNodeState, subIndex, &state,
                                              sizeof state);
}

int CCANopenNetworkManager_readRealNodeState(void* manager, std::uint16_t /*index*/, std::uint8_t subIndex,
                                             void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CCANopenNetworkManager*>(manager);
    const std::uint8_t id = readNodeIdOfRow(me, subIndex);
    // An id of 0 from an unreadable row needs no test here, because getRealNmtState answers 0 for
    // it.
    const std::uint8_t state = CCANopenNetworkManager_getRealNmtState(me, id);
    return CParameterManager_setValueInternal(me->itsCParameterManager, kParamSyscanRealNodeState, subIndex, &state,
                                              sizeof state);
}

int CCANopenNetworkManager_readTaskState(void* manager, std::uint16_t /*index*/, std::uint8_t subIndex,
                                         void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CCANopenNetworkManager*>(manager);
    // Without a front there is no line state to ask for, so the row shows kTaskStateNoFront.
    CCANopenFront* front = CCANopenNetworkManager_waitForLine(me);
    const std::uint8_t state = front == nullptr ? kTaskStateNoFront : CCANopenFront_getLineState(front);
    return CParameterManager_setValueInternal(me->itsCParameterManager, kParamSyscanTaskState, subIndex, &state,
                                              sizeof state);
}
