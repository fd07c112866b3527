/*
 * Cuts the byte stream of one TCP connection into frames of a length byte plus payload, passes
 * each payload to the application's request handler and writes the response back framed the same
 * way. A received block is either taken at once in the reader's thread or queued for the link
 * layer's own thread; both ways meet in takeBlock. frameMutex guards the state, the frame in
 * progress and the count of queued blocks, while applicationMutex guards the application callbacks
 * and is taken inside frameMutex where both are needed. Callbacks are set after creation, then
 * startBehavior opens the flow of data.
 */
#include "interfaces/CEthernetDataLinkLayer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/RepeatedLines.h"

namespace {

// A data event owns its block until the block is taken: an event purged
// unhandled (the link layer ended first) frees it too.
void ethernetDataLinkLayerDestroyDataEvent(CModelEvent* event) {
    auto* data = reinterpret_cast<evServiceDataReceived*>(event);
    // dispatchEvent frees the block itself and nulls the pointer, so a handled event has nothing
    // left to free here.
    if (data->data != nullptr) {
        frameworkFree(data->data);
        data->data = nullptr;
    }
    evServiceDataReceived_Destroy(data);
}

const RiCReactiveVtbl kEthernetDataLinkLayerReactiveVtbl =
    frameworkReactiveTable<CEthernetDataLinkLayer_dispatchEvent, CEthernetDataLinkLayer_initialTransition,
                           CEthernetDataLinkLayer_Destroy, CEthernetDataLinkLayer_Cleanup>;

const ILinkLayerVtbl kEthernetDataLinkLayerLinkLayerVtbl = {CEthernetDataLinkLayer_setApplicationCallbacks};

// steady_clock does not move when the system time is set, so a measured response time cannot be
// falsified by a time change.
std::int64_t monotonicMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Read once in Init, so a change affects only link layers initialised afterwards. Null selects
// monotonicMicroseconds.
std::atomic<EthLinkClock> gDefaultClock{nullptr};

// Steps back from the embedded linkLayer member to the object around it. The pointer must
// therefore be the linkLayer of a CEthernetDataLinkLayer; any other one yields a wrong address.
CEthernetDataLinkLayer* fromLinkLayer(ILinkLayer* linkLayer) {
    return reinterpret_cast<CEthernetDataLinkLayer*>(reinterpret_cast<char*>(linkLayer) -
                                                     offsetof(CEthernetDataLinkLayer, linkLayer));
}

// A frameLength of 0 means that no frame is in progress and the next nonzero byte is a length.
void resetFrame(CEthernetDataLinkLayer* me) {
    me->frameLength = 0;
    me->remainingBytes = 0;
    CFrameBuffer_clear(&me->requestFrame);
    CFrameBuffer_clear(&me->responseFrame);
}

void armTimeout(CEthernetDataLinkLayer* me) {
    // The arming time is kept so that takeBlock and frameTimedOut can judge the silence
    // themselves, independent of when the time-out event is handled.
    me->frameTimeoutArmedMs = frameworkNowMs();
    frameworkScheduleTimeout(&me->task, kEthLinkFrameTimeoutMs, kEthLinkFrameTimeoutId, &me->reactive);
}

void cancelTimeout(CEthernetDataLinkLayer* me) {
    frameworkCancelTimeout(&me->task, kEthLinkFrameTimeoutId, &me->reactive);
}

// Taking the lock waits for a request handler that is still running in handleFrame. After this,
// later frames find no handler, produce an empty response and send nothing.
void clearApplication(CEthernetDataLinkLayer* me) {
    frameworkMutexLock(&me->applicationMutex);
    me->applicationLayer = nullptr;
    me->requestHandler = nullptr;
    frameworkMutexUnlock(&me->applicationMutex);
}

// Puts the length byte in front of the response: the payload 00 04 goes out as 02 00 04. One
// length byte limits the payload to 255, which with the prefix fills the 256 bytes of frame.
void sendResponse(CEthernetDataLinkLayer* me) {
    std::uint8_t frame[256];
    const int n = CFrameBuffer_getLength(&me->responseFrame);
    frame[0] = static_cast<std::uint8_t>(n);
    CFrameBuffer_rewind(&me->responseFrame);
    CFrameBuffer_getBytes(&me->responseFrame, frame + 1, n);
    if (me->busLogFunction != nullptr && me->busLogInstance != nullptr) {
        std::uint8_t mask[256];
        // The mask runs parallel to frame, so it needs an entry for the length byte too; that byte
        // is never masked, and the payload's mask starts at position 1.
        mask[0] = 0;
        CBusComLogger_maskServicePayload(frame + 1, static_cast<std::size_t>(n), mask + 1);
        me->busLogFunction(me->busLogInstance, me->connectionIndex, frame, static_cast<std::uint16_t>(n + 1),
                           BUS_LOG_CALLBACK_SENT, mask);
    }
    CAdapter_write(me->itsAdapter, me->connectionDescriptor, frame, n + 1);
}

// Runs with frameMutex held, once requestFrame holds a complete payload.
void handleFrame(CEthernetDataLinkLayer* me) {
    CFrameBuffer_clear(&me->responseFrame);
    CFrameBuffer_rewind(&me->requestFrame);
    const std::int64_t start = me->clock();
    frameworkMutexLock(&me->applicationMutex);
    if (me->applicationLayer != nullptr && me->requestHandler != nullptr) {
        // The lock stays held during the call, so the application cannot be detached while its
        // handler is working.
        me->requestHandler(me->applicationLayer, &me->requestFrame, &me->responseFrame);
    }
    frameworkMutexUnlock(&me->applicationMutex);
    const std::int64_t end = me->clock();
    // A clock that ran backwards counts as over the limit. Otherwise microseconds are cut to whole
    // milliseconds, so 1999 counts as 1.
    const std::int64_t elapsedMs = end < start ? kEthLinkResponseLimitMs + 1 : (end - start) / 1000;
    if (elapsedMs > kEthLinkResponseLimitMs) {
        // A late response is dropped and the connection stays open. The handler has already run,
        // so whatever the request changed remains changed.
        printLimited("\n\n CEthernetDataLinkLayer: statechart ERROR [responseFrame has timeout] \n\n");
    } else if (CFrameBuffer_getLength(&me->responseFrame) == 0) {
        // Also reached when no handler is attached, since the response was cleared before the
        // call.
        printLimited("\n\n CEthernetDataLinkLayer: statechart ERROR [responseFrame is empty] \n\n");
    } else {
        sendResponse(me);
    }
    // Makes the next byte count as a length again; takeData relies on this when a block holds more
    // than one frame.
    resetFrame(me);
}

// The bus-log line of one received block, with the values of log-on items
// masked: the framing is followed on a copy of the frame in progress.
void logReceived(CEthernetDataLinkLayer* me, const std::uint8_t* data, int length) {
    std::uint8_t mask[kAdapterReadChunk];
    std::uint8_t payload[kFrameBufferCapacity];
    std::uint8_t payloadMask[kFrameBufferCapacity];
    // The mask has kAdapterReadChunk entries, so no byte beyond that is examined.
    int count = length < kAdapterReadChunk ? length : kAdapterReadChunk;
    std::memset(mask, 0, sizeof mask);
    // Bytes of the current frame that came in earlier blocks are needed as context, because
    // masking works on the payload from its start.
    int have = CFrameBuffer_getLength(&me->requestFrame);
    std::memcpy(payload, me->requestFrame.data, static_cast<std::size_t>(have));
    int frameLength = me->frameLength;
    int remaining = me->remainingBytes;
    int firstOfBlock = 0;   // position in the block of payload[have0]
    int have0 = have;       // payload bytes that came before this block
    auto flush = [&]() {
        // Masks the whole payload known so far but stores only the part from this block. With 3
        // earlier bytes and 2 new ones at the start of the block, payload positions 3 and 4 go to
        // mask positions 0 and 1.
        CBusComLogger_maskServicePayload(payload, static_cast<std::size_t>(have), payloadMask);
        for (int p = have0; p < have; ++p) {
            mask[firstOfBlock + (p - have0)] = payloadMask[p];
        }
    };
    // Positions in the block of the payload bytes of the current frame run
    // consecutively, so one start position per frame is enough.
    for (int i = 0; i < count; ++i) {
        // Follows the same rules as takeData and must change along with it: zeros between frames
        // are skipped and a nonzero byte opens a frame. In the block 02 AA BB 01 CC the payloads
        // start at positions 1 and 4.
        if (frameLength == 0) {
            if (data[i] != 0) {
                frameLength = data[i];
                remaining = data[i];
                have = 0;
                have0 = 0;
                firstOfBlock = i + 1;
            }
            continue;
        }
        payload[have++] = data[i];
        if (--remaining == 0) {
            flush();
            frameLength = 0;
        }
    }
    // The block ended inside a frame: what has arrived of it is masked now, since this log line
    // will not be revisited.
    if (frameLength != 0) {
        flush();
    }
    me->busLogFunction(me->busLogInstance, me->connectionIndex, data, static_cast<std::uint16_t>(length),
                       BUS_LOG_CALLBACK_RECEIVED, mask);
}

// Takes one received block; true when a frame is still in progress.
bool takeData(CEthernetDataLinkLayer* me, std::uint8_t* data, int length) {
    if (me->busLogFunction != nullptr && me->busLogInstance != nullptr) {
        // Has to come before the loop, which changes the frame progress that logReceived starts
        // from.
        logReceived(me, data, length);
    }
    // Block borders and frame borders are independent: a block may end in mid-frame or hold
    // several frames. 01 03 00 01 03 yields two one-byte requests, with the zero between them
    // skipped.
    for (int i = 0; i < length; ++i) {
        const std::uint8_t byte = data[i];
        if (me->frameLength == 0) {
            if (byte != 0) {
                me->frameLength = byte;
                me->remainingBytes = byte;
            }
            continue;
        }
        CFrameBuffer_putU8(&me->requestFrame, byte);
        if (--me->remainingBytes == 0) {
            // Answers the frame at once and resets the progress, so the loop goes on with the next
            // frame in the same block.
            handleFrame(me);
        }
    }
    return me->remainingBytes != 0;
}

// Takes one received block in either thread (frameMutex held): the state
// table's data transitions.
void takeBlock(CEthernetDataLinkLayer* me, std::uint8_t* data, int length) {
    if (me->state == CEthernetDataLinkLayer_receivingFrame) {
        // The time-out measures silence between blocks, not the length of a whole frame, so each
        // new block stops it and an unfinished frame arms it afresh.
        cancelTimeout(me);
        if (frameworkNowMs() - me->frameTimeoutArmedMs >= static_cast<std::uint64_t>(kEthLinkFrameTimeoutMs)) {
            // the silence lasted the whole time-out, whose event has not
            // been taken yet: the partial frame is gone all the same
            resetFrame(me);
            me->state = CEthernetDataLinkLayer_waitingForFrame;
        }
    }
    if (takeData(me, data, length)) {
        armTimeout(me);
        me->state = CEthernetDataLinkLayer_receivingFrame;
    } else {
        // No frame is open at this point; clearing again leaves both buffers empty and the
        // time-out stays cancelled.
        resetFrame(me);
        me->state = CEthernetDataLinkLayer_waitingForFrame;
    }
}

// The frame time-out (link layer's thread): drops the partial frame. A
// time-out that was already on its way when newer data re-armed it (the
// reader took that data meanwhile) is not the current one and is ignored.
void frameTimedOut(CEthernetDataLinkLayer* me) {
    frameworkMutexLock(&me->frameMutex);
    // The state is tested under the lock because the reader may have completed the frame before
    // this event was handled.
    if (me->state == CEthernetDataLinkLayer_receivingFrame &&
        frameworkNowMs() - me->frameTimeoutArmedMs >= static_cast<std::uint64_t>(kEthLinkFrameTimeoutMs)) {
        cancelTimeout(me);
        resetFrame(me);
        me->state = CEthernetDataLinkLayer_waitingForFrame;
    }
    frameworkMutexUnlock(&me->frameMutex);
}

void endConnection(CEthernetDataLinkLayer* me) {
    // waits for a block that the reader is taking
    frameworkMutexLock(&me->frameMutex);
    if (me->state == CEthernetDataLinkLayer_receivingFrame) {
        cancelTimeout(me);
    }
    // frameMutex is held while applicationMutex is taken, the same order as in handleFrame;
    // reversing it in one place could deadlock the two threads.
    clearApplication(me);
    // From here on dispatchEvent consumes no further event, and receiveCallback no longer takes
    // blocks directly.
    me->state = CEthernetDataLinkLayer_noState;
    frameworkMutexUnlock(&me->frameMutex);
    // Reported after frameMutex is released, so the receiver of the call does not run under this
    // lock. closedReported is set first, which limits the report to one per connection.
    if (!me->closedReported && me->connectionClosedFunction != nullptr && me->connectionClosedInstance != nullptr) {
        me->closedReported = 1;
        me->connectionClosedFunction(me->connectionClosedInstance, me->connectionIndex);
    }
    frameworkSetTerminate(&me->reactive);
}

}  // namespace

