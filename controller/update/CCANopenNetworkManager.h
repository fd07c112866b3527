#ifndef C_CANOPEN_NETWORK_MANAGER_H
#define C_CANOPEN_NETWORK_MANAGER_H

// The CANopen network manager of one CAN line: an active object that brings
// up the line's network with the controller as NMT master (line set-up from
// the slave assignment list, identity check and configuration of every
// slave, start), supervises the nodes' NMT states, turns slave emergencies
// and CAN status flags into error reports and publishes the member table in
// parameters 40-53. Other components drive it with the events
// evLoadNetworkAssignment, evNetworkConfigure, evNetworkOperational and
// evNetworkRestart and follow it through the state-change callback.
//
// While the network runs (3), a configured slave that boots, goes
// pre-operational or is lost no longer takes part in the process data: the
// manager tells it once as the change (3, 3, -1). The next error reset
// (resetSlaveErrors with node 0) has it configure the slaves again as at the
// start (3 -> 7, withdrawing the booted nodes' 60708; 3 -> 6 with -1 when
// that fails), after which the start request runs the network again.
//
// Threads: the statechart runs in the manager's own task; the front's
// callbacks (onNodeState, onEmergency, onLineStatus) in the front's event
// task; the services and parameter observers in their callers' threads. The
// node tables, node states, real NMT states and callbacks are guarded by the
// manager's tableLock, which is held only briefly and never across an SDO
// transfer or a call out of the manager. Node objects replaced by a load or
// a scan stay alive until the manager is destroyed, so a node another thread
// holds is never freed under it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"
#include "system/services/SystemServiceTables.h"
#include "update/CANopenNetworkDefs.h"

struct CCANopenFront;
struct CCANopenMasterNode;
struct CCANopenSlaveNode;
struct CSdoClient;
struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct USR_EmergencyRecord;

// fn(instance) once the slaves have been configured.
typedef void (*CCANopenConfiguredCallback)(void* instance);
// fn(instance, oldState, newState, code): code 0 after success, -1 after a failure.
typedef void (*CCANopenStateChangeCallback)(void* instance, std::int32_t oldState, std::int32_t newState,
                                            std::int32_t code);

struct CCANopenNetworkManager {
    RiCReactive ric_reactive;
    RiCTask ric_task;
    CCANopenConfiguredCallback configuredCallback;
    void* configuredInstance;
    std::uint8_t line;  // 1 or 2; 255 until initialised
    CANopenNetworkErrorCallbackFkt errorCallback;
    void* errorInstance;
    CCANopenStateChangeCallback stateChangeCallback;
    void* stateChangeInstance;
    std::uint8_t realNmtState[kNodeTableSize];  // 255: nothing reported since the last load
    std::int32_t nodeState[kNodeTableSize];     // CANopenNodeState
    std::uint8_t memberCount;                   // rows of the member table written
    CCANopenFront* itsCCANopenFront;
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    CCANopenMasterNode* master;
    CCANopenSlaveNode* slaves[kNodeTableSize];  // index = node id
    std::int32_t state;                         // CANopenNetworkState
    // Own additions.
    std::mutex tableLock;  // guards every field above but the statechart's own
    std::mutex callbackLock;  // held by each front callback while it runs; cleanup waits on it
    std::vector<CCANopenMasterNode*> retiredMasters;  // replaced nodes, freed with the manager
    std::vector<CCANopenSlaveNode*> retiredSlaves;
    int lineWaitLimitMs;   // longest wait for the line to run
    std::uint8_t bootedBeforeConfiguration[kNodeTableSize];  // node state 7 when the configuration began
    std::int32_t registeredTime[kNodeTableSize];  // supervision time the NMT master has for the node; -1 none
    CCANopenConfiguredCallback operationalCallback;  // fn(instance) once the line runs again; under tableLock
    void* operationalInstance;
    // The network runs (state 3) with a slave that booted, went
    // pre-operational or was lost (node state 7 or 5): told once as the
    // change (3, 3, -1); the next error reset configures the slaves again.
    std::atomic<bool> slaveOutOfOperation;
};

// --- life ------------------------------------------------------------------------------

