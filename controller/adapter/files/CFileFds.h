#ifndef CFILE_FDS_H
#define CFILE_FDS_H

// One file opened with a receive callback: an active object that, once the
// callback is set, reads up to 256 bytes every second from the file's
// current position and delivers them to the callback in its own thread (at
// the end of the file it keeps polling and picks up appended data).

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"

struct CFile;

constexpr long kFileFdsPollPeriodMs = 1000;

struct CFileFds {
    RiCTask task;
    RiCReactive reactive;
    AdapterFd fd;
    Cfd* itsCfd;
    CFile* owner;
    int rootState;
    int closing;  // 1 once a close took the object (guarded by the owner's map mutex)
};

// Allocates it for the descriptor and counts it in the owner; null on failure.
CFileFds* CFileFds_Create(AdapterFd fd, Cfd* table, CFile* owner);
// Stops the reader (joining it), closes the file, releases the descriptor,
// uncounts it, frees. Null does nothing.
void CFileFds_Destroy(CFileFds* me);

AdapterFd CFileFds_open(CFileFds* me, const char* address, int callbackFlag);
int CFileFds_read(void* instance, AdapterFd fd, void* buffer, int size);
int CFileFds_write(void* instance, AdapterFd fd, const void* data, int length);
int CFileFds_lseek(void* instance, AdapterFd fd, int offset, int whence);
int CFileFds_getSize(void* instance, FileOp* record);
// With a callback set: clears it and lets the object end in its own thread
// (no delivery after close returns); else destroys it at once. 0, or -1
// without a record. A second close while the object ends does nothing.
int CFileFds_close(void* instance, AdapterFd fd);
// The close of an object that its owner's cleanup has already taken
// (CFile_Destroy marks `closing` first).
int CFileFds_closeTaken(CFileFds* me, AdapterFd fd);
// Starts the reader once a callback is set.
void CFileFds_afterSetCallback(void* instance, FileOp* record);
int CFileFds_startBehavior(CFileFds* me);

#endif
