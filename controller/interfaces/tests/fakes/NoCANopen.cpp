// The CANopen master is not part of these tests: no line ever starts and
// every transfer is refused. No network manager exists: its package getters
// have no factory here.

#include "canopen/CCANopenFront.h"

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
