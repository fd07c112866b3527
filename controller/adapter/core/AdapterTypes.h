#ifndef ADAPTER_TYPES_H
#define ADAPTER_TYPES_H

// Types shared by the adapter facade and every device class: the adapter
// descriptor, the hardware numbers, the receive and kill callbacks and the
// file-operation record of a descriptor.

#include <cstdint>

#include "framework/RiCOS.h"

// Adapter descriptor: 0 and above valid, -1 failure. Not an operating-system
// descriptor.
typedef int AdapterFd;

// Result of a failed adapter or device operation.
constexpr int kAdapterError = -1;

// Highest descriptor number; numbers are handed out within 0..kCfdMaxFd.
constexpr AdapterFd kCfdMaxFd = 0x7FFF;

// Largest piece a reader delivers to a receive callback.
constexpr int kAdapterReadChunk = 256;

// Hardware numbers of the adapter facade.
enum AdapterHardware : int {
    kHwSimHW = 0,
    kHwEthC = 1,
    kHwEthS = 2,
    kHwNone3 = 3,  // no device
    kHwFile = 4,
    kHwTtyS0 = 5,
    kHwTtyS1 = 6,
    kHwTtyS2 = 7,
    kHwEepromKM09 = 8,
    kHwEepromEXT = 9,
    kHwSpiTest = 10,
    kHwQr77Dsp = 11,
    kHwJumpyIrq = 12,
    kHwProfiBus = 13,
    kHwDate = 14,
    kHwQr77NodeIdProfiBus = 15,
    kHwQr77NodeIdDeviceCan = 16,
    kHwQr77NodeIdSystemCan = 17,
    kHwWatchdog = 18,
    kHwGpio252 = 19,
    kHwGpio250 = 20,
    kHwVuvudFail = 21,
    kHwQr77NrOfModules = 22,
    kHwGpio207 = 23,
};
constexpr int kAdapterHardwareCount = 24;

// Receive callback: called by a device's reader with a buffer of `length`
// bytes from frameworkAlloc. A result of 0 or more hands the buffer to the
// callee, who frees it with frameworkFree; a negative result leaves it to the
// reader, which frees it.
typedef int (*AdapterCallbackFkt)(void* callbackInstance, void* data, int length);

// Kill callback: called with its instance before the process ends on
// SIGTERM or SIGINT.
typedef void (*KillCallbackFkt)(int instance);

struct FileOp;

typedef int (*FileOpWrite)(void* instance, AdapterFd fd, const void* data, int length);
typedef int (*FileOpRead)(void* instance, AdapterFd fd, void* buffer, int size);
typedef int (*FileOpClose)(void* instance, AdapterFd fd);
typedef void (*FileOpAfterSetCallback)(void* instance, FileOp* record);
typedef int (*FileOpLseek)(void* instance, AdapterFd fd, int offset, int whence);
typedef int (*FileOpGetSize)(void* instance, FileOp* record);
typedef int (*FileOpIoctl)(void* instance, AdapterFd fd, unsigned long request, void* argument);
typedef void (*FileOpRelease)(void* instance, FileOp* record);

// File-operation record of one adapter descriptor. A null operation means
// the device does not offer it.
struct FileOp {
    void* instance;                     // first argument of every operation
    void* callbackInstance;             // first argument of the receive callback
    AdapterCallbackFkt callbackFkt;     // null: no receiver
    RiCOSMutex mutex;                   // guards callbackFkt/callbackInstance; held during delivery
    FileOpWrite write;
    FileOpRead read;
    FileOpClose close;
    FileOpAfterSetCallback afterSetCallback;  // starts the device's reader
    int fd;                             // operating-system descriptor, -1 when none
    FileOpLseek lseek;
    FileOpGetSize getSize;
    int state;                          // -1 reader not started, 0 started
    FileOpIoctl ioctl;
    // Frees what the descriptor still holds when the table lets it go after
    // its device is gone (Cfd_releaseAll); null when nothing is left then.
    FileOpRelease release;
};

#endif
