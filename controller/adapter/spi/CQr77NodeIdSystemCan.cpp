/*
 * Presents the lowest four bits of the rotary-switch word as a device of its own. The object holds
 * a descriptor, a switch reader and the table; a small bundle of these goes to the shared helpers,
 * which do the opening, reading and closing. What remains here is the choice of the bit field and
 * the form in which it reaches the caller.
 */
#include "adapter/spi/CQr77NodeIdSystemCan.h"

#include <cstdint>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "adapter/spi/Qr77SwitchDevice.h"
#include "base/DeveloperOutput.h"

namespace {

// The strings are matched to the members by position, so their order counts. The last one is a
// format that takes one string.
const Qr77SwitchDeviceNames kQr77NodeIdSystemCanNames = {
    "CQr77NodeIdSystemCan_open",
    "CQr77NodeIdSystemCan_read",
    "CQr77NodeIdSystemCan_close",
    "%s: Error: CQr77NodeIdSystemCan_getItsCQr77NodeIdX() failed\n",
};

Qr77SwitchDeviceFields fields(CQr77NodeIdSystemCan* me) {
    return Qr77SwitchDeviceFields{&me->fd, &me->itsCQr77NodeIdX, me->itsCfd};
}

}  // namespace

CQr77NodeIdSystemCan* CQr77NodeIdSystemCan_Create(Cfd* table) {
    auto* me = static_cast<CQr77NodeIdSystemCan*>(frameworkAlloc(sizeof(CQr77NodeIdSystemCan)));
    if (me != nullptr) {
        CQr77NodeIdSystemCan_Init(me, table);
    }
    return me;
}

void CQr77NodeIdSystemCan_Init(CQr77NodeIdSystemCan* me, Cfd* table) {
    // Must come first: fields() copies the table pointer out of the object.
    me->itsCfd = table;
    qr77SwitchDeviceInit(fields(me), table);
}

void CQr77NodeIdSystemCan_Cleanup(CQr77NodeIdSystemCan* me) { qr77SwitchDeviceCleanup(fields(me)); }

void CQr77NodeIdSystemCan_Destroy(CQr77NodeIdSystemCan* me) {
    if (me == nullptr) {
        return;
    }
    CQr77NodeIdSystemCan_Cleanup(me);
    frameworkFree(me);
}

CQr77NodeIdX* CQr77NodeIdSystemCan_getItsCQr77NodeIdX(const CQr77NodeIdSystemCan* me) {
    return me == nullptr ? nullptr : me->itsCQr77NodeIdX;
}

AdapterFd CQr77NodeIdSystemCan_open(CQr77NodeIdSystemCan* me, const char* /*address*/, int /*callbackFlag*/) {
    // The object travels along as the instance pointer; read and close cast it back without a
    // check, so they must be called with this type.
    return qr77SwitchDeviceOpen(fields(me), kQr77NodeIdSystemCanNames, me, CQr77NodeIdSystemCan_read, CQr77NodeIdSystemCan_close);
}

int CQr77NodeIdSystemCan_read(void* instance, AdapterFd /*fd*/, void* buffer, int /*length*/) {
    auto* me = static_cast<CQr77NodeIdSystemCan*>(instance);
    if (buffer == nullptr) {
        return kAdapterError;
    }
    std::uint32_t word = 0;
    if (qr77SwitchDeviceReadWord(fields(me), kQr77NodeIdSystemCanNames, true, &word) != 0) {
        return kAdapterError;
    }
    // The field starts at bit 0, so the shift changes nothing and the mask does the work: word
    // 0xFFFFF0A5 gives selector 5.
    std::uint32_t value = (word & kSwitchCanSelectorMask) >> kSwitchCanSelectorShift;
    std::memcpy(buffer, &value, sizeof value);
    // the reading, for developers (KM09_VERBOSE)
    developerPrint("/");
    developerPrint("CQr77NodeIdSystemCan: Baudrate = [%u]/", value);
    developerPrint("/\n");  // the reading ends its line
    // Success is reported as 1, not as the four bytes stored.
    return 1;
}

int CQr77NodeIdSystemCan_close(void* instance, AdapterFd /*fd*/) {
    return qr77SwitchDeviceClose(fields(static_cast<CQr77NodeIdSystemCan*>(instance)), kQr77NodeIdSystemCanNames);
}