// A new manager of CAN line 1 ("can0") or 2 ("can1"), not started (the
// second argument is not used); null when out of memory.
CCANopenNetworkManager* CCANopenNetworkManager_Create(int line, int unused);
// Makes the record an active object, empties tables and callbacks, takes the
// singletons and registers the read observers of parameters 51-53. 1 ok.
int CCANopenNetworkManager_Init(CCANopenNetworkManager* me, int line);
// Stops the task and frees every node object.
void CCANopenNetworkManager_Cleanup(CCANopenNetworkManager* me);
// Cleanup, then frees the record. Null does nothing.
void CCANopenNetworkManager_Destroy(CCANopenNetworkManager* me);
// Takes the default transition in the caller's thread (which waits for the
// line, at most lineWaitLimitMs) and starts the manager's task. 1 started.
int CCANopenNetworkManager_startBehavior(CCANopenNetworkManager* me);

// The network manager of CAN line 1 ("can0") or 2 ("can1"), created and
// started on first use; null when out of memory.
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void);
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void);

// --- plain accessors ---------------------------------------------------------------------

std::uint8_t CCANopenNetworkManager_getLine(CCANopenNetworkManager* me);
std::int32_t CCANopenNetworkManager_getState(CCANopenNetworkManager* me);
CCANopenFront* CCANopenNetworkManager_getItsCCANopenFront(CCANopenNetworkManager* me);
void CCANopenNetworkManager_setItsCCANopenFront(CCANopenNetworkManager* me, CCANopenFront* front);
CErrorHandler* CCANopenNetworkManager_getItsCErrorHandler(CCANopenNetworkManager* me);
void CCANopenNetworkManager_setItsCErrorHandler(CCANopenNetworkManager* me, CErrorHandler* handler);
CLoggingManager* CCANopenNetworkManager_getItsCLoggingManager(CCANopenNetworkManager* me);
void CCANopenNetworkManager_setItsCLoggingManager(CCANopenNetworkManager* me, CLoggingManager* manager);
CParameterManager* CCANopenNetworkManager_getItsCParameterManager(CCANopenNetworkManager* me);
void CCANopenNetworkManager_setItsCParameterManager(CCANopenNetworkManager* me, CParameterManager* manager);
// One test per statechart state 1..7.
int CCANopenNetworkManager_isInWaitOperational(CCANopenNetworkManager* me);
int CCANopenNetworkManager_isInNoLine(CCANopenNetworkManager* me);
int CCANopenNetworkManager_isInOperational(CCANopenNetworkManager* me);
int CCANopenNetworkManager_isInWaitAssignment(CCANopenNetworkManager* me);
int CCANopenNetworkManager_isInStarting(CCANopenNetworkManager* me);
int CCANopenNetworkManager_isInLoaded(CCANopenNetworkManager* me);
int CCANopenNetworkManager_isInConfigured(CCANopenNetworkManager* me);
// Longest wait for the line in ms (default kLineWaitLimitMs).
void CCANopenNetworkManager_setLineWaitLimit(CCANopenNetworkManager* me, int ms);

// --- node tables -----------------------------------------------------------------------

// The master node object, or null. Valid until the manager is destroyed.
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager* me);
// The slave of the node id; null for id 0, ids with bit 7 set and unassigned ids.
CCANopenSlaveNode* CCANopenNetworkManager_getSlaveNode(CCANopenNetworkManager* me, std::uint8_t nodeId);
// Takes over the new nodes (slaves indexed by node id, [0] unused, null for
// none) in place of the old ones; node states become 1 and real NMT states
// 255. The old nodes are retired, not freed (see above).
void CCANopenNetworkManager_replaceNodes(CCANopenNetworkManager* me, CCANopenMasterNode* master,
                                         CCANopenSlaveNode* const slaves[kNodeTableSize]);
// Replaces the nodes by none.
void CCANopenNetworkManager_deleteNodes(CCANopenNetworkManager* me);
// The master relation.
void CCANopenNetworkManager_setMasterNode(CCANopenNetworkManager* me, CCANopenMasterNode* master);
// Puts the slave into the slot of its node id (a slave held there is retired).
void CCANopenNetworkManager_addSlave(CCANopenNetworkManager* me, CCANopenSlaveNode* slave);
// Takes the slave out of every slot holding it (and retires it).
void CCANopenNetworkManager_removeSlave(CCANopenNetworkManager* me, CCANopenSlaveNode* slave);
// Empties all 127 slots (the slaves are retired).
void CCANopenNetworkManager_clearSlaves(CCANopenNetworkManager* me);

// --- the slave assignment list ----------------------------------------------------------

