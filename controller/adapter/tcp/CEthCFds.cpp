/*
 * Runs one TCP connection as an active object that receives on its own thread and feeds the
 * callback stored in the descriptor's record. Setting a callback starts the thread; its loop then
 * sends itself one event per receive until a read returns 0 or less. The record's mutex guards the
 * callback and the loop state, while the device's registry decides which close may end the
 * connection. Cleanup releases socket and descriptor and reports to the device last.
 */
#include "adapter/tcp/CEthCFds.h"

#include <cerrno>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthC.h"
#include "adapter/tcp/EthSocketIo.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"

namespace {

// Only kEthCFdsReading accepts the read event; the terminate event is accepted in every state, so
// a connection whose peer has gone can still be closed.
enum EthCFdsState { kEthCFdsTerminated = 0, kEthCFdsReading = 2, kEthCFdsPeerGone = 3 };

// One receive step: reads at most 256 bytes and hands them (or the peer's
// close, or the receive error) to the callback. Returns the read's result.
int nextRead(CEthCFds* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr || op->read == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "nextRead");
        return -1;
    }
    char chunk[kAdapterReadChunk];
    // Called without the record's mutex, since the receive can block for as long as the peer is
    // silent and a close needs that mutex to clear the callback.
    int length = op->read(op->instance, me->fd, chunk, kAdapterReadChunk);
    if (length < 0 && !ethPeerWentAway(errno)) {
        adapterPrint("%s: Error nothing received\n", "nextRead");
    }
    // Held through the callback: a close on another thread waits for a running delivery, and once
    // it has cleared the callback no further one can start.
    frameworkMutexLock(&op->mutex);
    if (op->callbackFkt == nullptr || op->callbackInstance == nullptr) {
        // a close clears the callback and wakes the receive (length 0): no message then
        if (op->callbackFkt != nullptr || length > 0) {
            adapterPrint("%s: Error: unable to call CallbackFkt\n", "nextRead");
        }
        frameworkMutexUnlock(&op->mutex);
        return length;
    }
    void* block = nullptr;
    int delivered = length;
    if (length > 0) {
        // The callback gets a heap copy because the chunk lives on this stack. A result of 0 or
        // more means it has taken the block over; a negative one leaves it to be freed here. With
        // 600 bytes waiting, it takes at least three steps, for example 256, 256 and 88 bytes,
        // each in its own block.
        block = frameworkAlloc(static_cast<std::size_t>(length));
        if (block == nullptr) {
            adapterPrint("%s: Error: malloc failed\n", "nextRead");
            delivered = 0;
        } else {
            std::memcpy(block, chunk, static_cast<std::size_t>(length));
        }
    }
    if (op->callbackFkt(op->callbackInstance, block, delivered) < 0) {
        adapterPrint("%s: Error: callback return -1\n", "nextRead");
        frameworkFree(block);
    }
    frameworkMutexUnlock(&op->mutex);
    // The length is returned even if the callback refused the block, so a refusal does not stop
    // the loop.
    return length;
}

void sendReadNext(CEthCFds* me) { frameworkSendEvent(&me->reactive, &me->readNextEvent, nullptr); }

int ethCFdsDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CEthCFds*>(owner);
    switch (id) {
    case evDevReadNext_id:
        if (me->rootState != kEthCFdsReading) {
            return eventNotConsumed;
        }
        if (nextRead(me) > 0) {
            // An event instead of a plain loop lets a queued terminate event have its turn between
            // two receives.
            sendReadNext(me);
        } else {
            // peer closed or receive failed: reported once, the loop stops here
            me->rootState = kEthCFdsPeerGone;
        }
        return eventConsumed;
    case evDevTerminate_id:
        me->rootState = kEthCFdsTerminated;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void ethCFdsInitialTransition(void* owner) {
    auto* me = static_cast<CEthCFds*>(owner);
    me->rootState = kEthCFdsReading;
    sendReadNext(me);
}

// Leaves the map before the descriptor is released, so the device no longer lists the connection
// when its number becomes free. The owner is kept in a local variable because the member is
// cleared before the final count.
void CEthCFds_Cleanup(CEthCFds* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    CEthC* owner = me->itsCEthC;
    if (owner != nullptr) {
        CEthC_removeEthCFds(owner, me);
    }
    if (me->fd >= 0) {
        FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
        if (op == nullptr) {
            adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CEthCFds_Cleanup");
        } else {
            ethCloseSocket("CEthCFds_Cleanup", &op->fd);
            if (Cfd_removeFd(me->itsCfd, me->fd) != 0) {
                adapterPrint("%s: Error: Cfd_removeFd failed\n", "CEthCFds_Cleanup");
            }
        }
    }
    me->fd = -1;
    me->itsCEthC = nullptr;
    me->itsCfd = nullptr;
    if (owner != nullptr) {
        CEthC_decEthCFdsCount(owner);  // last: the device's cleanup may go on from here
    }
}

const RiCReactiveVtbl kEthCFdsVtbl =
    frameworkReactiveTable<ethCFdsDispatchEvent, ethCFdsInitialTransition, CEthCFds_Destroy, CEthCFds_Cleanup>;

FileOp* recordOf(CEthCFds* me, AdapterFd fd, const char* who) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", who);
    }
    return op;
}

}  // namespace

