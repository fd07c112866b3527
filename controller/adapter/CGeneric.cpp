/*
 * Creates and destroys the device objects and routes the operations to them. Open picks the device
 * by hardware number; the device fills in a descriptor record with its functions, and the later
 * operations look up that record and call through it. A forwarded operation that the device left
 * null fails with kAdapterError. The record's mutex is taken here only to change the callback
 * pair; the forwarded calls run without it.
 */
#include "adapter/CGeneric.h"

#include "adapter/AdapterDevices.h"
#include "adapter/core/AdapterPrint.h"
#include "adapter/CAdapter.h"
#include "framework/FrameworkMemory.h"
#include "adapter/core/OSignalHandler.h"

namespace {

// A device that fails is reported and leaves its slot null; the others are still created, so one
// failure costs only the opens of that number.
void createDevices(CGeneric* me) {
    CAdapter* adapter = me->itsCAdapter;
    for (int i = 0; i < me->hardwareCount; ++i) {
        int hardware = me->hardwareList[i];
        if (hardware == kHwNone3) {
            continue;  // the number without a device
        }
        const AdapterDeviceClass* device = adapterDeviceClass(hardware);
        if (device == nullptr) {
            adapterPrint("%s: unknown hardware: %i\n", "Init", hardware);
            continue;
        }
        if (device->create == nullptr) {
            continue;  // not in this build
        }
        // Overwriting a filled slot would lose the object in it, so the first one stays.
        if (adapter->devices[hardware] != nullptr) {
            adapterPrint("%s: Error: %s already alive\n", "Init", device->aliveName);
            continue;
        }
        adapter->devices[hardware] = device->create(&adapter->cfd);
        if (adapter->devices[hardware] == nullptr) {
            adapterPrint("%s: Error: %s_Create() failed\n", "Init", device->className);
        }
    }
}

// Makes the same skips as createDevices, so only a number that should have had an object is
// reported as missing.
void destroyDevices(CGeneric* me) {
    CAdapter* adapter = me->itsCAdapter;
    for (int i = 0; i < me->hardwareCount; ++i) {
        int hardware = me->hardwareList[i];
        if (hardware == kHwNone3) {
            continue;
        }
        const AdapterDeviceClass* device = adapterDeviceClass(hardware);
        if (device == nullptr) {
            adapterPrint("%s: Error: unknown hardware: %i\n", "Cleanup", hardware);
            continue;
        }
        if (device->create == nullptr) {
            continue;
        }
        if (adapter->devices[hardware] == nullptr) {
            adapterPrint("%s: Error: NULL == %s\n", "Cleanup", device->missingName);
            continue;
        }
        device->destroy(adapter->devices[hardware]);
        // Cleared so that a second entry of the same number would not destroy the object twice.
        adapter->devices[hardware] = nullptr;
    }
}

FileOp* recordOf(CGeneric* me, AdapterFd fd) { return Cfd_getFileOp(&me->itsCAdapter->cfd, fd); }

}  // namespace

CGeneric* CGeneric_Create(const int* hardwareList, CAdapter* adapter, int count, KillCallbackFkt killFkt,
                          int killInstance) {
    auto* me = static_cast<CGeneric*>(frameworkAlloc(sizeof(CGeneric)));
    if (me == nullptr) {
        return nullptr;
    }
    // Keeps the copy within hardwareList: -5 becomes 0, 30 becomes 24, and 24 stays.
    me->hardwareCount = count < 0 ? 0 : (count > kAdapterHardwareCount ? kAdapterHardwareCount : count);
    for (int i = 0; i < me->hardwareCount; ++i) {
        me->hardwareList[i] = hardwareList[i];
    }
    me->itsCAdapter = adapter;
    // Reads the list, its count and the adapter pointer, so these are set before it.
    createDevices(me);
    if (killFkt == nullptr || killInstance == 0) {
        adapterPrint("%s: WARNING: CAdapter_open() killCallback not set!!!\n", "Init");
        adapterPrint("%s: WARNING: CAdapter_open() killCallbackInstance not set!!!\n", "Init");
    }
    // Handed over before the install, so that a signal arriving right after it finds the callback.
    // A missing callback causes only the warnings above and is passed on as it is.
    OSignalHandler_setKillCallback(killFkt, killInstance);
    OSignalHandler_install();
    return me;
}

void CGeneric_Destroy(CGeneric* me) {
    if (me == nullptr) {
        return;
    }
    destroyDevices(me);
    frameworkFree(me);
}

