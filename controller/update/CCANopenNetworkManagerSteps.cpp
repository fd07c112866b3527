// The network manager's work on the line: line set-up, configuration of the
// master and the slaves, start and stop of the network, the SYNC producer
// and the member table.

#include <array>
#include <cstdio>
#include <cstring>

#include "canopen/CCANopenFront.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CSdoClient.h"

namespace {

// Returned where a step fails without a result code of its own, such as a refused NMT command or a
// line that is not available.
constexpr int kCANopenNetworkManagerStepsFailed = -1;
// Also the size of the local copy of the name, so that even 247 characters leave room for the
// terminating zero.
constexpr std::uint16_t kIdentityTextSize = 248;
constexpr std::size_t kVersionTextSize = 32;

using SlaveTable = std::array<CCANopenSlaveNode*, kNodeTableSize>;

// The current slaves, taken under the lock; the objects stay alive while the
// manager lives, so they may be used after the lock is released.
SlaveTable snapshotSlaves(CCANopenNetworkManager* me) {
    // The index is the node id, so entry 0 stays null and the loops over this table start at 1. An
    // id without a slave is null as well.
    SlaveTable slaves{};
    std::lock_guard<std::mutex> guard(me->tableLock);
    for (int id = 1; id <= kHighestNodeId; ++id) {
        slaves[id] = me->slaves[id];
    }
    return slaves;
}

// Takes tableLock itself, and a std::mutex is not recursive, so it must not be called while that
// lock is held. Ids outside 1 to kHighestNodeId are dropped silently.
void setNodeState(CCANopenNetworkManager* me, std::uint8_t nodeId, std::int32_t state) {
    if (nodeId == 0 || nodeId > kHighestNodeId) {
        return;
    }
    std::lock_guard<std::mutex> guard(me->tableLock);
    me->nodeState[nodeId] = state;
}

// Has no range check, unlike setNodeState, so the caller must pass a valid node id. The value is a
// copy and may be outdated as soon as the lock is released.
std::int32_t nodeStateOf(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    std::lock_guard<std::mutex> guard(me->tableLock);
    return me->nodeState[nodeId];
}

// Decides between a broadcast and single commands: a broadcast would also reach the keep-alive
// slaves, so one such slave is enough to rule it out.
bool anyKeepAlive(const SlaveTable& slaves) {
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (slaves[id] != nullptr && CCANopenSlaveNode_getNmtKeepAlive(slaves[id]) != 0) {
            return true;
        }
    }
    return false;
}

// Names the step of the line set-up that failed, with the master client's
// last transfer result, so that a refused set-up can be traced.
int setupFailed(CCANopenNetworkManager* me, const char* step, int nodeId, int code) {
    // Hands the code back unchanged, so a caller can log and return in one statement. Without a
    // master or a client the SDO result is printed as 0.
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    const CSdoClient* client = master != nullptr ? master->sdoClient : nullptr;
    std::printf("CCANopenNetworkManager: line %u set-up failed: %s, node %d, code %d, last SDO result %d\n",
                static_cast<unsigned>(me->line), step, nodeId, code,
                client != nullptr ? static_cast<int>(CSdoClient_getLastResult(client)) : 0);
    // The output may be buffered, and the flush makes the line appear at once.
    std::fflush(stdout);
    return code;
}

// NMT command to every slave without keep-alive, one by one; -1 on the first failure.
int commandEachSlave(CCANopenFront* front, const SlaveTable& slaves, std::uint32_t command) {
    // Works in ascending id order without a pause between commands. When one fails, the slaves
    // with lower ids have already received theirs and nothing is taken back.
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (slaves[id] != nullptr && CCANopenSlaveNode_getNmtKeepAlive(slaves[id]) == 0 &&
            CCANopenFront_nmtCommand(front, command, static_cast<std::uint8_t>(id), 0) != 0) {
            return kCANopenNetworkManagerStepsFailed;
        }
    }
    return 0;
}

