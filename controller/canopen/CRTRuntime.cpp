/*
 * Runs the stack's tasks, locks, mailboxes, clocks and sleeps on POSIX threads. Semaphores are
 * plain mutexes, and a mailbox is a ring of fixed-size slots guarded by its own mutex and
 * condition variable, through which one task hands copies of messages to another. Failures go to
 * USR_RuntimeError with a CRT_ERR_ code, and calls that have a result also answer null or
 * CRT_MAIL_FAILED. CRT_Init comes first, since it makes the stack lock and reads the tick rate
 * that CRT_GetMsClock divides by. The line locks in CRT_ObdSemaphore start out null and must be
 * filled in before CRT_LockObd is used.
 */
#include "canopen/CRTRuntime.h"

#include <sched.h>
#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "canopen/USRHooks.h"

CRT_Semaphore* CRT_StackSemaphore = nullptr;
CRT_Semaphore* CRT_ObdSemaphore[CRT_LINE_COUNT] = {};

namespace {

std::int32_t g_ticksPerSecond = 100;
// Shared by all callers of CRT_CreateTask, so the scheduling notice is printed once per process.
std::atomic<bool> g_realtimeWarned{false};

struct TaskStart {
    void (*entry)(void);
};

// Owns the TaskStart block: it copies the entry out and frees the block before the entry runs,
// because a task may run for the life of the process.
void* taskMain(void* arg) {
    TaskStart start = *static_cast<TaskStart*>(arg);
    std::free(arg);
    start.entry();
    return nullptr;
}

}  // namespace

// A repeated call keeps the existing lock and only reads the tick rate again. Neither variable is
// guarded here, so call it before other tasks run.
void CRT_Init(void) {
    if (CRT_StackSemaphore == nullptr) {
        CRT_StackSemaphore = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "CRT_StackSemaphore");
    }
    long rate = sysconf(_SC_CLK_TCK);
    g_ticksPerSecond = rate > 0 ? static_cast<std::int32_t>(rate) : 100;
}

std::int32_t CRT_GetTicksPerSecond(void) { return g_ticksPerSecond; }

// The division comes first, so the value moves in steps of 1000: 1234 ticks at 100 per second give
// 12000. Only the low 32 bits are kept.
std::int32_t CRT_GetMsClock(void) {
    struct tms unused;
    clock_t ticks = times(&unused);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(ticks / g_ticksPerSecond) * 1000u));
}

// Takes a tick as 10 ms and keeps the low 16 bits, so the value wraps: 6554 ticks give 65540,
// returned as 4. Compare two readings by their 16-bit unsigned difference, not by size.
std::uint16_t CRT_GetTick16(void) {
    struct tms unused;
    clock_t ticks = times(&unused);
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(ticks) * 10u);
}

CRT_Semaphore* CRT_CreateSemaphore(std::int16_t kind, const char* /*name*/) {
    if (kind != CRT_SEMAPHORE_BINARY) {
        USR_RuntimeError(CRT_ERR_LOCK_CREATE, nullptr);
        return nullptr;
    }
    auto* sem = static_cast<CRT_Semaphore*>(std::calloc(1, sizeof(CRT_Semaphore)));
    if (sem == nullptr || pthread_mutex_init(&sem->mutex, nullptr) != 0) {
        std::free(sem);
        USR_RuntimeError(CRT_ERR_LOCK_CREATE, nullptr);
        return nullptr;
    }
    return sem;
}

void CRT_DeleteSemaphore(CRT_Semaphore* sem) {
    if (sem != nullptr) {
        pthread_mutex_destroy(&sem->mutex);
        std::free(sem);
    }
}

// The mutex has default attributes and is not recursive: a task holding it must not take it again,
// and the task that took it must give it back. Failure is only reported; the caller gets no
// result.
void CRT_TakeSemaphore(CRT_Semaphore* sem) {
    if (sem == nullptr || pthread_mutex_lock(&sem->mutex) != 0) {
        USR_RuntimeError(CRT_ERR_LOCK_TAKE, nullptr);
    }
}

void CRT_GiveSemaphore(CRT_Semaphore* sem) {
    if (sem == nullptr || pthread_mutex_unlock(&sem->mutex) != 0) {
        USR_RuntimeError(CRT_ERR_LOCK_GIVE, nullptr);
    }
}

void CRT_LockObd(std::uint8_t line) {
    // A line out of range becomes null, which ends in the lock error instead of a read past the
    // array.
    CRT_TakeSemaphore(line < CRT_LINE_COUNT ? CRT_ObdSemaphore[line] : nullptr);
}

void CRT_UnlockObd(std::uint8_t line) {
    CRT_GiveSemaphore(line < CRT_LINE_COUNT ? CRT_ObdSemaphore[line] : nullptr);
}

