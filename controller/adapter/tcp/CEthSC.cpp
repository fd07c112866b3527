#include "adapter/tcp/CEthSC.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthSFds.h"
#include "adapter/tcp/EthSocketIo.h"
#include "base/ModelEvents.h"

namespace {

enum EthSCState { kStateTerminated = 0, kStateWaiting = 2, kStateReading = 3 };

// The connection whose callback this thread is running (compared, never
// dereferenced): a close from inside that callback must not wait for the
// connection's end, which comes after the callback.
thread_local const CEthSC* tl_deliveringFor = nullptr;

int deliver(CEthSC* me, FileOp* op, void* data, int length) {
    tl_deliveringFor = me;
    const int result = op->callbackFkt(op->callbackInstance, data, length);
    tl_deliveringFor = nullptr;
    return result;
}

// One receive step: reads at most 256 bytes and hands them (or the peer's
// close, or the receive error) to the callback. Returns the received
// length, or 0 / -1 when the loop has to stop.
int nextRead(CEthSC* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "nextRead");
        return -1;
    }
    char chunk[kAdapterReadChunk];
    int length = CEthSC_read(me, me->fd, chunk, kAdapterReadChunk);
    frameworkMutexLock(&op->mutex);
    if (op->callbackFkt == nullptr || op->callbackInstance == nullptr) {
        // a close clears the callback and wakes the receive (length 0): no message then
        if (op->callbackFkt != nullptr || length > 0) {
            adapterPrint("%s: Error: unable to call CallbackFkt\n", "nextRead");
        }
        frameworkMutexUnlock(&op->mutex);
        return -1;
    }
    if (length <= 0) {
        if (length < 0) {
            adapterPrint("%s: Error nothing received\n", "nextRead");
        }
        me->endReported = 1;
        deliver(me, op, nullptr, length);
        frameworkMutexUnlock(&op->mutex);
        return length;
    }
    void* block = frameworkAlloc(static_cast<std::size_t>(length));
    if (block == nullptr) {
        adapterPrint("%s: Error: malloc failed\n", "nextRead");
        frameworkMutexUnlock(&op->mutex);
        return -1;
    }
    std::memcpy(block, chunk, static_cast<std::size_t>(length));
    if (deliver(me, op, block, length) < 0) {
        adapterPrint("%s: Error: callback return -1\n", "nextRead");
        frameworkFree(block);
    }
    frameworkMutexUnlock(&op->mutex);
    return length;
}

void sendReadNext(CEthSC* me) { frameworkSendEvent(&me->reactive, &me->readNextEvent, nullptr); }

int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CEthSC*>(owner);
    switch (id) {
    case evDevCallbackSet_id:
        if (me->rootState != kStateWaiting) {
            return eventNotConsumed;
        }
        me->rootState = kStateReading;
        sendReadNext(me);
        return eventConsumed;
    case evDevReadNext_id:
        if (me->rootState != kStateReading) {
            return eventNotConsumed;
        }
        if (nextRead(me) > 0) {
            sendReadNext(me);
        }  // else: closed, failed or reported once; the loop stops here
        return eventConsumed;
    case evDevTerminate_id:
        me->rootState = kStateTerminated;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void initialTransition(void* owner) { static_cast<CEthSC*>(owner)->rootState = kStateWaiting; }

void CEthSC_Cleanup(CEthSC* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    CEthSFds* listener = me->itsCEthSFds;
    if (listener != nullptr) {
        CEthSFds_removeEthSC(listener, me);
    }
    if (me->fd >= 0) {
        FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
        if (op == nullptr) {
            adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "Cleanup");
        } else {
            ethWakeSocket(op->fd);  // a synchronous reader in another thread returns
            ethCloseSocket("Cleanup", &op->fd);
            if (Cfd_removeFd(me->itsCfd, me->fd) != 0) {
                adapterPrint("%s: Error: Cfd_removeFd failed\n", "Cleanup");
            }
        }
    }
    me->fd = -1;
    me->itsCEthSFds = nullptr;
    me->itsCfd = nullptr;
    if (listener != nullptr) {
        CEthSFds_decEthSCcount(listener);  // last: the listener's cleanup may go on from here
    }
}

void destroyOwner(void* owner) { CEthSC_Destroy(static_cast<CEthSC*>(owner)); }
void cleanupOwner(void* owner) { CEthSC_Cleanup(static_cast<CEthSC*>(owner)); }

const RiCReactiveVtbl kVtbl = {dispatchEvent, initialTransition, destroyOwner, cleanupOwner, frameworkFree};

// Longest wait of a close for a connection that is ending already.
constexpr long kEndWaitMs = 5000;

