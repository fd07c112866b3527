#ifndef C_CANOPEN_NETWORK_MANAGER_H
#define C_CANOPEN_NETWORK_MANAGER_H

// The CANopen network manager of a CAN line, as parameters use it to ask for
// the state of a node. The network manager implements these operations; the
// package singletons hand out the manager of each line.

#include <cstdint>

#include "system/SystemServiceTables.h"

struct CCANopenNetworkManager;
struct CCANopenMasterNode;

// The network manager of CAN line 1 ("can0") or 2 ("can1"), created and
// started on first use; null when out of memory.
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void);
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void);

// A new network manager of CAN line 1 ("can0") or 2 ("can1"), not started
// (the second argument is not used); null when out of memory.
CCANopenNetworkManager* CCANopenNetworkManager_Create(int line, int unused);
// Stops the manager's thread and frees it. Null does nothing.
void CCANopenNetworkManager_Destroy(CCANopenNetworkManager* me);
// Starts the manager's statechart and its thread. 1 started.
int CCANopenNetworkManager_startBehavior(CCANopenNetworkManager* me);

// The master node of the line, or null.
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager* me);

// The node's state byte from the node state table (5 for a node id of 128 or more).
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager* me, std::uint8_t nodeId);

// The master's own node id.
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* me);

// --- slave errors, as the error handler takes them ----------------------------

// The record of a slave error, its kinds and the callback type:
// system/SystemServiceTables.h.

// Stores the one error callback and its context; answers 0.
int CCANopenNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* context,
                                            CANopenNetworkErrorCallbackFkt function);

// Writes 42 to object 0x5002 subindex 0 of the slave, or of every slave whose
// node state is not 1, 2 or 3 for node id 0; -1 when the line has no master.
int CCANopenNetworkManager_resetSlaveErrors(CCANopenNetworkManager* me, std::uint8_t nodeId);

#endif
