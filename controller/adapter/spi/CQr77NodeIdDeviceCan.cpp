/*
 * Presents the rotary-switch word as an adapter device. The shared qr77SwitchDevice functions do
 * the opening, reading and closing; this code supplies the object's fields, its message names and
 * its read and close functions. Read adds the length check and copies the word out.
 */
#include "adapter/spi/CQr77NodeIdDeviceCan.h"

#include <cstdint>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "adapter/spi/Qr77SwitchDevice.h"

namespace {

const Qr77SwitchDeviceNames kQr77NodeIdDeviceCanNames = {
    "CQr77NodeIdDeviceCan_open",
    "CQr77NodeIdDeviceCan_read",
    "CQr77NodeIdDeviceCan_close",
    "%s: Error: CQr77NodeIdDeviceCan_getItsCQr77NodeIdX() failed\n",
};
constexpr int kWholeWordCount = 3;  // the only length a read accepts

// Hands out the addresses of the descriptor and the reader pointer, so the shared functions can
// change them in the object itself; the table is passed by value. The object must outlive the
// call.
Qr77SwitchDeviceFields fields(CQr77NodeIdDeviceCan* me) {
    return Qr77SwitchDeviceFields{&me->fd, &me->itsCQr77NodeIdX, me->itsCfd};
}

}  // namespace

CQr77NodeIdDeviceCan* CQr77NodeIdDeviceCan_Create(Cfd* table) {
    auto* me = static_cast<CQr77NodeIdDeviceCan*>(frameworkAlloc(sizeof(CQr77NodeIdDeviceCan)));
    if (me != nullptr) {
        CQr77NodeIdDeviceCan_Init(me, table);
    }
    return me;
}

void CQr77NodeIdDeviceCan_Init(CQr77NodeIdDeviceCan* me, Cfd* table) {
    me->itsCfd = table;
    qr77SwitchDeviceInit(fields(me), table);
}

void CQr77NodeIdDeviceCan_Cleanup(CQr77NodeIdDeviceCan* me) { qr77SwitchDeviceCleanup(fields(me)); }

void CQr77NodeIdDeviceCan_Destroy(CQr77NodeIdDeviceCan* me) {
    if (me == nullptr) {
        return;
    }
    CQr77NodeIdDeviceCan_Cleanup(me);
    frameworkFree(me);
}

CQr77NodeIdX* CQr77NodeIdDeviceCan_getItsCQr77NodeIdX(const CQr77NodeIdDeviceCan* me) {
    return me == nullptr ? nullptr : me->itsCQr77NodeIdX;
}

AdapterFd CQr77NodeIdDeviceCan_open(CQr77NodeIdDeviceCan* me, const char* /*address*/, int /*callbackFlag*/) {
    // The object goes along as the instance, which read and close get back as an untyped pointer.
    return qr77SwitchDeviceOpen(fields(me), kQr77NodeIdDeviceCanNames, me, CQr77NodeIdDeviceCan_read, CQr77NodeIdDeviceCan_close);
}

int CQr77NodeIdDeviceCan_read(void* instance, AdapterFd /*fd*/, void* buffer, int length) {
    auto* me = static_cast<CQr77NodeIdDeviceCan*>(instance);
    if (buffer == nullptr) {
        return kAdapterError;
    }
    if (length != kWholeWordCount) {
        adapterPrint("%s: Error: count must be 3\n", "CQr77NodeIdDeviceCan_read");
        return kAdapterError;
    }
    // Reading into a local word leaves the caller's buffer untouched on failure.
    std::uint32_t word = 0;
    if (qr77SwitchDeviceReadWord(fields(me), kQr77NodeIdDeviceCanNames, false, &word) != 0) {
        return kAdapterError;
    }
    // Copies four bytes in the processor's byte order, although the length argument is 3; memcpy
    // also allows an unaligned buffer. Success returns 0, not a byte count.
    std::memcpy(buffer, &word, sizeof word);
    return 0;
}

int CQr77NodeIdDeviceCan_close(void* instance, AdapterFd /*fd*/) {
    return qr77SwitchDeviceClose(fields(static_cast<CQr77NodeIdDeviceCan*>(instance)), kQr77NodeIdDeviceCanNames);
}
