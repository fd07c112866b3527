#ifndef CETHC_FDS_H
#define CETHC_FDS_H

// One connection of the TCP client device (CEthC): an active object whose
// receive loop runs, once a callback is set, in its own thread and blocks
// in recv. Its socket lives in the descriptor's record (`fd`).

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"

struct CEthC;

struct CEthCFds {
    RiCTask task;
    RiCReactive reactive;
    AdapterFd fd;
    CEthC* itsCEthC;
    Cfd* itsCfd;
    int rootState;               // 2 reading, 3 peer gone (loop stopped), 0 terminated
    int closing;                 // 1 once a close took it; guarded by the device's map mutex
    CModelEvent readNextEvent;   // evDevReadNext, sent by the loop to itself
    CModelEvent terminateEvent;  // evDevTerminate of the close
};

// Allocates the connection of descriptor fd, enters it in the device's map
// and counts it there; null on failure.
CEthCFds* CEthCFds_Create(AdapterFd fd, Cfd* table, CEthC* owner);
// Stops the thread, closes the socket, releases the descriptor, leaves the
// device's map, counts itself out, frees. Null does nothing.
void CEthCFds_Destroy(CEthCFds* me);

// One blocking receive of at most length bytes: bytes, 0 when the peer has
// closed, -1 on failure.
int CEthCFds_read(void* instance, AdapterFd fd, void* buffer, int length);
// Sends all bytes: length (0 sends nothing), or -1 ("send failed"; a peer
// that closed or reset the connection fails it quietly, see ethSendAll).
int CEthCFds_write(void* instance, AdapterFd fd, const void* data, int length);
// With the receive loop running: clears the callback, wakes a blocked
// receive and lets the connection end in its own thread (nothing is
// delivered after close returns); else destroys it at once. 0, or -1
// without a record. A second close while it ends does nothing.
int CEthCFds_close(void* instance, AdapterFd fd);
// The close of a connection that the device's Cleanup has already taken.
int CEthCFds_closeTaken(CEthCFds* me, AdapterFd fd);
// Starts the receive loop once a callback is set (record state -1 -> 0).
void CEthCFds_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started.
int CEthCFds_startBehavior(CEthCFds* me);

#endif
