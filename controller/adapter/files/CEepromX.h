#ifndef CEEPROMX_H
#define CEEPROMX_H

// Common part of the two I2C EEPROM devices: the driver's file
// "/sys/bus/i2c/devices/0-00<address>/eeprom", opened read-write with
// synchronous writes through the device-file base. The user seeks (the
// offset is the chip's byte address), reads or writes, and closes again.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CDFile.h"
#include "adapter/core/Cfd.h"

struct CEepromX {
    CDFile* itsCDFile;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CDFile); null on failure.
CEepromX* CEepromX_Create(Cfd* table);
// Closes and destroys the CDFile (releasing its descriptor), frees.
void CEepromX_Destroy(CEepromX* me);
CDFile* CEepromX_getItsCDFile(const CEepromX* me);

// Opens the chip with the I2C address text ("50", "56"); the descriptor or -1.
AdapterFd CEepromX_open(CEepromX* me, const char* address, int callbackFlag);

#endif
