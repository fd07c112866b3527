#ifndef CETHS_FDS_H
#define CETHS_FDS_H

// One listening socket of the TCP server device (CEthS): an active object
// whose accept loop runs, once a callback is set on its descriptor, in its
// own thread and blocks in accept. It owns the connections it accepted
// (CEthSC) and waits for them when it ends. Its socket lives in the
// descriptor's record (`fd`).

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"
#include "framework/FrameworkMap.h"
#include "framework/RiCOS.h"
#include "adapter/core/DescriptorRegistry.h"

struct CEthS;
struct CEthSC;

struct CEthSFds {
    RiCTask task;
    RiCReactive reactive;
    char* address;                  // copy of the open's address string, for re-creating the socket
    AdapterFd fd;
    CEthS* itsCEthS;
    DescriptorRegistry connections; // descriptor -> CEthSC
    Cfd* itsCfd;
    int rootState;                  // 2 accepting, 0 terminated
    int closing;                    // 1 once a close took it; guarded by the device's map mutex
    int closeWake;                  // 1 once a close woke the accept; guarded by the record's mutex
    CModelEvent acceptNextEvent;    // evDevAcceptNext, sent by the loop to itself
    CModelEvent terminateEvent;     // evDevTerminate of the close
};

// Allocates the listening socket object of descriptor fd (keeping a copy of
// the address), enters it in the device's map and counts it there; null on
// failure.
CEthSFds* CEthSFds_Create(AdapterFd fd, Cfd* table, const char* address, CEthS* owner);
// Closes its connections and waits for them, closes the socket, releases
// the descriptor, leaves the device's map, counts itself out, frees. Null
// does nothing.
void CEthSFds_Destroy(CEthSFds* me);

// A listening descriptor neither reads nor writes: -1.
int CEthSFds_read(void* instance, AdapterFd fd, void* buffer, int length);
int CEthSFds_write(void* instance, AdapterFd fd, const void* data, int length);
// With the accept loop running: clears the callback, wakes a blocked accept
// and lets the object end in its own thread (no client is offered after
// close returns); else destroys it at once. 0, or -1 without a record.
int CEthSFds_close(void* instance, AdapterFd fd);
// The close of a listening socket that the device's Cleanup already took.
int CEthSFds_closeTaken(CEthSFds* me, AdapterFd fd);
// Starts the accept loop once a callback is set (record state -1 -> 0).
void CEthSFds_afterSetCallback(void* instance, FileOp* record);
int CEthSFds_startBehavior(CEthSFds* me);

// Counting of the connections (their Create and Cleanup call these).
void CEthSFds_incEthSCcount(CEthSFds* me);
void CEthSFds_decEthSCcount(CEthSFds* me);
// Map relation of the connections (under the map mutex).
void CEthSFds_addEthSC(CEthSFds* me, AdapterFd fd, CEthSC* connection);
void CEthSFds_removeEthSC(CEthSFds* me, CEthSC* connection);
// Marks the connection of descriptor fd as closing: 1 when it was in the
// map and not closing yet, 0 otherwise.
int CEthSFds_takeForClose(CEthSFds* me, AdapterFd fd, CEthSC* connection);

#endif
