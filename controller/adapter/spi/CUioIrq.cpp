/*
 * Turns the interrupts of a UIO device into calls of a receive callback. Open finds the device by
 * name and creates a wake-up pipe; setting a callback starts or resumes the reader, an
 * event-driven object on its own task. Each reader step blocks until the device or the pipe is
 * readable, makes at most one callback and sends itself the same event again while its state is
 * waiting. Close raises a stop flag, wakes the reader through the pipe and waits for its semaphore
 * before the descriptors go. The record mutex orders callbacks against close, and the state mutex
 * guards the state shared by both threads.
 */
#include "adapter/spi/CUioIrq.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/core/AdapterPrint.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "sim/SimBoard.h"
#include "base/WriteNoSigpipe.h"
#include "base/DeveloperOutput.h"

namespace {

// Holds stateMutex for one scope. Where both mutexes are held, as in nextIrq and
// CUioIrq_afterSetCallback, the record mutex is taken first; the opposite order could deadlock.
struct StateLock {
    explicit StateLock(CUioIrq* irq) : me(irq) { frameworkMutexLock(&me->stateMutex); }
    ~StateLock() { frameworkMutexUnlock(&me->stateMutex); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    CUioIrq* me;
};

enum WaitResult { kWaitStopped = 0, kWaitInterrupt = 1, kWaitFailed = -1 };

// Waits for the next interrupt or a close's wake-up (tested first). A failed
// read of the interrupt count counts as an interrupt.
WaitResult waitIrq(CUioIrq* me) {
    int uioFd;
    int wakeFd;
    {
        // The descriptors are copied and the lock is dropped before the wait. requestStop needs
        // the same lock to write the wake-up, so holding it across select() would leave a close
        // stuck until the next interrupt.
        StateLock lock(me);
        uioFd = me->infoList != nullptr ? me->infoList->fd : -1;
        wakeFd = me->pipeFd[0];
    }
    if (uioFd < 0 || wakeFd < 0) {
        return kWaitFailed;
    }
    fd_set readable;
    int ready;
    // select() overwrites the set, so it is filled again for each retry after a signal. The first
    // argument is the highest descriptor plus one: 7 and 9 give 10.
    do {
        FD_ZERO(&readable);
        FD_SET(uioFd, &readable);
        FD_SET(wakeFd, &readable);
        ready = select((uioFd > wakeFd ? uioFd : wakeFd) + 1, &readable, nullptr, nullptr, nullptr);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return kWaitFailed;
    }
    if (FD_ISSET(wakeFd, &readable)) {
        char wake;
        if (::read(wakeFd, &wake, 1) < 0) {
            adapterPrint("%s: Error: read failed\n", "nextIrq");
        }
        return kWaitStopped;
    }
    // The read is needed although its value is dropped: it marks the events as seen, and without
    // it select() would report the device readable again at once. Interrupts that pile up before
    // the read are covered by this one result.
    std::uint32_t count;
    ssize_t got = ::read(uioFd, &count, sizeof count);
    (void)got;  // the count itself is not used: each completed read is one interrupt
    return kWaitInterrupt;
}

// The reader leaves its loop; a waiting close goes on.
void stopReader(CUioIrq* me) {
    bool closing;
    {
        // State and stop flag change in one locked step. The semaphore is posted only when a close
        // is waiting for it; a post without a waiter could let a later close pass its wait too
        // early.
        StateLock lock(me);
        me->state = kUioIrqTerminated;
        closing = me->stopping != 0;
        me->stopping = 0;
    }
    if (closing) {
        RiCOSSemaphore_signal(&me->stopDone);
    }
}

// Whether a close asked the reader to stop.
bool stopRequested(CUioIrq* me) {
    StateLock lock(me);
    return me->stopping != 0;
}

void sendNextIrq(CUioIrq* me) { frameworkSendEvent(&me->reactive, &me->nextIrqEvent, nullptr); }

// One reader step: wait, then one callback per interrupt. A close that has
// begun is seen under the record mutex, so no callback starts after it.
void nextIrq(CUioIrq* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr || op->read == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "nextIrq");
        stopReader(me);  // nothing left to wait on
        return;
    }
    WaitResult woke = waitIrq(me);
    if (woke == kWaitFailed) {
        adapterPrint("%s: Error: select() failed\n", "nextIrq");
        stopReader(me);
        return;
    }
    if (woke == kWaitStopped) {
        stopReader(me);
        return;
    }
    // The record mutex is held through the callback, so a close that wants to clear the callback
    // waits until a running one has returned. The stop flag is tested again because a close may
    // have begun after waitIrq returned.
    frameworkMutexLock(&op->mutex);
    if (stopRequested(me)) {
        // Unlock before stopReader: its post lets the close go on to remove the descriptor whose
        // record holds this mutex.
        frameworkMutexUnlock(&op->mutex);
        stopReader(me);
        return;
    }
    if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
        if (op->callbackFkt(op->callbackInstance, nullptr, 0) < 0) {
            adapterPrint("%s: Error: callback return -1\n", "nextIrq");
        }
    } else {
        adapterPrint("%s: Error: unable to call CallbackFkt\n", "nextIrq");
    }
    frameworkMutexUnlock(&op->mutex);
}

