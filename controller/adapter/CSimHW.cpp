/*
 * Simulates a device with a small memory for reads and writes and a thread that delivers a fixed
 * message to the receive callback. Open takes a descriptor and fills its record; setting a
 * callback starts the thread, whose timeout event delivers and is then armed again. Close clears
 * the callback, has the thread stop and waits for it. The record's state is 0 once delivery was
 * started and -1 before; rootState tells the thread whether timeouts still count.
 */
#include "adapter/CSimHW.h"

#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"

namespace {

enum SimHWState { kStateNone = 0, kStateIdle = 1, kStateDelivering = 2 };
constexpr int kDeliverTimeoutId = 1;
const char kGreeting[] = "Hallo";
const char kMessage[] = "Moin Moin";  // delivered with its zero byte: 10 bytes

void armTimeout(CSimHW* me) {
    frameworkScheduleTimeout(&me->task, kSimHWDeliverPeriodMs, kDeliverTimeoutId, &me->reactive);
}

// Sets fd to -1 even when the removal fails, so the device can be opened again. With nothing open
// no removal is tried, which lets cleanup follow a close.
void releaseDescriptor(CSimHW* me, const char* who) {
    if (me->fd >= 0 && Cfd_removeFd(me->itsCfd, me->fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", who);
    }
    me->fd = -1;
}

void nextRead(CSimHW* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "nextRead");
        return;
    }
    // Held across the callback, so a setCallback or close from another thread waits until the
    // delivery is over.
    frameworkMutexLock(&op->mutex);
    if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
        void* buffer = frameworkAlloc(sizeof kMessage);
        if (buffer == nullptr) {
            adapterPrint("%s: Error: malloc failed\n", "nextRead");
        } else {
            std::memcpy(buffer, kMessage, sizeof kMessage);
            // A result of 0 or more passes the buffer to the receiver; a negative one leaves it
            // here to be freed.
            if (op->callbackFkt(op->callbackInstance, buffer, static_cast<int>(sizeof kMessage)) < 0) {
                adapterPrint("%s: Error: callback return -1\n", "nextRead");
                frameworkFree(buffer);
            }
        }
    } else {
        adapterPrint("%s: Error: unable to call CallbackFkt\n", "nextRead");
    }
    frameworkMutexUnlock(&op->mutex);
}

// Ends the delivery of the current descriptor and releases it.
void stopDelivery(CSimHW* me) {
    frameworkCancelTimeout(&me->task, kDeliverTimeoutId, &me->reactive);
    releaseDescriptor(me, "CSimHW_close");
    me->rootState = kStateIdle;
}

int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CSimHW*>(owner);
    switch (id) {
    case RiC_TIMEOUT_EVENT_ID:
        // A timeout that arrives after the stop finds kStateIdle and is left unconsumed.
        if (me->rootState == kStateDelivering && frameworkCurrentTimeoutId(&me->reactive) == kDeliverTimeoutId) {
            nextRead(me);
            // Armed after the callback has returned, so a callback that takes 200 ms puts
            // deliveries about 1200 ms apart.
            armTimeout(me);
            return eventConsumed;
        }
        break;
    case evDevStop_id:
        stopDelivery(me);
        // Posted last: the closing thread goes on from here and may open again, which needs fd at
        // -1.
        RiCOSSemaphore_signal(&me->stopDone);
        return eventConsumed;
    default:
        break;
    }
    return eventNotConsumed;
}

void initialTransition(void* owner) {
    auto* me = static_cast<CSimHW*>(owner);
    me->rootState = kStateDelivering;
    armTimeout(me);
}

void CSimHW_Cleanup(CSimHW* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    // Only after the task cleanup, since the thread may use the descriptor and the semaphore until
    // it has ended.
    releaseDescriptor(me, "CSimHW_Cleanup");
    RiCOSSemaphore_cleanup(&me->stopDone);
}

const RiCReactiveVtbl kVtbl = frameworkReactiveTable<dispatchEvent, initialTransition, CSimHW_Destroy, CSimHW_Cleanup>;

// Copies text: at most length bytes, stopping after a zero byte, the rest
// up to length zero-filled.
int copyText(char* to, const char* from, int length) {
    if (length < 0) {
        return kAdapterError;
    }
    // A length of 300 copies and returns 256. A text that fills the whole count gets no closing
    // zero byte.
    int count = length > kSimHWSize ? kSimHWSize : length;
    std::strncpy(to, from, static_cast<std::size_t>(count));
    return count;
}

}  // namespace

