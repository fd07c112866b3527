#ifndef CJUMPYIRQ_H
#define CJUMPYIRQ_H

// Hardware 12: an interrupt line of the board; nothing in ctrl_generator opens it.
// The UIO device named "jumpy_km09" (CUioIrq.h): one receive callback (null,
// length 0) per interrupt, on the device's reader thread, from the moment a
// callback is set until close.

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CUioIrq.h"
#include "adapter/core/Cfd.h"

struct CJumpyIrq {
    CUioIrq irq;  // first member: the record's instance is the device itself
};

// Allocates (zero-filled) and initialises; null on failure.
CJumpyIrq* CJumpyIrq_Create(Cfd* table);
// Thread and statechart (not started), no descriptor. 1 ok, 0 failed.
int CJumpyIrq_Init(CJumpyIrq* me, Cfd* table);
// Stops the reader, closes the device, releases the descriptor.
void CJumpyIrq_Cleanup(CJumpyIrq* me);
// Cleanup, then free. Null does nothing.
void CJumpyIrq_Destroy(CJumpyIrq* me);

// Finds the UIO device "jumpy_km09" and opens it; the address is not used. The
// adapter descriptor or -1 ("CJumpyIrq_open: jumpy driver not found." when the
// board has no such device).
AdapterFd CJumpyIrq_open(CJumpyIrq* me, const char* address, int callbackFlag);
// 0, or -1 for an unknown descriptor. No callback is made once it returns.
int CJumpyIrq_close(void* instance, AdapterFd fd);
// Starts the reader once a receive callback is set.
void CJumpyIrq_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started.
int CJumpyIrq_startBehavior(CJumpyIrq* me);

#endif
