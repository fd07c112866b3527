/*
 * Passes CANopen calls on to function tables that other subsystems install, and answers with a
 * fixed value while the table concerned is null. Two independent atomic pointers hold the tables,
 * one for the fronts and one for the network managers, so either side can be present without the
 * other. Every wrapper loads its pointer once, tests that copy and calls through the same copy.
 */
#include "model/CANopenAccess.h"

#include <atomic>

namespace {

// Because a wrapper keeps its loaded copy, a table removed between the test and the call cannot
// turn into a null call. It can still be in use after the setter has returned, though.
std::atomic<const CANopenFrontServices*> frontTable{nullptr};
std::atomic<const CANopenNetworkServices*> networkTable{nullptr};

// Handing this slot on to CANopenAccess_sdoResult, still without a table, gives kSdoResultBadSlot.
constexpr int kNoSlot = -1;
// CANopen node ids run from 1 to 127, so 0 cannot be mistaken for a real master.
constexpr std::uint8_t kNoNodeId = 0;

}  // namespace

void CANopenAccess_setFronts(const CANopenFrontServices* table) { frontTable.store(table); }

void CANopenAccess_setNetwork(const CANopenNetworkServices* table) { networkTable.store(table); }

int CANopenAccess_sdoRequest(CCANopenFront* front, const CCANopenSdoRequest* request) {
    const CANopenFrontServices* table = frontTable.load();
    return table == nullptr ? kNoSlot : table->sdoRequest(front, request);
}

int CANopenAccess_sdoResult(CCANopenFront* front, int slot, int waitMs, std::uint32_t* abortCode) {
    const CANopenFrontServices* table = frontTable.load();
    return table == nullptr ? kSdoResultBadSlot : table->sdoResult(front, slot, waitMs, abortCode);
}

int CANopenAccess_getLastError(CCANopenFront* front) {
    const CANopenFrontServices* table = frontTable.load();
    return table == nullptr ? kCANopenAccessNoLine : table->getLastError(front);
}

int CANopenAccess_writeNetworkVariable(CCANopenFront* front, std::uint16_t index, std::uint8_t subindex,
                                       std::uint16_t parameterIndex) {
    const CANopenFrontServices* table = frontTable.load();
    return table == nullptr ? kCANopenAccessNoLine
                            : table->writeNetworkVariable(front, index, subindex, parameterIndex);
}

int CANopenAccess_setValueCallback(CCANopenFront* front, void* instance, CANopenValueCallback function) {
    const CANopenFrontServices* table = frontTable.load();
    return table == nullptr ? kCANopenAccessNoLine : table->setValueCallback(front, instance, function);
}

void CANopenAccess_lock(CCANopenFront* front) {
    // Lock and unlock each load the table anew. The table must therefore not be exchanged while a
    // lock is held, or the unlock would go elsewhere or be skipped.
    if (const CANopenFrontServices* table = frontTable.load()) {
        table->lock(front);
    }
}

void CANopenAccess_unlock(CCANopenFront* front) {
    if (const CANopenFrontServices* table = frontTable.load()) {
        table->unlock(front);
    }
}

CCANopenNetworkManager* CANopenAccess_getNetworkManagerOfLine1(void) {
    const CANopenNetworkServices* table = networkTable.load();
    return table == nullptr ? nullptr : table->getInstanceOfLine1();
}

CCANopenNetworkManager* CANopenAccess_getNetworkManagerOfLine2(void) {
    const CANopenNetworkServices* table = networkTable.load();
    return table == nullptr ? nullptr : table->getInstanceOfLine2();
}

CCANopenMasterNode* CANopenAccess_getMasterNode(CCANopenNetworkManager* manager) {
    const CANopenNetworkServices* table = networkTable.load();
    return table == nullptr ? nullptr : table->getMasterNode(manager);
}

std::uint8_t CANopenAccess_getSlaveState(CCANopenNetworkManager* manager, std::uint8_t nodeId) {
    const CANopenNetworkServices* table = networkTable.load();
    return table == nullptr ? kCANopenNodeStateUnknown : table->getSlaveState(manager, nodeId);
}

std::uint8_t CANopenAccess_getMasterNodeId(CCANopenMasterNode* master) {
    const CANopenNetworkServices* table = networkTable.load();
    return table == nullptr ? kNoNodeId : table->getMasterNodeId(master);
}
