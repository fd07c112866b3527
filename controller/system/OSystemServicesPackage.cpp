/*
 * Holds one pointer for each package singleton. Reads and writes of a slot are atomic and take no
 * lock, while resetting the whole table takes the package mutex. The slots do not own their
 * objects.
 */
#include "OSystemServicesPackage.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<void*> gSlots[kPackageSingletonSlotCount];

// Recursive, so a thread already holding a PackageSingletonLock can take it again. The local
// static makes it usable before this file's globals are initialised.
std::recursive_mutex& packageMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool validSlot(PackageSingletonSlot slot) { return slot >= 0 && slot < kPackageSingletonSlotCount; }

}  // namespace

void OSystemServicesPackage_init(void) { initPackageSingletons(); }

void initPackageSingletons(void) {
    std::lock_guard<std::recursive_mutex> lock(packageMutex());
    for (std::atomic<void*>& slot : gSlots) {
        slot.store(nullptr, std::memory_order_release);
    }
}

// Clears the pointers without destroying the objects.
void forgetPackageSingletons(void) {
    std::lock_guard<std::recursive_mutex> lock(packageMutex());
    for (std::atomic<void*>& slot : gSlots) {
        if (slot.load(std::memory_order_acquire) != nullptr) {
            slot.store(nullptr, std::memory_order_release);
        }
    }
}

void* packageSingletonGet(PackageSingletonSlot slot) {
    return validSlot(slot) ? gSlots[slot].load(std::memory_order_acquire) : nullptr;
}

void packageSingletonSet(PackageSingletonSlot slot, void* object) {
    if (validSlot(slot)) {
        gSlots[slot].store(object, std::memory_order_release);
    }
}

// Answers null when no handler is stored and never creates one.
CErrorHandler* CErrorHandler_peekInstance(void) {
    return static_cast<CErrorHandler*>(packageSingletonGet(eSlotErrorHandler));
}

PackageSingletonLock::PackageSingletonLock() { packageMutex().lock(); }

PackageSingletonLock::~PackageSingletonLock() { packageMutex().unlock(); }