CSimHW* CSimHW_Create(Cfd* table) {
    auto* me = static_cast<CSimHW*>(frameworkAlloc(sizeof(CSimHW)));
    if (me == nullptr) {
        return nullptr;
    }
    std::memcpy(me->data, kGreeting, sizeof kGreeting);
    me->fd = -1;
    me->itsCfd = table;
    me->rootState = kStateNone;
    if (frameworkTaskInitEx(&me->task, "CSimHW", 0, 0, 0) == 0 ||
        RiCOSSemaphore_init(&me->stopDone, 0, 1) == 0) {
        frameworkTaskCleanup(&me->task);
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkEventInit(&me->stopEvent, evDevStop_id, nullptr);
    me->stopEvent.deleteAfterDispatch = 0;  // reused by every close
    frameworkSetStatusFlag(&me->reactive, 1);
    return me;
}

void CSimHW_Destroy(CSimHW* me) { frameworkDestroy(me, CSimHW_Cleanup); }

int CSimHW_startBehavior(CSimHW* me) {
    int started = frameworkStartBehavior(&me->reactive);
    // The initial transition has set the state and armed the first timeout by now, so the thread
    // finds both when it starts.
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

AdapterFd CSimHW_open(CSimHW* me, const char* /*address*/, int /*callbackFlag*/) {
    if (me->fd != -1) {
        return kAdapterError;
    }
    me->fd = Cfd_getNewFd(me->itsCfd);
    if (me->fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", "CSimHW_open");
        // The next open tests for exactly -1, so another negative value must not stay here.
        me->fd = -1;
        return kAdapterError;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CSimHW_open");
        releaseDescriptor(me, "CSimHW_open");
        return kAdapterError;
    }
    op->instance = me;
    op->write = CSimHW_write;
    op->read = CSimHW_read;
    op->close = CSimHW_close;
    op->afterSetCallback = CSimHW_afterSetCallback;
    op->getSize = CSimHW_getSize;
    op->fd = -1;
    return me->fd;
}

int CSimHW_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CSimHW*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr || fd != me->fd) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CSimHW_close");
        return kAdapterError;
    }
    // Waits for a running delivery to end; a later one finds no callback.
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = nullptr;
    frameworkMutexUnlock(&op->mutex);
    // A close on the reader's own thread stops directly: waiting for stopDone would block the very
    // thread that has to post it.
    if (op->state == 0 && !frameworkIsOwnTask(&me->task)) {
        // the reader delivers: it stops itself and releases the descriptor
        if (frameworkSendEvent(&me->reactive, &me->stopEvent, nullptr) == 1) {
            RiCOSSemaphore_wait(&me->stopDone, -1);
        } else {
            // The event was not queued, so nobody would post stopDone; the caller does the work
            // itself.
            stopDelivery(me);
        }
    } else {
        stopDelivery(me);
    }
    return 0;
}

int CSimHW_write(void* instance, AdapterFd /*fd*/, const void* data, int length) {
    auto* me = static_cast<CSimHW*>(instance);
    return copyText(me->data, static_cast<const char*>(data), length);
}

int CSimHW_read(void* instance, AdapterFd /*fd*/, void* buffer, int length) {
    auto* me = static_cast<CSimHW*>(instance);
    return copyText(static_cast<char*>(buffer), me->data, length);
}

int CSimHW_getSize(void* /*instance*/, FileOp* /*record*/) { return kSimHWSize; }

void CSimHW_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CSimHW*>(instance);
    // With delivery running, a new or cleared callback is already stored and the next timeout sees
    // it.
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr) {
        if (!me->reactive.behaviorStarted) {
            // Set before the thread starts and put back on failure, so that the next setCallback
            // passes the check above and tries again.
            record->state = 0;
            if (CSimHW_startBehavior(me) != 1) {
                record->state = -1;
                adapterPrint("%s: Error: CSimHW_startBehavior() failed\n", "CSimHW_afterSetCallback");
            }
        } else {
            // the reader stopped at the last close and waits idle: resume it
            // here, so that the first delivery is due one period from now
            me->rootState = kStateDelivering;
            armTimeout(me);
            record->state = 0;
        }
    }
    frameworkMutexUnlock(&record->mutex);
}
