#ifndef OSYSTEM_SERVICES_PACKAGE_H
#define OSYSTEM_SERVICES_PACKAGE_H

// The system-services package: its initialiser and the table of the
// controller's long-lived service objects (package singletons).
//
// Every service object is reached through a getter named after its class
// (CErrorHandler_getInstance, CParameterManager_getInstance, ...; declared in
// each service's header). The first call creates the object, stores it in
// its slot and only then starts it; every later call answers the stored
// object. A start may call other getters, and a getter called again while
// its own object is starting answers that object instead of creating a
// second one. When a creation fails the slot stays empty, the getter answers
// null and the next call tries again.
//
// The getters are safe from any thread: creation and start run under one
// package lock (recursive, so that the starts may call getters in the same
// thread), and two threads that ask for an empty slot at the same moment get
// the same object, created once. A filled slot is read without the lock.
// A getter called from within its own object's creation (a Create that
// reaches its own getter through other getters) answers null with a
// message: the object does not exist yet, and a second one must not be
// made.
// The table does not own the objects: nothing destroys them.
//
// Each getter lives in a source file of its own (<Class>Instance.cpp), so a
// test program may replace a single service's getter by a fake.

#include <cstdint>

struct CErrorHandler;

// The twelve slots, in the table's order.
enum PackageSingletonSlot : int {
    eSlotErrorHandler = 0,
    eSlotSystemStartup = 1,
    eSlotInterfaceManager = 2,
    eSlotSoftwareUpdater = 3,
    eSlotAccessCodeCalculator = 4,
    eSlotLoggingManager = 5,
    eSlotNetworkManagerLine2 = 6,
    eSlotParameterManager = 7,
    eSlotOperatingTimeCounter = 8,
    eSlotSoftwareWatchdog = 9,
    eSlotSignalOutput = 10,
    eSlotNetworkManagerLine1 = 11
};
constexpr int kPackageSingletonSlotCount = 12;

// The package initialiser: empties the twelve slots. Runs once at start-up,
// before any getter.
void OSystemServicesPackage_init(void);

// Installs the error handler's and the logging manager's operations for the
// parameters (model/ModelServices.h). A firmware calls it once at start-up
// with the package initialiser; kept apart from it so that a test program
// with a fake error handler or logging manager links without the real one.
void OSystemServicesPackage_installModelServices(void);

// Empties all twelve slots (the objects live on).
void initPackageSingletons(void);
// Empties every slot that is not empty, without destroying the objects.
void forgetPackageSingletons(void);

// Plain access to one slot, for the getters: the stored object or null.
void* packageSingletonGet(PackageSingletonSlot slot);
void packageSingletonSet(PackageSingletonSlot slot, void* object);
// Marks the slot's object as being created (under the package lock): true
// when it was not, false (and a message naming the getter) when the slot's
// creation is under way already.
bool packageSingletonBeginCreation(PackageSingletonSlot slot);
void packageSingletonEndCreation(PackageSingletonSlot slot);

// --- service objects of the subsystems above the system ------------------------------

// How the package makes the object of a slot that belongs to a subsystem
// above the system (interface manager, software updater, network managers,
// access-code calculator). The subsystem installs it in its package
// initialiser; its getter (CInterfaceManager_getInstance, ...) then answers
// OSystemServicesPackage_obtain(slot).
struct PackageServiceFactory {
    void* (*create)(void);        // the new object; null when that failed
    void (*start)(void* object);  // null when the object needs no start
};

// Installs the factory of the slot (null removes it). The factory must
// outlive its use. OSystemServicesPackage_init keeps the factories.
void OSystemServicesPackage_setFactory(PackageSingletonSlot slot, const PackageServiceFactory* factory);

// The object of the slot, made by its factory on first use under the
// getters' protocol below; null when the slot has no factory or the
// creation failed.
void* OSystemServicesPackage_obtain(PackageSingletonSlot slot);

// The error handler's slot, without creating anything.
CErrorHandler* CErrorHandler_peekInstance(void);

// --- the getters' protocol --------------------------------------------------------

// Holds the package lock (recursive) for its life.
class PackageSingletonLock {
public:
    PackageSingletonLock();
    ~PackageSingletonLock();
    PackageSingletonLock(const PackageSingletonLock&) = delete;
    PackageSingletonLock& operator=(const PackageSingletonLock&) = delete;
};

// The object of the slot: when the slot is empty, create() makes it (null
// when that failed, or when the slot's creation is under way in this
// thread already), it is stored and then start(object) runs; the start's
// result is not looked at. Create and start run under the package lock.
template <typename T, typename Create, typename Start>
T* packageSingletonObtain(PackageSingletonSlot slot, Create create, Start start) {
    if (void* stored = packageSingletonGet(slot)) {
        return static_cast<T*>(stored);
    }
    PackageSingletonLock lock;
    if (void* stored = packageSingletonGet(slot)) {
        return static_cast<T*>(stored);
    }
    if (!packageSingletonBeginCreation(slot)) {
        return nullptr;
    }
    T* object = create();
    packageSingletonEndCreation(slot);
    if (object != nullptr) {
        packageSingletonSet(slot, object);
        start(object);
    }
    return object;
}

#endif