// Clears the old assignment from the master's own dictionary (only while the
// line runs and a master exists), then reads the list at the board path into
// new node tables and, when that succeeded, takes them over (the old nodes
// stay in use after a failed load). 0, -1 malformed XML, or the negated
// error number when the file cannot be opened.
int CCANopenNetworkManager_loadAssignment(CCANopenNetworkManager* me, const char* path);
// The assignment of every node id but the master's cleared in the master's
// dictionary and the master's PDOs disabled; only while the line runs.
void CCANopenNetworkManager_clearAssignment(CCANopenNetworkManager* me);
// Writes the node tables as a slave assignment list: 0 or the negated error number.
int CCANopenNetworkManager_writeAssignment(CCANopenNetworkManager* me, const char* path);
// Writes the PDO list: 0, -1 without master, or the negated error number.
int CCANopenNetworkManager_writePdoList(CCANopenNetworkManager* me, const char* path);

// --- services (callers' threads) ---------------------------------------------------------

// Node state of the node; 5 for ids with bit 7 set, 0 for id 0.
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager* me, std::uint8_t nodeId);
// Last NMT state reported for the node; 0 for id 0 and ids above 127.
std::uint8_t CCANopenNetworkManager_getRealNmtState(CCANopenNetworkManager* me, std::uint8_t nodeId);
// The SDO client of the node (the master's own one for the master's id);
// null for an id without node object.
CSdoClient* CCANopenNetworkManager_getSdoClient(CCANopenNetworkManager* me, std::uint8_t nodeId);
// Reads totalSize bytes (at most 255) of a DOMAIN object in uploads of at
// most pieceSize bytes into buffer. 0 done; 1 failure, no node object, a
// total above 255, a piece size of 0 or a piece that brought no byte.
int CCANopenNetworkManager_readDomain(CCANopenNetworkManager* me, std::uint8_t nodeId, std::uint16_t index,
                                      std::uint8_t subIndex, std::uint16_t totalSize, std::uint8_t pieceSize,
                                      std::uint8_t* buffer);
// The download counterpart; 0 or 1 as above.
int CCANopenNetworkManager_writeDomain(CCANopenNetworkManager* me, std::uint8_t nodeId, std::uint16_t index,
                                       std::uint8_t subIndex, std::uint16_t totalSize, std::uint8_t pieceSize,
                                       const std::uint8_t* data);
// Writes 42 to object 0x5002 sub 0 of the slave (1..127), or of every slave
// for node id 0; slaves in node state 1, 2 or 3 are left out. 0 done; -1 no
// line or at least one write failed. For node id 0 (the error handler's
// error reset) while the running network has a slave out of operation, the
// manager is also asked (evNetworkConfigure) to configure the slaves again.
int CCANopenNetworkManager_resetSlaveErrors(CCANopenNetworkManager* me, std::uint8_t nodeId);

// Error-record callback (the error handler's). 0.
int CCANopenNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* instance,
                                            CANopenNetworkErrorCallbackFkt function);
void CCANopenNetworkManager_clearErrorCallback(CCANopenNetworkManager* me);
// State-change callback, called in the manager's thread on every transition. 0.
int CCANopenNetworkManager_setStateChangeCallback(CCANopenNetworkManager* me, void* instance,
                                                  CCANopenStateChangeCallback function);
void CCANopenNetworkManager_clearStateChangeCallback(CCANopenNetworkManager* me);
// Called once each time the slaves have been configured successfully. 0.
int CCANopenNetworkManager_setConfiguredCallback(CCANopenNetworkManager* me, void* instance,
                                                 CCANopenConfiguredCallback function);
void CCANopenNetworkManager_clearConfiguredCallback(CCANopenNetworkManager* me);
// Called once each time the line has become operational (its nodes started,
// the SYNC producer running): the manager's own SDO work on the nodes is
// over. 0.
int CCANopenNetworkManager_setOperationalCallback(CCANopenNetworkManager* me, void* instance,
                                                  CCANopenConfiguredCallback function);
void CCANopenNetworkManager_clearOperationalCallback(CCANopenNetworkManager* me);

// --- front callbacks (front's event task) --------------------------------------------------

void CCANopenNetworkManager_onNodeState(void* manager, std::uint8_t nodeId, std::uint8_t nmtState);
void CCANopenNetworkManager_onEmergency(void* manager, std::uint8_t nodeId, const USR_EmergencyRecord* emergency);
void CCANopenNetworkManager_onLineStatus(void* manager, std::uint16_t flags);

// --- steps of the statechart (manager's thread; public for the network scan and tests) ---