CEthCFds* CEthCFds_Create(AdapterFd fd, Cfd* table, CEthC* owner) {
    auto* me = static_cast<CEthCFds*>(frameworkAlloc(sizeof(CEthCFds)));
    if (me == nullptr) {
        return nullptr;
    }
    // Comes before the connection is counted or entered in the map, so a failure up to here needs
    // only the memory freed.
    if (frameworkTaskInit(&me->task) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kEthCFdsVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    frameworkEventInit(&me->readNextEvent, evDevReadNext_id, nullptr);
    // Both events are members of the connection and are not heap blocks of their own, so the
    // framework must not delete them after dispatch. The read event is also sent again for each
    // step.
    me->readNextEvent.deleteAfterDispatch = 0;
    frameworkEventInit(&me->terminateEvent, evDevTerminate_id, nullptr);
    me->terminateEvent.deleteAfterDispatch = 0;
    me->fd = fd;
    me->itsCfd = table;
    me->itsCEthC = owner;
    // Counted before it can be found in the map; cleanup undoes the two in reverse order.
    CEthC_incEthCFdsCount(owner);
    CEthC_addEthCFds(owner, fd, me);
    return me;
}

void CEthCFds_Destroy(CEthCFds* me) { frameworkDestroy(me, CEthCFds_Cleanup); }

// The thread starts only if the default transition was taken, which sets the reading state and
// queues the first read.
int CEthCFds_startBehavior(CEthCFds* me) {
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

int CEthCFds_read(void* instance, AdapterFd fd, void* buffer, int length) {
    FileOp* op = recordOf(static_cast<CEthCFds*>(instance), fd, "CEthCFds_read");
    if (op == nullptr) {
        return kAdapterError;
    }
    // Two numbers are in play: fd is the adapter's descriptor and finds the record, op->fd is the
    // system socket.
    return ethReceive("CEthCFds_read", op->fd, buffer, length);
}

int CEthCFds_write(void* instance, AdapterFd fd, const void* data, int length) {
    FileOp* op = recordOf(static_cast<CEthCFds*>(instance), fd, "CEthCFds_write");
    if (op == nullptr) {
        return kAdapterError;
    }
    return ethSendAll("CEthCFds_write", op->fd, data, length);
}

int CEthCFds_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CEthCFds*>(instance);
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CEthCFds_close");
        return kAdapterError;
    }
    // A result of 0 also covers a connection that has already left the map, so a repeated close
    // reports success.
    if (CEthC_takeForClose(me->itsCEthC, fd, me) == 0) {
        return 0;  // ending already
    }
    return CEthCFds_closeTaken(me, fd);
}

int CEthCFds_closeTaken(CEthCFds* me, AdapterFd fd) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CEthCFds_close");
        return kAdapterError;
    }
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = nullptr;
    // State 0 means the receive thread was started. It is read under the same mutex that
    // CEthCFds_afterSetCallback holds while starting, so a close never sees a half-finished start.
    bool loopRunning = op->state == 0;
    frameworkMutexUnlock(&op->mutex);
    if (loopRunning) {
        // the thread may block in recv: wake it; it ends on its own thread
        ethWakeSocket(op->fd);
        frameworkSendEvent(&me->reactive, &me->terminateEvent, nullptr);
        return 0;
    }
    // No thread was started, so no terminate event would be handled; the connection is destroyed
    // on the caller's thread.
    CEthCFds_Destroy(me);
    return 0;
}

void CEthCFds_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CEthCFds*>(instance);
    // Any state but -1 means the loop was started before. A replaced callback needs no restart,
    // since nextRead looks it up in the record at each step.
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr && record->instance != nullptr) {
        record->state = 0;
        if (CEthCFds_startBehavior(me) != 1) {
            // Back to -1, so that setting a callback again can retry and a close destroys the
            // object directly instead of sending an event to a thread that never started.
            record->state = -1;
            adapterPrint("%s: Error: CEthCFds_startBehavior() failed\n", "CEthCFds_afterSetCallback");
        }
    }
    frameworkMutexUnlock(&record->mutex);
}
