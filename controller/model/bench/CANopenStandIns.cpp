// The CANopen services parameters link against, for a program without a CAN
// line: no network manager (and, as no front operations are installed, the
// hardware package hands out no front). The benchmarks use no remote binding.

#include "CCANopenFront.h"
#include "CCANopenNetworkManager.h"

int CCANopenFront_sdoRequest(CCANopenFront*, const CCANopenSdoRequest*) { return -1; }
int CCANopenFront_sdoResult(CCANopenFront*, int, int, std::uint32_t*) { return kSdoResultBadSlot; }
int CCANopenFront_getLastError(CCANopenFront*) { return kSdoResultBadSlot; }
int CCANopenFront_writeNetworkVariable(CCANopenFront*, std::uint16_t, std::uint8_t, std::uint16_t) { return 20; }
void CCANopenFront_lock(CCANopenFront*) {}
void CCANopenFront_unlock(CCANopenFront*) {}
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) { return nullptr; }
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) { return nullptr; }
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager*) { return nullptr; }
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager*, std::uint8_t) { return 5; }
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode*) { return 0; }
int CCANopenFront_setValueCallback(CCANopenFront*, void*, CANopenValueCallback) { return 2; }
