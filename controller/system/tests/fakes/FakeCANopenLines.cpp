// Stand-ins for the CANopen front and network managers, which the parameter
// objects of the read-back fake link against but never call here (a level-9
// read makes no remote transfer): no line is running and no network manager
// exists.
#include "CCANopenFront.h"
#include "CCANopenNetworkManager.h"

namespace {
constexpr int kFrontNotStarted = 2;
constexpr std::uint8_t kNodeStateUnknown = 5;
}  // namespace

int CCANopenFront_sdoRequest(CCANopenFront*, const CCANopenSdoRequest*) { return -1; }
int CCANopenFront_sdoResult(CCANopenFront*, int, int, std::uint32_t*) { return kFrontNotStarted; }
int CCANopenFront_getLastError(CCANopenFront*) { return kFrontNotStarted; }
int CCANopenFront_writeNetworkVariable(CCANopenFront*, std::uint16_t, std::uint8_t, std::uint16_t) {
    return kFrontNotStarted;
}
void CCANopenFront_lock(CCANopenFront*) {}
void CCANopenFront_unlock(CCANopenFront*) {}

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) { return nullptr; }
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) { return nullptr; }
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager*) { return nullptr; }
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager*, std::uint8_t) { return kNodeStateUnknown; }
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode*) { return 0; }
