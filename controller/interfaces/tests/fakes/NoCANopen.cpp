// The CANopen master is not part of these tests: no front operations are
// installed, so no line ever starts and every transfer is refused, and no
// network manager exists.

#include "update/CCANopenNetworkManager.h"

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) { return nullptr; }
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) { return nullptr; }
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager*) { return nullptr; }
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager*, std::uint8_t) { return 5; }
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode*) { return 0; }
