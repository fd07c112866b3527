/*
 * Accepts TCP clients on a listening socket in the object's own thread, as a chain of events
 * rather than a plain loop. Setting a callback on the descriptor starts the thread; a step accepts
 * a client, wraps it in a connection object, offers it to the callback and queues the next step or
 * a pause. A close clears the callback, shuts the socket down and sends the terminate event, which
 * leads to cleanup. Closer and loop meet in the descriptor's record, whose mutex guards callback
 * and closeWake. Cleanup waits for the connections before it lets go of the socket and the device.
 */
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
#include "framework/FrameworkActiveObject.h"

namespace {

enum EthSFdsState { kEthSFdsTerminated = 0, kEthSFdsAccepting = 2 };
constexpr int kBackOffTimeoutId = 1;

// What the accept loop does after one step.
enum AcceptOutcome {
    kAcceptNext,     // go on at once
    kAcceptBackOff,  // go on after kEthSAcceptBackOffMs
    kAcceptStop,     // a close woke the accept: the terminate event follows
};

// Lets the registry reach the closing flag of a connection that it holds as a plain pointer, so
// that taking a connection also marks it.
int* ethSFdsClosingOf(void* connection) { return &static_cast<CEthSC*>(connection)->closing; }

// Tells a close's shutdown apart from a broken socket: both can make accept fail with EINVAL, and
// without this test the loop would re-create a socket that is being closed.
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
        // A close may have come since wokenByClose looked. If it did, the socket stays as it is;
        // if it comes later, it waits for the mutex and then wakes whatever socket the record
        // holds by then.
        if (me->closeWake == 0) {
            CEthS_reOpen(me->itsCEthS, me->address, me->fd);
        }
        frameworkMutexUnlock(&op->mutex);
        // The pause also follows a re-creation, so a socket that keeps failing is retried at
        // intervals and not in a busy loop.
        return kAcceptBackOff;
    default:  // no descriptors or memory left, network errors: they pass
        // A client that could not be accepted for want of descriptors stays in the queue, so an
        // immediate retry would fail again at once and spin.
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
    // Blocks without the record's mutex, which a close needs in order to wake it. The flag is
    // given here because an accepted socket does not inherit close-on-exec from the listening one.
    int accepted = ::accept4(op->fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (accepted < 0) {
        // Saved first, because the mutex calls and the printing below may change errno.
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
    // Starts as a refusal: without a record or a callback nobody learns of the connection, so it
    // is ended below just as if the callback had returned a negative value.
    int result = -1;
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "nextConnection");
    } else {
        // The callback runs under the mutex that closeTaken needs to clear it, so a close from
        // another thread waits for an offer under way and no offer follows it.
        frameworkMutexLock(&op->mutex);
        if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
            result = op->callbackFkt(op->callbackInstance, &peer, connectionFd);
        }
        frameworkMutexUnlock(&op->mutex);
    }
    // A refused connection may already have been taken by another close. Only the caller that gets
    // 1 here may end it; with 0 the other one does, and the pointer must not be used further.
    if (result < 0 && CEthSFds_takeForClose(me, connectionFd, connection) == 1) {
        CEthSC_closeRefused(connection);
    }
    return kAcceptNext;
}

void sendAcceptNext(CEthSFds* me) { frameworkSendEvent(&me->reactive, &me->acceptNextEvent, nullptr); }

// Does one step and returns to the event queue, which gives a terminate event its turn between two
// accepts. After kAcceptStop nothing is queued, so the thread just waits for that event.
void acceptStep(CEthSFds* me) {
    switch (nextConnection(me)) {
    case kAcceptNext:
        sendAcceptNext(me);
        break;
    case kAcceptBackOff:
        // A timer instead of a sleep keeps the thread able to handle a terminate event during the
        // pause.
        frameworkScheduleTimeout(&me->task, kEthSAcceptBackOffMs, kBackOffTimeoutId, &me->reactive);
        break;
    case kAcceptStop:
        break;
    }
}

