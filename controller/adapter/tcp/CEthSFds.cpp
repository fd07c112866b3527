#include "adapter/tcp/CEthSFds.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthS.h"
#include "adapter/tcp/CEthSC.h"
#include "adapter/tcp/EthSocketIo.h"
#include "base/ModelEvents.h"

namespace {

enum EthSFdsState { kStateTerminated = 0, kStateAccepting = 2 };
constexpr int kBackOffTimeoutId = 1;

// What the accept loop does after one step.
enum AcceptOutcome {
    kAcceptNext,     // go on at once
    kAcceptBackOff,  // go on after kEthSAcceptBackOffMs
    kAcceptStop,     // a close woke the accept: the terminate event follows
};

struct MapLock {
    explicit MapLock(CEthSFds* listener) : me(listener) { frameworkMutexLock(&me->mapMutex); }
    ~MapLock() { frameworkMutexUnlock(&me->mapMutex); }
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;
    CEthSFds* me;
};

struct OpenConnection {
    AdapterFd fd;
    CEthSC* connection;
};

bool wokenByClose(CEthSFds* me, FileOp* op) {
    frameworkMutexLock(&op->mutex);
    bool woken = me->closeWake != 0;
    frameworkMutexUnlock(&op->mutex);
    return woken;
}

// The accept failed: keep the socket when the cause passes by itself, and
// create it anew only when it can no longer accept.
AcceptOutcome acceptFailed(CEthSFds* me, FileOp* op, int error) {
    switch (error) {
    case EINTR:
    case ECONNABORTED:  // that client gave up; the next one may wait
        return kAcceptNext;
    case EBADF:
    case EINVAL:
    case ENOTSOCK:
        // under the record's mutex: a close wakes the socket under it too
        frameworkMutexLock(&op->mutex);
        if (me->closeWake == 0) {
            CEthS_reOpen(me->itsCEthS, me->address, me->fd);
        }
        frameworkMutexUnlock(&op->mutex);
        return kAcceptBackOff;
    default:  // no descriptors or memory left, network errors: they pass
        return kAcceptBackOff;
    }
}

// One accept step: accepts one client and offers it to the accept callback.
AcceptOutcome nextConnection(CEthSFds* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "nextConnection");
        return kAcceptBackOff;
    }
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    socklen_t peerLength = sizeof peer;
    int accepted = ::accept4(op->fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (accepted < 0) {
        int error = errno;
        if (wokenByClose(me, op)) {
            return kAcceptStop;
        }
        if (error != EINTR) {
            adapterPrint("%s: Error: accept() failed and returns with %i\n", "nextConnection", accepted);
        }
        return acceptFailed(me, op, error);
    }
    CEthSC* connection = CEthSC_Create(me->itsCfd, accepted, me);
    if (connection == nullptr) {
        adapterPrint("%s: Error: CEthSC_Create() failed\n", "nextConnection");
        ::close(accepted);  // the client is lost; its socket is not left open
        return kAcceptNext;
    }
    AdapterFd connectionFd = CEthSC_getFd(connection);
    // the connection runs (waiting for its callback) before anyone sees it,
    // so that every close of it can hand over to its thread
    CEthSFds_addEthSC(me, connectionFd, connection);
    if (CEthSC_startBehavior(connection) != 1) {
        adapterPrint("%s: Error: CEthSC_startBehavior() failed\n", "nextConnection");
    }
    op = Cfd_getFileOp(me->itsCfd, me->fd);
    int result = -1;
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "nextConnection");
    } else {
        frameworkMutexLock(&op->mutex);
        if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
            result = op->callbackFkt(op->callbackInstance, &peer, connectionFd);
        }
        frameworkMutexUnlock(&op->mutex);
    }
    if (result < 0 && CEthSFds_takeForClose(me, connectionFd, connection) == 1) {
        CEthSC_closeRefused(connection);
    }
    return kAcceptNext;
}

void sendAcceptNext(CEthSFds* me) { frameworkSendEvent(&me->reactive, &me->acceptNextEvent, nullptr); }

void acceptStep(CEthSFds* me) {
    switch (nextConnection(me)) {
    case kAcceptNext:
        sendAcceptNext(me);
        break;
    case kAcceptBackOff:
        frameworkScheduleTimeout(&me->task, kEthSAcceptBackOffMs, kBackOffTimeoutId, &me->reactive);
        break;
    case kAcceptStop:
        break;
    }
}

