#include "interfaces/CEthernetHandler.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/RepeatedLines.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CEthernetCustomerInterface.h"
#include "interfaces/CInterfaceManager.h"
#include "base/DeveloperOutput.h"

namespace {

enum ConnectionState { kNoState = 0, kWaitingForLength = 1, kReceivingData = 2 };

std::mutex gAddressMutex;
std::string ethernetHandlerGListenAddress = kCustomerDefaultAddress;

std::string listenAddress() {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    return ethernetHandlerGListenAddress;
}

// A data event owns its block until the connection takes it; one purged
// unhandled frees it too.
void destroyDataEvent(CModelEvent* event) {
    auto* data = reinterpret_cast<evServiceDataReceived*>(event);
    if (data->data != nullptr) {
        frameworkFree(data->data);
        data->data = nullptr;
    }
    evServiceDataReceived_Destroy(data);
}

void connectionDestroy(CEthernetConnection* me);
int connectionDispatch(void* owner, std::int16_t eventId);
void connectionInitial(void* owner);
void connectionNoCleanup(void*) {}
const RiCReactiveVtbl kConnectionVtbl =
    frameworkReactiveTable<connectionDispatch, connectionInitial, connectionDestroy, connectionNoCleanup,
                           frameworkFreeConstructed<CEthernetConnection>>;

std::uint16_t ethernetHandlerBoundPortOf(CAdapter* adapter, AdapterFd fd) {
    FileOp* op = Cfd_getFileOp(CAdapter_getItsCfd(adapter), fd);
    if (op == nullptr || op->fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(op->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// The idle time-out is armed once per idle period: a block only notes its
// time, and the time-out, when it expires, sleeps on for the rest of the
// idle time since the last block or closes the connection.
void armIdle(CEthernetConnection* me, long idleMs) {
    if (idleMs > 0) {
        frameworkScheduleTimeout(&me->task, idleMs, kCustomerIdleTimeoutId, &me->reactive);
    }
}

// Milliseconds of the idle time left since the last block, 0 when it is over.
long idleLeft(const CEthernetConnection* me) {
    const std::uint64_t silent = frameworkNowMs() - me->lastActivityMs;
    return silent >= static_cast<std::uint64_t>(me->idleTimeMs) ? 0 : me->idleTimeMs - static_cast<long>(silent);
}

void cancelFrameTimeout(CEthernetConnection* me) {
    if (me->frameTimeoutArmed) {
        frameworkCancelTimeout(&me->task, kCustomerFrameTimeoutId, &me->reactive);
        me->frameTimeoutArmed = false;
    }
}

void toWaitingForLength(CEthernetConnection* me) {
    CFrameBuffer_clear(&me->requestBuffer);
    CFrameBuffer_clear(&me->responseBuffer);
    me->bytesExpected = 0;
    me->state = kWaitingForLength;
}

// Sends the answer frame; false when it could not be sent.
bool sendResponse(CEthernetConnection* me) {
    std::uint8_t frame[kFrameBufferCapacity + 1];
    const int length = CFrameBuffer_getLength(&me->responseBuffer);
    if (length == 0) {
        return true;  // nothing fitted: no empty frame
    }
    frame[0] = static_cast<std::uint8_t>(length);
    std::copy(me->responseBuffer.data, me->responseBuffer.data + length, frame + 1);
    return CAdapter_write(me->itsAdapter, me->connectionDescriptor, frame, length + 1) == length + 1;
}

void endConnection(CEthernetConnection* me);

// Takes a block of bytes into the frame; answers each complete request.
// An answer that cannot be sent ends the connection (the state is then
// kNoState).
void takeBytes(CEthernetConnection* me, const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count && me->state != kNoState; ++i) {
        const std::uint8_t b = bytes[i];
        if (me->state == kWaitingForLength) {
            if (b != 0) {
                me->bytesExpected = b;
                me->state = kReceivingData;
            }
            continue;
        }
        CFrameBuffer_putU8(&me->requestBuffer, b);
        me->bytesExpected = static_cast<std::uint8_t>(me->bytesExpected - 1);
        if (me->bytesExpected == 0) {
            CEthernetCustomerInterface_decodeRequest(me->itsCustomerInterface, &me->requestBuffer,
                                                     &me->responseBuffer);
            if (!sendResponse(me)) {
                printLimited("\n CEthernetConnection: send ERROR [answer not taken by the peer, closing] \n");
                endConnection(me);
                return;
            }
            toWaitingForLength(me);
        }
    }
}

// The interface of all customer connections starts fresh once none is left:
// control access it holds is released and its session falls back to the
// default level with a new challenge.
void resetInterface(CEthernetCustomerInterface* customer) {
    if (customer == nullptr || customer->itsInterfaceManager == nullptr) {
        return;
    }
    CInterfaceManager* manager = customer->itsInterfaceManager;
    if (CInterfaceManager_getControllingInterface(manager) == customer->interfaceId) {
        CInterfaceManager_releaseControl(manager, customer->interfaceId);
    }
    CAccessLevelSession* session = CInterfaceManager_findSession(manager, customer->interfaceId);
    if (session != nullptr) {
        CAccessLevelSession_newReferenceCode(session);
    }
}

// Lets a reader that waits for room go: it drops what it holds from now on.
void stopReader(CEthernetConnection* me) {
    {
        std::lock_guard<std::mutex> lock(me->pendingMutex);
        me->closing = true;
    }
    me->pendingTaken.notify_all();
}

// Ends the connection's steps (step mutex held, in either thread): the
// reader drops what comes, no time-out fires. It leaves the handler's list
// and terminates later, in its own thread, with the step mutex free (see
// finishConnection).
void endConnection(CEthernetConnection* me) {
    stopReader(me);
    frameworkCancelTimeout(&me->task, RiC_ALL_TIMEOUTS_ID, &me->reactive);
    me->state = kNoState;
}

// The rest of the end, in the connection's own thread without the step
// mutex: the handler's list mutex is taken by threads that then set a
// reader's callback, and a reader holds its callback lock while it takes
// the step mutex.
void finishConnection(CEthernetConnection* me) {
    if (me->finished) {
        return;
    }
    me->finished = true;
    CEthernetHandler* handler = me->itsHandler;
    if (handler != nullptr) {
        CEthernetHandler_removeConnection(handler, me);
    }
    frameworkSetTerminate(&me->reactive);
}

// Takes one received block (step mutex held, in either thread): answers
// the requests it completes and arms the frame time-out for a request it
// leaves partial.
void takeBlock(CEthernetConnection* me, const std::uint8_t* bytes, int count) {
    cancelFrameTimeout(me);
    me->lastActivityMs = frameworkNowMs();
    takeBytes(me, bytes, count);
    if (me->state == kReceivingData) {
        me->frameTimeoutArmedMs = frameworkNowMs();  // before: the time-out is never due before it
        frameworkScheduleTimeout(&me->task, kCustomerFrameTimeoutMs, kCustomerFrameTimeoutId, &me->reactive);
        me->frameTimeoutArmed = true;
    }
}

int connectionStep(CEthernetConnection* me, std::int16_t eventId) {
    if (me->state == kNoState) {
        return eventNotConsumed;
    }
    if (eventId == evCustomerConnectionClosed_id) {
        endConnection(me);
        return eventConsumed;
    }
    if (eventId == evServiceDataReceived_id) {
        auto* event = reinterpret_cast<evServiceDataReceived*>(frameworkCurrentEvent(&me->reactive));
        takeBlock(me, event->data, event->length);
        frameworkFree(event->data);
        event->data = nullptr;
        {
            std::lock_guard<std::mutex> lock(me->pendingMutex);
            --me->pendingBlocks;
        }
        me->pendingTaken.notify_all();
        return eventConsumed;
    }
    if (eventId == RiC_TIMEOUT_EVENT_ID) {
        const int id = frameworkCurrentTimeoutId(&me->reactive);
        // A frame time-out already on its way when the reader took newer
        // data (and armed it anew, or finished the request) is not the
        // current one: only a silence of the whole time drops the request.
        const bool frameSilent = id == kCustomerFrameTimeoutId && me->frameTimeoutArmed &&
                                 frameworkNowMs() - me->frameTimeoutArmedMs >=
                                     static_cast<std::uint64_t>(kCustomerFrameTimeoutMs);
        if (frameSilent) {
            me->frameTimeoutArmed = false;
        }
        if (frameSilent && me->state == kReceivingData) {
            toWaitingForLength(me);  // the partial request is dropped unanswered
            return eventConsumed;
        }
        if (id == kCustomerIdleTimeoutId) {
            const long left = idleLeft(me);
            if (left > 0) {
                armIdle(me, left);
                return eventConsumed;
            }
            std::printf("\n CEthernetConnection: idle for %ld ms -> connection closed \n", me->idleTimeMs);
            endConnection(me);
            return eventConsumed;
        }
    }
    return eventNotConsumed;
}

// The connection's steps in its own thread; the step mutex keeps them
// apart from the blocks the reader takes itself. A step that ended the
// connection finishes it here; so does the close, which the reader sends
// also after a block it took itself ended the connection.
int connectionDispatch(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CEthernetConnection*>(owner);
    int result = eventNotConsumed;
    bool ended = false;
    {
        std::lock_guard<std::mutex> step(me->stepMutex);
        const bool live = me->state != kNoState;
        result = connectionStep(me, eventId);
        ended = live && me->state == kNoState;
    }
    if (ended || eventId == evCustomerConnectionClosed_id) {
        finishConnection(me);
        return eventConsumed;
    }
    return result;
}

void connectionInitial(void* owner) {
    auto* me = static_cast<CEthernetConnection*>(owner);
    toWaitingForLength(me);
    FileOp* op = me->itsAdapter == nullptr ? nullptr
                                           : Cfd_getFileOp(CAdapter_getItsCfd(me->itsAdapter), me->connectionDescriptor);
    if (op != nullptr && op->fd >= 0) {
        int one = 1;  // an answer goes out at once
        ::setsockopt(op->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // a peer that takes no answers cannot hold the connection's thread for good
        timeval sendTimeout{kCustomerSendTimeoutMs / 1000, (kCustomerSendTimeoutMs % 1000) * 1000};
        ::setsockopt(op->fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    }
    me->lastActivityMs = frameworkNowMs();
    armIdle(me, me->idleTimeMs);
    CAdapter_setCallback(me->itsAdapter, me->connectionDescriptor, CEthernetConnection_receiveCallback, me);
}

CEthernetConnection* connectionCreate(int descriptor, CEthernetCustomerInterface* customer, CEthernetHandler* handler) {
    void* memory = frameworkAlloc(sizeof(CEthernetConnection));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CEthernetConnection{};
    if (frameworkTaskInitEx(&me->task, "EthCustomer", 0, 0, 0) == 0) {
        frameworkFreeConstructed<CEthernetConnection>(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kConnectionVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    me->connectionDescriptor = descriptor;
    me->itsAdapter = OHardware_getAdapter();
    me->itsHandler = handler;
    me->idleTimeMs = handler->idleTimeMs;
    me->itsCustomerInterface = customer;
    CFrameBuffer_Init(&me->requestBuffer);
    CFrameBuffer_Init(&me->responseBuffer);
    me->state = kNoState;
    me->endRequested.store(0);
    me->pendingBlocks = 0;
    me->closing = false;
    me->finished = false;
    frameworkEventInit(&me->closedEvent, evCustomerConnectionClosed_id, nullptr);
    me->closedEvent.deleteAfterDispatch = 0;
    return me;
}

// Closes the descriptor, ends thread and queue, frees (the framework calls
// it once the statechart terminated).
void connectionDestroy(CEthernetConnection* me) {
    if (me->connectionDescriptor >= 0 && me->itsAdapter != nullptr) {
        // no delivery is under way once this returns, and none comes later
        CAdapter_setCallback(me->itsAdapter, me->connectionDescriptor, nullptr, nullptr);
        CAdapter_close(me->itsAdapter, me->connectionDescriptor);
    }
    me->connectionDescriptor = -1;
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    frameworkFreeConstructed<CEthernetConnection>(me);
}

}  // namespace

void CEthernetHandler_setListenAddress(const char* address) {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    ethernetHandlerGListenAddress = address != nullptr ? address : kCustomerDefaultAddress;
}

CEthernetHandler* CEthernetHandler_Create(CEthernetCustomerInterface* customerInterface) {
    return CEthernetHandler_CreateWithIdleTime(customerInterface, kCustomerDefaultIdleMs);
}

CEthernetHandler* CEthernetHandler_CreateWithIdleTime(CEthernetCustomerInterface* customerInterface, long idleTimeMs) {
    void* memory = frameworkAlloc(sizeof(CEthernetHandler));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CEthernetHandler{};
    me->idleTimeMs = idleTimeMs;
    CEthernetHandler_Init(me, customerInterface);
    return me;
}

void CEthernetHandler_Init(CEthernetHandler* me, CEthernetCustomerInterface* customerInterface) {
    me->serverDescriptor = -1;
    me->boundPort = 0;
    me->itsCustomerInterface = customerInterface;
    RiCOSMutex_init(&me->mutex);
    me->itsAdapter = OHardware_getAdapter();
    if (me->itsAdapter == nullptr) {
        return;
    }
    const std::string address = listenAddress();
    const AdapterFd fd =
        CAdapter_open(me->itsAdapter, kHwEthS, address.c_str(), CEthernetHandler_acceptConnection, me);
    if (fd < 0) {
        std::printf("%s: CAdapter_open(1) failed!!!\n", "CEthernetHandler_Init");
        return;
    }
    frameworkMutexLock(&me->mutex);
    me->serverDescriptor = fd;
    me->boundPort = ethernetHandlerBoundPortOf(me->itsAdapter, fd);
    frameworkMutexUnlock(&me->mutex);
    developerPrint("%s: Open ETH_S and got id:%i from open.\n", "CEthernetHandler_Init", fd);
    if (address.size() >= 2 && address.compare(address.size() - 2, 2, ":0") == 0) {
        std::printf("CEthernetHandler: listening on port %u\n", static_cast<unsigned>(me->boundPort));
    }
    std::fflush(stdout);
}

void CEthernetHandler_Destroy(CEthernetHandler* me) {
    if (me == nullptr) {
        return;
    }
    if (me->serverDescriptor >= 0 && me->itsAdapter != nullptr) {
        CAdapter_close(me->itsAdapter, me->serverDescriptor);
        me->serverDescriptor = -1;
    }
    frameworkMutexLock(&me->mutex);
    for (CEthernetConnection* connection : me->connections) {
        CEthernetConnection_receiveCallback(connection, nullptr, 0);  // as if the peer closed
    }
    frameworkMutexUnlock(&me->mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (CEthernetHandler_countConnections(me) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    frameworkMutexLock(&me->mutex);
    for (CEthernetConnection* connection : me->connections) {
        connection->itsHandler = nullptr;
    }
    me->connections.clear();
    frameworkMutexUnlock(&me->mutex);
    RiCOSMutex_cleanup(&me->mutex);
    me->~CEthernetHandler();
    frameworkFree(me);
}

std::uint16_t CEthernetHandler_getBoundPort(const CEthernetHandler* me) { return me == nullptr ? 0 : me->boundPort; }

int CEthernetHandler_countConnections(CEthernetHandler* me) {
    frameworkMutexLock(&me->mutex);
    const int count = static_cast<int>(me->connections.size());
    frameworkMutexUnlock(&me->mutex);
    return count;
}

int CEthernetHandler_acceptConnection(void* handler, void* /*peerAddress*/, int connectionDescriptor) {
    auto* me = static_cast<CEthernetHandler*>(handler);
    frameworkMutexLock(&me->mutex);
    if (static_cast<int>(me->connections.size()) >= kCustomerMaxConnections) {
        frameworkMutexUnlock(&me->mutex);
        return -1;
    }
    CEthernetConnection* connection = connectionCreate(connectionDescriptor, me->itsCustomerInterface, me);
    if (connection == nullptr) {
        frameworkMutexUnlock(&me->mutex);
        return -1;
    }
    me->connections.push_back(connection);
    if (frameworkStartBehavior(&connection->reactive) == 0 || frameworkTaskStart(&connection->task) == 0) {
        me->connections.pop_back();
        connection->connectionDescriptor = -1;  // the adapter closes the refused connection
        frameworkReactiveCleanup(&connection->reactive);
        frameworkTaskCleanup(&connection->task);
        frameworkFreeConstructed<CEthernetConnection>(connection);
        frameworkMutexUnlock(&me->mutex);
        return -1;
    }
    frameworkMutexUnlock(&me->mutex);
    return 0;
}

void CEthernetHandler_removeConnection(CEthernetHandler* me, CEthernetConnection* connection) {
    frameworkMutexLock(&me->mutex);
    auto found = std::find(me->connections.begin(), me->connections.end(), connection);
    const bool removed = found != me->connections.end();
    if (removed) {
        me->connections.erase(found);
    }
    connection->itsHandler = nullptr;
    if (removed && me->connections.empty()) {
        // under the mutex: Destroy waits for it
        resetInterface(me->itsCustomerInterface);
    }
    frameworkMutexUnlock(&me->mutex);
}

namespace {

// With no block waiting for the connection's thread, the reader takes the
// block itself: the request is answered without a switch of threads. True
// when taken (the block is freed).
bool takeBlockInReader(CEthernetConnection* me, void* data, int length) {
    bool ended = false;
    {
        std::lock_guard<std::mutex> step(me->stepMutex);
        {
            std::lock_guard<std::mutex> lock(me->pendingMutex);
            if (me->pendingBlocks != 0 || me->closing || me->state == kNoState) {
                return false;  // behind the blocks that wait, or ending: the queue's way
            }
        }
        takeBlock(me, static_cast<const std::uint8_t*>(data), length);
        ended = me->state == kNoState;
    }
    frameworkFree(data);
    if (ended && me->endRequested.exchange(1) == 0) {
        // ended by a failed answer: the connection's thread finishes it with its close
        frameworkSendControlEvent(&me->reactive, &me->closedEvent, me);
    }
    return true;
}

}  // namespace

int CEthernetConnection_receiveCallback(void* connection, void* data, int length) {
    auto* me = static_cast<CEthernetConnection*>(connection);
    if (length > 0 && me->endRequested.load() == 0 && takeBlockInReader(me, data, length)) {
        return 0;
    }
    if (length > 0 && me->endRequested.load() == 0) {
        {
            // back-pressure: this reader waits, the peer's bytes stay in the socket
            std::unique_lock<std::mutex> lock(me->pendingMutex);
            me->pendingTaken.wait(lock,
                                  [me] { return me->closing || me->pendingBlocks < kCustomerMaxPendingBlocks; });
            if (me->closing) {
                lock.unlock();
                frameworkFree(data);
                return 0;
            }
            ++me->pendingBlocks;
        }
        evServiceDataReceived* event = evServiceDataReceived_Create(static_cast<std::uint8_t*>(data), length);
        if (event != nullptr) {
            event->ric_event.destroy = destroyDataEvent;
            if (frameworkSendEvent(&me->reactive, &event->ric_event, me) != 0) {
                return 0;
            }
            data = nullptr;  // the refused event was destroyed with its block
        }
        {
            std::lock_guard<std::mutex> lock(me->pendingMutex);
            --me->pendingBlocks;
        }
        // a lost block would make every later frame misread: the connection ends
        printLimited("\n CEthernetConnection: receive ERROR [event queue refused data, closing] \n");
    }
    if (length > 0 && data != nullptr) {
        frameworkFree(data);
    }
    if (me->endRequested.exchange(1) == 0) {
        // the connection's own event: the close needs no memory and no room
        frameworkSendControlEvent(&me->reactive, &me->closedEvent, me);
    }
    return 0;
}
