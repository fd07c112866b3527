/*
 * Delivers the number of power modules set on the rotary switches as an adapter device. Init
 * stores the table and lets the shared helpers set up the descriptor and the reader; open
 * registers the handlers; read extracts bits 8 to 11 of a freshly read switch word. Destroy undoes
 * Init before it frees the object.
 */
#include "adapter/spi/CQr77NrOfModules.h"

#include <cstdint>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "adapter/spi/Qr77SwitchDevice.h"
#include "base/DeveloperOutput.h"

namespace {

const Qr77SwitchDeviceNames kQr77NrOfModulesNames = {
    "CQr77NrOfModules_open",
    "CQr77NrOfModules_read",
    "CQr77NrOfModules_close",
    "%s: Error: CQr77NrOfModules_getItsCQr77NodeIdX() failed\n",
};

// Holds addresses inside the object, so the bundle must not outlive it; here it is built anew for
// each helper call.
Qr77SwitchDeviceFields fields(CQr77NrOfModules* me) {
    return Qr77SwitchDeviceFields{&me->fd, &me->itsCQr77NodeIdX, me->itsCfd};
}

}  // namespace

CQr77NrOfModules* CQr77NrOfModules_Create(Cfd* table) {
    auto* me = static_cast<CQr77NrOfModules*>(frameworkAlloc(sizeof(CQr77NrOfModules)));
    if (me != nullptr) {
        CQr77NrOfModules_Init(me, table);
    }
    return me;
}

void CQr77NrOfModules_Init(CQr77NrOfModules* me, Cfd* table) {
    me->itsCfd = table;
    qr77SwitchDeviceInit(fields(me), table);
}

void CQr77NrOfModules_Cleanup(CQr77NrOfModules* me) { qr77SwitchDeviceCleanup(fields(me)); }

void CQr77NrOfModules_Destroy(CQr77NrOfModules* me) {
    if (me == nullptr) {
        return;
    }
    CQr77NrOfModules_Cleanup(me);
    frameworkFree(me);
}

CQr77NodeIdX* CQr77NrOfModules_getItsCQr77NodeIdX(const CQr77NrOfModules* me) {
    return me == nullptr ? nullptr : me->itsCQr77NodeIdX;
}

AdapterFd CQr77NrOfModules_open(CQr77NrOfModules* me, const char* /*address*/, int /*callbackFlag*/) {
    return qr77SwitchDeviceOpen(fields(me), kQr77NrOfModulesNames, me, CQr77NrOfModules_read, CQr77NrOfModules_close);
}

int CQr77NrOfModules_read(void* instance, AdapterFd /*fd*/, void* buffer, int /*length*/) {
    auto* me = static_cast<CQr77NrOfModules*>(instance);
    // Tested before the switches are read, so a call without a buffer causes no bus traffic.
    if (buffer == nullptr) {
        return kAdapterError;
    }
    std::uint32_t word = 0;
    // On failure the buffer is left untouched, because the copy comes after this test.
    if (qr77SwitchDeviceReadWord(fields(me), kQr77NrOfModulesNames, true, &word) != 0) {
        return kAdapterError;
    }
    // Port value 3327 (0xCFF) complements to 0xFFFFF300; the mask leaves 0x300 and the shift by 8
    // gives 3 modules.
    std::uint32_t value = (word & kSwitchModulesMask) >> kSwitchModulesShift;
    std::memcpy(buffer, &value, sizeof value);
    // the reading, for developers (KM09_VERBOSE)
    developerPrint("/");
    developerPrint("CQr77NrOfModules: Nr of 12kW Modules = [%u]/", value);
    developerPrint("/\n");  // the reading ends its line
    return 1;
}

int CQr77NrOfModules_close(void* instance, AdapterFd /*fd*/) {
    return qr77SwitchDeviceClose(fields(static_cast<CQr77NrOfModules*>(instance)), kQr77NrOfModulesNames);
}
