/*
 * Wraps a CEepromX for the board's own chip: it supplies the fixed address at open and otherwise
 * only manages the lifetime of the part it owns.
 */
#include "adapter/files/CEepromKM09.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {
// Ends up in the device path as "0-0050".
const char kChipAddress[] = "50";
}  // namespace

CEepromKM09* CEepromKM09_Create(Cfd* table) {
    auto* me = static_cast<CEepromKM09*>(frameworkAlloc(sizeof(CEepromKM09)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCEepromX = CEepromX_Create(table);
    // Creation goes on without the chip part, so the caller gets a non-null device whose opens
    // fail.
    if (me->itsCEepromX == nullptr) {
        adapterPrint("%s: Error: CEepromX_Create() failed\n", "Init");
    }
    return me;
}

void CEepromKM09_Destroy(CEepromKM09* me) {
    if (me == nullptr) {
        return;
    }
    CEepromX_Destroy(me->itsCEepromX);
    me->itsCEepromX = nullptr;
    frameworkFree(me);
}

CEepromX* CEepromKM09_getItsCEepromX(const CEepromKM09* me) {
    return me == nullptr ? nullptr : me->itsCEepromX;
}

AdapterFd CEepromKM09_open(CEepromKM09* me, const char* /*address*/, int callbackFlag) {
    // The getter accepts a null device, so the single check below handles both a null device and a
    // missing chip part.
    CEepromX* chip = CEepromKM09_getItsCEepromX(me);
    if (chip == nullptr) {
        adapterPrint("%s: Error: CEepromKM09_getItsCEepromX() failed\n", "CEepromKM09_open");
        return kAdapterError;
    }
    return CEepromX_open(chip, kChipAddress, callbackFlag);
}
