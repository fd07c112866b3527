#include "adapter/tcp/CEthS.h"

#include <sys/socket.h>

#include <vector>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthSFds.h"
#include "adapter/tcp/EthSocketIo.h"
#include "framework/FrameworkMemory.h"

namespace {

struct MapLock {
    explicit MapLock(CEthS* device) : me(device) { frameworkMutexLock(&me->mapMutex); }
    ~MapLock() { frameworkMutexUnlock(&me->mapMutex); }
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;
    CEthS* me;
};

struct OpenListener {
    AdapterFd fd;
    CEthSFds* listener;
};

}  // namespace

CEthS* CEthS_Create(Cfd* table) {
    auto* me = static_cast<CEthS*>(frameworkAlloc(sizeof(CEthS)));
    if (me == nullptr) {
        return nullptr;
    }
    frameworkMapInit(&me->listeners);
    me->ethSFdsCount = 0;
    me->itsCfd = table;
    if (RiCOSSemaphore_init(&me->waitForDestroy, 1, 1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_init() failed\n", "Init");
        frameworkMapCleanup(&me->listeners);
        frameworkFree(me);
        return nullptr;
    }
    if (RiCOSMutex_init(&me->countMutex) == 0 || RiCOSMutex_init(&me->mapMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        RiCOSMutex_cleanup(&me->countMutex);
        RiCOSSemaphore_cleanup(&me->waitForDestroy);
        frameworkMapCleanup(&me->listeners);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CEthS_Destroy(CEthS* me) {
    if (me == nullptr) {
        return;
    }
    std::vector<OpenListener> open;
    {
        MapLock lock(me);
        RiCMapIterator it;
        for (frameworkMapIterFirst(&me->listeners, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
            auto* listener = static_cast<CEthSFds*>(frameworkMapIterValue(&it));
            if (listener->closing == 0) {  // others are ending already
                listener->closing = 1;
                open.push_back(OpenListener{frameworkMapIterKey(&it), listener});
            }
        }
    }
    for (const OpenListener& item : open) {
        CEthSFds_closeTaken(item.listener, item.fd);
    }
    // listening sockets end on their own threads (after their connections)
    if (RiCOSSemaphore_wait(&me->waitForDestroy, -1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "Cleanup");
    }
    if (RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "Cleanup");
    }
    // the last one may still be leaving CEthS_decEthSFdsCount
    frameworkMutexLock(&me->countMutex);
    frameworkMutexUnlock(&me->countMutex);
    RiCOSSemaphore_cleanup(&me->waitForDestroy);
    RiCOSMutex_cleanup(&me->countMutex);
    RiCOSMutex_cleanup(&me->mapMutex);
    frameworkMapCleanup(&me->listeners);
    me->itsCfd = nullptr;
    frameworkFree(me);
}

AdapterFd CEthS_open(CEthS* me, const char* address, int /*callbackFlag*/) {
    AdapterFd fd = Cfd_getNewFd(me->itsCfd);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", "CEthS_open");
        return kAdapterError;
    }
    CEthSFds* listener = CEthSFds_Create(fd, me->itsCfd, address, me);
    if (listener == nullptr) {
        adapterPrint("%s: Error: CEthSFds_Create() failed\n", "CEthS_open");
        Cfd_removeFd(me->itsCfd, fd);
        return kAdapterError;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CEthS_open");
        CEthSFds_Destroy(listener);
        return kAdapterError;
    }
    op->instance = listener;
    op->write = CEthSFds_write;
    op->read = CEthSFds_read;
    op->close = CEthSFds_close;
    op->afterSetCallback = CEthSFds_afterSetCallback;
    op->lseek = nullptr;
    op->getSize = nullptr;
    op->ioctl = nullptr;
    op->fd = -1;
    if (CEthS_reOpen(me, address, fd) == kAdapterError) {
        CEthSFds_close(listener, fd);  // no callback yet: gone at once, socket and descriptor too
        return kAdapterError;
    }
    return fd;
}

AdapterFd CEthS_reOpen(CEthS* me, const char* address, AdapterFd fd) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CEthS_reOpen");
        return kAdapterError;
    }
    EthAddress parsed;
    if (ethParseAddress("CEthS_reOpen", address, &parsed) != 0) {
        return kAdapterError;
    }
    ethCloseSocket("CEthS_reOpen", &op->fd);
    op->fd = ethNewSocket();
    if (op->fd < 0) {
        adapterPrint("%s: Error: socket() failed", "CEthS_reOpen");
        return kAdapterError;
    }
    int reuse = 1;
    if (::setsockopt(op->fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        adapterPrint("%s: Error: setsockopt() failed", "CEthS_reOpen");
        return kAdapterError;
    }
    sockaddr_in local;
    // an IP text that does not convert fails as bind does (this host would
    // bind its stand-in, the broadcast address)
    if (ethSocketAddress(&parsed, &local) == 0 ||
        ::bind(op->fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        adapterPrint("%s: Error: bind() failed\n", "CEthS_reOpen");
        return kAdapterError;
    }
    if (::listen(op->fd, kEthSListenBacklog) != 0) {
        adapterPrint("%s: Error: listen() failed\n", "CEthS_reOpen");
        return kAdapterError;
    }
    return fd;
}

void CEthS_incEthSFdsCount(CEthS* me) {
    frameworkMutexLock(&me->countMutex);
    if (me->ethSFdsCount == 0 && RiCOSSemaphore_wait(&me->waitForDestroy, 0) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "CEthS_incEthSFdsCount");
    }
    ++me->ethSFdsCount;
    frameworkMutexUnlock(&me->countMutex);
}

void CEthS_decEthSFdsCount(CEthS* me) {
    frameworkMutexLock(&me->countMutex);
    --me->ethSFdsCount;
    if (me->ethSFdsCount == 0 && RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "CEthS_decEthSFdsCount");
    }
    frameworkMutexUnlock(&me->countMutex);
}

void CEthS_addEthSFds(CEthS* me, AdapterFd fd, CEthSFds* listener) {
    MapLock lock(me);
    frameworkMapAdd(&me->listeners, fd, listener);
}

void CEthS_removeEthSFds(CEthS* me, CEthSFds* listener) {
    MapLock lock(me);
    frameworkMapRemoveValue(&me->listeners, listener);
}

int CEthS_takeForClose(CEthS* me, AdapterFd fd, CEthSFds* listener) {
    MapLock lock(me);
    // only a listening socket still in the map is alive: compare before touching it
    if (frameworkMapLookUp(&me->listeners, fd) != listener || listener->closing != 0) {
        return 0;
    }
    listener->closing = 1;
    return 1;
}

Cfd* CEthS_getItsCfd(const CEthS* me) { return me == nullptr ? nullptr : me->itsCfd; }
