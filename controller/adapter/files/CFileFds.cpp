/*
 * Streams a file to a receive callback from a task of its own, and also offers direct read, write,
 * seek and size calls through the descriptor's record. CFileFds_open fills that record and opens
 * the file, but the reader starts only when CFileFds_afterSetCallback finds a callback. From then
 * on a timeout drives each step: read a chunk, hand a heap copy to the callback, arm the next
 * timeout. The record's mutex ties delivery to closing, and the `closing` mark lets one close
 * through. A running reader is ended by a terminate event in its own thread; an object without one
 * is destroyed directly by the closing thread.
 */
#include "adapter/files/CFileFds.h"

#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "adapter/files/CFile.h"
#include "adapter/files/FileDeviceIo.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"

namespace {

enum FileFdsState { kStateNone = 0, kStatePolling = 1 };
constexpr int kPollTimeoutId = 1;

FileOp* recordOf(CFileFds* me, AdapterFd fd, const char* who) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", who);
    }
    return op;
}

// Schedules a single timeout, so every handled poll has to call this again or the reading ends.
// The period begins after the delivery, which makes the distance between two reads one second plus
// the time the callback took.
void armPoll(CFileFds* me) {
    frameworkScheduleTimeout(&me->task, kFileFdsPollPeriodMs, kPollTimeoutId, &me->reactive);
}

void nextRead(CFileFds* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "nextRead");
        return;
    }
    char chunk[kAdapterReadChunk];
    // The read runs before the record's mutex is taken, so a slow file does not hold up a close
    // that wants to clear the callback. A result of 0 (end of file) or -1 delivers nothing, and
    // the caller arms the next poll all the same.
    int length = CFileFds_read(me, me->fd, chunk, kAdapterReadChunk);
    if (length < 1) {
        return;
    }
    // The mutex stays held during the callback. A close clears callbackFkt under the same mutex,
    // so it waits for a delivery in progress and no further one can begin after it.
    frameworkMutexLock(&op->mutex);
    if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
        void* buffer = frameworkAlloc(static_cast<std::size_t>(length));
        if (buffer == nullptr) {
            adapterPrint("%s: Error: malloc failed\n", "nextRead");
        } else {
            std::memcpy(buffer, chunk, static_cast<std::size_t>(length));
            // The chunk lives on this stack, hence the heap copy. A callback that answers 0 or
            // more takes over the buffer; after a negative answer it still belongs to this
            // function, which frees it.
            if (op->callbackFkt(op->callbackInstance, buffer, length) < 0) {
                adapterPrint("%s: Error: callback return -1\n", "nextRead");
                frameworkFree(buffer);
            }
        }
    }
    frameworkMutexUnlock(&op->mutex);
}

int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CFileFds*>(owner);
    if (id == RiC_TIMEOUT_EVENT_ID && me->rootState == kStatePolling &&
        frameworkCurrentTimeoutId(&me->reactive) == kPollTimeoutId) {
        nextRead(me);
        armPoll(me);
        return eventConsumed;
    }
    // The pending timeout is cancelled and the state left first, so that a timeout that is already
    // queued no longer matches the polling state and starts no read on an object that is ending.
    if (id == evDevTerminate_id) {
        frameworkCancelTimeout(&me->task, kPollTimeoutId, &me->reactive);
        me->rootState = kStateNone;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    }
    return eventNotConsumed;
}

void initialTransition(void* owner) {
    auto* me = static_cast<CFileFds*>(owner);
    me->rootState = kStatePolling;
    armPoll(me);
}

// The order matters: the reactive part and the task go first, so the reader is over before its
// file is closed. The map entry is removed before the descriptor is released, since a released
// number may be given to another open.
void CFileFds_Cleanup(CFileFds* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CFileFds_Cleanup");
    }
    fileDeviceCloseFile("CFileFds_Cleanup", op);
    if (me->owner != nullptr) {
        CFile_removeFileFds(me->owner, me);
    }
    if (op != nullptr && Cfd_removeFd(me->itsCfd, me->fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", "CFileFds_Cleanup");
    }
    me->fd = -1;
    if (me->owner != nullptr) {
        CFile_decFileFdsCount(me->owner);  // last: the owner's cleanup may go on from here
        me->owner = nullptr;
    }
}

const RiCReactiveVtbl kVtbl =
    frameworkReactiveTable<dispatchEvent, initialTransition, CFileFds_Destroy, CFileFds_Cleanup>;

}  // namespace

