/*
 * Holds one pointer per service object and backs the getters that create these objects on first
 * use. A lookup reads its slot atomically without locking. A creation runs in
 * packageSingletonObtain, which takes the package lock, marks the slot as being created, clears
 * the mark after create() and only then stores the object. The marks are plain flags, so they rely
 * on the caller holding that lock.
 */
#include "system/services/OSystemServicesPackage.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Stores release and loads acquire, so a thread that finds a pointer without the lock also sees
// the object's construction.
std::atomic<void*> gSlots[kPackageSingletonSlotCount];
// Slots whose object is being created; under the package lock.
bool gCreating[kPackageSingletonSlotCount];

// Indexed by slot number, so the order must follow the enum: entry 7 names the getter of
// eSlotParameterManager.
const char* const kGetterNames[kPackageSingletonSlotCount] = {"CErrorHandler_getInstance",
                                                              "CSystemStartup_getInstance",
                                                              "CInterfaceManager_getInstance",
                                                              "CGenericSoftwareUpdater_getInstance",
                                                              "CAccessCodeCalculator_getInstance",
                                                              "CLoggingManager_getInstance",
                                                              "CCANopenNetworkManager_getInstanceOfLine2",
                                                              "CParameterManager_getInstance",
                                                              "COperatingTimeCounter_getInstance",
                                                              "CSoftwareWatchdog_getInstance",
                                                              "CSignalOutput_getInstance",
                                                              "CCANopenNetworkManager_getInstanceOfLine1"};

// Built on the first call, so a getter that runs during another source file's static
// initialisation already finds a constructed mutex.
std::recursive_mutex& packageMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool validSlot(PackageSingletonSlot slot) { return slot >= 0 && slot < kPackageSingletonSlotCount; }

std::atomic<const PackageServiceFactory*> gFactories[kPackageSingletonSlotCount];

}  // namespace

void OSystemServicesPackage_init(void) { initPackageSingletons(); }

void initPackageSingletons(void) {
    std::lock_guard<std::recursive_mutex> lock(packageMutex());
    for (std::atomic<void*>& slot : gSlots) {
        slot.store(nullptr, std::memory_order_release);
    }
}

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

bool packageSingletonBeginCreation(PackageSingletonSlot slot) {
    if (!validSlot(slot)) {
        return false;
    }
    // The lock keeps other threads out, so a mark found set means this thread came back from
    // inside create(). The false makes the inner getter answer null.
    if (gCreating[slot]) {
        std::printf("%s: Error: called while its object is being created\n", kGetterNames[slot]);
        return false;
    }
    gCreating[slot] = true;
    return true;
}

// Needed after a failed create() too: a mark left set would make later attempts on the slot answer
// null.
void packageSingletonEndCreation(PackageSingletonSlot slot) {
    if (validSlot(slot)) {
        gCreating[slot] = false;
    }
}

CErrorHandler* CErrorHandler_peekInstance(void) {
    return static_cast<CErrorHandler*>(packageSingletonGet(eSlotErrorHandler));
}

PackageSingletonLock::PackageSingletonLock() { packageMutex().lock(); }

PackageSingletonLock::~PackageSingletonLock() { packageMutex().unlock(); }

void OSystemServicesPackage_setFactory(PackageSingletonSlot slot, const PackageServiceFactory* factory) {
    if (validSlot(slot)) {
        gFactories[slot].store(factory);
    }
}

void* OSystemServicesPackage_obtain(PackageSingletonSlot slot) {
    if (void* stored = packageSingletonGet(slot)) {
        return stored;
    }
    // Read once and captured by both lambdas, so create and start come from the same factory even
    // if another is installed meanwhile.
    const PackageServiceFactory* factory = validSlot(slot) ? gFactories[slot].load() : nullptr;
    if (factory == nullptr) {
        return nullptr;
    }
    return packageSingletonObtain<void>(
        slot, [factory] { return factory->create(); },
        [factory](void* object) {
            if (factory->start != nullptr) {
                factory->start(object);
            }
        });
}
