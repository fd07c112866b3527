#ifndef CETHS_H
#define CETHS_H

// Hardware 2: TCP server. Every open creates one listening IPv4 socket for
// the address string "ip:port" (dotted-quad IP text of at most 255
// characters, empty for every local address; decimal port of at most 5
// characters, empty or 0 lets the system choose) with SO_REUSEADDR and a
// backlog of 3, served by a descriptor of its own (a CEthSFds).
//
// Once a receive callback is set on the listening descriptor, its thread
// accepts connections and offers each to that callback as the accept
// callback: callbackFkt(callbackInstance, peer address, new descriptor),
// where the peer address points to the 16-byte sockaddr_in of the client
// (valid during the call only) and the third argument is the adapter
// descriptor of the new connection (a CEthSC). A result of 0 or more keeps
// the connection, a negative one closes it at once. A kept connection is
// read, written and closed through its descriptor like any other; once a
// receive callback is set on it, its own thread delivers what arrives (see
// CEthSC.h).
//
// A failed accept keeps the listening socket when the failure is passing
// (no descriptors or memory left, a network error, an aborted connection)
// and tries again after kEthSAcceptBackOffMs; only a socket that is no
// longer usable is created anew. Closing a descriptor wakes its thread from
// a blocked accept or receive, so nothing waits for a client. Destroying the
// device closes every listening socket and connection and waits until all
// are gone.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "adapter/core/DescriptorRegistry.h"
#include "framework/FrameworkMap.h"
#include "framework/RiCOS.h"

struct CEthSFds;

constexpr int kEthSListenBacklog = 3;
// Pause of the accept loop after a failed accept, in milliseconds.
constexpr long kEthSAcceptBackOffMs = 100;

struct CEthS {
    DescriptorRegistry listeners;   // descriptor -> CEthSFds
    Cfd* itsCfd;
};

// Allocates and initialises; null on failure ("Init: Error: ..." message).
CEthS* CEthS_Create(Cfd* table);
// Closes every listening socket (and so every connection), waits until all
// have ended, frees. Null does nothing.
void CEthS_Destroy(CEthS* me);

// Creates a listening socket; its descriptor, or -1 after a message
// ("CEthS_open: ..." or "CEthS_reOpen: ..."); nothing is left behind. The
// callback flag is not used: accepting starts when a callback is set.
AdapterFd CEthS_open(CEthS* me, const char* address, int callbackFlag);
// (Re)creates the listening socket of descriptor fd from the address:
// socket, SO_REUSEADDR, bind, listen. fd, or -1 after a "CEthS_reOpen: ..."
// message (a socket created so far stays in the record).
AdapterFd CEthS_reOpen(CEthS* me, const char* address, AdapterFd fd);

// Counting of the listening sockets (their Create and Cleanup call these).
void CEthS_incEthSFdsCount(CEthS* me);
void CEthS_decEthSFdsCount(CEthS* me);

// Map relation of the listening sockets (under the map mutex).
void CEthS_addEthSFds(CEthS* me, AdapterFd fd, CEthSFds* listener);
void CEthS_removeEthSFds(CEthS* me, CEthSFds* listener);
// Marks the listening socket of descriptor fd as closing: 1 when it was in
// the map and not closing yet, 0 otherwise.
int CEthS_takeForClose(CEthS* me, AdapterFd fd, CEthSFds* listener);

Cfd* CEthS_getItsCfd(const CEthS* me);

#endif