// The front of the line once it runs, at most lineWaitLimitMs; null when the
// line is missing, failed or did not come up in time. Stores the front.
CCANopenFront* CCANopenNetworkManager_waitForLine(CCANopenNetworkManager* me);
// Line set-up: callbacks, own identity, master pre-operational, master PDOs,
// NMT assignment of every node id. 0, -1 or the failing step's code.
int CCANopenNetworkManager_setupLine(CCANopenNetworkManager* me);
// Passes the controller's identity parameters to the front. 0; 1 when one
// could not be read.
int CCANopenNetworkManager_setFrontIdentity(CCANopenNetworkManager* me);
// Node states 2/3, reset communication, master identity check, first member
// row, master heartbeat. 0, -1 or the step's code.
int CCANopenNetworkManager_prepareConfiguration(CCANopenNetworkManager* me);
// Identity check, member row and configuration of every slave. 0, or the
// failing step's code offset by the node id.
int CCANopenNetworkManager_configureSlaves(CCANopenNetworkManager* me);
// NMT start of the master, then of all nodes. 0 or -1.
int CCANopenNetworkManager_startNetwork(CCANopenNetworkManager* me, int forceBroadcast);
// Slaves to pre-operational. 0 or -1.
int CCANopenNetworkManager_enterPreOperational(CCANopenNetworkManager* me, int forceBroadcast);
// Front callbacks removed, slaves to pre-operational, SYNC period 0. 0 or -1.
int CCANopenNetworkManager_stopNetwork(CCANopenNetworkManager* me);
// SYNC producer of the master: 0 started, 1 set-up failed, 2 period failed.
int CCANopenNetworkManager_startSyncProducer(CCANopenNetworkManager* me);
// Member table rows (level-7 writes; results ignored).
void CCANopenNetworkManager_publishMasterIdentity(CCANopenNetworkManager* me);
void CCANopenNetworkManager_publishSlaveIdentity(CCANopenNetworkManager* me, CCANopenSlaveNode* slave);
// Writes one member row at the next row number and the row count; the row.
std::uint8_t CCANopenNetworkManager_publishRow(CCANopenNetworkManager* me, std::uint8_t nodeId,
                                               const std::uint32_t values[9]);
void CCANopenNetworkManager_notifyStateChange(CCANopenNetworkManager* me, std::int32_t oldState,
                                              std::int32_t newState, std::int32_t code);
// Calls the configured (resp. operational) notice, if one is set.
void CCANopenNetworkManager_notifyConfigured(CCANopenNetworkManager* me);
void CCANopenNetworkManager_notifyOperational(CCANopenNetworkManager* me);

// --- parameter observers (pre-read of 51, 53 and 52) ------------------------------------------

int CCANopenNetworkManager_readNodeState(void* manager, std::uint16_t index, std::uint8_t subIndex, void* value,
                                         AccessLevel level, std::uint8_t interfaceId);
int CCANopenNetworkManager_readRealNodeState(void* manager, std::uint16_t index, std::uint8_t subIndex,
                                             void* value, AccessLevel level, std::uint8_t interfaceId);
int CCANopenNetworkManager_readTaskState(void* manager, std::uint16_t index, std::uint8_t subIndex, void* value,
                                         AccessLevel level, std::uint8_t interfaceId);

// --- network scan ------------------------------------------------------------------------------

// Builds the node tables from the nodes that answer: master masterNodeId,
// slaves 1..highestNodeId (at most 127). The number of slaves found; -1
// without line, when the master cannot be made or the NMT reset fails.
int CCANopenNetworkManager_scanNetwork(CCANopenNetworkManager* me, std::uint8_t masterNodeId,
                                       std::uint8_t highestNodeId, std::uint8_t maxReceivePdos,
                                       std::uint8_t maxTransmitPdos);
// The master's PDOs as mirrors of the slaves' PDOs on the network variables.
// 0; -1 without master; otherwise the number of mapping entries whose size
// is not 8, 16 or 32 bits, negated (those entries are left out and logged).
int CCANopenNetworkManager_deriveMasterPdos(CCANopenNetworkManager* me);
// Identity check of the loaded nodes, member table filled, nothing
// configured. 0, -99 without master, the master check's code or a slave's
// code minus 1000 times its node id.
int CCANopenNetworkManager_verifyNetwork(CCANopenNetworkManager* me);

// The master's own node id (node record operation, used with the services above).
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* me);

#endif