// The reader's loop runs through its event queue: a step that leaves the state at waiting sends
// the next event, and a step that ended in stopReader sends none. An event still queued when the
// reader has stopped is refused by the state test.
int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CUioIrq*>(owner);
    if (id != evDevNextIrq_id || CUioIrq_getState(me) != kUioIrqWaiting) {
        return eventNotConsumed;
    }
    nextIrq(me);
    if (CUioIrq_getState(me) == kUioIrqWaiting) {
        sendNextIrq(me);
    }
    return eventConsumed;
}

void initialTransition(void* owner) {
    auto* me = static_cast<CUioIrq*>(owner);
    {
        // The state must be waiting before the event is sent, because dispatchEvent refuses the
        // event in any other state and the loop would never begin.
        StateLock lock(me);
        me->state = kUioIrqWaiting;
    }
    sendNextIrq(me);
}

// Asks a waiting reader to stop and wakes it: true when the reader will
// post stopDone once it has stopped. From the reader's own thread it only
// marks the reader stopped.
bool requestStop(CUioIrq* me, const char* who) {
    StateLock lock(me);
    // False tells the caller not to wait on stopDone: either the reader is already stopped, or an
    // earlier request is pending and the single post belongs to that one.
    if (me->state != kUioIrqWaiting || me->stopping != 0) {
        return false;
    }
    // On its own task the reader cannot wait for itself. Setting the state is enough there, since
    // dispatchEvent then sends no further event once the current step returns.
    if (frameworkIsOwnTask(&me->task) || me->pipeFd[1] < 0) {
        me->state = kUioIrqTerminated;
        return false;
    }
    // The byte is written before stopping is set, but both happen under the lock. A reader that
    // wakes at once blocks in stopReader until the lock is free, then finds stopping at 1 and
    // posts.
    if (writeNoSigpipe(me->pipeFd[1], "1", 1) != 1) {
        adapterPrint("%s: Error: write() failed\n", who);
        return false;
    }
    me->stopping = 1;
    return true;
}

// Closes the UIO device and the pipe, frees record and scan.
void releaseDevice(CUioIrq* me, const char* who) {
    StateLock lock(me);
    if (me->infoList != nullptr) {
        if (me->infoList->fd >= 0 && ::close(me->infoList->fd) != 0) {
            adapterPrint("%s: Error: close me->infoList->fd failed\n", who);
        }
        frameworkFree(me->infoList);
        me->infoList = nullptr;
    }
    // The loop variable is a reference, so the -1 lands in pipeFd itself and a second release
    // closes nothing.
    for (int& end : me->pipeFd) {
        if (end >= 0) {
            ::close(end);
        }
        end = -1;
    }
    // scandir() allocates each entry and the array with malloc(), hence std::free here, while the
    // device record came from frameworkAlloc and goes back through frameworkFree.
    for (int i = 0; i < me->dirCount; ++i) {
        std::free(me->dirList[i]);
    }
    std::free(me->dirList);
    me->dirList = nullptr;
    me->dirCount = 0;
}

// The failure path of open: message printed, everything taken is given back.
AdapterFd failOpen(CUioIrq* me, AdapterFd fd) {
    // The normal close copes with a half-finished open: a stopped reader is not waited for, and a
    // null record or pipe ends of -1 are skipped.
    CUioIrq_close(me, fd);
    return kAdapterError;
}

// No destroy: the adapter owns the object, the framework never ends it.
const RiCReactiveVtbl kVtbl =
    frameworkReactiveTable<dispatchEvent, initialTransition, nullptr, CUioIrq_Cleanup, nullptr>;

}  // namespace