int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CEthSFds*>(owner);
    switch (id) {
    case evDevAcceptNext_id:
        if (me->rootState != kStateAccepting) {
            return eventNotConsumed;
        }
        acceptStep(me);
        return eventConsumed;
    case RiC_TIMEOUT_EVENT_ID:
        if (me->rootState != kStateAccepting || frameworkCurrentTimeoutId(&me->reactive) != kBackOffTimeoutId) {
            return eventNotConsumed;
        }
        acceptStep(me);
        return eventConsumed;
    case evDevTerminate_id:
        me->rootState = kStateTerminated;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void initialTransition(void* owner) {
    auto* me = static_cast<CEthSFds*>(owner);
    me->rootState = kStateAccepting;
    sendAcceptNext(me);
}

void CEthSFds_Cleanup(CEthSFds* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    std::vector<OpenConnection> open;
    {
        MapLock lock(me);
        RiCMapIterator it;
        for (frameworkMapIterFirst(&me->connections, &it); !frameworkMapIterAtEnd(&it);
             frameworkMapIterNext(&it)) {
            auto* connection = static_cast<CEthSC*>(frameworkMapIterValue(&it));
            if (connection->closing == 0) {  // others are ending already
                connection->closing = 1;
                open.push_back(OpenConnection{frameworkMapIterKey(&it), connection});
            }
        }
    }
    for (const OpenConnection& item : open) {
        CEthSC_closeTaken(item.connection, item.fd);
    }
    // connections end on their own threads; wait for the last one
    if (RiCOSSemaphore_wait(&me->waitForDestroy, -1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "CEthSFds_Cleanup");
    }
    if (RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "CEthSFds_Cleanup");
    }
    // the last connection may still be leaving CEthSFds_decEthSCcount
    frameworkMutexLock(&me->countMutex);
    frameworkMutexUnlock(&me->countMutex);
    CEthS* owner = me->itsCEthS;
    if (owner != nullptr) {
        CEthS_removeEthSFds(owner, me);
    }
    if (me->fd >= 0) {
        FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
        if (op == nullptr) {
            adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CEthSFds_Cleanup");
        } else {
            ethCloseSocket("CEthSFds_Cleanup", &op->fd);
            if (Cfd_removeFd(me->itsCfd, me->fd) != 0) {
                adapterPrint("%s: Error: Cfd_removeFd failed\n", "CEthSFds_Cleanup");
            }
        }
    }
    me->fd = -1;
    frameworkFree(me->address);
    me->address = nullptr;
    RiCOSSemaphore_cleanup(&me->waitForDestroy);
    RiCOSMutex_cleanup(&me->countMutex);
    RiCOSMutex_cleanup(&me->mapMutex);
    frameworkMapCleanup(&me->connections);
    me->itsCEthS = nullptr;
    me->itsCfd = nullptr;
    if (owner != nullptr) {
        CEthS_decEthSFdsCount(owner);  // last: the device's cleanup may go on from here
    }
}

void destroyOwner(void* owner) { CEthSFds_Destroy(static_cast<CEthSFds*>(owner)); }
void cleanupOwner(void* owner) { CEthSFds_Cleanup(static_cast<CEthSFds*>(owner)); }

const RiCReactiveVtbl kVtbl = {dispatchEvent, initialTransition, destroyOwner, cleanupOwner, frameworkFree};

}  // namespace

