#ifndef CADAPTER_H
#define CADAPTER_H

// The adapter facade: every device of the controller is opened by hardware
// number and address string, optionally with a receive callback, and then
// used by adapter descriptor with file-like operations. The process-wide
// adapter comes from OHardware_getAdapter.
//
// Every operation returns -1 on failure (after a message on standard
// output) and never ends the process. Receive callbacks run in the device's
// own thread while the descriptor's record mutex is held: a callback must
// not set the callback of, or close, its own descriptor.

#include "adapter/core/AdapterTypes.h"
#include "adapter/CGeneric.h"
#include "adapter/core/Cfd.h"

struct CAdapter {
    void* devices[kAdapterHardwareCount];  // device object per hardware number, null where absent
    CGeneric* itsCGeneric;
    Cfd cfd;                               // the descriptor table
};

// Creates the adapter with all its device objects and installs the SIGTERM
// and SIGINT handling with the kill callback. Null when out of memory.
CAdapter* CAdapter_Create(KillCallbackFkt killFkt, int killInstance);
// Destroys the devices, then releases what is left in the descriptor table,
// frees. Null does nothing.
void CAdapter_Destroy(CAdapter* me);

AdapterFd CAdapter_open(CAdapter* me, int hardware, const char* address, AdapterCallbackFkt callbackFkt,
                        void* callbackInstance);
int CAdapter_close(CAdapter* me, AdapterFd fd);
int CAdapter_read(CAdapter* me, AdapterFd fd, void* buffer, int size);
int CAdapter_write(CAdapter* me, AdapterFd fd, const void* data, int length);
int CAdapter_ioctl(CAdapter* me, AdapterFd fd, unsigned long request, void* argument);
int CAdapter_lseek(CAdapter* me, AdapterFd fd, int offset, int whence);
int CAdapter_getSize(CAdapter* me, AdapterFd fd);
int CAdapter_setCallback(CAdapter* me, AdapterFd fd, AdapterCallbackFkt callbackFkt, void* callbackInstance);

// The adapter's descriptor table and the device object of a hardware number
// (null where absent).
Cfd* CAdapter_getItsCfd(CAdapter* me);
void* CAdapter_getDevice(CAdapter* me, int hardware);

#endif