// --- life ---------------------------------------------------------------------

CEthernetDataLinkLayer* CEthernetDataLinkLayer_Create(std::int32_t connectionDescriptor, const void* peerAddress,
                                                      std::uint8_t connectionIndex) {
    auto* me = static_cast<CEthernetDataLinkLayer*>(frameworkAlloc(sizeof(CEthernetDataLinkLayer)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CEthernetDataLinkLayer_Init(me, connectionDescriptor, peerAddress, connectionIndex) == 0) {
        // With -1 Cleanup skips CAdapter_close, so the caller's connection stays open after a
        // failure.
        me->connectionDescriptor = -1;  // the caller still owns it
        CEthernetDataLinkLayer_Cleanup(me);
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->reactive, 1);
    return me;
}

// Returns 1 when the object is ready and 0 when the task could not be set up. The descriptor is
// only stored here and gets its data callback later, in initialTransition.
int CEthernetDataLinkLayer_Init(CEthernetDataLinkLayer* me, std::int32_t connectionDescriptor,
                                const void* peerAddress, std::uint8_t connectionIndex) {
    char name[32];
    std::snprintf(name, sizeof name, "EthLink%u", static_cast<unsigned>(connectionIndex));
    // The mutexes come before the step that can fail, because Create then calls Cleanup, which
    // locks applicationMutex and cleans up both.
    RiCOSMutex_init(&me->applicationMutex);
    RiCOSMutex_init(&me->frameMutex);
    me->queuedBlocks = 0;
    me->frameTimeoutArmedMs = 0;
    me->connectionDescriptor = connectionDescriptor;
    if (frameworkTaskInitEx(&me->task, name, 0, 0, 0) == 0) {
        return 0;
    }
    me->linkLayer.vtbl = &kEthernetDataLinkLayerLinkLayerVtbl;
    frameworkReactiveInit(&me->reactive, me, &me->task, &kEthernetDataLinkLayerReactiveVtbl);
    if (peerAddress != nullptr) {
        // Copies the full size of the member, so the caller's address must provide at least that
        // many bytes.
        std::memcpy(me->peerAddress, peerAddress, sizeof me->peerAddress);
    }
    me->remainingBytes = 0;
    me->frameLength = 0;
    me->applicationLayer = nullptr;
    me->requestHandler = nullptr;
    me->linkStateCallback = nullptr;
    me->connectionIndex = connectionIndex;
    me->connectionClosedFunction = nullptr;
    me->connectionClosedInstance = nullptr;
    me->busLogInstance = nullptr;
    me->busLogFunction = nullptr;
    CFrameBuffer_Init(&me->requestFrame);
    CFrameBuffer_Init(&me->responseFrame);
    me->itsAdapter = OHardware_getAdapter();
    // Events are not consumed until initialTransition has moved the state on.
    me->state = CEthernetDataLinkLayer_noState;
    EthLinkClock clock = gDefaultClock.load();
    me->clock = clock != nullptr ? clock : monotonicMicroseconds;
    me->endRequested.store(0);
    me->closeQueued.store(0);
    me->closedReported = 0;
    return 1;
}

// Closes the connection only if it still belongs to this object: after detachDescriptor or an
// earlier Cleanup the descriptor is -1.
void CEthernetDataLinkLayer_Cleanup(CEthernetDataLinkLayer* me) {
    if (me->connectionDescriptor >= 0 && me->itsAdapter != nullptr) {
        CAdapter_close(me->itsAdapter, me->connectionDescriptor);
    }
    me->connectionDescriptor = -1;
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    // Locks applicationMutex and therefore has to precede its cleanup below.
    clearApplication(me);
    me->itsAdapter = nullptr;
    RiCOSMutex_cleanup(&me->applicationMutex);
    RiCOSMutex_cleanup(&me->frameMutex);
}

void CEthernetDataLinkLayer_Destroy(CEthernetDataLinkLayer* me) {
    if (me != nullptr) {
        CEthernetDataLinkLayer_Cleanup(me);
    }
    frameworkFree(me);
}

// Hands the connection to the caller, who must close it from now on; a second call returns -1.
std::int32_t CEthernetDataLinkLayer_detachDescriptor(CEthernetDataLinkLayer* me) {
    const std::int32_t fd = me->connectionDescriptor;
    me->connectionDescriptor = -1;
    return fd;
}

// --- relations ----------------------------------------------------------------

int CEthernetDataLinkLayer_setApplicationCallbacks(ILinkLayer* linkLayer, CServiceApplicationLayer* applicationLayer,
                                                   ServiceRequestHandler requestHandler,
                                                   LinkStateCallback linkStateCallback) {
    // All four are required. On a refusal the callbacks set before remain in force.
    if (linkLayer == nullptr || applicationLayer == nullptr || requestHandler == nullptr ||
        linkStateCallback == nullptr) {
        return 1;
    }
    CEthernetDataLinkLayer* me = fromLinkLayer(linkLayer);
    // The handler and its instance change together under the lock, so handleFrame cannot pair the
    // old one with the new one.
    frameworkMutexLock(&me->applicationMutex);
    me->applicationLayer = applicationLayer;
    me->requestHandler = requestHandler;
    me->linkStateCallback = linkStateCallback;
    frameworkMutexUnlock(&me->applicationMutex);
    return 0;
}

int CEthernetDataLinkLayer_setConnectionClosedCallback(CEthernetDataLinkLayer* me, void* instance,
                                                       ConnectionClosedCallback function) {
    if (instance == nullptr || function == nullptr) {
        return 1;
    }
    // Stored without a lock, so this belongs before startBehavior, while no other thread uses the
    // object; the same holds for the bus-log callback.
    me->connectionClosedInstance = instance;
    me->connectionClosedFunction = function;
    return 0;
}

int CEthernetDataLinkLayer_setBusLogCallback(CEthernetDataLinkLayer* me, void* instance, BusLogCallback function) {
    if (instance == nullptr || function == nullptr) {
        return 1;
    }
    me->busLogInstance = instance;
    me->busLogFunction = function;
    return 0;
}

void CEthernetDataLinkLayer_setClock(CEthernetDataLinkLayer* me, EthLinkClock clock) {
    // Null goes back to the monotonic clock, not to the default set for new link layers.
    me->clock = clock != nullptr ? clock : monotonicMicroseconds;
}

void CEthernetDataLinkLayer_setDefaultClock(EthLinkClock clock) { gDefaultClock.store(clock); }

CAdapter* CEthernetDataLinkLayer_getItsAdapter(const CEthernetDataLinkLayer* me) { return me->itsAdapter; }
void CEthernetDataLinkLayer_setItsAdapter(CEthernetDataLinkLayer* me, CAdapter* adapter) { me->itsAdapter = adapter; }
CFrameBuffer* CEthernetDataLinkLayer_getRequestFrame(CEthernetDataLinkLayer* me) { return &me->requestFrame; }
CFrameBuffer* CEthernetDataLinkLayer_getResponseFrame(CEthernetDataLinkLayer* me) { return &me->responseFrame; }
// Takes frameMutex itself; the callers in dispatchEvent call it only while they do not hold that
// lock.
int CEthernetDataLinkLayer_isIn(const CEthernetDataLinkLayer* me, int state) {
    auto* self = const_cast<CEthernetDataLinkLayer*>(me);  // the lock only
    frameworkMutexLock(&self->frameMutex);
    const int in = me->state == state ? 1 : 0;
    frameworkMutexUnlock(&self->frameMutex);
    return in;
}

// --- statechart ---------------------------------------------------------------

int CEthernetDataLinkLayer_startBehavior(CEthernetDataLinkLayer* me) {
    // The thread is started only if the behavior could start; 0 reports a failure of this step.
    if (frameworkStartBehavior(&me->reactive) == 0) {
        return 0;
    }
    return frameworkTaskStart(&me->task);
}

void CEthernetDataLinkLayer_initialTransition(void* owner) {
    auto* me = static_cast<CEthernetDataLinkLayer*>(owner);
    // Frame and state are made ready before the callback is registered at the end, since data may
    // arrive from the reader's thread as soon as it is.
    resetFrame(me);
    me->state = CEthernetDataLinkLayer_waitingForFrame;
    // a response goes out at once, not held back for more data to join it
    FileOp* op = me->itsAdapter == nullptr ? nullptr
                                           : Cfd_getFileOp(CAdapter_getItsCfd(me->itsAdapter), me->connectionDescriptor);
    // The connection descriptor is the adapter's handle, so the socket is looked up through its
    // file table. Without a valid one the option is skipped, which affects only the delay of
    // responses.
    if (op != nullptr && op->fd >= 0) {
        int one = 1;
        ::setsockopt(op->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    CAdapter_setCallback(me->itsAdapter, me->connectionDescriptor, CEthernetDataLinkLayer_receiveCallback, me);
}

int CEthernetDataLinkLayer_receiveCallback(void* instance, void* data, int length) {
    // Takes over the received block: it is freed here, or by the event that carries it. The result
    // is 1 only when the block was taken in the calling thread. A length of zero or less means the
    // connection has ended.
    auto* me = static_cast<CEthernetDataLinkLayer*>(instance);
    if (length > 0 && me->endRequested.load() == 0) {
        // Idle: take the block here, which spares the wake-up of the link
        // layer's thread. Else it queues behind the blocks that wait.
        frameworkMutexLock(&me->frameMutex);
        // Blocks still waiting must be framed first; taking a newer one directly would mix up the
        // byte order of the stream. endRequested is read again because it may have changed while
        // waiting for the lock.
        if (me->queuedBlocks == 0 && me->state != CEthernetDataLinkLayer_noState && me->endRequested.load() == 0) {
            takeBlock(me, static_cast<std::uint8_t*>(data), length);
            frameworkMutexUnlock(&me->frameMutex);
            frameworkFree(data);
            return 1;
        }
        // Counted before the event is sent: the link layer's thread may handle it at once and
        // count down, and a following block must not overtake it.
        ++me->queuedBlocks;
        frameworkMutexUnlock(&me->frameMutex);
        evServiceDataReceived* event = evServiceDataReceived_Create(static_cast<std::uint8_t*>(data), length);
        if (event != nullptr) {
            // Set before sending, so that a refused event already frees its block.
            event->ric_event.destroy = ethernetDataLinkLayerDestroyDataEvent;
            if (frameworkSendEvent(&me->reactive, &event->ric_event, me) != 0) {
                return 0;
            }
            data = nullptr;  // the refused event was destroyed with its block
        }
        frameworkMutexLock(&me->frameMutex);
        // The block never reached the queue, so its count is taken back.
        --me->queuedBlocks;
        frameworkMutexUnlock(&me->frameMutex);
        // Refused: this block is lost, so nothing after it can be framed.
        // The connection ends; the link layer sees the request at its next
        // event (the full queue holds one).
        printLimited("\n\n CEthernetDataLinkLayer: receive ERROR [event queue refused data, closing] \n\n");
    }
    // The block is still owned here if no event could be created or if the end had already been
    // requested when it arrived.
    if (length > 0 && data != nullptr) {
        frameworkFree(data);
    }
    // The exchange lets only the first caller through, so one close event at most is sent.
    if (me->endRequested.exchange(1) == 0) {
        // Blocks still in the queue are framed as before but no longer reach the application.
        clearApplication(me);
        evServiceConnectionClosed* closed = evServiceConnectionClosed_Create();
        if (closed != nullptr && frameworkSendEvent(&me->reactive, &closed->ric_event, me) != 0) {
            // Records that the close event is on its way; while this stays 0, dispatchEvent ends
            // the connection itself after the next event it handles.
            me->closeQueued.store(1);
        }
    }
    return 0;
}

int CEthernetDataLinkLayer_dispatchEvent(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CEthernetDataLinkLayer*>(owner);
    // After endConnection, events left in the queue are turned away, and their blocks are freed
    // when the events are destroyed.
    if (CEthernetDataLinkLayer_isIn(me, CEthernetDataLinkLayer_noState)) {
        return eventNotConsumed;
    }
    if (eventId == evServiceConnectionClosed_id) {
        endConnection(me);
        return eventConsumed;
    }
    if (eventId == evServiceDataReceived_id) {
        auto* event = reinterpret_cast<evServiceDataReceived*>(frameworkCurrentEvent(&me->reactive));
        frameworkMutexLock(&me->frameMutex);
        takeBlock(me, event->data, event->length);
        // Counted down under the same lock as takeBlock, so the reader sees zero only after the
        // block's bytes have entered the frame.
        --me->queuedBlocks;
        frameworkMutexUnlock(&me->frameMutex);
        frameworkFree(event->data);
        // Keeps the event's destroy function from freeing the block a second time.
        event->data = nullptr;
    } else if (eventId == RiC_TIMEOUT_EVENT_ID &&
               frameworkCurrentTimeoutId(&me->reactive) == kEthLinkFrameTimeoutId) {
        frameTimedOut(me);
    } else {
        return eventNotConsumed;
    }
    if (me->endRequested.load() != 0 && me->closeQueued.load() == 0 &&
        !CEthernetDataLinkLayer_isIn(me, CEthernetDataLinkLayer_noState)) {
        // the close could not be queued (full queue): end now; what is
        // still queued is purged with its blocks
        endConnection(me);
    }
    return eventConsumed;
}
