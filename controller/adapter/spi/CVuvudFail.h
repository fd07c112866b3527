#ifndef CVUVUDFAIL_H
#define CVUVUDFAIL_H

// Hardware 21: the power-fail line, opened once at start by the power-fail handler.
// The UIO device named "of_powerfail" (CUioIrq.h): one receive callback (null,
// length 0) per interrupt, on the device's reader thread, from the moment a
// callback is set until close.

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CUioIrq.h"
#include "adapter/core/Cfd.h"

struct CVuvudFail {
    CUioIrq irq;  // first member: the record's instance is the device itself
};

// Allocates (zero-filled) and initialises; null on failure.
CVuvudFail* CVuvudFail_Create(Cfd* table);
// Thread and statechart (not started), no descriptor. 1 ok, 0 failed.
int CVuvudFail_Init(CVuvudFail* me, Cfd* table);
// Stops the reader, closes the device, releases the descriptor.
void CVuvudFail_Cleanup(CVuvudFail* me);
// Cleanup, then free. Null does nothing.
void CVuvudFail_Destroy(CVuvudFail* me);

// Finds the UIO device "of_powerfail" and opens it; the address is not used. The
// adapter descriptor or -1 ("CVuvudFail_open: powerfail driver not found." when the
// board has no such device).
AdapterFd CVuvudFail_open(CVuvudFail* me, const char* address, int callbackFlag);
// 0, or -1 for an unknown descriptor. No callback is made once it returns.
int CVuvudFail_close(void* instance, AdapterFd fd);
// Starts the reader once a receive callback is set.
void CVuvudFail_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started.
int CVuvudFail_startBehavior(CVuvudFail* me);

#endif