AdapterFd CGeneric_open(CGeneric* me, int hardware, const char* address, AdapterCallbackFkt callbackFkt,
                        void* callbackInstance) {
    int callbackFlag = callbackFkt != nullptr ? 1 : 0;
    // As unsigned, -1 becomes a very large number, so one comparison rejects negative numbers and
    // those from 24 up.
    if (static_cast<unsigned int>(hardware) >= static_cast<unsigned int>(kAdapterHardwareCount)) {
        adapterPrint("%s: Error: unknown hardware: %i\n", "CGeneric_open", hardware);
        return kAdapterError;
    }
    const AdapterDeviceClass* device = adapterDeviceClass(hardware);
    void* object = me->itsCAdapter->devices[hardware];
    // Number 3 passes the range check and ends here, as does a device that could not be created.
    if (device == nullptr || device->open == nullptr || object == nullptr) {
        return kAdapterError;
    }
    AdapterFd fd = device->open(object, address == nullptr ? "" : address, callbackFlag);
    if (fd == kAdapterError) {
        return kAdapterError;
    }
    if (recordOf(me, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGeneric_open");
        CAdapter_close(me->itsCAdapter, fd);
        return kAdapterError;
    }
    // Called for a null callback too; the device's hook then decides whether there is anything to
    // start.
    CGeneric_setCallback(me, fd, callbackFkt, callbackInstance);
    return fd;
}

int CGeneric_close(CGeneric* me, AdapterFd fd) {
    if (fd < 0) {
        adapterPrint("%s: Error: close failed; no fd\n", "CGeneric_close");
        return kAdapterError;
    }
    FileOp* op = recordOf(me, fd);
    if (op == nullptr || op->close == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: close failed; no fileOp\n", "CGeneric_close");
        return kAdapterError;
    }
    // The record may be released during this call, as CSimHW_close does, so op must not be used
    // afterwards.
    return op->close(op->instance, fd);
}

int CGeneric_read(CGeneric* me, AdapterFd fd, void* buffer, int size) {
    FileOp* op = recordOf(me, fd);
    if (op == nullptr || op->read == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGeneric_read");
        return kAdapterError;
    }
    return op->read(op->instance, fd, buffer, size);
}

int CGeneric_write(CGeneric* me, AdapterFd fd, const void* data, int length) {
    FileOp* op = recordOf(me, fd);
    if (op == nullptr || op->write == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGeneric_write");
        return kAdapterError;
    }
    return op->write(op->instance, fd, data, length);
}

int CGeneric_ioctl(CGeneric* me, AdapterFd fd, unsigned long request, void* argument) {
    FileOp* op = recordOf(me, fd);
    if (op == nullptr || op->ioctl == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGeneric_ioctl");
        return kAdapterError;
    }
    return op->ioctl(op->instance, fd, request, argument);
}

int CGeneric_lseek(CGeneric* me, AdapterFd fd, int offset, int whence) {
    FileOp* op = recordOf(me, fd);
    if (op == nullptr || op->lseek == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGeneric_lseek");
        return kAdapterError;
    }
    return op->lseek(op->instance, fd, offset, whence);
}

int CGeneric_getSize(CGeneric* me, AdapterFd fd) {
    FileOp* op = recordOf(me, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGeneric_getSize");
        return kAdapterError;
    }
    if (op->getSize == nullptr) {
        adapterPrint("%s: Error: fileOp->getSize == NULL\n", "CGeneric_getSize");
        return kAdapterError;
    }
    return op->getSize(op->instance, op);
}

int CGeneric_setCallback(CGeneric* me, AdapterFd fd, AdapterCallbackFkt callbackFkt, void* callbackInstance) {
    FileOp* op = recordOf(me, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGeneric_setCallback");
        return kAdapterError;
    }
    // Function and instance change together under the lock that CSimHW holds while delivering, so
    // its delivery never combines a new function with an old instance.
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = callbackFkt;
    op->callbackInstance = callbackInstance;
    frameworkMutexUnlock(&op->mutex);
    // Comes after the unlock, because the hook may take the same mutex, as CSimHW_afterSetCallback
    // does. Its outcome is not returned: 0 says that the receiver is stored, not that a reader
    // runs.
    if (op->afterSetCallback != nullptr) {
        op->afterSetCallback(op->instance, op);
    }
    return 0;
}
