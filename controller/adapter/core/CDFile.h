#ifndef CDFILE_H
#define CDFILE_H

// The base of every device that is an operating-system file under /dev or
// /sys (serial ports, EEPROMs, SPI, real-time clock, I/O expander, watchdog,
// GPIO). It owns the device's adapter descriptor (taken at the first open
// and kept across close and reopen until the object is destroyed), opens
// and closes the file, fills the descriptor's record, and runs a reader: an
// active object that, while a receive callback is set, waits in select on
// the file and on a wake-up pipe and delivers what it reads (at most 256
// bytes a piece) to the callback in its own thread.
//
// Paths are board paths; they are opened under the board root (SimBoard.h).
// ioctl requests go through the board's device seam (SimDevice.h).
//
// Close hand-over: a close from another thread while the reader waits wakes
// it through the pipe and returns only after the reader has closed the file
// and the pipe; no delivery happens after the close returned. A receive
// callback must not close its own descriptor.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"

struct CDFile {
    RiCTask task;
    RiCReactive reactive;
    RiCOSSemaphore closeMutex;  // close hand-over between a closing thread and the reader (0 or 1)
    AdapterFd fd;               // kept from the first open until destruction
    int skipEnterClosed;        // 0 until the reader's statechart started, then -1
    int pipeFd[2];              // wake-up pipe (read end, write end), -1 while none
    Cfd* itsCfd;
    int rootState;              // statechart state, guarded by stateMutex
    RiCOSMutex stateMutex;      // guards rootState, pipeFd and the record's fd
    int readNextQueued;         // reader thread only: an evDevReadNext waits in the queue
    CModelEvent stopEvent;      // evDevStop, sent by the reader to itself
    CModelEvent readNextEvent;  // evDevReadNext, sent by the reader to itself
    bool pipeLike;              // the open file is a pipe or socket: a write may raise SIGPIPE
    bool ending;                // set by the cleanup, under stateMutex: the reader starts and reads no more
};

// Allocates (zero-filled) and initialises; null on failure.
CDFile* CDFile_Create(Cfd* table);
// Cleans up (stops the reader, closes the file, releases the descriptor)
// and frees. Null does nothing.
void CDFile_Destroy(CDFile* me);
// Ends the object: a running reader is first stopped by a close; then the
// object is destroyed at once (from its own thread: by evDevTerminate). 0.
int CDFile_destroyMe(CDFile* me, AdapterFd fd);

// Opens the board path: flags 0 read-only, else open(path, flags, 0666).
// With callback flag 1 the reader starts reading once a callback is set.
// Returns the object's descriptor or -1 (messages "CDFile_open: Error: ...").
// An open while the reader reads is refused; an open of an already open
// file closes the previous file first.
AdapterFd CDFile_open(CDFile* me, const char* path, int flags, int callbackFlag);
// Closes the file and the pipe (see the hand-over above); the descriptor
// stays with the object. 0, or -1 without a record.
int CDFile_close(void* instance, AdapterFd fd);
// One read of at most size bytes; with a reader started it waits in select
// for data or the wake-up. Bytes read, 0, or -1.
int CDFile_read(void* instance, AdapterFd fd, void* buffer, int size);
// Writes all bytes (retrying partial writes). Bytes written before a
// failure, or -1 without record or file.
int CDFile_write(void* instance, AdapterFd fd, const void* data, int length);
// lseek on the file; new position or -1.
int CDFile_lseek(void* instance, AdapterFd fd, int offset, int whence);
// ioctl on the file; its result, or -1 without record or file. A close from
// another thread waits until a request under way has returned.
int CDFile_ioctl(void* instance, AdapterFd fd, unsigned long request, void* argument);
// Starts the reader once a receive callback is set (record state -1 -> 0).
void CDFile_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started.
int CDFile_startBehavior(CDFile* me);
// The object's descriptor (-1 before the first open).
AdapterFd CDFile_getFd(CDFile* me);
// True while the reader's loop runs.
bool CDFile_isReading(CDFile* me);

#endif