// Sets the flag on a failed read but does not clear it on a good one, so callers must reset it
// before each read. A null flag is allowed; the failure then shows only as the value 0.
std::uint32_t readU32Parameter(CCANopenNetworkManager* me, std::uint16_t index, int* failed) {
    std::uint32_t value = 0;
    if (CParameterManager_getValue(me->itsCParameterManager, index, 1, &value, sizeof value) != 0) {
        if (failed != nullptr) {
            *failed = 1;
        }
        return 0;
    }
    return value;
}


// The NMT master's supervision time of a slave: ten of its heartbeat periods,
// saturated at the largest time the front takes.
std::int16_t supervisionTime(std::uint32_t producerMs) {
    // A period of 1000 ms gives 10000, and 3277 ms gives 32770, which is cut to 32767. The product
    // can wrap in 32 bits: 429496730 times 10 becomes 4. The separate test of producerMs catches
    // such periods.
    const std::uint32_t time = producerMs * 10u;
    return time > 0x7FFFu || producerMs > 0x7FFFu ? 0x7FFF : static_cast<std::int16_t>(time);
}

// Registers the node with the NMT master of the line. The master refuses a
// node it has already, so a node registered before with the same time (an
// earlier set-up of this line) is not registered again. 0 or the front's result.
int registerNode(CCANopenNetworkManager* me, CCANopenFront* front, std::uint8_t nodeId, std::int16_t time) {
    if (me->registeredTime[nodeId] == time) {
        return 0;
    }
    CCANopenNodeConfig node{nodeId, time};
    const int result = CCANopenFront_addNode(front, &node);
    if (result == 0) {
        // Noted only after the front accepted the node, so a node whose registration failed is
        // tried again at the next set-up.
        me->registeredTime[nodeId] = time;
    }
    return result;
}

}  // namespace

// --- line set-up ----------------------------------------------------------------------------

int CCANopenNetworkManager_setFrontIdentity(CCANopenNetworkManager* me) {
    // The parameters are read one by one, and one that cannot be read leaves its setter uncalled
    // without stopping the rest. The result is 1 if at least one read failed; the setters' own
    // results do not enter into it. The front must not be null, which setupLine checks before the
    // call.
    CCANopenFront* front = CCANopenNetworkManager_getItsCCANopenFront(me);
    int failed = 0;
    int bad = 0;
    std::uint32_t value = readU32Parameter(me, kParamDeviceTypeZQ, &bad);
    if (bad == 0) {
        CCANopenFront_setDeviceTypeZQ(front, static_cast<std::int32_t>(value));
    }
    failed |= bad;
    // Cleared before each read because readU32Parameter only ever sets it. Otherwise one failed
    // read would keep the later setters from being called, while failed gathers the outcome of
    // them all.
    bad = 0;
    value = readU32Parameter(me, kParamDeviceTypeOwn, &bad);
    if (bad == 0) {
        CCANopenFront_setDeviceType(front, static_cast<std::int32_t>(value));
    }
    failed |= bad;
    std::uint8_t name[kIdentityTextSize] = {};
    if (CParameterManager_getValue(me->itsCParameterManager, kParamDeviceName, 1, name, kIdentityTextSize) == 0) {
        // A text parameter holds up to 247 characters, their count in the last byte.
        const std::size_t length = name[kIdentityTextSize - 1] < kIdentityTextSize - 1 ? name[kIdentityTextSize - 1]
                                                                                          : kIdentityTextSize - 1;
        char text[kIdentityTextSize] = {};
        // The length is capped at 247, so a count byte of 255 cannot carry the copy past the text,
        // and the last byte of the zeroed buffer remains as terminator.
        std::memcpy(text, name, length);
        CCANopenFront_setDeviceName(front, text);
    } else {
        failed = 1;
    }
    bad = 0;
    value = readU32Parameter(me, kParamHardwareVersion, &bad);
    if (bad == 0) {
        char text[kVersionTextSize];
        // The number is written in decimal, so a value of 3 becomes "V3".
        std::snprintf(text, sizeof text, "V%lu", static_cast<unsigned long>(value));
        CCANopenFront_setHardwareVersion(front, text);
    }
    failed |= bad;
    bad = 0;
    value = readU32Parameter(me, kParamSoftwareVersion, &bad);
    if (bad == 0) {
        char text[kVersionTextSize];
        std::snprintf(text, sizeof text, "V%i.%i.%i.%i", static_cast<int>((value >> 24) & 0xFF),
                      static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                      static_cast<int>(value & 0xFF));
        CCANopenFront_setSoftwareVersion(front, text);
    }
    failed |= bad;
    // These four identity numbers differ only in parameter index and setter, so a table drives one
    // shared read-and-set loop.
    struct Setter {
        std::uint16_t index;
        int (*set)(CCANopenFront*, std::int32_t);
    };
    const Setter setters[] = {{kParamVendorId, CCANopenFront_setVendorId},
                              {kParamProductCodeOwn, CCANopenFront_setProductCode},
                              {kParamRevisionNumber, CCANopenFront_setRevisionNumber},
                              {kParamSerialNumber, CCANopenFront_setSerialNumber}};
    for (const Setter& setter : setters) {
        bad = 0;
        value = readU32Parameter(me, setter.index, &bad);
        if (bad == 0) {
            setter.set(front, static_cast<std::int32_t>(value));
        }
        failed |= bad;
    }
    return failed;
}

