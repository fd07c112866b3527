#include "canopen/OCANopenPackage.h"

#include "canopen/CCANopenFront.h"
#include "model/CANopenAccess.h"

namespace {

const CANopenFrontServices kFronts = {
    CCANopenFront_sdoRequest,           CCANopenFront_sdoResult,        CCANopenFront_getLastError,
    CCANopenFront_writeNetworkVariable, CCANopenFront_setValueCallback, CCANopenFront_lock,
    CCANopenFront_unlock,
};

}  // namespace

void OCANopenPackage_init(void) { CANopenAccess_setFronts(&kFronts); }
