/*
 * Plays the adapter for two devices, the node id switch and the Profibus device, with state held
 * in one shared object. Opening the device stores the receive callback and its instance there,
 * within reach of the test, and writes are collected as telegrams. The flags set by a test make
 * single steps fail, and the open counts show whether each open was matched by a close.
 */
#include "ProfibusAdapterFake.h"

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"

namespace {

int adapterHandle;
constexpr AdapterFd kSwitchFd = 3;
constexpr AdapterFd kDeviceFd = 4;

}  // namespace

FakeProfibusAdapter& fakeProfibusAdapter() {
    static FakeProfibusAdapter adapter;
    return adapter;
}

void fakeProfibusAdapterReset() {
    FakeProfibusAdapter& a = fakeProfibusAdapter();
    a.switchValue = 4;
    a.switchOpenFails = a.switchReadFails = a.deviceOpenFails = a.noAdapter = false;
    a.configuration.clear();
    a.receive = nullptr;
    a.instance = nullptr;
    a.deviceOpen = a.switchOpen = 0;
    // Only the list of telegrams needs the lock, which the write function also takes; the other
    // fields are reset without it.
    std::lock_guard<std::mutex> guard(a.lock);
    a.written.clear();
}

CAdapter* OHardware_getAdapter(void) {
    return fakeProfibusAdapter().noAdapter ? nullptr : reinterpret_cast<CAdapter*>(&adapterHandle);
}

AdapterFd CAdapter_open(CAdapter*, int hardware, const char* address, AdapterCallbackFkt callbackFkt,
                        void* callbackInstance) {
    FakeProfibusAdapter& a = fakeProfibusAdapter();
    if (hardware == kHwQr77NodeIdProfiBus) {
        if (a.switchOpenFails) {
            return -1;
        }
        // Counted only on success, so a failed open needs no close.
        ++a.switchOpen;
        return kSwitchFd;
    }
    if (hardware == kHwProfiBus && !a.deviceOpenFails) {
        a.configuration = address;
        a.receive = callbackFkt;
        a.instance = callbackInstance;
        ++a.deviceOpen;
        return kDeviceFd;
    }
    return -1;
}

int CAdapter_read(CAdapter*, AdapterFd fd, void* buffer, int) {
    FakeProfibusAdapter& a = fakeProfibusAdapter();
    if (fd != kSwitchFd || a.switchReadFails) {
        return -1;
    }
    *static_cast<std::uint32_t*>(buffer) = a.switchValue;  // the whole word, as the device does
    // Ignores the size asked for and fills four bytes, so the buffer must have room for them.
    return 1;
}

int CAdapter_write(CAdapter*, AdapterFd fd, const void* data, int) {
    if (fd != kDeviceFd) {
        return -1;
    }
    FakeProfibusAdapter& a = fakeProfibusAdapter();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::lock_guard<std::mutex> guard(a.lock);
    // Copies 100 bytes whatever length is passed, so the caller's buffer must hold at least that
    // many.
    a.written.emplace_back(bytes, bytes + 100);
    return 100;
}

int CAdapter_close(CAdapter*, AdapterFd fd) {
    FakeProfibusAdapter& a = fakeProfibusAdapter();
    if (fd == kSwitchFd) {
        --a.switchOpen;
        return 0;
    }
    if (fd == kDeviceFd) {
        --a.deviceOpen;
        // No callback is left after the close.
        a.receive = nullptr;
        return 0;
    }
    return -1;
}
