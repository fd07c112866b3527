#ifndef CETHSC_H
#define CETHSC_H

// One accepted connection of the TCP server device: an active object whose
// thread starts when the connection is accepted and whose receive loop runs
// once a receive callback is set on its descriptor. The loop delivers every
// chunk (1 to 256 bytes) to the callback and reports the peer's close with
// (no data, 0) or a receive error with (no data, -1) once; then it reads no
// more until the descriptor is closed. A connection that its listening
// socket or the device closes (not its user) reports that end to its
// callback as (no data, -1), unless an end was reported already: the user
// learns that the connection is gone, as it would from the peer. Its socket
// lives in the descriptor's record (`fd`).
//
// The descriptor is its user's until the user closes it: a connection that
// ends otherwise shuts its socket down (reads find the end, writes fail) and
// leaves its listening socket, but its record and object stay until the
// user's close (or, when the device is gone, the table's release). The
// object is freed by the later of the two: the user's close and the end of
// its thread.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"

struct CEthSFds;

struct CEthSC {
    RiCTask task;
    RiCReactive reactive;
    AdapterFd fd;                // -1 until Init takes one and after Cleanup
    CEthSFds* itsCEthSFds;
    Cfd* itsCfd;
    CfdList* itsRecord;          // the descriptor's record; the table's until the user's close takes it out
    int rootState;               // 2 waiting for a callback, 3 reading, 0 terminated
    int closing;                 // 1 once a close took it; guarded by the listener's map mutex
    int endReported;             // 1 once an end went to the callback; guarded by the record's mutex
    int userClosed;              // 1 once the user closed it (or it was never handed out); record's mutex
    int threadEnded;             // 1 once its thread has ended and it left the listener; record's mutex
    CModelEvent readNextEvent;   // evDevReadNext, which starts the receive loop
    CModelEvent terminateEvent;  // evDevTerminate of the close
};

// Allocates the connection of an accepted socket: takes a descriptor, fills
// its record (fd = the socket, no callback) and counts itself in the
// listening socket. Null on failure (the socket is then not taken over).
CEthSC* CEthSC_Create(Cfd* table, int acceptedSocket, CEthSFds* listener);
// For a connection nobody else can reach any more (not handed out, or
// failed while being made): stops the thread, closes the socket, releases
// the descriptor, leaves the listener's map, counts itself out, frees. Null
// does nothing.
void CEthSC_Destroy(CEthSC* me);

// One blocking receive of at most length bytes: bytes, 0 when the peer has
// closed, -1 on failure.
int CEthSC_read(void* instance, AdapterFd fd, void* buffer, int length);
// Sends all bytes: length (0 sends nothing), or -1 ("send failed"; a peer
// that closed or reset the connection fails it quietly, see ethSendAll).
int CEthSC_write(void* instance, AdapterFd fd, const void* data, int length);
// The user's close: takes the descriptor out of the table and clears the
// callback (nothing is delivered after close returns; a delivery under way
// is waited for, unless the close comes from inside it). With the thread
// running it wakes a blocked receive and lets the connection end in its own
// thread; a connection that has ended already is freed at once. 0, or -1
// when the descriptor is not (or no longer) in the table.
int CEthSC_close(void* instance, AdapterFd fd);
// The close of a connection that its listening socket (or the device)
// already took: reports the end to the callback (see above), clears the
// callback and lets the connection end; the descriptor stays the user's.
int CEthSC_closeTaken(CEthSC* me, AdapterFd fd);
// Ends a connection that was never handed out (refused by the accept
// callback): wakes it and destroys it before returning.
void CEthSC_closeRefused(CEthSC* me);
// Starts the receive loop when a callback is set.
void CEthSC_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started.
int CEthSC_startBehavior(CEthSC* me);
AdapterFd CEthSC_getFd(const CEthSC* me);

#endif
