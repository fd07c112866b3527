/*
 * Opens outgoing TCP connections and hands each one out as an adapter descriptor. An open reserves
 * the descriptor, creates the connection object for it, fills the descriptor's record with that
 * object's functions and then connects the socket kept in the record. The device's registry holds
 * the connections and their count; a connection leaves it during its own cleanup, and the device's
 * destruction waits for that.
 */
#include "adapter/tcp/CEthC.h"

#include <sys/socket.h>

#include <cerrno>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthCFds.h"
#include "adapter/tcp/EthSocketIo.h"
#include "framework/FrameworkMemory.h"

namespace {

// Leads the registry from its untyped pointer to the connection's closing flag, the same flag a
// single close uses.
int* ethCClosingOf(void* connection) { return &static_cast<CEthCFds*>(connection)->closing; }

// Connects the record's new socket to the parsed address. 0, or -1 after
// the message.
int connectSocket(FileOp* op, const char* address) {
    EthAddress parsed;
    if (ethParseAddress("CEthC_open", address, &parsed) != 0) {
        return kAdapterError;
    }
    // Stored in the record at once: when a later step fails, the close in CEthC_open finds the
    // socket there, so the error returns below need not close it.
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
    me->itsCfd = table;
    if (DescriptorRegistry_init(&me->connections, "Init") == 0) {
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

// The registry has to outlive the wait, because an ending connection still removes itself and
// counts itself out through it. Freeing the device earlier would leave those threads with a
// dangling owner.
void CEthC_Destroy(CEthC* me) {
    if (me == nullptr) {
        return;
    }
    for (const auto& taken : DescriptorRegistry_takeAll(&me->connections, ethCClosingOf)) {
        CEthCFds_closeTaken(static_cast<CEthCFds*>(taken.second), taken.first);
    }
    // connections end on their own threads; wait for the last one
    DescriptorRegistry_waitUntilEmpty(&me->connections, "Cleanup");
    DescriptorRegistry_cleanup(&me->connections);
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
        // Without a connection object nobody owns the descriptor, so it is given back here. Once
        // the object exists, its cleanup releases the descriptor.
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
    // Set before connecting: an address that fails to parse leaves -1 here, so the close below
    // does not take a leftover number for a socket.
    op->fd = -1;
    if (connectSocket(op, address) != 0) {
        CEthCFds_close(connection, fd);  // no callback yet: gone at once, socket and descriptor too
        return kAdapterError;
    }
    return fd;
}

void CEthC_incEthCFdsCount(CEthC* me) { DescriptorRegistry_enter(&me->connections, "CEthC_incEthCFdsCount"); }

void CEthC_decEthCFdsCount(CEthC* me) { DescriptorRegistry_leave(&me->connections, "CEthC_decEthCFdsCount"); }

void CEthC_addEthCFds(CEthC* me, AdapterFd fd, CEthCFds* connection) {
    DescriptorRegistry_add(&me->connections, fd, connection);
}

void CEthC_removeEthCFds(CEthC* me, CEthCFds* connection) { DescriptorRegistry_remove(&me->connections, connection); }

// The flag decides between competing closes: the first gets 1 and ends the connection, a later one
// gets 0 and leaves it alone.
int CEthC_takeForClose(CEthC* me, AdapterFd fd, CEthCFds* connection) {
    return DescriptorRegistry_takeForClose(&me->connections, fd, connection, &connection->closing);
}

Cfd* CEthC_getItsCfd(const CEthC* me) { return me == nullptr ? nullptr : me->itsCfd; }