// Prepares the line in a fixed order: callbacks, identity, master to pre-operational, master PDOs,
// then one assignment per node id. The first failure among the commands, PDOs, registrations and
// assignments ends it with a logged code, and what was done up to then stays in place.
int CCANopenNetworkManager_setupLine(CCANopenNetworkManager* me) {
    CCANopenFront* front = CCANopenNetworkManager_waitForLine(me);
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (front == nullptr || master == nullptr) {
        return setupFailed(me, "no line or no master", 0, kCANopenNetworkManagerStepsFailed);
    }
    // The manager itself is the context of these three callbacks, so it must outlive their
    // registration; stopNetwork takes them back. Registering them before the first NMT command
    // means that reports following that command already have a receiver.
    CCANopenFront_setNodeStateCallback(front, me, CCANopenNetworkManager_onNodeState);
    CCANopenFront_setEmergencyCallback(front, me, CCANopenNetworkManager_onEmergency);
    CCANopenFront_setLineStatusCallback(front, me, CCANopenNetworkManager_onLineStatus);
    if (CParameter_isPlatformVariant() != 0 && me->itsCParameterManager != nullptr) {
        // ctrl_generator's parameter manager takes line 1's values itself;
        // in ctrl_platform each line's values reach it from here.
        CCANopenFront_setValueCallback(front, me->itsCParameterManager, CParameterManager_writeNetworkVariable);
    }
    // The result is not used: an identity parameter that cannot be read does not stop the set-up.
    CCANopenNetworkManager_setFrontIdentity(me);
    const std::uint8_t masterId = CCANopenMasterNode_getNodeId(master);
    // Addressed to the master's own id, not to 0, so the slaves are left in their present state.
    if (CCANopenFront_nmtCommand(front, kNmtCommandPreOperational, masterId, kPauseAfterOwnPreOperationalMs) != 0) {
        return setupFailed(me, "NMT pre-operational of the master", masterId, kCANopenNetworkManagerStepsFailed);
    }
    int result = CCANopenMasterNode_configurePdos(master);
    if (result != 0) {
        return setupFailed(me, "master PDOs", masterId, result);
    }
    // Working on a copy keeps tableLock free during the slow calls below, and setNodeState can
    // take it at the end.
    const SlaveTable slaves = snapshotSlaves(me);
    // Visits every id, not just those with a slave, so that entries the master holds from an
    // earlier configuration are overwritten.
    for (int id = 1; id <= kHighestNodeId; ++id) {
        const auto nodeId = static_cast<std::uint8_t>(id);
        // Tested before the slave table, so the master is not registered as a node to be
        // supervised by itself. Its entry carries its identity but no slave flag.
        if (nodeId == masterId) {
            result = CCANopenMasterNode_writeAssignment(
                master, nodeId, kAssignmentNone, CCANopenMasterNode_getDeviceType(master),
                CCANopenMasterNode_getDeviceTypeZQ(master), CCANopenMasterNode_getVendorID(master),
                CCANopenMasterNode_getProductCode(master), CCANopenMasterNode_getRevisionNumber(master),
                CCANopenMasterNode_getSerialNumber(master));
        } else if (slaves[id] != nullptr) {
            CCANopenSlaveNode* slave = slaves[id];
            if (registerNode(me, front, nodeId, supervisionTime(CCANopenSlaveNode_getHeartbeatTime(slave))) != 0) {
                // The code combines step and node: for node 5 it is -5 times kStepAddNode.
                return setupFailed(me, "adding the node", id, -kStepAddNode * id);
            }
            // The keep-alive bit is added to the slave bit, not used in its place.
            const std::uint32_t assignment =
                CCANopenSlaveNode_getNmtKeepAlive(slave) != 0 ? (kAssignmentSlave | kAssignmentKeepAlive)
                                                               : kAssignmentSlave;
            result = CCANopenMasterNode_writeAssignment(
                master, nodeId, assignment, CCANopenSlaveNode_getDeviceType(slave),
                CCANopenSlaveNode_getDeviceTypeZQ(slave), CCANopenSlaveNode_getVendorID(slave),
                CCANopenSlaveNode_getProductCode(slave), CCANopenSlaveNode_getRevisionNumber(slave),
                CCANopenSlaveNode_getSerialNumber(slave));
        } else {
            // An id without a slave is registered too, with a supervision time of 0, and its
            // assignment is written with zeros throughout.
            if (registerNode(me, front, nodeId, 0) != 0) {
                return setupFailed(me, "adding the node", id, -kStepAddNode * id);
            }
            result = CCANopenMasterNode_writeAssignment(master, nodeId, kAssignmentNone, 0, 0, 0, 0, 0, 0);
        }
        if (result != 0) {
            return setupFailed(me, "NMT assignment in the master", id, result);
        }
    }
    // Reached only when every id has been written, so a failed set-up leaves the master's state as
    // it was.
    setNodeState(me, masterId, eNodeConfigured);
    return 0;
}

