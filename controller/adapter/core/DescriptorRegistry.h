#ifndef DESCRIPTOR_REGISTRY_H
#define DESCRIPTOR_REGISTRY_H

// The per-descriptor objects of a device (a TCP client's connections, a TCP
// server's listening sockets and their connections, a file device's open
// files): the map descriptor -> object, the count of live objects, and the
// wait of the device's destruction for the last of them, which end on their
// own threads. Each object holds an `int closing` flag that the registry's
// map mutex guards: the first close (or the device's destruction) takes the
// object by setting it.

#include <utility>
#include <vector>

#include "adapter/core/AdapterTypes.h"
#include "framework/FrameworkMap.h"
#include "framework/RiCOS.h"

struct DescriptorRegistry {
    int liveCount;                  // live objects, guarded by countMutex
    RiCOSMutex countMutex;
    RiCOSMutex mapMutex;            // guards `objects` (and the owner's other maps) and each object's `closing`
    RiCOSSemaphore waitForDestroy;  // taken while liveCount > 0
    RiCMap objects;                 // descriptor -> object
};

// Sets up an empty registry: 1; 0 after a "<context>: Error: ..." message,
// with nothing left to clean up.
int DescriptorRegistry_init(DescriptorRegistry* me, const char* context);
// Releases the registry; only after DescriptorRegistry_waitUntilEmpty.
void DescriptorRegistry_cleanup(DescriptorRegistry* me);

// Counting of the live objects (their Create and Cleanup call these); the
// caller's name goes into an error message.
void DescriptorRegistry_enter(DescriptorRegistry* me, const char* caller);
void DescriptorRegistry_leave(DescriptorRegistry* me, const char* caller);
// Waits until the count is 0 and the last object has left
// DescriptorRegistry_leave.
void DescriptorRegistry_waitUntilEmpty(DescriptorRegistry* me, const char* caller);

// The map (under the map mutex).
void DescriptorRegistry_add(DescriptorRegistry* me, AdapterFd fd, void* object);
void DescriptorRegistry_remove(DescriptorRegistry* me, void* object);
// Marks the object of descriptor fd as closing: 1 when it is in the map
// under fd and *closing was 0; 0 otherwise (it is ending already, or gone:
// nothing of it is touched then).
int DescriptorRegistry_takeForClose(DescriptorRegistry* me, AdapterFd fd, void* object, int* closing);
// Sets *closing to 1 under the map mutex: 1 when it was 0, 0 otherwise.
int DescriptorRegistry_takeFlag(DescriptorRegistry* me, int* closing);
// Takes every object of the map whose closing flag (closingOf(object)) is
// 0, setting it: the taken (descriptor, object) pairs, for the device's
// destruction to close outside the lock.
std::vector<std::pair<AdapterFd, void*>> DescriptorRegistry_takeAll(DescriptorRegistry* me,
                                                                    int* (*closingOf)(void* object));

// Holds the map mutex for its life (for an owner's other maps).
class DescriptorRegistryLock {
public:
    explicit DescriptorRegistryLock(DescriptorRegistry* registry);
    ~DescriptorRegistryLock();
    DescriptorRegistryLock(const DescriptorRegistryLock&) = delete;
    DescriptorRegistryLock& operator=(const DescriptorRegistryLock&) = delete;

private:
    DescriptorRegistry* registry_;
};

#endif
