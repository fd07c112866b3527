#ifndef CGENERIC_H
#define CGENERIC_H

// The adapter's dispatcher: creates one device object per hardware number
// when the adapter is created, dispatches open by hardware number and
// forwards every other operation through the descriptor's record.
// Messages read "<operation>: Error: ..." on standard output.

#include "adapter/core/AdapterTypes.h"

struct CAdapter;

struct CGeneric {
    int hardwareList[kAdapterHardwareCount];  // creation order
    int hardwareCount;
    CAdapter* itsCAdapter;
};

// Creates the dispatcher and with it the devices of the list in its order;
// prints the kill-callback warnings when fkt or instance is missing, hands
// the kill callback to the signal handler and installs it for SIGTERM and
// SIGINT. Null when out of memory.
CGeneric* CGeneric_Create(const int* hardwareList, CAdapter* adapter, int count, KillCallbackFkt killFkt,
                          int killInstance);
// Destroys the devices in creation order, then frees. Null does nothing.
void CGeneric_Destroy(CGeneric* me);

// Opens hardware 0..23 with the address; a callback (may be null) is set on
// the new descriptor. The descriptor or -1.
AdapterFd CGeneric_open(CGeneric* me, int hardware, const char* address, AdapterCallbackFkt callbackFkt,
                        void* callbackInstance);
int CGeneric_close(CGeneric* me, AdapterFd fd);
int CGeneric_read(CGeneric* me, AdapterFd fd, void* buffer, int size);
int CGeneric_write(CGeneric* me, AdapterFd fd, const void* data, int length);
int CGeneric_ioctl(CGeneric* me, AdapterFd fd, unsigned long request, void* argument);
int CGeneric_lseek(CGeneric* me, AdapterFd fd, int offset, int whence);
int CGeneric_getSize(CGeneric* me, AdapterFd fd);
// Stores (or with null clears) the receiver under the record's mutex, then
// lets the device start its reader. 0, or -1 for an unknown descriptor.
int CGeneric_setCallback(CGeneric* me, AdapterFd fd, AdapterCallbackFkt callbackFkt, void* callbackInstance);

#endif