CRT_Mailbox* CRT_CreateMailbox(std::uint16_t capacity, std::uint16_t messageSize, const char* name) {
    auto* mbx = static_cast<CRT_Mailbox*>(std::calloc(1, sizeof(CRT_Mailbox)));
    std::size_t bytes = static_cast<std::size_t>(capacity) * messageSize;
    // At least one byte is requested, because calloc may answer null for zero bytes and that would
    // pass for a lack of memory.
    std::uint8_t* slots = mbx != nullptr ? static_cast<std::uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1)) : nullptr;
    pthread_condattr_t attr;
    bool condOk = false;
    if (slots != nullptr && capacity > 0 && pthread_condattr_init(&attr) == 0) {
        // Timed waits must use the same clock as the deadline in CRT_ReceiveMail; the monotonic
        // one keeps timeouts unaffected when the system time is set.
        condOk = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&mbx->cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
    }
    if (!condOk || pthread_mutex_init(&mbx->mutex, nullptr) != 0) {
        if (condOk) {
            pthread_cond_destroy(&mbx->cond);
        }
        std::free(slots);
        std::free(mbx);
        USR_RuntimeError(CRT_ERR_MAILBOX_CREATE, nullptr);
        return nullptr;
    }
    mbx->slots = slots;
    mbx->capacity = capacity;
    mbx->messageSize = messageSize;
    mbx->readIndex = 0;
    mbx->writeIndex = 0;
    mbx->freeSlots = capacity;
    if (name != nullptr) {
        // The last byte stays zero from calloc, so a name cut short is still terminated.
        std::strncpy(mbx->name, name, sizeof mbx->name - 1);
    }
    return mbx;
}

// Never waits for room: when all slots are taken the new message is dropped and reported, and the
// queued ones stay. A message longer than a slot is cut; a shorter one leaves the rest of the slot
// as it was.
void CRT_SendMail(CRT_Mailbox* mbx, const void* source, std::uint16_t length) {
    if (mbx == nullptr) {
        USR_RuntimeError(CRT_ERR_MAILBOX_POST, nullptr);
        return;
    }
    pthread_mutex_lock(&mbx->mutex);
    if (mbx->freeSlots == 0) {
        // Unlock before reporting, so the hook does not run with the mailbox locked.
        pthread_mutex_unlock(&mbx->mutex);
        USR_RuntimeError(CRT_ERR_MAILBOX_POST, nullptr);
        return;
    }
    std::uint8_t* slot = mbx->slots + static_cast<std::size_t>(mbx->writeIndex) * mbx->messageSize;
    std::uint16_t n = std::min(length, mbx->messageSize);
    if (source != nullptr) {
        std::memcpy(slot, source, n);
    }
    // With 100 slots, index 99 is followed by 0. Equal indices mean either empty or full;
    // freeSlots tells which.
    mbx->writeIndex = static_cast<std::uint16_t>((mbx->writeIndex + 1) % mbx->capacity);
    --mbx->freeSlots;
    int signalled = pthread_cond_signal(&mbx->cond);
    pthread_mutex_unlock(&mbx->mutex);
    if (signalled != 0) {
        USR_RuntimeError(CRT_ERR_MAILBOX_POST, nullptr);
    }
}

// A negative timeout waits without limit; 0 answers at once with a queued message or
// CRT_MAIL_TIMEOUT.
std::uint8_t CRT_ReceiveMail(CRT_Mailbox* mbx, void* destination, std::int32_t timeoutMs, std::uint16_t length) {
    if (mbx == nullptr) {
        USR_RuntimeError(CRT_ERR_MAILBOX_RECEIVE, nullptr);
        return CRT_MAIL_FAILED;
    }
    pthread_mutex_lock(&mbx->mutex);
    int rc = 0;
    // Counted under the mutex, so CRT_DeleteMailbox also sees a receiver whose wait has released
    // it.
    ++mbx->waiters;
    if (timeoutMs < 0) {
        // Tested again after each wake-up, since a wait can end without a signal or another
        // receiver may have taken the message.
        while (mbx->freeSlots == mbx->capacity && rc == 0) {
            rc = pthread_cond_wait(&mbx->cond, &mbx->mutex);
        }
    } else {
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // Carries surplus nanoseconds into seconds, as tv_nsec must stay below one second: 1500 ms
        // added at 700000000 ns gives 1200000000, so two seconds are added and 200000000 ns
        // remain.
        long long ns = deadline.tv_nsec + static_cast<long long>(timeoutMs % 1000) * 1000000LL;
        deadline.tv_sec += timeoutMs / 1000 + static_cast<time_t>(ns / 1000000000LL);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000LL);
        while (mbx->freeSlots == mbx->capacity && rc == 0) {
            rc = pthread_cond_timedwait(&mbx->cond, &mbx->mutex, &deadline);
        }
    }
    --mbx->waiters;
    if (mbx->freeSlots != mbx->capacity) {
        // A message is there (also when the deadline came with it).
        const std::uint8_t* slot = mbx->slots + static_cast<std::size_t>(mbx->readIndex) * mbx->messageSize;
        if (destination != nullptr) {
            std::memcpy(destination, slot, std::min(length, mbx->messageSize));
        }
        mbx->readIndex = static_cast<std::uint16_t>((mbx->readIndex + 1) % mbx->capacity);
        ++mbx->freeSlots;
        pthread_mutex_unlock(&mbx->mutex);
        return CRT_MAIL_RECEIVED;
    }
    pthread_mutex_unlock(&mbx->mutex);
    if (rc == ETIMEDOUT) {
        return CRT_MAIL_TIMEOUT;
    }
    USR_RuntimeError(CRT_ERR_MAILBOX_RECEIVE, nullptr);
    return CRT_MAIL_FAILED;
}