CFileFds* CFileFds_Create(AdapterFd fd, Cfd* table, CFile* owner) {
    auto* me = static_cast<CFileFds*>(frameworkAlloc(sizeof(CFileFds)));
    if (me == nullptr) {
        return nullptr;
    }
    me->fd = fd;
    me->itsCfd = table;
    // The owner counts the object only after the task exists, so a failure here has just the
    // memory to give back.
    if (frameworkTaskInitEx(&me->task, "CFileFds", 0, 0, 0) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    me->owner = owner;
    if (owner != nullptr) {
        CFile_incFileFdsCount(owner);
    }
    return me;
}

void CFileFds_Destroy(CFileFds* me) { frameworkDestroy(me, CFileFds_Cleanup); }

int CFileFds_startBehavior(CFileFds* me) {
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

// On failure the object has already been destroyed, through the close or directly when there is no
// record, so the caller must not touch `me` after -1.
AdapterFd CFileFds_open(CFileFds* me, const char* address, int /*callbackFlag*/) {
    FileOp* op = recordOf(me, me->fd, "CFileFds_open");
    if (op == nullptr) {
        CFileFds_Destroy(me);
        return kAdapterError;
    }
    op->instance = me;
    op->write = CFileFds_write;
    op->read = CFileFds_read;
    op->close = CFileFds_close;
    op->lseek = CFileFds_lseek;
    op->getSize = CFileFds_getSize;
    op->afterSetCallback = CFileFds_afterSetCallback;
    // Marks the record as having no file yet. If the open fails, the cleanup sees -1 and closes no
    // operating-system descriptor.
    op->fd = -1;
    if (fileDeviceOpen("CFileFds_open", op, address) != 0) {
        CFileFds_close(me, me->fd);
        return kAdapterError;
    }
    return me->fd;
}

int CFileFds_read(void* instance, AdapterFd fd, void* buffer, int size) {
    FileOp* op = recordOf(static_cast<CFileFds*>(instance), fd, "CFileFds_read");
    return op == nullptr ? kAdapterError : fileDeviceRead("CFileFds_read", op, buffer, size);
}

int CFileFds_write(void* instance, AdapterFd fd, const void* data, int length) {
    FileOp* op = recordOf(static_cast<CFileFds*>(instance), fd, "CFileFds_write");
    return op == nullptr ? kAdapterError : fileDeviceWrite("CFileFds_write", op, data, length);
}

int CFileFds_lseek(void* instance, AdapterFd fd, int offset, int whence) {
    FileOp* op = recordOf(static_cast<CFileFds*>(instance), fd, "CFileFds_lseek");
    return op == nullptr ? kAdapterError : fileDeviceLseek("CFileFds_lseek", op, offset, whence);
}

int CFileFds_getSize(void* /*instance*/, FileOp* record) {
    return fileDeviceGetSize("CFileFds_getSize", record);
}

int CFileFds_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CFileFds*>(instance);
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CFileFds_close");
        return kAdapterError;
    }
    // The first close changes `closing` from 0 to 1 under the owner's map mutex; a second one gets
    // 0 here and reports success without touching the object again.
    if (me->owner != nullptr && CFile_takeForClose(me->owner, &me->closing) == 0) {
        return 0;  // already ending
    }
    return CFileFds_closeTaken(me, fd);
}

int CFileFds_closeTaken(CFileFds* me, AdapterFd fd) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CFileFds_close");
        return kAdapterError;
    }
    frameworkMutexLock(&op->mutex);
    bool hadReceiver = op->callbackFkt != nullptr;
    op->callbackFkt = nullptr;
    frameworkMutexUnlock(&op->mutex);
    // State 0 means that the reader was started. Only then is there a thread that can handle the
    // terminate event, and the object then destroys itself there. If the event cannot be created
    // or sent, the code falls through to the direct destroy.
    if (hadReceiver && op->state == 0 && !frameworkIsOwnTask(&me->task)) {
        // the reader ends in its own thread; it delivers nothing more
        evDevTerminate* terminate = evDevTerminate_Create();
        if (terminate != nullptr &&
            frameworkSendEvent(&me->reactive, &terminate->ric_event, nullptr) == 1) {
            return 0;
        }
    }
    CFileFds_Destroy(me);
    return 0;
}

void CFileFds_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CFileFds*>(instance);
    // State -1 stands for a reader that was not started. After a successful start it stays 0, so
    // setting a callback again does not start the task twice; a failed start puts -1 back.
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr) {
        record->state = 0;
        if (CFileFds_startBehavior(me) != 1) {
            record->state = -1;
            adapterPrint("%s: Error: CFileFds_startBehavior() failed\n", "CFileFds_afterSetCallback");
        }
    }
    frameworkMutexUnlock(&record->mutex);
}
