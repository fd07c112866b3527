#ifndef CETHERNET_DATA_LINK_LAYER_H
#define CETHERNET_DATA_LINK_LAYER_H

// The service protocol over one accepted TCP connection: an active object
// that cuts the byte stream into frames (length byte 1..255, then that many
// payload bytes; a zero where a length byte is due is skipped), hands each
// request to the registered application layer, one at a time, and sends
// the response with its length byte in front, provided the handling took no
// more than kEthLinkResponseLimitMs (measured with a monotonic clock). A
// frame left incomplete for kEthLinkFrameTimeoutMs after its last data is
// dropped.
//
// Received blocks come from the connection's reader thread. When the link
// layer is idle (no block of this connection waits in its queue) the reader
// takes the block itself, under frameMutex, and a complete request is
// handled and answered without waking the link layer's thread; otherwise the
// block is queued as an event and taken in the link layer's thread, so the
// blocks are always taken one at a time and in the order they were read.
// Frame time-outs, the response limit and the end of the connection are the
// same on both paths; the frame time-out and the end are handled in the link
// layer's thread. While the reader handles a request it reads no further
// data from the connection (TCP holds it). When the queue refuses a block, the block is freed,
// nothing further is taken from the connection and the connection ends as
// if the peer had closed it (a lost block would make every later frame
// misread).
//
// Calling order: Create; CServiceApplicationLayer_setLinkLayer(app,
// &link->linkLayer); setConnectionClosedCallback; setBusLogCallback;
// startBehavior last. The link layer ends by itself when the connection
// ends: it calls the connection-closed callback once (in its thread) and is
// then destroyed by the framework, which closes the descriptor exactly once.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "interfaces/CBusComLogger.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/ILinkLayer.h"

struct CAdapter;

constexpr long kEthLinkFrameTimeoutMs = 1000;
constexpr int kEthLinkFrameTimeoutId = 1;
constexpr long kEthLinkResponseLimitMs = 900;

typedef void (*ConnectionClosedCallback)(void* instance, std::uint8_t connectionIndex);
// Monotonic time in microseconds (injectable for tests).
typedef std::int64_t (*EthLinkClock)(void);

enum CEthernetDataLinkLayerState {
    CEthernetDataLinkLayer_noState = 0,
    CEthernetDataLinkLayer_waitingForFrame = 1,
    CEthernetDataLinkLayer_receivingFrame = 2,
};

struct CEthernetDataLinkLayer {
    RiCTask task;
    RiCReactive reactive;
    ILinkLayer linkLayer;
    std::int32_t connectionDescriptor;  // -1 once detached or closed
    std::uint8_t peerAddress[16];
    std::uint8_t remainingBytes;
    std::uint8_t frameLength;
    RiCOSMutex applicationMutex;        // guards the three below and their use
    CServiceApplicationLayer* applicationLayer;
    ServiceRequestHandler requestHandler;
    LinkStateCallback linkStateCallback;
    std::uint8_t connectionIndex;
    ConnectionClosedCallback connectionClosedFunction;
    void* connectionClosedInstance;
    void* busLogInstance;
    BusLogCallback busLogFunction;
    CAdapter* itsAdapter;
    RiCOSMutex frameMutex;              // guards the frame state below, the state and queuedBlocks
    int queuedBlocks;                   // data events queued and not taken yet
    std::uint64_t frameTimeoutArmedMs;  // framework time when the frame time-out was last armed
    CFrameBuffer requestFrame;
    CFrameBuffer responseFrame;
    int state;
    EthLinkClock clock;
    std::atomic<int> endRequested;      // the connection ended, or a block was refused
    std::atomic<int> closeQueued;       // the close event is in the queue
    std::uint8_t closedReported;        // connection-closed callback made
};

CEthernetDataLinkLayer* CEthernetDataLinkLayer_Create(std::int32_t connectionDescriptor, const void* peerAddress,
                                                      std::uint8_t connectionIndex);
// 1 done, 0 failed (no thread).
int CEthernetDataLinkLayer_Init(CEthernetDataLinkLayer* me, std::int32_t connectionDescriptor,
                                const void* peerAddress, std::uint8_t connectionIndex);
// Closes the descriptor (unless detached), ends the thread.
void CEthernetDataLinkLayer_Cleanup(CEthernetDataLinkLayer* me);
void CEthernetDataLinkLayer_Destroy(CEthernetDataLinkLayer* me);

// Takes the descriptor away (returns it): Destroy then closes nothing. For
// the rollback of a connection that its owner refuses.
std::int32_t CEthernetDataLinkLayer_detachDescriptor(CEthernetDataLinkLayer* me);

int CEthernetDataLinkLayer_setApplicationCallbacks(ILinkLayer* linkLayer, CServiceApplicationLayer* applicationLayer,
                                                   ServiceRequestHandler requestHandler,
                                                   LinkStateCallback linkStateCallback);
int CEthernetDataLinkLayer_setConnectionClosedCallback(CEthernetDataLinkLayer* me, void* instance,
                                                       ConnectionClosedCallback function);
int CEthernetDataLinkLayer_setBusLogCallback(CEthernetDataLinkLayer* me, void* instance, BusLogCallback function);
// Replaces the monotonic clock (tests); null restores the default.
void CEthernetDataLinkLayer_setClock(CEthernetDataLinkLayer* me, EthLinkClock clock);
// Clock of link layers created afterwards (tests); null restores the default.
void CEthernetDataLinkLayer_setDefaultClock(EthLinkClock clock);
// 1 when started.
int CEthernetDataLinkLayer_startBehavior(CEthernetDataLinkLayer* me);

// Receive callback of the connection (reader thread).
int CEthernetDataLinkLayer_receiveCallback(void* instance, void* data, int length);

int CEthernetDataLinkLayer_dispatchEvent(void* me, std::int16_t eventId);
void CEthernetDataLinkLayer_initialTransition(void* me);

CAdapter* CEthernetDataLinkLayer_getItsAdapter(const CEthernetDataLinkLayer* me);
void CEthernetDataLinkLayer_setItsAdapter(CEthernetDataLinkLayer* me, CAdapter* adapter);
CFrameBuffer* CEthernetDataLinkLayer_getRequestFrame(CEthernetDataLinkLayer* me);
CFrameBuffer* CEthernetDataLinkLayer_getResponseFrame(CEthernetDataLinkLayer* me);
int CEthernetDataLinkLayer_isIn(const CEthernetDataLinkLayer* me, int state);

#endif
