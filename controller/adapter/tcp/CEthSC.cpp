#include "adapter/tcp/CEthSC.h"

#include <cerrno>

#include "adapter/core/AdapterPrint.h"
#include "adapter/tcp/CEthSFds.h"
#include "adapter/tcp/EthSocketIo.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"

namespace {

enum EthSCState { kEthSCTerminated = 0, kEthSCWaiting = 2, kEthSCReading = 3 };

// The connection whose callback this thread is running (compared, never
// dereferenced): that thread holds the record's mutex, so a close from
// inside the callback must not take it again.
thread_local const CEthSC* tl_deliveringFor = nullptr;

FileOp* recordOf(CEthSC* me) { return CfdList_getFileOp(me->itsRecord); }

int deliver(CEthSC* me, FileOp* op, void* data, int length) {
    tl_deliveringFor = me;
    const int result = op->callbackFkt(op->callbackInstance, data, length);
    tl_deliveringFor = nullptr;
    return result;
}

// The record's mutex, unless this thread holds it already (a close from
// inside the connection's callback).
class RecordLock {
public:
    RecordLock(CEthSC* me, FileOp* op) : op_(tl_deliveringFor == me ? nullptr : op) {
        if (op_ != nullptr) {
            frameworkMutexLock(&op_->mutex);
        }
    }
    ~RecordLock() {
        if (op_ != nullptr) {
            frameworkMutexUnlock(&op_->mutex);
        }
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    FileOp* op_;
};

// One receive step: reads at most 256 bytes and hands them (or the peer's
// close, or the receive error) to the callback. Returns the received
// length, or 0 / -1 when the loop has to stop.
int nextRead(CEthSC* me) {
    FileOp* op = recordOf(me);
    // received straight into the block the callback takes over
    void* block = frameworkAlloc(kAdapterReadChunk);
    if (block == nullptr) {
        adapterPrint("%s: Error: malloc failed\n", "nextRead");
        return -1;
    }
    int length = ethReceive("CEthSC_read", op->fd, block, kAdapterReadChunk);
    const bool peerWentAway = length < 0 && ethPeerWentAway(errno);
    if (length <= 0) {
        frameworkFree(block);
        block = nullptr;
    }
    frameworkMutexLock(&op->mutex);
    if (op->callbackFkt == nullptr || op->callbackInstance == nullptr) {
        // a close clears the callback and wakes the receive (length 0): no message then
        if (op->callbackFkt != nullptr || length > 0) {
            adapterPrint("%s: Error: unable to call CallbackFkt\n", "nextRead");
        }
        frameworkMutexUnlock(&op->mutex);
        frameworkFree(block);
        return -1;
    }
    if (length <= 0) {
        if (length < 0 && !peerWentAway) {
            adapterPrint("%s: Error nothing received\n", "nextRead");
        }
        me->endReported = 1;
        deliver(me, op, nullptr, length);
        frameworkMutexUnlock(&op->mutex);
        return length;
    }
    if (deliver(me, op, block, length) < 0) {
        adapterPrint("%s: Error: callback return -1\n", "nextRead");
        frameworkFree(block);
    }
    frameworkMutexUnlock(&op->mutex);
    return length;
}

void sendReadNext(CEthSC* me) { frameworkSendEvent(&me->reactive, &me->readNextEvent, nullptr); }

// The receive loop, in one step of the connection's thread: nothing else is
// sent to a reading connection but its terminate, which a close sends after
// clearing the callback and waking the receive, so the loop has ended by
// then.
void readLoop(CEthSC* me) {
    while (nextRead(me) > 0) {
    }  // closed, failed or reported once: the loop stops here
}

int ethSCDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CEthSC*>(owner);
    switch (id) {
    case evDevCallbackSet_id:
        if (me->rootState != kEthSCWaiting) {
            return eventNotConsumed;
        }
        me->rootState = kEthSCReading;
        sendReadNext(me);
        return eventConsumed;
    case evDevReadNext_id:
        if (me->rootState != kEthSCReading) {
            return eventNotConsumed;
        }
        readLoop(me);
        return eventConsumed;
    case evDevTerminate_id:
        me->rootState = kEthSCTerminated;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void ethSCInitialTransition(void* owner) { static_cast<CEthSC*>(owner)->rootState = kEthSCWaiting; }

// The last step of a connection: closes the socket and frees the record
// (taken out of the table before) and the object.
void freeConnection(CEthSC* me) {
    if (me->itsRecord != nullptr) {
        ethCloseSocket("Cleanup", &me->itsRecord->fileOp.fd);
        CfdList_Destroy(me->itsRecord);
    }
    frameworkFree(me);
}

// The end of the connection's thread side (in its own thread after the
// terminate event, or in the caller's when the thread never ran): the
// receive is over, the peer sees the end, the listener is left. The object
// goes with it when its user has closed it already; else the user's close
// frees it.
void endConnection(CEthSC* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    FileOp* op = recordOf(me);
    if (op != nullptr) {
        ethWakeSocket(op->fd);  // the socket itself stays open while the descriptor is the user's
    }
    CEthSFds* listener = me->itsCEthSFds;
    if (listener != nullptr) {
        CEthSFds_removeEthSC(listener, me);
    }
    bool userClosed = true;
    if (op != nullptr) {
        frameworkMutexLock(&op->mutex);
        me->threadEnded = 1;
        userClosed = me->userClosed != 0;
        frameworkMutexUnlock(&op->mutex);
    }
    // from here on, with the descriptor still the user's, its close may free `me`
    if (userClosed) {
        freeConnection(me);
    }
    if (listener != nullptr) {
        CEthSFds_decEthSCcount(listener);  // last: the listener's cleanup may go on from here
    }
}

const RiCReactiveVtbl kEthSCVtbl =
    frameworkReactiveTable<ethSCDispatchEvent, ethSCInitialTransition, endConnection, endConnection>;

// Clears the callback, wakes the receive and lets the connection end in its
// own thread (or ends it here when the thread never ran). With reportEnd,
// the user first hears of the end unless it heard already.
int endTaken(CEthSC* me, bool reportEnd) {
    FileOp* op = recordOf(me);
    {
        RecordLock lock(me, op);
        if (reportEnd && me->endReported == 0 && op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
            me->endReported = 1;
            deliver(me, op, nullptr, kAdapterError);
        }
        op->callbackFkt = nullptr;
    }
    if (me->reactive.behaviorStarted) {
        // the thread may block in recv: wake it; it ends on its own thread
        ethWakeSocket(op->fd);
        frameworkSendEvent(&me->reactive, &me->terminateEvent, nullptr);
        return 0;
    }
    endConnection(me);
    return 0;
}

// The table lets an ended connection go after the device is gone.
void releaseEnded(void* instance, FileOp* record) {
    auto* me = static_cast<CEthSC*>(instance);
    frameworkMutexLock(&record->mutex);
    const bool ended = me->threadEnded != 0;
    frameworkMutexUnlock(&record->mutex);
    if (ended) {
        ethCloseSocket("Cleanup", &record->fd);
        me->itsRecord = nullptr;  // the table destroys it
        frameworkFree(me);
    }
}

}  // namespace

CEthSC* CEthSC_Create(Cfd* table, int acceptedSocket, CEthSFds* listener) {
    auto* me = static_cast<CEthSC*>(frameworkAlloc(sizeof(CEthSC)));
    if (me == nullptr) {
        return nullptr;
    }
    me->fd = -1;
    me->itsRecord = nullptr;
    me->userClosed = 0;
    me->threadEnded = 0;
    if (frameworkTaskInit(&me->task) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kEthSCVtbl);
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
    me->itsRecord = reinterpret_cast<CfdList*>(op);  // the record is the list's only member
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
    op->release = releaseEnded;
    op->fd = acceptedSocket;
    return me;
}

void CEthSC_Destroy(CEthSC* me) {
    if (me == nullptr) {
        return;
    }
    if (me->fd >= 0) {
        Cfd_takeFd(me->itsCfd, me->fd);  // the record goes with the connection
    }
    me->userClosed = 1;  // nobody else holds it
    endConnection(me);
}

int CEthSC_startBehavior(CEthSC* me) {
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

int CEthSC_read(void* instance, AdapterFd /*fd*/, void* buffer, int length) {
    return ethReceive("CEthSC_read", recordOf(static_cast<CEthSC*>(instance))->fd, buffer, length);
}

int CEthSC_write(void* instance, AdapterFd /*fd*/, const void* data, int length) {
    return ethSendAll("CEthSC_write", recordOf(static_cast<CEthSC*>(instance))->fd, data, length);
}

int CEthSC_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CEthSC*>(instance);
    if (Cfd_takeFd(me->itsCfd, fd) == nullptr) {  // the descriptor is no longer the user's
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CEthSC_close");
        return kAdapterError;
    }
    FileOp* op = recordOf(me);
    bool ended = false;
    bool taken = false;
    {
        RecordLock lock(me, op);
        me->userClosed = 1;
        ended = me->threadEnded != 0;
        // the listener is alive while the connection has not ended
        taken = !ended && CEthSFds_takeForClose(me->itsCEthSFds, fd, me) == 1;
        op->callbackFkt = nullptr;  // also when the listener took it: no end report after this close
    }
    if (taken) {
        return endTaken(me, false);
    }
    if (ended) {
        freeConnection(me);
    }  // else: taken by its listener or the device, it ends and goes on its own thread
    return 0;
}

int CEthSC_closeTaken(CEthSC* me, AdapterFd /*fd*/) { return endTaken(me, true); }

void CEthSC_closeRefused(CEthSC* me) {
    FileOp* op = recordOf(me);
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
