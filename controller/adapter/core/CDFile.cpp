/*
 * Runs a device file behind one adapter descriptor, with an optional reader thread. CDFile_open
 * fills the descriptor's record and creates a wake-up pipe; CDFile_afterSetCallback starts the
 * thread once a receiver is set. The reader drives itself by events: evDevStart enters the reading
 * state, and evDevReadNext calls nextRead, which waits in CDFile_read, delivers the bytes and is
 * followed by another evDevReadNext. A close from another thread writes a byte to the pipe,
 * CDFile_read turns it into evDevStop, and enterClosed closes the files and signals closeMutex.
 */
#include "adapter/core/CDFile.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/core/AdapterPrint.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "sim/SimBoard.h"
#include "sim/SimDevice.h"
#include "base/WriteNoSigpipe.h"

namespace {

enum DFileState { kStateNone = 0, kStateClosed = 1, kStateReading = 2 };
constexpr int kDeviceFileMode = 0666;

// Holds stateMutex for one scope, so the early returns in CDFile_open and CDFile_ioctl release it
// too. Copying is deleted because a second owner would unlock twice.
struct StateLock {
    explicit StateLock(CDFile* file) : me(file) { frameworkMutexLock(&me->stateMutex); }
    ~StateLock() { frameworkMutexUnlock(&me->stateMutex); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    CDFile* me;
};

// Closes the device file and the pipe; with stateMutex held.
void closeFilesLocked(CDFile* me, FileOp* op, const char* who) {
    if (op != nullptr && op->fd >= 0) {
        if (::close(op->fd) != 0) {
            adapterPrint("%s: Error: close failed\n", who);
        }
        // Set to -1 even after a failed close, so that a later call cannot close a number the
        // system has since given to another file.
        op->fd = -1;
    }
    if (me->pipeFd[1] >= 0) {
        if (::close(me->pipeFd[1]) != 0) {
            adapterPrint("%s: Error: close pipeFd[1] failed\n", who);
        }
        if (::close(me->pipeFd[0]) != 0) {
            adapterPrint("%s: Error: close pipeFd[0] failed\n", who);
        }
    }
    me->pipeFd[0] = -1;
    me->pipeFd[1] = -1;
}

// Entry of the closed state: closes file and pipe, ends a close hand-over.
void enterClosed(CDFile* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "enterClosed");
    }
    {
        StateLock lock(me);
        closeFilesLocked(me, op, "enterClosed");
        me->rootState = kStateClosed;
    }
    // Gives back the count that CDFile_close took, so the closing thread's second wait returns
    // only after file and pipe are closed.
    RiCOSSemaphore_signal(&me->closeMutex);
}

// readNextEvent is a single member object, so the flag keeps it from entering the queue twice. It
// is set only when sending returned 1, so a failed send does not block later ones.
void sendReadNext(CDFile* me) {
    if (!me->readNextQueued && frameworkSendEvent(&me->reactive, &me->readNextEvent, nullptr) == 1) {
        me->readNextQueued = 1;
    }
}

// The read goes into a stack buffer, so nothing is allocated while it waits or when it yields no
// data. The callback gets a copy of the exact length, which is freed here only when the callback
// refuses it.
void nextRead(CDFile* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr || op->read == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "nextRead");
        return;
    }
    char chunk[kAdapterReadChunk];
    int length = op->read(op->instance, me->fd, chunk, kAdapterReadChunk);
    if (length < 1) {
        return;
    }
    // Taken after the read, not before: CDFile_close locks the same mutex to clear the callback,
    // and would otherwise be stuck before it could wake a reader waiting in select. Holding it
    // through the callback makes a close wait for a delivery under way.
    frameworkMutexLock(&op->mutex);
    if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
        void* buffer = frameworkAlloc(static_cast<std::size_t>(length));
        if (buffer == nullptr) {
            adapterPrint("%s: Error: malloc failed\n", "nextRead");
        } else {
            std::memcpy(buffer, chunk, static_cast<std::size_t>(length));
            if (op->callbackFkt(op->callbackInstance, buffer, length) < 0) {
                adapterPrint("%s: Error: callback return -1\n", "nextRead");
                frameworkFree(buffer);
            }
        }
    } else {
        adapterPrint("%s: Error: unable to call CallbackFkt\n", "nextRead");
    }
    frameworkMutexUnlock(&op->mutex);
}

