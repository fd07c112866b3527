#ifndef C_ETHERNET_HANDLER_H
#define C_ETHERNET_HANDLER_H

// The customer protocol's TCP server (port 60002 by default): accepts up to
// kCustomerMaxConnections connections at once (a further one is closed at
// once) and keeps the list of live ones. Every connection serves the one
// interface "Ethernet" (CEthernetCustomerInterface): access level, log-on
// and control access are common to all customer connections.
//
// A connection is an active object with its own thread (CEthernetConnection):
// it cuts the byte stream into frames (length byte 1..255, then the payload;
// a zero length byte is skipped), has each request decoded and sends the
// answer frame. A frame whose bytes stop for 1000 ms is dropped unanswered;
// a connection that sends nothing for the idle time (default 600 s) is
// closed. When the last connection ends, the interface's session falls back
// to its default level and control access held by "Ethernet" is released.
//
// A block received while none waits for the connection's thread is taken
// by the reader at once (one step at a time with the thread's own: the step
// mutex), so a request is answered without a switch of threads. A step
// never takes the handler's mutex: a connection leaves the list in its own
// thread after the step that ended it (or, ended by the reader, with the
// close the reader then sends it).
// Back-pressure: at most kCustomerMaxPendingBlocks received blocks wait for
// the connection's thread; the reader then stops reading until one is taken,
// so a flooding peer fills its own send window and no event is ever dropped.
// The peer's close goes to the thread as a control event, which a full queue
// does not refuse. An answer that cannot be sent (the peer reset, or it took
// no answer for kCustomerSendTimeoutMs) ends the connection.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/Framework.h"
#include "interfaces/CFrameBuffer.h"

struct CAdapter;
struct CEthernetCustomerInterface;

constexpr const char kCustomerDefaultAddress[] = ":60002";
constexpr int kCustomerMaxConnections = 5;
constexpr long kCustomerFrameTimeoutMs = 1000;
constexpr long kCustomerDefaultIdleMs = 600000;
constexpr int kCustomerFrameTimeoutId = 1;
constexpr int kCustomerIdleTimeoutId = 2;
constexpr int kCustomerMaxPendingBlocks = 16;
constexpr long kCustomerSendTimeoutMs = 10000;

struct CEthernetHandler;

struct CEthernetConnection {
    RiCTask task;
    RiCReactive reactive;
    std::int32_t connectionDescriptor;
    std::atomic<std::uint8_t> bytesExpected;  // written under the step mutex
    CAdapter* itsAdapter;
    CEthernetHandler* itsHandler;         // under the handler's mutex
    CFrameBuffer requestBuffer;
    CFrameBuffer responseBuffer;
    CEthernetCustomerInterface* itsCustomerInterface;
    std::atomic<int> state;               // written under the step mutex
    long idleTimeMs;                      // silence after which it is closed, 0: never
    std::uint64_t lastActivityMs;         // frameworkNowMs of the last block; step mutex
    std::mutex stepMutex;                 // one step at a time: the thread's events, a block the reader takes
    bool frameTimeoutArmed;               // the partial-request time-out is pending; step mutex
    std::uint64_t frameTimeoutArmedMs;    // frameworkNowMs when it was armed; step mutex
    std::atomic<int> endRequested;        // the peer closed, or data was refused
    std::mutex pendingMutex;              // guards pendingBlocks and closing
    std::condition_variable pendingTaken; // a block was taken, or the connection is closing
    int pendingBlocks;                    // data events queued, not yet taken
    bool closing;                         // the connection ends: the reader waits no more
    bool finished;                        // left the handler's list, terminating; own thread only
    CModelEvent closedEvent;              // the peer's close, sent once by the reader
};

struct CEthernetHandler {
    std::int32_t serverDescriptor;        // -1 when the port could not be opened
    RiCOSMutex mutex;                     // guards connections
    std::vector<CEthernetConnection*> connections;
    CAdapter* itsAdapter;
    CEthernetCustomerInterface* itsCustomerInterface;
    std::uint16_t boundPort;              // 0 when none
    long idleTimeMs;                      // for connections accepted afterwards
};

// Listening address of servers created afterwards ("ip:port"; ":0" takes a
// free port, printed "CEthernetHandler: listening on port N" once bound).
// Null restores ":60002".
void CEthernetHandler_setListenAddress(const char* address);

// Opens the server; null when memory is short (the server exists also when
// its port could not be opened; it then accepts nothing).
CEthernetHandler* CEthernetHandler_Create(CEthernetCustomerInterface* customerInterface);
// The same with the idle time given (ms, 0: never) before the server opens.
CEthernetHandler* CEthernetHandler_CreateWithIdleTime(CEthernetCustomerInterface* customerInterface, long idleTimeMs);
void CEthernetHandler_Init(CEthernetHandler* me, CEthernetCustomerInterface* customerInterface);
// Closes the server, ends every connection and waits for them (tests), then frees.
void CEthernetHandler_Destroy(CEthernetHandler* me);

std::uint16_t CEthernetHandler_getBoundPort(const CEthernetHandler* me);
int CEthernetHandler_countConnections(CEthernetHandler* me);

// Accept callback of the server: 0 taken, -1 refused (the adapter closes it).
int CEthernetHandler_acceptConnection(void* handler, void* peerAddress, int connectionDescriptor);
void CEthernetHandler_removeConnection(CEthernetHandler* me, CEthernetConnection* connection);

// Receive callback of a connection (its reader thread).
int CEthernetConnection_receiveCallback(void* connection, void* data, int length);

#endif