void CRT_DeleteMailbox(CRT_Mailbox* mbx) {
    if (mbx == nullptr) {
        return;
    }
    // Take the mutex so that no post or receive is half-way through, and
    // never free a mailbox a receiver still waits on.
    pthread_mutex_lock(&mbx->mutex);
    bool busy = mbx->waiters != 0;
    pthread_mutex_unlock(&mbx->mutex);
    // A refused deletion leaves the mailbox intact and still owned by the caller.
    if (busy) {
        USR_RuntimeError(CRT_ERR_MAILBOX_DELETE, nullptr);
        return;
    }
    int failed = pthread_mutex_destroy(&mbx->mutex);
    failed |= pthread_cond_destroy(&mbx->cond);
    if (failed != 0) {
        USR_RuntimeError(CRT_ERR_MAILBOX_DELETE, nullptr);
    }
    std::free(mbx->slots);
    std::free(mbx);
}

// Frees the record only; the detached thread is not stopped.
void CRT_DeleteTask(CRT_Task* task) {
    if (task == nullptr) return;
    pthread_attr_destroy(&task->attr);
    std::free(task);
}

// The caller owns the returned record and frees it with CRT_DeleteTask. The stack size is ignored,
// so threads get the default one.
CRT_Task* CRT_CreateTask(void (*entry)(void), std::uint16_t /*stackSize*/, std::uint8_t priority, const char* name) {
    auto* task = static_cast<CRT_Task*>(std::calloc(1, sizeof(CRT_Task)));
    auto* start = static_cast<TaskStart*>(std::malloc(sizeof(TaskStart)));
    bool ok = task != nullptr && start != nullptr && entry != nullptr && pthread_attr_init(&task->attr) == 0;
    if (ok) {
        start->entry = entry;
        pthread_attr_setdetachstate(&task->attr, PTHREAD_CREATE_DETACHED);
        // Without this the new thread would inherit its creator's scheduling and the policy set
        // below would be ignored.
        pthread_attr_setinheritsched(&task->attr, PTHREAD_EXPLICIT_SCHED);
        if (CRT_REALTIME_SCHEDULING) {
            struct sched_param param {};
            // Brings the priority into the system's range; where that is 1 to 99, 0 becomes 1 and
            // 200 becomes 99.
            param.sched_priority = std::clamp<int>(priority, sched_get_priority_min(SCHED_RR),
                                                   sched_get_priority_max(SCHED_RR));
            pthread_attr_setschedpolicy(&task->attr, SCHED_RR);
            pthread_attr_setschedparam(&task->attr, &param);
        } else {
            struct sched_param param {};
            pthread_attr_setschedpolicy(&task->attr, SCHED_OTHER);
            pthread_attr_setschedparam(&task->attr, &param);
        }
        int rc = pthread_create(&task->thread, &task->attr, taskMain, start);
        if (rc == EPERM && CRT_REALTIME_SCHEDULING) {
            // Real-time scheduling needs a right this process lacks: run
            // the stack normally and say so once.
            if (!g_realtimeWarned.exchange(true)) {
                std::printf("CRT_CreateTask: round-robin scheduling refused for %s, stack tasks run with normal "
                            "scheduling\n", name != nullptr ? name : "task");
                std::fflush(stdout);
            }
            struct sched_param param {};
            pthread_attr_setschedpolicy(&task->attr, SCHED_OTHER);
            pthread_attr_setschedparam(&task->attr, &param);
            // The refused attempt started no thread, so the start block is still ours and can be
            // passed again.
            rc = pthread_create(&task->thread, &task->attr, taskMain, start);
        }
        ok = rc == 0;
        if (!ok) {
            pthread_attr_destroy(&task->attr);
        }
    }
    if (!ok) {
        // Reached only when no thread runs, so taskMain cannot free the block as well.
        std::free(start);
        std::free(task);
        USR_RuntimeError(CRT_ERR_TASK_CREATE, nullptr);
        return nullptr;
    }
    return task;
}

// Zero or less just yields the processor. Otherwise the answer is 0 or the error number of
// clock_nanosleep.
int CRT_Sleep(std::int32_t ms) {
    if (ms <= 0) {
        sched_yield();
        return 0;
    }
    struct timespec left;
    left.tv_sec = ms / 1000;
    left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    for (;;) {
        // An interrupted sleep writes the remaining time back into left, so the next round sleeps
        // only the rest and a signal does not shorten the pause.
        int rc = clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left);
        if (rc != EINTR) {
            return rc;
        }
    }
}
