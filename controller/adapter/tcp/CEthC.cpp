#include "adapter/tcp/CEthC.h"

#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthCFds.h"
#include "adapter/tcp/EthSocketIo.h"
#include "framework/FrameworkMemory.h"

namespace {

struct MapLock {
    explicit MapLock(CEthC* device) : me(device) { frameworkMutexLock(&me->mapMutex); }
    ~MapLock() { frameworkMutexUnlock(&me->mapMutex); }
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;
    CEthC* me;
};

struct OpenConnection {
    AdapterFd fd;
    CEthCFds* connection;
};

// Connects the record's new socket to the parsed address. 0, or -1 after
// the message.
int connectSocket(FileOp* op, const char* address) {
    EthAddress parsed;
    if (ethParseAddress("CEthC_open", address, &parsed) != 0) {
        return kAdapterError;
    }
    op->fd = ethNewSocket();
    if (op->fd < 0) {
        adapterPrint("%s: Error: socket() failed", "CEthC_open");
        return kAdapterError;
    }
    sockaddr_in server;
    if (ethSocketAddress(&parsed, &server) == 0) {
        adapterPrint("%s: Error: inet_addr() failed", "CEthC_open");
        return kAdapterError;
    }
    int result;
    do {
        result = ::connect(op->fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        adapterPrint("%s: Error: connect() failed\n", "CEthC_open");
        return kAdapterError;
    }
    return 0;
}

}  // namespace

CEthC* CEthC_Create(Cfd* table) {
    auto* me = static_cast<CEthC*>(frameworkAlloc(sizeof(CEthC)));
    if (me == nullptr) {
        return nullptr;
    }
    frameworkMapInit(&me->connections);
    me->ethCFdsCount = 0;
    me->itsCfd = table;
    if (RiCOSSemaphore_init(&me->waitForDestroy, 1, 1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_init() failed\n", "Init");
        frameworkMapCleanup(&me->connections);
        frameworkFree(me);
        return nullptr;
    }
    if (RiCOSMutex_init(&me->countMutex) == 0 || RiCOSMutex_init(&me->mapMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        RiCOSMutex_cleanup(&me->countMutex);
        RiCOSSemaphore_cleanup(&me->waitForDestroy);
        frameworkMapCleanup(&me->connections);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CEthC_Destroy(CEthC* me) {
    if (me == nullptr) {
        return;
    }
    std::vector<OpenConnection> open;
    {
        MapLock lock(me);
        RiCMapIterator it;
        for (frameworkMapIterFirst(&me->connections, &it); !frameworkMapIterAtEnd(&it);
             frameworkMapIterNext(&it)) {
            auto* connection = static_cast<CEthCFds*>(frameworkMapIterValue(&it));
            if (connection->closing == 0) {  // others are ending already
                connection->closing = 1;
                open.push_back(OpenConnection{frameworkMapIterKey(&it), connection});
            }
        }
    }
    for (const OpenConnection& item : open) {
        CEthCFds_closeTaken(item.connection, item.fd);
    }
    // connections end on their own threads; wait for the last one
    if (RiCOSSemaphore_wait(&me->waitForDestroy, -1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "Cleanup");
    }
    if (RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "Cleanup");
    }
    // the last connection may still be leaving CEthC_decEthCFdsCount
    frameworkMutexLock(&me->countMutex);
    frameworkMutexUnlock(&me->countMutex);
    RiCOSSemaphore_cleanup(&me->waitForDestroy);
    RiCOSMutex_cleanup(&me->countMutex);
    RiCOSMutex_cleanup(&me->mapMutex);
    frameworkMapCleanup(&me->connections);
    me->itsCfd = nullptr;
    frameworkFree(me);
}

AdapterFd CEthC_open(CEthC* me, const char* address, int /*callbackFlag*/) {
    AdapterFd fd = Cfd_getNewFd(me->itsCfd);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", "CEthC_open");
        return kAdapterError;
    }
    CEthCFds* connection = CEthCFds_Create(fd, me->itsCfd, me);
    if (connection == nullptr) {
        adapterPrint("%s: Error: CEthCFds_Create() failed\n", "CEthC_open");
        Cfd_removeFd(me->itsCfd, fd);
        return kAdapterError;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CEthC_open");
        CEthCFds_Destroy(connection);
        return kAdapterError;
    }
    op->instance = connection;
    op->write = CEthCFds_write;
    op->read = CEthCFds_read;
    op->close = CEthCFds_close;
    op->afterSetCallback = CEthCFds_afterSetCallback;
    op->lseek = nullptr;
    op->getSize = nullptr;
    op->ioctl = nullptr;
    op->fd = -1;
    if (connectSocket(op, address) != 0) {
        CEthCFds_close(connection, fd);  // no callback yet: gone at once, socket and descriptor too
        return kAdapterError;
    }
    return fd;
}

void CEthC_incEthCFdsCount(CEthC* me) {
    frameworkMutexLock(&me->countMutex);
    if (me->ethCFdsCount == 0 && RiCOSSemaphore_wait(&me->waitForDestroy, 0) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "CEthC_incEthCFdsCount");
    }
    ++me->ethCFdsCount;
    frameworkMutexUnlock(&me->countMutex);
}

void CEthC_decEthCFdsCount(CEthC* me) {
    frameworkMutexLock(&me->countMutex);
    --me->ethCFdsCount;
    if (me->ethCFdsCount == 0 && RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "CEthC_decEthCFdsCount");
    }
    frameworkMutexUnlock(&me->countMutex);
}

void CEthC_addEthCFds(CEthC* me, AdapterFd fd, CEthCFds* connection) {
    MapLock lock(me);
    frameworkMapAdd(&me->connections, fd, connection);
}

void CEthC_removeEthCFds(CEthC* me, CEthCFds* connection) {
    MapLock lock(me);
    frameworkMapRemoveValue(&me->connections, connection);
}

int CEthC_takeForClose(CEthC* me, AdapterFd fd, CEthCFds* connection) {
    MapLock lock(me);
    // only a connection still in the map is alive: compare before touching it
    if (frameworkMapLookUp(&me->connections, fd) != connection || connection->closing != 0) {
        return 0;
    }
    connection->closing = 1;
    return 1;
}

Cfd* CEthC_getItsCfd(const CEthC* me) { return me == nullptr ? nullptr : me->itsCfd; }
