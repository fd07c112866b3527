// The CANopen master is not part of these tests: no line ever starts, every
// transfer is refused and no network manager exists.

#include "canopen/CCANopenFront.h"
#include "update/CCANopenNetworkManager.h"

namespace {
constexpr int kFrontNotStarted = 2;
}  // namespace

int CCANopenFront_sdoRequest(CCANopenFront*, const CCANopenSdoRequest*) { return -1; }
int CCANopenFront_sdoResult(CCANopenFront*, int, int, std::uint32_t*) { return kSdoResultBadSlot; }
int CCANopenFront_getLastError(CCANopenFront*) { return kFrontNotStarted; }
int CCANopenFront_writeNetworkVariable(CCANopenFront*, std::uint16_t, std::uint8_t, std::uint16_t) {
    return kFrontNotStarted;
}
int CCANopenFront_setValueCallback(CCANopenFront*, void*, CANopenValueCallback) { return kFrontNotStarted; }
void CCANopenFront_lock(CCANopenFront*) {}
void CCANopenFront_unlock(CCANopenFront*) {}

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) { return nullptr; }
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) { return nullptr; }
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager*) { return nullptr; }
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager*, std::uint8_t) { return 5; }
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode*) { return 0; }