// Only the pointer to the names is stored, so they must outlive the object. A failing step undoes
// the earlier ones in reverse order, and the caller must not run Cleanup after a 0.
int CUioIrq_Init(CUioIrq* me, Cfd* table, const CUioIrqNames* names) {
    me->fd = -1;
    me->infoList = nullptr;
    me->dirList = nullptr;
    me->dirCount = 0;
    me->itsCfd = table;
    me->state = kUioIrqTerminated;
    me->names = names;
    me->stopping = 0;
    me->pipeFd[0] = -1;
    me->pipeFd[1] = -1;
    if (RiCOSMutex_init(&me->stateMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        return 0;
    }
    if (RiCOSSemaphore_init(&me->stopDone, 0, 1) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        RiCOSMutex_cleanup(&me->stateMutex);
        return 0;
    }
    if (frameworkTaskInitEx(&me->task, names->taskName, 0, 0, 0) == 0) {
        RiCOSSemaphore_cleanup(&me->stopDone);
        RiCOSMutex_cleanup(&me->stateMutex);
        return 0;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkEventInit(&me->nextIrqEvent, evDevNextIrq_id, nullptr);
    me->nextIrqEvent.deleteAfterDispatch = 0;  // one in flight at a time, reused
    return 1;
}

void CUioIrq_Cleanup(CUioIrq* me) {
    // The reader is stopped first because it may be blocked on the descriptors that releaseDevice
    // closes. The mutex goes last, since releaseDevice still locks it.
    if (requestStop(me, "Cleanup")) {
        RiCOSSemaphore_wait(&me->stopDone, -1);
    }
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    releaseDevice(me, "Cleanup");
    if (me->fd >= 0 && Cfd_removeFd(me->itsCfd, me->fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", "Cleanup");
    }
    me->fd = -1;
    RiCOSSemaphore_cleanup(&me->stopDone);
    RiCOSMutex_cleanup(&me->stateMutex);
}

int CUioIrq_startBehavior(CUioIrq* me) {
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

int CUioIrq_getState(CUioIrq* me) {
    StateLock lock(me);
    return me->state;
}

// Needs an allocated infoList. A later failure replaces an earlier one in the result, and
// eventCount is left alone when its file cannot be read. The event text is taken as hexadecimal,
// so "1f" gives 31.
int CUioIrq_getUipInfo(CUioIrq* me, int number) {
    std::string dir = std::string(kUioClassDir) + "/uio" + std::to_string(number);
    int result = 0;
    int line = uioLineFromFile((dir + "/name").c_str(), me->infoList->name);
    if (line != 0) {
        result = line;
    }
    line = uioLineFromFile((dir + "/version").c_str(), me->infoList->version);
    if (line != 0) {
        result = line;
    }
    char event[kUioTextSize];
    line = uioLineFromFile((dir + "/event").c_str(), event);
    if (line != 0) {
        result = line;
    } else {
        me->infoList->eventCount = std::strtoul(event, nullptr, 16);
    }
    return result;
}

AdapterFd CUioIrq_open(CUioIrq* me, const char* /*address*/, int /*callbackFlag*/) {
    const CUioIrqNames* names = me->names;
    if (me->fd >= 0) {
        adapterPrint("%s: Error: device already open\n", names->openName);
        return kAdapterError;
    }
    AdapterFd fd = Cfd_getNewFd(me->itsCfd);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", names->openName);
        return kAdapterError;
    }
    // Stored before the first failOpen, because CUioIrq_close refuses a descriptor that differs
    // from me->fd and would give nothing back.
    me->fd = fd;
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", names->openName);
        return failOpen(me, fd);
    }
    op->instance = me;
    op->write = nullptr;
    op->read = CUioIrq_read;
    op->close = CUioIrq_close;
    op->afterSetCallback = CUioIrq_afterSetCallback;
    op->lseek = nullptr;

    std::string classDir = simBoardPath(kUioClassDir);
    me->dirCount = scandir(classDir.c_str(), &me->dirList, nullptr, alphasort);
    // The scan includes "." and "..", so an existing but empty folder counts 2, passes this test
    // and ends in the "driver not found" message. A failed scan's -1 becomes 0 for the freeing
    // loop.
    if (me->dirCount < 2) {
        me->dirCount = me->dirCount < 0 ? 0 : me->dirCount;
        adapterPrint("%s: Error: No UIO device found\n", names->openName);
        return failOpen(me, fd);
    }
    me->infoList = static_cast<UioInfo*>(frameworkAlloc(sizeof(UioInfo)));
    if (me->infoList == nullptr) {
        adapterPrint("%s: Error: No memory\n", names->openName);
        return failOpen(me, fd);
    }
    uioInfoClear(me->infoList);  // fd -1: a failed lookup closes nothing
    for (int i = 0; i < me->dirCount; ++i) {
        const char* entry = me->dirList[i]->d_name;
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) {
            continue;  // the folder's own entries
        }
        // Skips the three letters before the number: "uio12" gives "12". A name of three
        // characters or fewer gives an empty text, which fails the check below and ends the whole
        // open.
        const char* numberText = std::strlen(entry) > 3 ? entry + 3 : "";
        char* end = nullptr;
        errno = 0;
        long number = std::strtol(numberText, &end, 10);
        if (end == numberText || *end != '\0' || errno != 0 || number < 0 || number > 0x7FFFFFFFL) {
            adapterPrint("%s: Error during addr parsing; could not convert uionrstr to int\n", names->openName);
            return failOpen(me, fd);
        }
        uioInfoClear(me->infoList);
        if (CUioIrq_getUipInfo(me, static_cast<int>(number)) != 0) {
            adapterPrint("%s: getUipInfo failed.\n", names->openName);
            return failOpen(me, fd);
        }
        // The first match wins, in alphabetical order: "uio10" is looked at before "uio2".
        if (std::strcmp(me->infoList->name, names->uioName) != 0) {
            continue;
        }
        developerPrint("%s: %s driver found on Dev %s\n", names->openName, names->driverWord, entry);
        developerPrint("%s:   Name:    %s\n", names->openName, me->infoList->name);
        developerPrint("%s:   Version :%s\n", names->openName, me->infoList->version);
        developerPrint("%s:   Events:  %lx\n", names->openName, me->infoList->eventCount);
        std::string device = std::string(kUioDevicePrefix) + numberText;
        int uioFd = ::open(simBoardPath(device).c_str(), O_RDWR | O_CLOEXEC);
        if (uioFd < 0) {
            adapterPrint("%s: Cannot open uio.\n", names->openName);
            return failOpen(me, fd);
        }
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) != 0) {
            ::close(uioFd);
            adapterPrint("%s: Error: pipe() failed\n", names->openName);
            return failOpen(me, fd);
        }
        {
            // The descriptors are stored only once both the device and the pipe exist; until then
            // releaseDevice does not know uioFd, which is why the pipe's failure path closes it
            // directly.
            StateLock lock(me);
            me->infoList->fd = uioFd;
            me->pipeFd[0] = wake[0];
            me->pipeFd[1] = wake[1];
        }
        op->fd = uioFd;
        return fd;
    }
    adapterPrint("%s: %s driver not found.\n", names->openName, names->driverWord);
    return failOpen(me, fd);
}