// --- configuration ------------------------------------------------------------------------------

std::uint8_t CCANopenNetworkManager_publishRow(CCANopenNetworkManager* me, std::uint8_t nodeId,
                                               const std::uint32_t values[9]) {
    // Takes the next free row, numbered from 1 when the count is 0, and returns it. With a full
    // table nothing is written and the unchanged count comes back. Only the count is changed under
    // the lock; the parameter writes follow after its release, so the lock is not held across
    // calls into the parameter manager.
    std::uint8_t row;
    {
        std::lock_guard<std::mutex> guard(me->tableLock);
        if (me->memberCount >= kHighestNodeId) {
            return me->memberCount;  // every row is taken
        }
        row = ++me->memberCount;
    }
    CParameterManager* parameters = me->itsCParameterManager;
    CParameterManager_setValue(parameters, kParamSyscanNodeId, row, &nodeId, sizeof nodeId);
    // The order must match the values that publishMasterIdentity and publishSlaveIdentity fill in.
    // The vendor id comes after the serial number here, whereas writeAssignment takes it before
    // the product code.
    const std::uint16_t columns[9] = {kParamSyscanDeviceType, kParamSyscanDeviceTypeZQ, kParamSyscanProductCode,
                                      kParamSyscanRevision,   kParamSyscanSerial,       kParamSyscanVendorId,
                                      kParamSyscanSoftware,   kParamSyscanBuild,        kParamSyscanHardware};
    for (int column = 0; column < 9; ++column) {
        CParameterManager_setValue(parameters, columns[column], row, &values[column], sizeof values[column]);
    }
    // The member count is written after the columns, so a reader who goes by the count finds this
    // row already filled.
    CParameterManager_setValue(parameters, kParamSyscanMembers, 1, &row, sizeof row);
    return row;
}

