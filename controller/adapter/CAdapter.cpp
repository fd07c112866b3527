/*
 * Ties the device slots, the descriptor table and the dispatcher together and passes each
 * file-like operation on to the dispatcher. Creation builds the table first, then the dispatcher,
 * which fills the slots; destruction goes the other way, since devices use the table until they
 * end. Without an adapter or a dispatcher the operations answer kAdapterError.
 */
#include "adapter/CAdapter.h"

#include "adapter/AdapterDevices.h"
#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

CAdapter* CAdapter_Create(KillCallbackFkt killFkt, int killInstance) {
    auto* me = static_cast<CAdapter*>(frameworkAlloc(sizeof(CAdapter)));
    if (me == nullptr) {
        return nullptr;
    }
    if (Cfd_Init(&me->cfd) == 0) {
        // without its descriptor table the adapter could not look up a descriptor
        frameworkMapCleanup(&me->cfd.map);
        frameworkFree(me);
        return nullptr;
    }
    // The dispatcher creates the devices within this call, handing them the address of the table
    // and writing to the slots, so the table must be ready and the slots null by now.
    me->itsCGeneric = CGeneric_Create(kAdapterCreationOrder, me, kAdapterHardwareCount, killFkt, killInstance);
    // The adapter is still returned. No device was created then, and each operation finds the null
    // dispatcher and fails.
    if (me->itsCGeneric == nullptr) {
        adapterPrint("%s: Error: CGeneric_Create() failed\n", "Init");
    }
    return me;
}

void CAdapter_Destroy(CAdapter* me) {
    if (me == nullptr) {
        return;
    }
    // Must come before the table is cleaned up: a device such as CSimHW removes its descriptor
    // from the table while it is destroyed.
    CGeneric_Destroy(me->itsCGeneric);
    me->itsCGeneric = nullptr;
    // the devices are gone: what is left is released without calling them
    Cfd_releaseAll(&me->cfd);
    Cfd_Cleanup(&me->cfd);
    for (void*& device : me->devices) {
        device = nullptr;
    }
    frameworkFree(me);
}

AdapterFd CAdapter_open(CAdapter* me, int hardware, const char* address, AdapterCallbackFkt callbackFkt,
                        void* callbackInstance) {
    if (me == nullptr || me->itsCGeneric == nullptr) {
        return kAdapterError;
    }
    return CGeneric_open(me->itsCGeneric, hardware, address, callbackFkt, callbackInstance);
}

int CAdapter_close(CAdapter* me, AdapterFd fd) {
    return (me == nullptr || me->itsCGeneric == nullptr) ? kAdapterError : CGeneric_close(me->itsCGeneric, fd);
}

int CAdapter_read(CAdapter* me, AdapterFd fd, void* buffer, int size) {
    return (me == nullptr || me->itsCGeneric == nullptr) ? kAdapterError
                                                         : CGeneric_read(me->itsCGeneric, fd, buffer, size);
}

int CAdapter_write(CAdapter* me, AdapterFd fd, const void* data, int length) {
    return (me == nullptr || me->itsCGeneric == nullptr) ? kAdapterError
                                                         : CGeneric_write(me->itsCGeneric, fd, data, length);
}

int CAdapter_ioctl(CAdapter* me, AdapterFd fd, unsigned long request, void* argument) {
    return (me == nullptr || me->itsCGeneric == nullptr) ? kAdapterError
                                                         : CGeneric_ioctl(me->itsCGeneric, fd, request, argument);
}

int CAdapter_lseek(CAdapter* me, AdapterFd fd, int offset, int whence) {
    return (me == nullptr || me->itsCGeneric == nullptr) ? kAdapterError
                                                         : CGeneric_lseek(me->itsCGeneric, fd, offset, whence);
}

int CAdapter_getSize(CAdapter* me, AdapterFd fd) {
    return (me == nullptr || me->itsCGeneric == nullptr) ? kAdapterError : CGeneric_getSize(me->itsCGeneric, fd);
}

int CAdapter_setCallback(CAdapter* me, AdapterFd fd, AdapterCallbackFkt callbackFkt, void* callbackInstance) {
    return (me == nullptr || me->itsCGeneric == nullptr)
               ? kAdapterError
               : CGeneric_setCallback(me->itsCGeneric, fd, callbackFkt, callbackInstance);
}

// Points into the adapter itself, so it is valid only until CAdapter_Destroy.
Cfd* CAdapter_getItsCfd(CAdapter* me) { return me == nullptr ? nullptr : &me->cfd; }

void* CAdapter_getDevice(CAdapter* me, int hardware) {
    // The range check protects the array index. Number 3 passes it and yields null, as its slot is
    // never filled.
    if (me == nullptr || hardware < 0 || hardware >= kAdapterHardwareCount) {
        return nullptr;
    }
    return me->devices[hardware];
}
