/*
 * Tracks objects by descriptor and lets a destroying thread block until the last one has gone. Two
 * locks split the work: countMutex guards the live count and its semaphore, mapMutex the map and
 * the closing flags. An owner that shuts down first calls DescriptorRegistry_takeAll, closes what
 * it got, then calls DescriptorRegistry_waitUntilEmpty and only then DescriptorRegistry_cleanup.
 */
#include "adapter/core/DescriptorRegistry.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/Framework.h"

DescriptorRegistryLock::DescriptorRegistryLock(DescriptorRegistry* registry) : registry_(registry) {
    frameworkMutexLock(&registry_->mapMutex);
}

DescriptorRegistryLock::~DescriptorRegistryLock() { frameworkMutexUnlock(&registry_->mapMutex); }

int DescriptorRegistry_init(DescriptorRegistry* me, const char* context) {
    me->liveCount = 0;
    frameworkMapInit(&me->objects);
    // The semaphore has to start available, because an empty registry counts as "nothing to wait
    // for" and the first DescriptorRegistry_enter must be able to take it.
    if (RiCOSSemaphore_init(&me->waitForDestroy, 1, 1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_init() failed\n", context);
        frameworkMapCleanup(&me->objects);
        return 0;
    }
    if (RiCOSMutex_init(&me->countMutex) == 0 || RiCOSMutex_init(&me->mapMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", context);
        RiCOSMutex_cleanup(&me->countMutex);
        RiCOSSemaphore_cleanup(&me->waitForDestroy);
        frameworkMapCleanup(&me->objects);
        return 0;
    }
    return 1;
}

void DescriptorRegistry_cleanup(DescriptorRegistry* me) {
    RiCOSSemaphore_cleanup(&me->waitForDestroy);
    RiCOSMutex_cleanup(&me->countMutex);
    RiCOSMutex_cleanup(&me->mapMutex);
    frameworkMapCleanup(&me->objects);
}

void DescriptorRegistry_enter(DescriptorRegistry* me, const char* caller) {
    frameworkMutexLock(&me->countMutex);
    // Only the step from 0 to 1 takes the semaphore. With three objects the first enter takes it,
    // the other two just count, and the leave that brings 3, 2, 1 down to 0 signals once.
    if (me->liveCount == 0 && RiCOSSemaphore_wait(&me->waitForDestroy, 0) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", caller);
    }
    ++me->liveCount;
    frameworkMutexUnlock(&me->countMutex);
}

void DescriptorRegistry_leave(DescriptorRegistry* me, const char* caller) {
    frameworkMutexLock(&me->countMutex);
    // Count and signal change under one lock; otherwise an enter could see 0 while the semaphore
    // is still taken.
    --me->liveCount;
    if (me->liveCount == 0 && RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", caller);
    }
    frameworkMutexUnlock(&me->countMutex);
}

void DescriptorRegistry_waitUntilEmpty(DescriptorRegistry* me, const char* caller) {
    if (RiCOSSemaphore_wait(&me->waitForDestroy, -1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", caller);
    }
    // Puts back what the wait took, so the semaphore again matches a count of 0.
    if (RiCOSSemaphore_signal(&me->waitForDestroy) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", caller);
    }
    // the last object may still be inside DescriptorRegistry_leave
    frameworkMutexLock(&me->countMutex);
    frameworkMutexUnlock(&me->countMutex);
}

void DescriptorRegistry_add(DescriptorRegistry* me, AdapterFd fd, void* object) {
    DescriptorRegistryLock lock(me);
    frameworkMapAdd(&me->objects, fd, object);
}

void DescriptorRegistry_remove(DescriptorRegistry* me, void* object) {
    DescriptorRegistryLock lock(me);
    frameworkMapRemoveValue(&me->objects, object);
}

// If fd has meanwhile been given to a newer object, the lookup returns a different pointer and the
// result is 0, without reading the old object's flag.
int DescriptorRegistry_takeForClose(DescriptorRegistry* me, AdapterFd fd, void* object, int* closing) {
    DescriptorRegistryLock lock(me);
    // only an object still in the map is alive: compare before touching it
    if (frameworkMapLookUp(&me->objects, fd) != object || *closing != 0) {
        return 0;
    }
    *closing = 1;
    return 1;
}

int DescriptorRegistry_takeFlag(DescriptorRegistry* me, int* closing) {
    // No map lookup happens here, so the caller must know that the object holding the flag is
    // still alive.
    DescriptorRegistryLock lock(me);
    if (*closing != 0) {
        return 0;
    }
    *closing = 1;
    return 1;
}

std::vector<std::pair<AdapterFd, void*>> DescriptorRegistry_takeAll(DescriptorRegistry* me,
                                                                    int* (*closingOf)(void* object)) {
    std::vector<std::pair<AdapterFd, void*>> taken;
    // Objects are only marked and collected under the lock. Closing is left to the caller, since
    // DescriptorRegistry_remove takes this same mutex and changes the map being walked.
    DescriptorRegistryLock lock(me);
    RiCMapIterator it;
    for (frameworkMapIterFirst(&me->objects, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
        void* object = frameworkMapIterValue(&it);
        int* closing = closingOf(object);
        if (*closing == 0) {  // others are ending already
            *closing = 1;
            taken.emplace_back(frameworkMapIterKey(&it), object);
        }
    }
    return taken;
}