// The identity numbers come from the master node, but the software, build and hardware versions
// come from the controller's own parameters. A version that cannot be read is published as 0,
// since no failure flag is passed.
void CCANopenNetworkManager_publishMasterIdentity(CCANopenNetworkManager* me) {
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master == nullptr) {
        return;
    }
    const std::uint32_t values[9] = {CCANopenMasterNode_getDeviceType(master),
                                     CCANopenMasterNode_getDeviceTypeZQ(master),
                                     CCANopenMasterNode_getProductCode(master),
                                     CCANopenMasterNode_getRevisionNumber(master),
                                     CCANopenMasterNode_getSerialNumber(master),
                                     CCANopenMasterNode_getVendorID(master),
                                     readU32Parameter(me, kParamSoftwareVersion, nullptr),
                                     readU32Parameter(me, kParamApplicationBuild, nullptr),
                                     readU32Parameter(me, kParamHardwareVersion, nullptr)};
    CCANopenNetworkManager_publishRow(me, CCANopenMasterNode_getNodeId(master), values);
}

// Publishes what the slave object holds at this moment, so checkIdentity should run first, as it
// does in configureSlaves.
void CCANopenNetworkManager_publishSlaveIdentity(CCANopenNetworkManager* me, CCANopenSlaveNode* slave) {
    const std::uint32_t values[9] = {CCANopenSlaveNode_getDeviceType(slave),
                                     CCANopenSlaveNode_getDeviceTypeZQ(slave),
                                     CCANopenSlaveNode_getProductCode(slave),
                                     CCANopenSlaveNode_getRevisionNumber(slave),
                                     CCANopenSlaveNode_getSerialNumber(slave),
                                     CCANopenSlaveNode_getVendorID(slave),
                                     CCANopenSlaveNode_getSoftwareVersion(slave),
                                     CCANopenSlaveNode_getBuildNumber(slave),
                                     CCANopenSlaveNode_getHardwareVersion(slave)};
    CCANopenNetworkManager_publishRow(me, CCANopenSlaveNode_getNodeId(slave), values);
}

// Brings the nodes to a known starting point before configureSlaves: states set to pending,
// communication reset, then the master's identity and heartbeat handled. A failure on the way
// leaves the slaves marked as pending.
int CCANopenNetworkManager_prepareConfiguration(CCANopenNetworkManager* me) {
    CCANopenFront* front = CCANopenNetworkManager_waitForLine(me);
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (front == nullptr || master == nullptr) {
        return kCANopenNetworkManagerStepsFailed;
    }
    const SlaveTable slaves = snapshotSlaves(me);
    {
        // A node that booted while configured keeps kErrorNodeBooted until a configuration confirms it.
        std::lock_guard<std::mutex> guard(me->tableLock);
        // Must come before the loop that sets the pending states, which would erase eNodeBooted.
        // configureSlaves reads this note to withdraw the boot error.
        for (int id = 1; id <= kHighestNodeId; ++id) {
            me->bootedBeforeConfiguration[id] = me->nodeState[id] == eNodeBooted ? 1 : 0;
        }
    }
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (slaves[id] != nullptr) {
            setNodeState(me, static_cast<std::uint8_t>(id), CCANopenSlaveNode_getNmtOptional(slaves[id]) != 0
                                                                ? eNodeOptionalPending
                                                                : eNodeMandatoryPending);
        }
    }
    // With a keep-alive slave on the line, the reset goes to the other slaves singly so that this
    // one keeps running. Otherwise a single command to id 0, which addresses all nodes in CANopen,
    // does the work and is followed by a pause.
    if (anyKeepAlive(slaves)) {
        if (commandEachSlave(front, slaves, kNmtCommandResetCommunication) != 0) {
            return kCANopenNetworkManagerStepsFailed;
        }
    } else if (CCANopenFront_nmtCommand(front, kNmtCommandResetCommunication, 0, kPauseAfterResetAllMs) != 0) {
        return kCANopenNetworkManagerStepsFailed;
    }
    int result = CCANopenMasterNode_checkIdentity(master);
    if (result != 0) {
        return result;
    }
    // Done before configureSlaves runs, so the master's row comes ahead of the slaves' rows of the
    // same pass.
    CCANopenNetworkManager_publishMasterIdentity(me);
    result = CCANopenMasterNode_setHeartbeat(master,
                                             static_cast<std::uint16_t>(CCANopenMasterNode_getHeartbeatTime(master)));
    if (result != 0) {
        return result;
    }
    // Changes only the table; the NMT start command is sent by startNetwork.
    setNodeState(me, CCANopenMasterNode_getNodeId(master), eNodeOperational);
    return 0;
}