int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CDFile*>(owner);
    switch (id) {
    case evDevStart_id: {
        bool start = false;
        {
            StateLock lock(me);
            // a close may have come before the start: only an open file is read
            if (me->rootState == kStateClosed && me->pipeFd[0] >= 0 && !me->ending) {
                me->rootState = kStateReading;
                start = true;
            }
        }
        if (start) {
            sendReadNext(me);
        }
        return start ? eventConsumed : eventNotConsumed;
    }
    case evDevReadNext_id: {
        // Cleared first, because the event has left the queue and sendReadNext below must be able
        // to queue it again.
        me->readNextQueued = 0;
        bool reading;
        {
            // This event can still be queued when a close has ended the reading; it is then
            // dropped. The lock ends before nextRead, which may wait in select while a closing
            // thread needs the lock to send the wake-up.
            StateLock lock(me);
            reading = me->rootState == kStateReading && me->pipeFd[0] >= 0 && !me->ending;
        }
        if (!reading) {
            return eventNotConsumed;
        }
        nextRead(me);
        // After a wake-up, CDFile_read has already sent evDevStop, so this event is sent behind it
        // and is dropped once the state is closed.
        sendReadNext(me);
        return eventConsumed;
    }
    case evDevStop_id:
        // Read without the lock because kStateReading is entered and left only in the reader's
        // thread. A stop that finds the state already closed is ignored, so closeMutex gets no
        // extra signal.
        if (me->rootState == kStateReading) {
            enterClosed(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case evDevTerminate_id:
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

// The first entry of the closed state closes nothing: the file may be open
// already (open before the reader started).
void initialTransition(void* owner) {
    auto* me = static_cast<CDFile*>(owner);
    StateLock lock(me);
    me->skipEnterClosed = -1;
    me->rootState = kStateClosed;
}

void CDFile_Cleanup(CDFile* me) {
    // The reader may still be starting, or wait in select, while another
    // thread ends the object: it starts and reads no more, and a wait it is
    // in ends, so that its thread can be joined.
    {
        StateLock lock(me);
        me->ending = true;
        if (me->rootState == kStateReading && me->pipeFd[1] >= 0 && !frameworkIsOwnTask(&me->task) &&
            writeNoSigpipe(me->pipeFd[1], "1", 1) != 1) {
            adapterPrint("%s: Error: write() failed\n", "Cleanup");
        }
    }
    // The thread is ended before the files are closed, so a waiting reader leaves select while its
    // descriptors are still open.
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    if (me->fd >= 0) {
        FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
        {
            StateLock lock(me);
            closeFilesLocked(me, op, "Cleanup");
        }
        if (Cfd_removeFd(me->itsCfd, me->fd) != 0) {
            adapterPrint("%s: Error: Cfd_removeFd failed\n", "Cleanup");
        }
    }
    me->fd = -1;
    RiCOSSemaphore_cleanup(&me->closeMutex);
    RiCOSMutex_cleanup(&me->stateMutex);
}

const RiCReactiveVtbl kVtbl = frameworkReactiveTable<dispatchEvent, initialTransition, CDFile_Destroy, CDFile_Cleanup>;

}  // namespace

CDFile* CDFile_Create(Cfd* table) {
    auto* me = static_cast<CDFile*>(frameworkAlloc(sizeof(CDFile)));
    if (me == nullptr) {
        return nullptr;
    }
    // The memory is zero-filled, but 0 is a valid descriptor: without -1 here the first open would
    // close descriptor 0 as a leftover pipe end.
    me->fd = -1;
    me->pipeFd[0] = -1;
    me->pipeFd[1] = -1;
    me->itsCfd = table;
    me->rootState = kStateNone;
    me->ending = false;
    if (RiCOSSemaphore_init(&me->closeMutex, 1, 1) == 0 || RiCOSMutex_init(&me->stateMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        RiCOSSemaphore_cleanup(&me->closeMutex);
        frameworkFree(me);
        return nullptr;
    }
    if (frameworkTaskInitEx(&me->task, "CDFile", 0, 0, 0) == 0) {
        RiCOSSemaphore_cleanup(&me->closeMutex);
        RiCOSMutex_cleanup(&me->stateMutex);
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    // Both events are members of the object and are sent repeatedly, so the framework must not
    // free them after dispatch.
    frameworkEventInit(&me->stopEvent, evDevStop_id, nullptr);
    me->stopEvent.deleteAfterDispatch = 0;
    frameworkEventInit(&me->readNextEvent, evDevReadNext_id, nullptr);
    me->readNextEvent.deleteAfterDispatch = 0;
    return me;
}

void CDFile_Destroy(CDFile* me) { frameworkDestroy(me, CDFile_Cleanup); }

// The calling thread decides the way. The reader's own thread cannot wait for its own end, so it
// clears the callback and asks for termination by an event, and the object outlives this call.
// From a different thread a close first waits for the reader to stop, then the object is freed,
// and me is invalid on return.
int CDFile_destroyMe(CDFile* me, AdapterFd /*fd*/) {
    if (me == nullptr) {
        return kAdapterError;
    }
    if (frameworkIsOwnTask(&me->task)) {
        FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
        if (op != nullptr) {
            frameworkMutexLock(&op->mutex);
            op->callbackFkt = nullptr;
            frameworkMutexUnlock(&op->mutex);
        }
        evDevTerminate* terminate = evDevTerminate_Create();
        frameworkSendEvent(&me->reactive, terminate == nullptr ? nullptr : &terminate->ric_event, nullptr);
        return 0;
    }
    if (CDFile_isReading(me)) {
        CDFile_close(me, me->fd);
    }
    CDFile_Destroy(me);
    return 0;
}

// Takes a descriptor number on the first call only, then replaces whatever file and pipe an
// earlier open left. If the file or the pipe cannot be opened, both are closed but the number
// stays in me->fd, so the next attempt uses the same descriptor.
AdapterFd CDFile_open(CDFile* me, const char* path, int flags, int callbackFlag) {
    if (me->fd < 0) {
        me->fd = Cfd_getNewFd(me->itsCfd);
        if (me->fd < 0) {
            me->fd = -1;
            adapterPrint("%s: Error: Cfd_getNewFd() failed\n", "CDFile_open");
            return kAdapterError;
        }
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CDFile_open");
        CDFile_close(me, me->fd);
        return kAdapterError;
    }
    int osFd;
    int pipeResult;
    {
        StateLock lock(me);
        if (me->rootState == kStateReading) {
            adapterPrint("%s: Error: device already open\n", "CDFile_open");
            return kAdapterError;
        }
        closeFilesLocked(me, op, "CDFile_open");
        // The record's state is not reset here, so a reader thread started during an earlier open
        // stays marked as started. Its ioctl and release fields are not touched either.
        op->instance = me;
        op->write = CDFile_write;
        op->read = CDFile_read;
        op->close = CDFile_close;
        op->afterSetCallback = CDFile_afterSetCallback;
        op->lseek = CDFile_lseek;
        op->getSize = nullptr;
        std::string host = simBoardPath(path == nullptr ? "" : path);
        osFd = (flags != 0) ? ::open(host.c_str(), simBoardOpenFlags(flags) | O_CLOEXEC, kDeviceFileMode)
                            : ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        op->fd = osFd;
        struct stat kind {};
        me->pipeLike = osFd >= 0 && fstat(osFd, &kind) == 0 && (S_ISFIFO(kind.st_mode) || S_ISSOCK(kind.st_mode));
        pipeResult = pipe2(me->pipeFd, O_CLOEXEC);
        if (pipeResult != 0) {
            me->pipeFd[0] = -1;
            me->pipeFd[1] = -1;
        }
    }
    // Handled after the lock scope because CDFile_close takes stateMutex itself. One of the two
    // opens may have succeeded, and the close undoes it.
    if (osFd < 0 || pipeResult != 0) {
        if (osFd < 0) {
            adapterPrint("%s: Error: open() failed\n", "CDFile_open");
        }
        if (pipeResult != 0) {
            adapterPrint("%s: Error: pipe() failed\n", "CDFile_open");
        }
        CDFile_close(me, me->fd);
        return kAdapterError;
    }
    // The thread may not run yet; the event then waits until CDFile_afterSetCallback starts the
    // reader, which is why reading begins only once a callback is set.
    if (callbackFlag == 1) {
        evDevStart* start = evDevStart_Create();
        frameworkSendEvent(&me->reactive, start == nullptr ? nullptr : &start->ric_event, nullptr);
    }
    return me->fd;
}

// closeMutex works as a token with the count 1 at rest. The first wait takes it (0). After a
// hand-over the second wait blocks until enterClosed gives it back (1); otherwise this function
// returns it itself and the second wait passes. The last signal restores 1 for the next close. The
// reader's own thread closes directly, since it would otherwise wait for itself.
int CDFile_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CDFile*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CDFile_close");
        return kAdapterError;
    }
    // Clearing the callback under the record's mutex waits for a delivery in progress and prevents
    // later ones. After a reopen a callback has to be set again.
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = nullptr;
    frameworkMutexUnlock(&op->mutex);

    RiCOSSemaphore_wait(&me->closeMutex, -1);
    bool handedOver = false;
    {
        StateLock lock(me);
        if (me->rootState == kStateReading && !frameworkIsOwnTask(&me->task)) {
            // the reader may wait in select: wake it; it closes and releases
            if (me->pipeFd[0] < 0 || me->pipeFd[1] < 0) {
                adapterPrint("%s: Error: me->pipeFd should not be < 0\n", "CDFile_close");
            } else if (writeNoSigpipe(me->pipeFd[1], "1", 1) != 1) {
                adapterPrint("%s: Error: write() failed\n", "CDFile_close");
            } else {
                handedOver = true;
            }
        } else {
            me->skipEnterClosed = -1;
            closeFilesLocked(me, op, "enterClosed");
            if (me->rootState == kStateReading) {
                me->rootState = kStateClosed;  // closed from the reader's own thread
            }
        }
    }
    // Without a hand-over the reader will not signal, so the token is returned here; otherwise the
    // wait below would block for ever.
    if (!handedOver) {
        RiCOSSemaphore_signal(&me->closeMutex);
    }
    // returns once the reader (or this thread) has closed file and pipe
    RiCOSSemaphore_wait(&me->closeMutex, -1);
    RiCOSSemaphore_signal(&me->closeMutex);
    return 0;
}

// The record's state selects the way. At -1 no reader was started and the caller blocks in a plain
// read. Otherwise the call waits in select on the file and the pipe, so that a close can end the
// wait; nextRead relies on this.
int CDFile_read(void* instance, AdapterFd fd, void* buffer, int size) {
    auto* me = static_cast<CDFile*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CDFile_read");
        return kAdapterError;
    }
    if (size < 0) {
        return kAdapterError;
    }
    if (op->state == -1) {
        ssize_t result = ::read(op->fd, buffer, static_cast<std::size_t>(size));
        if (result < 0) {
            adapterPrint("%s: Error: read failed\n", "CDFile_read");
        }
        return static_cast<int>(result);
    }
    int fileFd;
    int wakeFd;
    {
        // Only the numbers are copied under the lock. Holding it during select would keep
        // CDFile_close from writing the wake-up byte.
        StateLock lock(me);
        fileFd = op->fd;
        wakeFd = me->pipeFd[0];
    }
    if (fileFd < 0 || wakeFd < 0) {
        adapterPrint("%s: Error: select() failed\n", "CDFile_read");
        return kAdapterError;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fileFd, &readable);
    FD_SET(wakeFd, &readable);
    // select expects the highest descriptor plus one: with file 7 and pipe 9 it gets 10.
    int highest = fileFd > wakeFd ? fileFd : wakeFd;
    if (select(highest + 1, &readable, nullptr, nullptr, nullptr) < 0) {
        adapterPrint("%s: Error: select() failed\n", "CDFile_read");
        return kAdapterError;
    }
    // The pipe is tested first, so a stop wins when file data is ready as well, and that data
    // stays unread. The -1 result keeps nextRead from delivering anything.
    if (FD_ISSET(wakeFd, &readable)) {
        char wake;
        if (::read(wakeFd, &wake, 1) < 0) {
            adapterPrint("%s: Error: read failed\n", "CDFile_read");
        }
        frameworkSendEvent(&me->reactive, &me->stopEvent, nullptr);
        return kAdapterError;
    }
    if (FD_ISSET(fileFd, &readable)) {
        ssize_t result = ::read(fileFd, buffer, static_cast<std::size_t>(size));
        if (result < 0) {
            adapterPrint("%s: Error: read failed\n", "CDFile_read");
        }
        return static_cast<int>(result);
    }
    adapterPrint("%s: Error: unknown select return\n", "CDFile_read");
    return kAdapterError;
}

// One write may take only part of the data: if 4 of 10 bytes are accepted, the next call starts at
// byte 4 with 6 left, and a failure then returns 4. A length of 0 returns 0 without a system call.
int CDFile_write(void* instance, AdapterFd fd, const void* data, int length) {
    auto* me = static_cast<CDFile*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CDFile_write");
        return kAdapterError;
    }
    if (op->fd == -1) {
        adapterPrint("%s: Error no fd\n", "CDFile_write");
        return kAdapterError;
    }
    const char* bytes = static_cast<const char*>(data);
    int written = 0;
    while (written < length) {
        // only a pipe or socket raises SIGPIPE: a terminal or file is written
        // without the signal mask's extra calls
        ssize_t result = me->pipeLike
                             ? writeNoSigpipe(op->fd, bytes + written, static_cast<std::size_t>(length - written))
                             : ::write(op->fd, bytes + written, static_cast<std::size_t>(length - written));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 ends the loop like an error, since repeating without progress could go on
        // for ever.
        if (result <= 0) {
            adapterPrint("%s: Error: write failed\n", "CDFile_write");
            break;
        }
        written += static_cast<int>(result);
    }
    return written;
}

