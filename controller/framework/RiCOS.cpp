/*
 * Wraps pthread mutexes and builds a counting semaphore from a mutex, a condition variable and a
 * count. The initialised flag makes operations on a null or zero-filled record do nothing or
 * return 0. That flag is read without a lock, so init must finish before other threads use the
 * record, and cleanup must wait until they are done.
 */
#include "framework/RiCOS.h"

#include <cerrno>
#include <ctime>

int RiCOSMutex_init(RiCOSMutex* me) {
    if (me == nullptr) {
        return 0;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // With this type a thread that locks the mutex twice blocks itself for ever.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
    int rc = pthread_mutex_init(&me->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    me->initialised = (rc == 0) ? 1 : 0;
    return me->initialised;
}

void RiCOSMutex_cleanup(RiCOSMutex* me) {
    if (me != nullptr && me->initialised) {
        pthread_mutex_destroy(&me->mutex);
        me->initialised = 0;
    }
}

void frameworkMutexCleanup(RiCOSMutex* me) { RiCOSMutex_cleanup(me); }

void frameworkMutexLock(RiCOSMutex* me) {
    if (me != nullptr && me->initialised) {
        pthread_mutex_lock(&me->mutex);
    }
}

void frameworkMutexUnlock(RiCOSMutex* me) {
    if (me != nullptr && me->initialised) {
        pthread_mutex_unlock(&me->mutex);
    }
}

int RiCOSSemaphore_init(RiCOSSemaphore* me, long initialCount, long maxCount) {
    if (me == nullptr || initialCount < 0) {
        return 0;
    }
    if (pthread_mutex_init(&me->mutex, nullptr) != 0) {
        return 0;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock RiCOSSemaphore_wait reads for its deadline; it also keeps changes of
    // the wall clock from stretching or cutting a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(&me->signalled, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        // Undoes the first half, so a failed init leaves nothing to clean up.
        pthread_mutex_destroy(&me->mutex);
        return 0;
    }
    me->count = initialCount;
    me->maxCount = maxCount;
    me->initialised = 1;
    return 1;
}

void RiCOSSemaphore_cleanup(RiCOSSemaphore* me) {
    if (me != nullptr && me->initialised) {
        pthread_cond_destroy(&me->signalled);
        pthread_mutex_destroy(&me->mutex);
        me->initialised = 0;
    }
}

int RiCOSSemaphore_wait(RiCOSSemaphore* me, long timeoutMs) {
    if (me == nullptr || !me->initialised) {
        return 0;
    }
    timespec deadline{};
    if (timeoutMs > 0) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += (timeoutMs % 1000) * 1000000L;
        // Carries into the seconds, as tv_nsec must stay below one second. At 10.7 s with a
        // timeout of 1500 ms, the sum is 11 s and 1200000000 ns, which becomes 12 s and 200000000
        // ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    pthread_mutex_lock(&me->mutex);
    int taken = 0;
    // Condition waits can wake without a signal, and another thread may take the count first, so
    // it is checked again after each wake. The deadline is absolute, so such wakes do not lengthen
    // the wait.
    for (;;) {
        if (me->count > 0) {
            --me->count;
            taken = 1;
            break;
        }
        if (timeoutMs == 0) {
            break;
        }
        int rc = (timeoutMs < 0) ? pthread_cond_wait(&me->signalled, &me->mutex)
                                 : pthread_cond_timedwait(&me->signalled, &me->mutex, &deadline);
        if (rc == ETIMEDOUT) {
            break;
        }
    }
    pthread_mutex_unlock(&me->mutex);
    return taken;
}

int RiCOSSemaphore_signal(RiCOSSemaphore* me) {
    if (me == nullptr || !me->initialised) {
        return 0;
    }
    pthread_mutex_lock(&me->mutex);
    int ok = 1;
    // At the maximum the post is refused and the count stays: with maxCount 1, a second signal
    // before any wait returns 0.
    if (me->maxCount > 0 && me->count >= me->maxCount) {
        ok = 0;
    } else {
        ++me->count;
        // One post adds one unit, so waking one waiter is enough.
        pthread_cond_signal(&me->signalled);
    }
    pthread_mutex_unlock(&me->mutex);
    return ok;
}
