#ifndef FILE_DEVICE_IO_H
#define FILE_DEVICE_IO_H

// File operations shared by the two per-open classes of the file device
// (CFileFds, CFileFdsNa); `who` is the calling operation's name for the
// messages. All work on the record's operating-system descriptor.

#include "adapter/core/AdapterTypes.h"

// Parses the address and opens the file under the board root into the
// record's fd. 0 ok, -1 after the message.
int fileDeviceOpen(const char* who, FileOp* record, const char* address);
int fileDeviceRead(const char* who, FileOp* record, void* buffer, int size);
int fileDeviceWrite(const char* who, FileOp* record, const void* data, int length);
int fileDeviceLseek(const char* who, FileOp* record, int offset, int whence);
int fileDeviceGetSize(const char* who, FileOp* record);
// Closes the record's file when open.
void fileDeviceCloseFile(const char* who, FileOp* record);

#endif
