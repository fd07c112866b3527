#ifndef C_CANOPEN_NETWORK_MANAGER_H
#define C_CANOPEN_NETWORK_MANAGER_H

// The CANopen network manager of a CAN line, as parameters use it to ask for
// the state of a node. The network manager implements these operations; the
// package singletons hand out the manager of each line.

#include <cstdint>

struct CCANopenNetworkManager;
struct CCANopenMasterNode;

// The network manager of CAN line 1 ("can0") or 2 ("can1"), created and
// started on first use; null when out of memory.
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void);
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void);

// The master node of the line, or null.
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager* me);

// The node's state byte from the node state table (5 for a node id of 128 or more).
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager* me, std::uint8_t nodeId);

// The master's own node id.
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* me);

#endif
