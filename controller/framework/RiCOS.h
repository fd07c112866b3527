#ifndef RICOS_H
#define RICOS_H

#include <pthread.h>

// Operating-system layer of the framework: mutexes and counting semaphores.
// The records may live in zero-filled memory; they are usable after init.

struct RiCOSMutex {
    pthread_mutex_t mutex;
    int initialised;
};

// Creates a non-recursive mutex. 1 ok, 0 failed.
int RiCOSMutex_init(RiCOSMutex* me);
// Destroys the mutex; an uninitialised record is ignored.
void RiCOSMutex_cleanup(RiCOSMutex* me);
void frameworkMutexCleanup(RiCOSMutex* me);
void frameworkMutexLock(RiCOSMutex* me);
void frameworkMutexUnlock(RiCOSMutex* me);

struct RiCOSSemaphore {
    pthread_mutex_t mutex;
    pthread_cond_t signalled;
    long count;
    long maxCount;
    int initialised;
};

// Creates a counting semaphore with the given start count; maxCount <= 0 means
// no upper bound. 1 ok, 0 failed.
int RiCOSSemaphore_init(RiCOSSemaphore* me, long initialCount, long maxCount);
void RiCOSSemaphore_cleanup(RiCOSSemaphore* me);
// Takes the semaphore. timeoutMs 0 tries once, negative waits for ever,
// positive waits at most that many milliseconds. 1 taken, 0 not taken.
int RiCOSSemaphore_wait(RiCOSSemaphore* me, long timeoutMs);
// Posts the semaphore (not above its maximum). 1 ok, 0 failed.
int RiCOSSemaphore_signal(RiCOSSemaphore* me);

#endif
