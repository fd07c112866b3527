#ifndef CSIMHW_H
#define CSIMHW_H

// Hardware 0: a simulated device for trying the adapter and its receive path
// without hardware. It keeps a 256-byte memory (starting "Hallo"), reports
// size 256, and while a receive callback is set delivers the 10 bytes
// "Moin Moin\0" once a second from its own thread. One descriptor at a time.
//
// The adapter keeps the one object from its creation to its destruction: a
// close stops the delivery (waiting until the reader has stopped) and
// releases the descriptor, and a later open serves a new one.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"

constexpr int kSimHWSize = 256;
constexpr long kSimHWDeliverPeriodMs = 1000;

struct CSimHW {
    RiCTask task;
    RiCReactive reactive;
    char data[kSimHWSize];    // the device memory
    AdapterFd fd;             // -1 while closed
    Cfd* itsCfd;
    int rootState;            // statechart state
    RiCOSSemaphore stopDone;  // posted by the reader once a close has stopped it
    CModelEvent stopEvent;    // evDevStop of a close; needs no memory at close time
};

// Allocates (zero-filled) and initialises; null on failure.
CSimHW* CSimHW_Create(Cfd* table);
// Stops the reader (joining its thread), releases the descriptor, frees.
void CSimHW_Destroy(CSimHW* me);

// A descriptor for the device; -1 while one is open or on failure. The
// address and the callback flag are not used.
AdapterFd CSimHW_open(CSimHW* me, const char* address, int callbackFlag);
// Stops delivery and releases the descriptor. 0, or -1 for an unknown one.
int CSimHW_close(void* instance, AdapterFd fd);
// Copies up to length (at most 256) bytes as text into the memory: stops
// after a zero byte and fills the rest up to length with zero bytes.
// Returns the count, -1 for a negative length.
int CSimHW_write(void* instance, AdapterFd fd, const void* data, int length);
// Copies the memory out the same way; returns the count, -1 for a negative length.
int CSimHW_read(void* instance, AdapterFd fd, void* buffer, int length);
// 256.
int CSimHW_getSize(void* instance, FileOp* record);
// Starts (or resumes) the delivery once a receive callback is set.
void CSimHW_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started.
int CSimHW_startBehavior(CSimHW* me);

#endif