int CUioIrq_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CUioIrq*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr || fd != me->fd) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", me->names->closeName);
        return kAdapterError;
    }
    // first the stop request: a reader step that takes the record mutex from
    // now on makes no callback
    bool readerStopping = requestStop(me, me->names->closeName);
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = nullptr;
    frameworkMutexUnlock(&op->mutex);
    // The reader must be out of select() before releaseDevice closes its descriptors, as the
    // system may hand the same numbers to another open.
    if (readerStopping) {
        RiCOSSemaphore_wait(&me->stopDone, -1);
    }
    releaseDevice(me, me->names->closeName);
    if (Cfd_removeFd(me->itsCfd, fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", me->names->closeName);
    }
    me->fd = -1;
    return 0;
}

int CUioIrq_read(void* instance, AdapterFd /*fd*/, void* /*buffer*/, int /*length*/) {
    waitIrq(static_cast<CUioIrq*>(instance));
    return 0;
}

void CUioIrq_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CUioIrq*>(instance);
    // A state of -1 marks a record whose reader has not been started. It becomes 0 here, so
    // setting another callback does not start the reader twice, and returns to -1 when the start
    // fails so that a later call can retry.
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr && record->instance != nullptr) {
        record->state = 0;
        if (!me->reactive.behaviorStarted) {
            if (CUioIrq_startBehavior(me) != 1) {
                record->state = -1;
                adapterPrint("%s: Error: %s() failed\n", me->names->afterSetCallbackName, me->names->startBehaviorName);
            }
        } else {
            bool resume;
            {
                // The behavior starts once per object; after a reopen only the state is reset. The
                // event is sent only if the reader was stopped, because a waiting reader still has
                // the one reusable event in use.
                StateLock lock(me);
                resume = me->state != kUioIrqWaiting;
                me->state = kUioIrqWaiting;
            }
            if (resume) {
                sendNextIrq(me);  // the reader stopped at the last close and waits idle
            }
        }
    }
    frameworkMutexUnlock(&record->mutex);
}