// Clears the callback, wakes the receive and lets the connection end in its
// own thread (or destroys it at once when the thread never ran). With
// reportEnd, the user first hears of the end unless it heard already.
int endTaken(CEthSC* me, AdapterFd fd, bool reportEnd) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CEthSC_close");
        return kAdapterError;
    }
    frameworkMutexLock(&op->mutex);
    if (reportEnd && me->endReported == 0 && op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
        me->endReported = 1;
        deliver(me, op, nullptr, kAdapterError);
    }
    op->callbackFkt = nullptr;
    frameworkMutexUnlock(&op->mutex);
    if (me->reactive.behaviorStarted) {
        // the thread may block in recv: wake it; it ends on its own thread
        ethWakeSocket(op->fd);
        frameworkSendEvent(&me->reactive, &me->terminateEvent, nullptr);
        return 0;
    }
    CEthSC_Destroy(me);
    return 0;
}

// A close that finds the connection ending already waits until its record
// is gone (the connection's last step), which is after its last callback.
// Not from inside the connection's callback: that would wait for itself.
void waitUntilEnded(Cfd* table, AdapterFd fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    while (Cfd_getFileOp(table, fd) != nullptr) {
        if (std::chrono::steady_clock::now() >= deadline) {
            adapterPrint("%s: Error: connection did not end\n", "CEthSC_close");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FileOp* recordOf(CEthSC* me, AdapterFd fd, const char* who) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", who);
    }
    return op;
}

}  // namespace

CEthSC* CEthSC_Create(Cfd* table, int acceptedSocket, CEthSFds* listener) {
    auto* me = static_cast<CEthSC*>(frameworkAlloc(sizeof(CEthSC)));
    if (me == nullptr) {
        return nullptr;
    }
    me->fd = -1;
    if (frameworkTaskInit(&me->task) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    frameworkEventInit(&me->readNextEvent, evDevReadNext_id, nullptr);
    me->readNextEvent.deleteAfterDispatch = 0;
    frameworkEventInit(&me->terminateEvent, evDevTerminate_id, nullptr);
    me->terminateEvent.deleteAfterDispatch = 0;
    me->itsCfd = table;
    me->itsCEthSFds = listener;
    CEthSFds_incEthSCcount(listener);
    AdapterFd fd = Cfd_getNewFd(table);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd failed\n", "Init");
        CEthSC_Destroy(me);
        return nullptr;
    }
    FileOp* op = Cfd_getFileOp(table, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "Init");
        Cfd_removeFd(table, fd);
        CEthSC_Destroy(me);
        return nullptr;
    }
    me->fd = fd;
    op->instance = me;
    op->write = CEthSC_write;
    op->read = CEthSC_read;
    op->close = CEthSC_close;
    op->afterSetCallback = CEthSC_afterSetCallback;
    op->lseek = nullptr;
    op->getSize = nullptr;
    op->ioctl = nullptr;
    op->callbackFkt = nullptr;
    op->callbackInstance = nullptr;
    op->fd = acceptedSocket;
    return me;
}

void CEthSC_Destroy(CEthSC* me) {
    if (me == nullptr) {
        return;
    }
    CEthSC_Cleanup(me);
    frameworkFree(me);
}

int CEthSC_startBehavior(CEthSC* me) {
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

int CEthSC_read(void* instance, AdapterFd fd, void* buffer, int length) {
    FileOp* op = recordOf(static_cast<CEthSC*>(instance), fd, "CEthSC_read");
    if (op == nullptr) {
        return kAdapterError;
    }
    return ethReceive("CEthSC_read", op->fd, buffer, length);
}

int CEthSC_write(void* instance, AdapterFd fd, const void* data, int length) {
    FileOp* op = recordOf(static_cast<CEthSC*>(instance), fd, "CEthSC_write");
    if (op == nullptr) {
        return kAdapterError;
    }
    return ethSendAll("CEthSC_write", op->fd, data, length);
}

int CEthSC_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CEthSC*>(instance);
    Cfd* table = me->itsCfd;
    if (Cfd_getFileOp(table, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CEthSC_close");
        return kAdapterError;
    }
    const bool ownThread = tl_deliveringFor == me;
    if (CEthSFds_takeForClose(me->itsCEthSFds, fd, me) == 0) {
        // ending already; `me` may be gone any moment: only the table is used
        if (!ownThread) {
            waitUntilEnded(table, fd);
        }
        return 0;
    }
    return endTaken(me, fd, false);
}

int CEthSC_closeTaken(CEthSC* me, AdapterFd fd) { return endTaken(me, fd, true); }

void CEthSC_closeRefused(CEthSC* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op != nullptr) {
        frameworkMutexLock(&op->mutex);
        op->callbackFkt = nullptr;
        frameworkMutexUnlock(&op->mutex);
        ethWakeSocket(op->fd);
    }
    CEthSC_Destroy(me);  // joins its thread, which has nothing to wait for
}

void CEthSC_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CEthSC*>(instance);
    frameworkMutexLock(&record->mutex);
    bool set = record->callbackFkt != nullptr;
    frameworkMutexUnlock(&record->mutex);
    if (set) {
        evDevCallbackSet* event = evDevCallbackSet_Create();
        frameworkSendEvent(&me->reactive, event == nullptr ? nullptr : &event->ric_event, nullptr);
    }
}

AdapterFd CEthSC_getFd(const CEthSC* me) { return me == nullptr ? -1 : me->fd; }
