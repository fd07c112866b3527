#ifndef CETHC_H
#define CETHC_H

// Hardware 1: TCP client. Every open connects one IPv4 stream socket to the
// address string "ip:port" (dotted-quad IP text of at most 255 characters,
// decimal port of at most 5) and serves the connection through a descriptor
// of its own (a CEthCFds). Without a receive callback the user reads
// synchronously; once a callback is set the connection's own thread
// receives and delivers every chunk (1 to 256 bytes) to it, and reports the
// peer's close with (no data, 0) or a receive error with (no data, -1) once,
// after which it reads no more. A send to a peer that has gone fails with
// -1; it never ends the process.
//
// Destroying the device closes every connection (a close wakes a thread
// blocked in its receive) and waits until all are gone.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "adapter/core/DescriptorRegistry.h"
#include "framework/FrameworkMap.h"
#include "framework/RiCOS.h"

struct CEthCFds;

struct CEthC {
    DescriptorRegistry connections;   // descriptor -> CEthCFds
    Cfd* itsCfd;
};

// Allocates and initialises; null on failure ("Init: Error: ..." message).
CEthC* CEthC_Create(Cfd* table);
// Closes every connection, waits until all have ended, frees. Null does nothing.
void CEthC_Destroy(CEthC* me);

// Connects to the address; the connection's descriptor, or -1 after a
// "CEthC_open: Error..." message (nothing is left behind). The callback flag
// is not used: the receive loop starts when a callback is set.
AdapterFd CEthC_open(CEthC* me, const char* address, int callbackFlag);

// Counting of the connections (their Create and Cleanup call these).
void CEthC_incEthCFdsCount(CEthC* me);
void CEthC_decEthCFdsCount(CEthC* me);

// Map relation of the connections (under the map mutex).
void CEthC_addEthCFds(CEthC* me, AdapterFd fd, CEthCFds* connection);
void CEthC_removeEthCFds(CEthC* me, CEthCFds* connection);
// Marks the connection of descriptor fd as closing: 1 when it was in the
// map and not closing yet, 0 otherwise (it is ending already).
int CEthC_takeForClose(CEthC* me, AdapterFd fd, CEthCFds* connection);

Cfd* CEthC_getItsCfd(const CEthC* me);

#endif
