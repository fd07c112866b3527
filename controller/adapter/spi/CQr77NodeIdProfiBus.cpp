/*
 * Makes the station address set on the board's rotary switches readable as an adapter device. Open
 * hands the object to the shared switch-device helpers together with the read and close handlers,
 * which get it back as an untyped instance pointer. Each read fetches the whole switch word, cuts
 * out one four-bit field and stores it in the caller's buffer.
 */
#include "adapter/spi/CQr77NodeIdProfiBus.h"

#include <cstdint>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "adapter/spi/Qr77SwitchDevice.h"
#include "base/DeveloperOutput.h"

namespace {

const Qr77SwitchDeviceNames kQr77NodeIdProfiBusNames = {
    "CQr77NodeIdProfiBus_open",
    "CQr77NodeIdProfiBus_read",
    "CQr77NodeIdProfiBus_close",
    "%s: Error: CQr77NodeIdProfiBus_getItsCQr77NodeIdX() failed\n",
};

// The descriptor and the reader are passed by address, the table as a copied value, so itsCfd must
// hold the table before this is called.
Qr77SwitchDeviceFields fields(CQr77NodeIdProfiBus* me) {
    return Qr77SwitchDeviceFields{&me->fd, &me->itsCQr77NodeIdX, me->itsCfd};
}

}  // namespace

CQr77NodeIdProfiBus* CQr77NodeIdProfiBus_Create(Cfd* table) {
    auto* me = static_cast<CQr77NodeIdProfiBus*>(frameworkAlloc(sizeof(CQr77NodeIdProfiBus)));
    if (me != nullptr) {
        CQr77NodeIdProfiBus_Init(me, table);
    }
    return me;
}

void CQr77NodeIdProfiBus_Init(CQr77NodeIdProfiBus* me, Cfd* table) {
    me->itsCfd = table;
    qr77SwitchDeviceInit(fields(me), table);
}

void CQr77NodeIdProfiBus_Cleanup(CQr77NodeIdProfiBus* me) { qr77SwitchDeviceCleanup(fields(me)); }

void CQr77NodeIdProfiBus_Destroy(CQr77NodeIdProfiBus* me) {
    if (me == nullptr) {
        return;
    }
    // Cleanup works on the object's fields, so it has to run before the memory goes back.
    CQr77NodeIdProfiBus_Cleanup(me);
    frameworkFree(me);
}

CQr77NodeIdX* CQr77NodeIdProfiBus_getItsCQr77NodeIdX(const CQr77NodeIdProfiBus* me) {
    return me == nullptr ? nullptr : me->itsCQr77NodeIdX;
}

AdapterFd CQr77NodeIdProfiBus_open(CQr77NodeIdProfiBus* me, const char* /*address*/, int /*callbackFlag*/) {
    return qr77SwitchDeviceOpen(fields(me), kQr77NodeIdProfiBusNames, me, CQr77NodeIdProfiBus_read, CQr77NodeIdProfiBus_close);
}

int CQr77NodeIdProfiBus_read(void* instance, AdapterFd /*fd*/, void* buffer, int /*length*/) {
    auto* me = static_cast<CQr77NodeIdProfiBus*>(instance);
    if (buffer == nullptr) {
        return kAdapterError;
    }
    std::uint32_t word = 0;
    if (qr77SwitchDeviceReadWord(fields(me), kQr77NodeIdProfiBusNames, true, &word) != 0) {
        return kAdapterError;
    }
    // Masking drops the neighbouring fields and the high bits of the complemented word. Word
    // 0xFFFFF0A5 leaves 0xA0, and the shift by 4 gives address 10.
    std::uint32_t value = (word & kSwitchProfibusMask) >> kSwitchProfibusShift;
    // Copying byte by byte puts no alignment demand on the buffer.
    std::memcpy(buffer, &value, sizeof value);
    // the reading, for developers (KM09_VERBOSE)
    developerPrint("/");
    developerPrint("CQr77NodIdProfiBus: ProfibusId = [%u]/", value);
    developerPrint("/\n");  // the reading ends its line
    return 1;
}

int CQr77NodeIdProfiBus_close(void* instance, AdapterFd /*fd*/) {
    return qr77SwitchDeviceClose(fields(static_cast<CQr77NodeIdProfiBus*>(instance)), kQr77NodeIdProfiBusNames);
}