CEthSFds* CEthSFds_Create(AdapterFd fd, Cfd* table, const char* address, CEthS* owner) {
    auto* me = static_cast<CEthSFds*>(frameworkAlloc(sizeof(CEthSFds)));
    if (me == nullptr) {
        return nullptr;
    }
    const char* text = address == nullptr ? "" : address;
    std::size_t length = std::strlen(text);
    me->address = static_cast<char*>(frameworkAlloc(length + 1));
    if (me->address == nullptr) {
        adapterPrint("%s: Error: malloc failed\n", "CEthSFds_Init");
        frameworkFree(me);
        return nullptr;
    }
    std::memcpy(me->address, text, length + 1);
    if (RiCOSSemaphore_init(&me->waitForDestroy, 1, 1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_init() failed\n", "CEthSFds_Init");
        frameworkFree(me->address);
        frameworkFree(me);
        return nullptr;
    }
    if (RiCOSMutex_init(&me->mapMutex) == 0 || RiCOSMutex_init(&me->countMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "CEthSFds_Init");
        RiCOSMutex_cleanup(&me->mapMutex);
        RiCOSSemaphore_cleanup(&me->waitForDestroy);
        frameworkFree(me->address);
        frameworkFree(me);
        return nullptr;
    }
    if (frameworkTaskInit(&me->task) == 0) {
        RiCOSMutex_cleanup(&me->mapMutex);
        RiCOSMutex_cleanup(&me->countMutex);
        RiCOSSemaphore_cleanup(&me->waitForDestroy);
        frameworkFree(me->address);
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    frameworkEventInit(&me->acceptNextEvent, evDevAcceptNext_id, nullptr);
    me->acceptNextEvent.deleteAfterDispatch = 0;
    frameworkEventInit(&me->terminateEvent, evDevTerminate_id, nullptr);
    me->terminateEvent.deleteAfterDispatch = 0;
    frameworkMapInit(&me->connections);
    me->fd = fd;
    me->itsCfd = table;
    me->itsCEthS = owner;
    CEthS_incEthSFdsCount(owner);
    CEthS_addEthSFds(owner, fd, me);
    return me;
}

void CEthSFds_Destroy(CEthSFds* me) {
    if (me == nullptr) {
        return;
    }
    CEthSFds_Cleanup(me);
    frameworkFree(me);
}

int CEthSFds_startBehavior(CEthSFds* me) {
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

int CEthSFds_read(void* /*instance*/, AdapterFd /*fd*/, void* /*buffer*/, int /*length*/) {
    return kAdapterError;
}

int CEthSFds_write(void* /*instance*/, AdapterFd /*fd*/, const void* /*data*/, int /*length*/) {
    return kAdapterError;
}

int CEthSFds_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CEthSFds*>(instance);
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CEthSFds_close");
        return kAdapterError;
    }
    if (CEthS_takeForClose(me->itsCEthS, fd, me) == 0) {
        return 0;  // ending already
    }
    return CEthSFds_closeTaken(me, fd);
}

int CEthSFds_closeTaken(CEthSFds* me, AdapterFd fd) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CEthSFds_close");
        return kAdapterError;
    }
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = nullptr;
    me->closeWake = 1;
    bool loopRunning = op->state == 0;
    if (loopRunning) {
        ethWakeSocket(op->fd);  // the thread may block in accept
    }
    frameworkMutexUnlock(&op->mutex);
    if (loopRunning) {
        // it ends on its own thread
        frameworkSendEvent(&me->reactive, &me->terminateEvent, nullptr);
        return 0;
    }
    CEthSFds_Destroy(me);
    return 0;
}

void CEthSFds_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CEthSFds*>(instance);
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr && record->instance != nullptr) {
        record->state = 0;
        if (CEthSFds_startBehavior(me) != 1) {
            record->state = -1;
            adapterPrint("%s: Error: CEthSFds_startBehavior() failed\n", "CEthSFds_afterSetCallback");
        }
    }
    frameworkMutexUnlock(&record->mutex);
}

void CEthSFds_incEthSCcount(CEthSFds* me) {
    frameworkMutexLock(&me->countMutex);
    if (me->ethSCCount == 0 && RiCOSSemaphore_wait(&me->waitForDestroy, 0) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "CEthSFds_incEthSCcount");
    }
    ++me->ethSCCount;
    frameworkMutexUnlock(&me->countMutex);
}

void CEthSFds_decEthSCcount(CEthSFds* me) {
    frameworkMutexLock(&me->countMutex);
    --me->ethSCCount;
    if (me->ethSCCount == 0 && RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "CEthSFds_decEthSCcount");
    }
    frameworkMutexUnlock(&me->countMutex);
}

void CEthSFds_addEthSC(CEthSFds* me, AdapterFd fd, CEthSC* connection) {
    MapLock lock(me);
    frameworkMapAdd(&me->connections, fd, connection);
}

void CEthSFds_removeEthSC(CEthSFds* me, CEthSC* connection) {
    MapLock lock(me);
    frameworkMapRemoveValue(&me->connections, connection);
}

int CEthSFds_takeForClose(CEthSFds* me, AdapterFd fd, CEthSC* connection) {
    MapLock lock(me);
    // only a connection still in the map is alive: compare before touching it
    if (frameworkMapLookUp(&me->connections, fd) != connection || connection->closing != 0) {
        return 0;
    }
    connection->closing = 1;
    return 1;
}
