/*
 * Opens listening TCP sockets and hands each one out as an adapter descriptor. An open reserves
 * the descriptor, creates the listener object, fills the record with its functions and leaves the
 * socket work to CEthS_reOpen, which can also replace the socket of an existing descriptor.
 * Accepting is left to the listener object. The device's registry tracks the listeners, and
 * destruction waits on it until the last one has gone.
 */
#include "adapter/tcp/CEthS.h"

#include <sys/socket.h>

#include <vector>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthSFds.h"
#include "adapter/tcp/EthSocketIo.h"
#include "framework/FrameworkMemory.h"

namespace {

// Leads the registry from its untyped pointer to the listener's closing flag, so taking all
// listeners and closing a single one mark the same field.
int* ethSClosingOf(void* listener) { return &static_cast<CEthSFds*>(listener)->closing; }

}  // namespace

CEthS* CEthS_Create(Cfd* table) {
    auto* me = static_cast<CEthS*>(frameworkAlloc(sizeof(CEthS)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    if (DescriptorRegistry_init(&me->listeners, "Init") == 0) {
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

// Closing only starts the end of a listener whose thread runs, so the registry and the device must
// stay valid until the wait is over.
void CEthS_Destroy(CEthS* me) {
    if (me == nullptr) {
        return;
    }
    for (const auto& taken : DescriptorRegistry_takeAll(&me->listeners, ethSClosingOf)) {
        CEthSFds_closeTaken(static_cast<CEthSFds*>(taken.second), taken.first);
    }
    // listening sockets end on their own threads (after their connections)
    DescriptorRegistry_waitUntilEmpty(&me->listeners, "Cleanup");
    DescriptorRegistry_cleanup(&me->listeners);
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
        // No listener exists to own the descriptor, so it is returned here directly.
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
    // CEthS_reOpen first closes whatever socket the record holds; -1 marks that a new descriptor
    // has none.
    op->fd = -1;
    if (CEthS_reOpen(me, address, fd) == kAdapterError) {
        CEthSFds_close(listener, fd);  // no callback yet: gone at once, socket and descriptor too
        return kAdapterError;
    }
    return fd;
}

// Keeps the adapter descriptor and exchanges only the socket behind it, so the user's number stays
// valid. The address is parsed before the old socket is closed: a malformed text returns -1 and
// leaves that socket untouched.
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
    // Has to be set before bind to take effect. It allows binding a port while old connections on
    // it are still in TIME_WAIT, for example after a restart.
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
        // Reached for an unusable IP text as well as for a failed bind; in the first case the
        // short-circuit skips the bind call.
        adapterPrint("%s: Error: bind() failed\n", "CEthS_reOpen");
        return kAdapterError;
    }
    if (::listen(op->fd, kEthSListenBacklog) != 0) {
        adapterPrint("%s: Error: listen() failed\n", "CEthS_reOpen");
        return kAdapterError;
    }
    // This is the adapter descriptor passed in, not the socket number, which stays in the record.
    return fd;
}

void CEthS_incEthSFdsCount(CEthS* me) { DescriptorRegistry_enter(&me->listeners, "CEthS_incEthSFdsCount"); }

// The listener's last call into the device: after it, a waiting CEthS_Destroy may free the device.
void CEthS_decEthSFdsCount(CEthS* me) { DescriptorRegistry_leave(&me->listeners, "CEthS_decEthSFdsCount"); }

void CEthS_addEthSFds(CEthS* me, AdapterFd fd, CEthSFds* listener) { DescriptorRegistry_add(&me->listeners, fd, listener); }

void CEthS_removeEthSFds(CEthS* me, CEthSFds* listener) { DescriptorRegistry_remove(&me->listeners, listener); }

// Only the caller that gets 1 may go on to end the listener; this keeps a user's close and the
// device's destruction from both doing it.
int CEthS_takeForClose(CEthS* me, AdapterFd fd, CEthSFds* listener) {
    return DescriptorRegistry_takeForClose(&me->listeners, fd, listener, &listener->closing);
}

Cfd* CEthS_getItsCfd(const CEthS* me) { return me == nullptr ? nullptr : me->itsCfd; }
