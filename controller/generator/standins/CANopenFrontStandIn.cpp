// Stand-in for the CANopen fronts until the CANopen master is built (see
// README.md): no line is ever started, so every transfer is refused.

#include "canopen/CCANopenFront.h"

namespace {
constexpr int kFrontNotStarted = 2;
}  // namespace

int CCANopenFront_sdoRequest(CCANopenFront* /*me*/, const CCANopenSdoRequest* /*request*/) { return -1; }

int CCANopenFront_sdoResult(CCANopenFront* /*me*/, int /*slot*/, int /*waitMs*/, std::uint32_t* /*abortCode*/) {
    return kSdoResultBadSlot;
}

int CCANopenFront_getLastError(CCANopenFront* /*me*/) { return kFrontNotStarted; }

int CCANopenFront_writeNetworkVariable(CCANopenFront* /*me*/, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                       std::uint16_t /*value*/) {
    return kFrontNotStarted;
}

int CCANopenFront_setValueCallback(CCANopenFront* /*me*/, void* /*instance*/, CANopenValueCallback /*function*/) {
    return kFrontNotStarted;
}

void CCANopenFront_lock(CCANopenFront* /*me*/) {}
void CCANopenFront_unlock(CCANopenFront* /*me*/) {}
