#ifndef ADAPTER_DEVICES_H
#define ADAPTER_DEVICES_H

// The device classes behind the adapter's hardware numbers, in one table
// (AdapterDevices.cpp): their names for the adapter's messages and the
// operations the dispatcher needs. A device class is added to the firmware
// by filling its row; a row without create stands for a device that this
// build does not have yet: no object, no message, its open answers -1.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"

struct AdapterDeviceClass {
    const char* className;    // "CSimHW": "<className>_Create() failed"
    const char* aliveName;    // "SimHW": "<aliveName> already alive"
    const char* missingName;  // "simHW": "NULL == <missingName>"
    void* (*create)(Cfd* table);
    void (*destroy)(void* device);
    AdapterFd (*open)(void* device, const char* address, int callbackFlag);
};

// The row of a hardware number; null for 3 and for numbers outside 0..23.
const AdapterDeviceClass* adapterDeviceClass(int hardware);

// The order in which the adapter creates its devices: 0 to 20, 22, 21, 23.
extern const int kAdapterCreationOrder[kAdapterHardwareCount];

#endif