int CDFile_lseek(void* instance, AdapterFd fd, int offset, int whence) {
    auto* me = static_cast<CDFile*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CDFile_lseek");
        return kAdapterError;
    }
    off_t position = ::lseek(op->fd, offset, whence);
    if (position < 0) {
        adapterPrint("%s: Error: lseek failed\n", "CDFile_lseek");
        return kAdapterError;
    }
    return static_cast<int>(position);
}

int CDFile_ioctl(void* instance, AdapterFd fd, unsigned long request, void* argument) {
    auto* me = static_cast<CDFile*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CDFile_ioctl");
        return kAdapterError;
    }
    int result;
    {
        // under the lock of the close: a close from another thread (the
        // signal handler's shutdown) waits for the request, and a request
        // after it never reaches a closed or reused descriptor
        StateLock lock(me);
        if (op->fd == -1) {
            adapterPrint("%s: Error no fd\n", "CDFile_ioctl");
            return kAdapterError;
        }
        result = simDeviceIoctl(op->fd, request, argument);
    }
    if (result < 0) {
        // Flushed first so that buffered standard output appears before the perror text on
        // standard error.
        std::fflush(stdout);
        std::perror("IOC_MESSAGE");
    }
    return result;
}

void CDFile_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CDFile*>(instance);
    // The start happens once. With the state at 0 a later callback change returns here, and the
    // running reader picks up the new callback at its next delivery.
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr && record->instance != nullptr) {
        record->state = 0;  // before the thread starts: the reader reads it
        if (!me->reactive.behaviorStarted && CDFile_startBehavior(me) != 1) {
            // Back to -1, so that a later callback can try the start again.
            record->state = -1;
            adapterPrint("%s: Error: CDFile_startBehavior() failed\n", "CDFile_afterSetCallback");
        }
    }
    frameworkMutexUnlock(&record->mutex);
}

int CDFile_startBehavior(CDFile* me) {
    // The default transition comes first, so the state is kStateClosed before the thread can
    // dispatch a queued evDevStart, which is refused in the other states.
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

AdapterFd CDFile_getFd(CDFile* me) { return me == nullptr ? -1 : me->fd; }

bool CDFile_isReading(CDFile* me) {
    StateLock lock(me);
    return me->rootState == kStateReading;
}
