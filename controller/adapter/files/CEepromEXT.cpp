/*
 * Ties an EEPROM device to one fixed chip and leaves the file work to the CEepromX it owns, which
 * is created with it and destroyed before its memory is freed.
 */
#include "adapter/files/CEepromEXT.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {
// CEepromX_open puts this text into the path, giving "0-0056".
const char kEepromEXTChipAddress[] = "56";
}  // namespace

CEepromEXT* CEepromEXT_Create(Cfd* table) {
    auto* me = static_cast<CEepromEXT*>(frameworkAlloc(sizeof(CEepromEXT)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCEepromX = CEepromX_Create(table);
    // This failure is only printed: the device is still returned, and its opens then give
    // kAdapterError.
    if (me->itsCEepromX == nullptr) {
        adapterPrint("%s: Error: CEepromX_Create() failed\n", "Init");
    }
    return me;
}

void CEepromEXT_Destroy(CEepromEXT* me) {
    if (me == nullptr) {
        return;
    }
    CEepromX_Destroy(me->itsCEepromX);
    me->itsCEepromX = nullptr;
    frameworkFree(me);
}

CEepromX* CEepromEXT_getItsCEepromX(const CEepromEXT* me) {
    return me == nullptr ? nullptr : me->itsCEepromX;
}

AdapterFd CEepromEXT_open(CEepromEXT* me, const char* /*address*/, int callbackFlag) {
    CEepromX* chip = CEepromEXT_getItsCEepromX(me);
    // Covers a null device as well, since the getter returns null for both.
    if (chip == nullptr) {
        adapterPrint("%s: Error: CEepromEXT_getItsCEepromX() failed\n", "CEepromEXT_open");
        return kAdapterError;
    }
    return CEepromX_open(chip, kEepromEXTChipAddress, callbackFlag);
}
