#ifndef ADAPTER_IO_H
#define ADAPTER_IO_H

// Whole transfers over an adapter descriptor: the loops around CAdapter_read
// and CAdapter_write that a file of records needs, written once.

#include "adapter/CAdapter.h"

// Reads until count bytes are in or the device has no more (a read of 0):
// the bytes read, count when all came; -1 when a read failed.
int adapterReadAll(CAdapter* adapter, AdapterFd fd, void* buffer, int count);

// Writes until all count bytes are out: count; fewer when a write took
// nothing; -1 when a write failed.
int adapterWriteAll(CAdapter* adapter, AdapterFd fd, const void* data, int count);

#endif
