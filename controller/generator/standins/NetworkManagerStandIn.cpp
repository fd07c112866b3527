// Stand-in for the CANopen network managers until the CANopen network
// configuration is built (see README.md): no line has a master and every
// node is unknown.

#include "update/CCANopenNetworkManager.h"
#include "framework/FrameworkMemory.h"

struct CCANopenNetworkManager {
    int line;
    void* errorContext;
    CANopenNetworkErrorCallbackFkt errorCallback;
};

namespace {
constexpr std::uint8_t kNodeStateUnknown = 5;
constexpr int kNoMaster = -1;
}  // namespace

CCANopenNetworkManager* CCANopenNetworkManager_Create(int line, int /*unused*/) {
    auto* me = static_cast<CCANopenNetworkManager*>(frameworkAlloc(sizeof(CCANopenNetworkManager)));
    if (me != nullptr) {
        me->line = line;
    }
    return me;
}

void CCANopenNetworkManager_Destroy(CCANopenNetworkManager* me) { frameworkFree(me); }

int CCANopenNetworkManager_startBehavior(CCANopenNetworkManager* me) { return me == nullptr ? 0 : 1; }

int CCANopenNetworkManager_setErrorCallback(CCANopenNetworkManager* me, void* context,
                                            CANopenNetworkErrorCallbackFkt function) {
    if (me != nullptr) {
        me->errorContext = context;
        me->errorCallback = function;
    }
    return 0;
}

int CCANopenNetworkManager_resetSlaveErrors(CCANopenNetworkManager* /*me*/, std::uint8_t /*nodeId*/) {
    return kNoMaster;
}

CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager* /*me*/) { return nullptr; }

std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager* /*me*/, std::uint8_t /*nodeId*/) {
    return kNodeStateUnknown;
}

std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* /*me*/) { return 0; }
