#ifndef CFILE_FDS_NA_H
#define CFILE_FDS_NA_H

// One file opened without a receive callback: read, write, lseek and
// getSize run synchronously in the caller's thread.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"

struct CFile;

struct CFileFdsNa {
    AdapterFd fd;
    CFile* owner;
    Cfd* itsCfd;
};

// Allocates it for the descriptor and counts it in the owner; null on failure.
CFileFdsNa* CFileFdsNa_Create(AdapterFd fd, Cfd* table, CFile* owner);
// Closes the file, releases the descriptor, uncounts it; null does nothing.
void CFileFdsNa_Destroy(CFileFdsNa* me);

// Fills the record and opens the address; the descriptor or -1 (then the
// object is destroyed and its descriptor released).
AdapterFd CFileFdsNa_open(CFileFdsNa* me, const char* address, int callbackFlag);
int CFileFdsNa_read(void* instance, AdapterFd fd, void* buffer, int size);
int CFileFdsNa_write(void* instance, AdapterFd fd, const void* data, int length);
int CFileFdsNa_lseek(void* instance, AdapterFd fd, int offset, int whence);
int CFileFdsNa_getSize(void* instance, FileOp* record);
// Destroys the object at once. 0, or -1 without a record.
int CFileFdsNa_close(void* instance, AdapterFd fd);

#endif
