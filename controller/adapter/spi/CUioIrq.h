#ifndef CUIOIRQ_H
#define CUIOIRQ_H

// Common part of the interrupt devices: a hardware interrupt line that the
// kernel offers as a UIO device, found by its name under "/sys/class/uio",
// turned into calls of the receive callback, one per interrupt, with no data
// (null, length 0). The callback runs on the device's reader thread under
// the descriptor's record mutex; its result only decides whether "callback
// return -1" is printed.
//
// The reader starts when a receive callback is set and then waits, without
// polling, in the read of "/dev/uio<N>" and on a wake-up pipe. Close clears
// the callback under the record mutex (no callback starts after that), wakes
// the reader and waits until it has stopped, closes the UIO device and
// releases the descriptor. The object stays with the adapter for a later
// open and ends when the adapter destroys it.

#include <dirent.h>

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"
#include "adapter/core/UioInfo.h"

// What distinguishes one interrupt device from another.
struct CUioIrqNames {
    const char* uioName;               // UIO device name looked for ("jumpy_km09")
    const char* driverWord;            // in "%s: <word> driver found on Dev %s" ("jumpy")
    const char* taskName;              // thread name ("CJumpyIrq")
    const char* openName;              // "CJumpyIrq_open"
    const char* closeName;             // "CJumpyIrq_close"
    const char* afterSetCallbackName;  // "CJumpyIrq_afterSetCallback"
    const char* startBehaviorName;     // "CJumpyIrq_startBehavior"
};

// Reader states.
constexpr int kUioIrqTerminated = 0;  // not waiting (closed, or stopped)
constexpr int kUioIrqWaiting = 2;     // waiting for interrupts

struct CUioIrq {
    RiCTask task;
    RiCReactive reactive;
    AdapterFd fd;       // descriptor taken at open, -1 while closed
    UioInfo* infoList;  // record of the device looked at, owned; allocated at open
    dirent** dirList;   // scan of "/sys/class/uio", owned
    int dirCount;
    Cfd* itsCfd;
    int state;  // kUioIrqWaiting or kUioIrqTerminated; guarded by stateMutex
    const CUioIrqNames* names;
    RiCOSMutex stateMutex;     // guards state, stopping and pipeFd
    int stopping;              // 1 from a close's wake-up until the reader stopped
    int pipeFd[2];             // wake-up pipe (read end, write end), -1 while none
    RiCOSSemaphore stopDone;   // posted by the reader once a close has stopped it
    CModelEvent nextIrqEvent;  // evDevNextIrq, sent by the reader to itself
};

// Initialises an embedded object: thread and statechart (not started),
// descriptor -1, no record, no scan, state terminated. 1 ok, 0 failed.
int CUioIrq_Init(CUioIrq* me, Cfd* table, const CUioIrqNames* names);
// Stops a running reader, closes the UIO device, frees record and scan,
// releases the descriptor, ends thread and statechart.
void CUioIrq_Cleanup(CUioIrq* me);

// Looks the device up by name and opens it (address and callback flag are
// not used). The adapter descriptor or -1 after a message (the lookup's
// message, or "... driver not found.").
AdapterFd CUioIrq_open(CUioIrq* me, const char* address, int callbackFlag);
// Ends the device's use as described above. 0; -1 for an unknown descriptor
// ("<closeName>: Error: Cfd_getFileOp failed").
int CUioIrq_close(void* instance, AdapterFd fd);
// The interrupt wait (read entry): blocks until the next interrupt or a
// close's wake-up. 0 whatever happened; buffer and length are not used.
int CUioIrq_read(void* instance, AdapterFd fd, void* buffer, int length);
// Starts (or after a close and new open, resumes) the reader once a receive
// callback is set.
void CUioIrq_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started.
int CUioIrq_startBehavior(CUioIrq* me);
// Fills the record from "/sys/class/uio/uio<number>/" name, version and event
// (all three are tried). 0, or the negative result of the last file that
// could not be read.
int CUioIrq_getUipInfo(CUioIrq* me, int number);
// The reader's state (kUioIrqWaiting or kUioIrqTerminated).
int CUioIrq_getState(CUioIrq* me);

#endif