// Runs after prepareConfiguration. A slave that fails its identity check is noted and the loop
// goes on, but a failure in the SDO client, PDO or heartbeat step returns at once and leaves the
// higher ids untouched.
int CCANopenNetworkManager_configureSlaves(CCANopenNetworkManager* me) {
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master == nullptr) {
        return kCANopenNetworkManagerStepsFailed;
    }
    const std::uint8_t masterId = CCANopenMasterNode_getNodeId(master);
    // Derived from the master's heartbeat time and given to each slave with an active application,
    // together with the master's id, for its heartbeat set-up.
    const std::uint16_t masterConsumerTime = CCANopenSlaveNode_consumerTimeOf(CCANopenMasterNode_getHeartbeatTime(master));
    const SlaveTable slaves = snapshotSlaves(me);
    int highestMissing = 0;
    for (int id = 1; id <= kHighestNodeId; ++id) {
        CCANopenSlaveNode* slave = slaves[id];
        if (slave == nullptr) {
            continue;
        }
        const auto nodeId = static_cast<std::uint8_t>(id);
        const int checked = CCANopenSlaveNode_checkIdentity(slave);
        // Comes before the check result is judged, so a slave that failed the check still gets a
        // row.
        CCANopenNetworkManager_publishSlaveIdentity(me, slave);
        if (checked != 0) {
            // A missing optional slave raises no error and does not make the configuration fail;
            // it just stays pending.
            if (CCANopenSlaveNode_getNmtOptional(slave) != 0) {
                setNodeState(me, nodeId, eNodeOptionalPending);
            } else {
                CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSlaveIdentity, nodeId, 0);
                setNodeState(me, nodeId, eNodeMandatoryPending);
                // Ids ascend, so the last one stored is the highest. If mandatory slaves 3 and 9
                // fail, the function returns -9 times kStepMandatoryMissing, and node 3 shows only
                // in its reported error and its state.
                highestMissing = id;
            }
            continue;
        }
        // Without an active application the PDO and heartbeat steps are skipped and an alarm is
        // raised, yet the slave still goes on to be marked as configured below.
        if (CCANopenSlaveNode_getApplicationActive(slave) != 0) {
            int result = CCANopenSlaveNode_ensureSdoClient(slave);
            if (result != 0) {
                // Keeps the callee's own result within the code: a result of -1 for node 4 gives
                // -1 minus 4 times kStepSdoClient. The PDO and heartbeat steps use the same scheme
                // with their own constants.
                return result - kStepSdoClient * id;
            }
            result = CCANopenSlaveNode_configurePdos(slave);
            if (result != 0) {
                return result - kStepPdos * id;
            }
            result = CCANopenSlaveNode_configureHeartbeat(slave, masterId, masterConsumerTime);
            if (result != 0) {
                return result - kStepHeartbeat * id;
            }
        } else {
            CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSlaveBootLoader, nodeId, 0);
        }
        // Read afresh, because the state is shared and may have changed since prepareConfiguration
        // set it to pending. A node that is already operational is not put back to configured.
        const std::int32_t previous = nodeStateOf(me, nodeId);
        if (previous != eNodeOperational) {
            setNodeState(me, nodeId, eNodeConfigured);
        }
        // The boot may have happened during this configuration, seen in the state just read, or
        // before it, seen in the note taken by prepareConfiguration. Either way the slave has now
        // passed its steps, and the error is withdrawn.
        if (previous == eNodeBooted || me->bootedBeforeConfiguration[id] != 0) {
            CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassWarning, kErrorNodeBooted, masterId, nodeId);
        }
    }
    // Judged only after the loop, so one missing mandatory slave does not keep the others from
    // being configured. It does suppress the notification that follows.
    if (highestMissing != 0) {
        return -kStepMandatoryMissing * highestMissing;
    }
    CCANopenNetworkManager_notifyConfigured(me);
    return 0;
}