// Steps run only in the accepting state, so an accept event or timeout that is still pending after
// termination is turned down and cannot touch the socket again.
int ethSFdsDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CEthSFds*>(owner);
    switch (id) {
    case evDevAcceptNext_id:
        if (me->rootState != kEthSFdsAccepting) {
            return eventNotConsumed;
        }
        acceptStep(me);
        return eventConsumed;
    case RiC_TIMEOUT_EVENT_ID:
        if (me->rootState != kEthSFdsAccepting || frameworkCurrentTimeoutId(&me->reactive) != kBackOffTimeoutId) {
            return eventNotConsumed;
        }
        acceptStep(me);
        return eventConsumed;
    case evDevTerminate_id:
        me->rootState = kEthSFdsTerminated;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

// Queues the first step instead of accepting here, since this runs in the thread that sets the
// callback and accept would block it.
void ethSFdsInitialTransition(void* owner) {
    auto* me = static_cast<CEthSFds*>(owner);
    me->rootState = kEthSFdsAccepting;
    sendAcceptNext(me);
}

// The order matters: connections leave the map and count themselves out on their own threads, so
// the registry and this object must outlive them.
void CEthSFds_Cleanup(CEthSFds* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    // Taking marks the connections as closing, so a later takeForClose for one of them gets 0 and
    // it is not ended twice.
    for (const auto& taken : DescriptorRegistry_takeAll(&me->connections, ethSFdsClosingOf)) {
        CEthSC_closeTaken(static_cast<CEthSC*>(taken.second), taken.first);
    }
    // connections end on their own threads; wait for the last one
    DescriptorRegistry_waitUntilEmpty(&me->connections, "CEthSFds_Cleanup");
    // Kept in a local because the field is cleared before the final count-out.
    CEthS* owner = me->itsCEthS;
    if (owner != nullptr) {
        CEthS_removeEthSFds(owner, me);
    }
    if (me->fd >= 0) {
        FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
        if (op == nullptr) {
            adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CEthSFds_Cleanup");
        } else {
            // The socket number lives in the record, so it is closed before the record is
            // released.
            ethCloseSocket("CEthSFds_Cleanup", &op->fd);
            if (Cfd_removeFd(me->itsCfd, me->fd) != 0) {
                adapterPrint("%s: Error: Cfd_removeFd failed\n", "CEthSFds_Cleanup");
            }
        }
    }
    me->fd = -1;
    frameworkFree(me->address);
    me->address = nullptr;
    DescriptorRegistry_cleanup(&me->connections);
    me->itsCEthS = nullptr;
    me->itsCfd = nullptr;
    if (owner != nullptr) {
        CEthS_decEthSFdsCount(owner);  // last: the device's cleanup may go on from here
    }
}

const RiCReactiveVtbl kEthSFdsVtbl =
    frameworkReactiveTable<ethSFdsDispatchEvent, ethSFdsInitialTransition, CEthSFds_Destroy, CEthSFds_Cleanup>;

}  // namespace

// What can fail comes first, and each failure undoes the earlier steps. The object enters the
// device's count and map only when complete. On null the descriptor and its socket are left to the
// caller.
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
    if (DescriptorRegistry_init(&me->connections, "CEthSFds_Init") == 0) {
        frameworkFree(me->address);
        frameworkFree(me);
        return nullptr;
    }
    if (frameworkTaskInit(&me->task) == 0) {
        DescriptorRegistry_cleanup(&me->connections);
        frameworkFree(me->address);
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kEthSFdsVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    frameworkEventInit(&me->acceptNextEvent, evDevAcceptNext_id, nullptr);
    // Both events are members of the object and are sent from there, so the framework must not
    // free them after dispatch.
    me->acceptNextEvent.deleteAfterDispatch = 0;
    frameworkEventInit(&me->terminateEvent, evDevTerminate_id, nullptr);
    me->terminateEvent.deleteAfterDispatch = 0;
    me->fd = fd;
    me->itsCfd = table;
    me->itsCEthS = owner;
    CEthS_incEthSFdsCount(owner);
    CEthS_addEthSFds(owner, fd, me);
    return me;
}

void CEthSFds_Destroy(CEthSFds* me) { frameworkDestroy(me, CEthSFds_Cleanup); }

// The thread starts only after the initial transition succeeded; any other result is handed back
// with no thread running.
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
    // A repeated close, or one that lost to the device's own, counts as success and leaves the
    // work to the first.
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
    // Set before the shutdown and under the same mutex, so the thread that wakes finds it.
    me->closeWake = 1;
    bool loopRunning = op->state == 0;
    if (loopRunning) {
        ethWakeSocket(op->fd);  // the thread may block in accept
    }
    frameworkMutexUnlock(&op->mutex);
    // Decided after unlocking, because destroying the object releases the record that holds the
    // mutex. With the loop running the object is still valid here: its thread goes on until it
    // gets the event.
    if (loopRunning) {
        // it ends on its own thread
        frameworkSendEvent(&me->reactive, &me->terminateEvent, nullptr);
        return 0;
    }
    // No thread was started (state -1), so nobody would handle the event and the caller destroys
    // the object itself.
    CEthSFds_Destroy(me);
    return 0;
}

// Acts only in state -1, so replacing the callback of a running loop does not start it twice.
void CEthSFds_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CEthSFds*>(instance);
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr && record->instance != nullptr) {
        // A close reads this state to choose between event and direct destruction. It goes back to
        // -1 when the start fails, so a later callback can try again and a close still frees the
        // object.
        record->state = 0;
        if (CEthSFds_startBehavior(me) != 1) {
            record->state = -1;
            adapterPrint("%s: Error: CEthSFds_startBehavior() failed\n", "CEthSFds_afterSetCallback");
        }
    }
    frameworkMutexUnlock(&record->mutex);
}

void CEthSFds_incEthSCcount(CEthSFds* me) { DescriptorRegistry_enter(&me->connections, "CEthSFds_incEthSCcount"); }

void CEthSFds_decEthSCcount(CEthSFds* me) { DescriptorRegistry_leave(&me->connections, "CEthSFds_decEthSCcount"); }

void CEthSFds_addEthSC(CEthSFds* me, AdapterFd fd, CEthSC* connection) {
    DescriptorRegistry_add(&me->connections, fd, connection);
}

void CEthSFds_removeEthSC(CEthSFds* me, CEthSC* connection) { DescriptorRegistry_remove(&me->connections, connection); }

// Lookup and marking are one step under the map mutex, so of several closers one gets 1.
int CEthSFds_takeForClose(CEthSFds* me, AdapterFd fd, CEthSC* connection) {
    return DescriptorRegistry_takeForClose(&me->connections, fd, connection, &connection->closing);
}
