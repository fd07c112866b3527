#ifndef CPCF8575_H
#define CPCF8575_H

// The PCF8575 16-bit I2C I/O expander through its driver's two sysfs
// attribute files "/sys/bus/i2c/devices/0-00<address>/read" (read-only) and
// ".../write" (read-write), which carry the port value as decimal text. Each
// file has a device-file object of its own.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CDFile.h"
#include "adapter/core/Cfd.h"

constexpr int kPcf8575PathSize = 60;

struct CPcf8575 {
    AdapterFd readFd;                 // descriptor of the read file, -1 until opened
    AdapterFd writeFd;                // descriptor of the write file, -1 until opened
    char readPath[kPcf8575PathSize];  // kept so that the read file can be opened again
    CDFile* itsCDFile_read;
    CDFile* itsCDFile_write;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CPcf8575* CPcf8575_Create(Cfd* table);
// Creates the two device files ("Init: Error: CDFile_Create() for read
// failed", "... for write failed").
void CPcf8575_Init(CPcf8575* me, Cfd* table);
// Destroys both device files (releasing their descriptors).
void CPcf8575_Cleanup(CPcf8575* me);
// Cleanup, then free. Null does nothing.
void CPcf8575_Destroy(CPcf8575* me);
CDFile* CPcf8575_getItsCDFile_read(const CPcf8575* me);
CDFile* CPcf8575_getItsCDFile_write(const CPcf8575* me);

// Opens the files of the expander at the two-digit address text ("20"). 0,
// also when a file could not be opened (that shows at the first read); -1
// without a device-file object.
int CPcf8575_open(CPcf8575* me, const char* address, int callbackFlag);
// Writes the port value text: seeks the write file to 0 and writes `length`
// bytes. Bytes written, or -1.
int CPcf8575_write(void* instance, AdapterFd fd, const void* data, int length);
// Reads the port value text from its start: closes the read file, opens it
// again from the kept path and reads up to `length` bytes. Bytes read
// (at least 1), or -1.
int CPcf8575_read(void* instance, AdapterFd fd, void* buffer, int length);
// Closes the read file, then the write file. 0, or -1 (result of the last
// step taken).
int CPcf8575_close(void* instance, AdapterFd fd);

#endif