// --- start and stop ----------------------------------------------------------------------------------

int CCANopenNetworkManager_startNetwork(CCANopenNetworkManager* me, int /*forceBroadcast*/) {
    // The master is started first by its own id, then the broadcast to id 0 starts the rest,
    // keep-alive slaves included. If the first command fails, the broadcast is not sent.
    CCANopenFront* front = CCANopenNetworkManager_waitForLine(me);
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (front == nullptr || master == nullptr) {
        return kCANopenNetworkManagerStepsFailed;
    }
    if (CCANopenFront_nmtCommand(front, kNmtCommandStart, CCANopenMasterNode_getNodeId(master), 0) != 0 ||
        CCANopenFront_nmtCommand(front, kNmtCommandStart, 0, 0) != 0) {
        return kCANopenNetworkManagerStepsFailed;
    }
    return 0;
}

// Broadcasts when forced or when no slave has keep-alive. Otherwise it commands the remaining
// slaves singly, and then neither the keep-alive slaves nor the master receive the command.
int CCANopenNetworkManager_enterPreOperational(CCANopenNetworkManager* me, int forceBroadcast) {
    CCANopenFront* front = CCANopenNetworkManager_waitForLine(me);
    if (front == nullptr) {
        return kCANopenNetworkManagerStepsFailed;
    }
    const SlaveTable slaves = snapshotSlaves(me);
    if (forceBroadcast != 0 || !anyKeepAlive(slaves)) {
        return CCANopenFront_nmtCommand(front, kNmtCommandPreOperational, 0, 0) == 0 ? 0 : kCANopenNetworkManagerStepsFailed;
    }
    return commandEachSlave(front, slaves, kNmtCommandPreOperational);
}

int CCANopenNetworkManager_stopNetwork(CCANopenNetworkManager* me) {
    CCANopenFront* front = CCANopenNetworkManager_waitForLine(me);
    if (front == nullptr) {
        return kCANopenNetworkManagerStepsFailed;
    }
    // The callbacks are removed before the command below, so that the state changes it causes are
    // no longer reported to this manager.
    CCANopenFront_clearNodeStateCallback(front);
    CCANopenFront_clearEmergencyCallback(front);
    CCANopenFront_clearLineStatusCallback(front);
    const int result = CCANopenNetworkManager_enterPreOperational(me, 0);
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master != nullptr) {
        // Done even if the pre-operational command failed; that failure is still what the function
        // returns.
        CCANopenMasterNode_clearSyncPeriod(master);
    }
    return result;
}

// The producer is started first and its period set afterwards. The two failure codes tell these
// steps apart: kSyncPeriodFailed means that the start itself had succeeded, while a missing master
// counts as kSyncSetupFailed.
int CCANopenNetworkManager_startSyncProducer(CCANopenNetworkManager* me) {
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master == nullptr || CCANopenMasterNode_startSyncProducer(master) != 0) {
        return kSyncSetupFailed;
    }
    if (CCANopenMasterNode_setSyncPeriod(master, CCANopenMasterNode_getSyncCyclePeriod(master)) != 0) {
        return kSyncPeriodFailed;
    }
    return kSyncStarted;
}
