/*
 * Supplies test doubles for the interface manager, access-code calculator, software updater and
 * the CANopen network access, and plugs them into the package and service tables while the program
 * starts up. A getter asks the package for a slot, and the factory registered for that slot leads
 * to the fake Create and start functions. Those report to the counters, hooks and call log of the
 * service control before they answer. The opaque handles are the fakes' own addresses cast to the
 * real type names, so a handle may only be given to functions that cast it back to the same fake.
 */
#include "FakePlatformServices.h"

#include <memory>

#include "model/CANopenAccess.h"
#include "model/CParameterManager.h"
#include "model/ModelServices.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/services/SystemServiceTables.h"

struct CAccessCodeCalculator;

namespace {

// Takes ownership of the object and returns the same pointer. Each T has its own static list, and
// nothing is removed from it, so a handle stays valid until static destruction even after a slot
// has dropped it. The mutex allows creation from several threads at once.
template <typename T>
T* keep(T* object) {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<T>> objects;
    std::lock_guard<std::mutex> lock(mutex);
    objects.emplace_back(object);
    return object;
}

struct FakeObject {
    int tag = 0;
};

// Called by the framework with the owner given to frameworkReactiveInit, which is the fake itself.
// The lock pairs with the one in eventLog, because a test reads the list while the updater's
// thread may still be appending. Every id is recorded and reported as consumed, with no state
// machine behind it.
int dispatchUpdater(void* owner, std::int16_t id) {
    auto* me = static_cast<FakeSoftwareUpdater*>(owner);
    std::lock_guard<std::mutex> lock(me->mutex);
    me->events.push_back(id);
    return eventConsumed;
}
void noInitial(void*) {}
void noDestroy(void*) {}
void noFree(void*) {}

// The entries besides the dispatcher are empty functions, so the framework has something to call.
// Nothing may be freed through this table, as gUpdaters owns the objects.
const RiCReactiveVtbl kUpdaterVtbl = {dispatchUpdater, noInitial, noDestroy, noDestroy, noFree};

// Guards gUpdaters. Updaters are held here and not through keep because they own a task and must
// be stopped and freed between tests.
std::mutex gUpdatersMutex;
std::vector<std::unique_ptr<FakeSoftwareUpdater>> gUpdaters;

}  // namespace

// --- interface manager -------------------------------------------------------------------

FakeInterfaceManager* fakeInterfaceManager(CInterfaceManager* manager) {
    return reinterpret_cast<FakeInterfaceManager*>(manager);
}

CInterfaceManager* CInterfaceManager_Create(void) {
    // The task comes first because the reactive part is bound to it. The updater enters gUpdaters
    // only after both are initialised, so fakeSoftwareUpdatersStop cannot pick up a half-built
    // one.
    fakeCallLogAppend("CInterfaceManager_Create");
    // The call is logged before the failure switch is read, so a refused creation still shows up
    // in the log and in the count.
    if (fakeCreateFails(FakeService::InterfaceManager)) {
        return nullptr;
    }
    return keep(new FakeInterfaceManager)->handle();
}

int CInterfaceManager_start(CInterfaceManager* me) {
    fakeCallLogAppend("CInterfaceManager_start");
    // as the real start does when the parameter manager is starting it (a
    // manager is not made here when there is none)
    if (packageSingletonGet(eSlotParameterManager) != nullptr) {
        fakeInterfaceManager(me)->managerSeenAtStart = CParameterManager_getInstance();
    }
    // Runs after managerSeenAtStart is set, so a start hook can already read that value.
    fakeStarted(FakeService::InterfaceManager, me);
    return 0;
}

void CInterfaceManager_setItsParameterManager(CInterfaceManager* me, CParameterManager* parameterManager) {
    fakeCallLogAppend("CInterfaceManager_setItsParameterManager");
    std::lock_guard<std::mutex> lock(fakeInterfaceManager(me)->mutex);
    fakeInterfaceManager(me)->parameterManager = parameterManager;
}

void CInterfaceManager_setItsErrorHandler(CInterfaceManager* me, CErrorHandler* errorHandler) {
    fakeCallLogAppend("CInterfaceManager_setItsErrorHandler");
    std::lock_guard<std::mutex> lock(fakeInterfaceManager(me)->mutex);
    fakeInterfaceManager(me)->errorHandler = errorHandler;
}

int CInterfaceManager_startSerialServiceInterface(CInterfaceManager* me) {
    fakeCallLogAppend("CInterfaceManager_startSerialServiceInterface");
    // Nothing is opened: the answer is whatever the test stored in the fake, 0 by default. The
    // three starts below work alike, each with its own result.
    return fakeInterfaceManager(me)->serialServiceResult.load();
}

int CInterfaceManager_startSerialCustomerInterface(CInterfaceManager* me) {
    fakeCallLogAppend("CInterfaceManager_startSerialCustomerInterface");
    return fakeInterfaceManager(me)->serialCustomerResult.load();
}

int CInterfaceManager_startEthernetServiceInterface(CInterfaceManager* me) {
    fakeCallLogAppend("CInterfaceManager_startEthernetServiceInterface");
    return fakeInterfaceManager(me)->ethernetServiceResult.load();
}

int CInterfaceManager_startEthernetCustomerInterface(CInterfaceManager* me) {
    fakeCallLogAppend("CInterfaceManager_startEthernetCustomerInterface");
    return fakeInterfaceManager(me)->ethernetCustomerResult.load();
}

int CInterfaceManager_isNotInControl(CInterfaceManager* me, std::uint8_t interfaceId) {
    // The conditional applies to the whole && expression. With controlHolder 3, interface 3 gets 0
    // (in control) and interface 4 gets 1. The default of -1 matches no id, since an id is 0 to
    // 255, so every interface then gets 1, as does a null manager.
    return me != nullptr && fakeInterfaceManager(me)->controlHolder.load() == interfaceId ? 0 : 1;
}

int CInterfaceManager_getAccessLevel(CInterfaceManager* me, std::uint8_t /*interfaceId*/) {
    // A null manager answers 1, the same level a new fake starts with.
    return me == nullptr ? 1 : fakeInterfaceManager(me)->sessionLevel.load();
}

// --- access-code calculator -----------------------------------------------------------------

CAccessCodeCalculator* CAccessCodeCalculator_Create(void) {
    // Counted and able to fail like the others, but not entered in the call log. The object behind
    // the handle only provides a distinct address.
    if (fakeCreateFails(FakeService::AccessCodeCalculator)) {
        return nullptr;
    }
    return reinterpret_cast<CAccessCodeCalculator*>(keep(new FakeObject));
}

// --- software updater ----------------------------------------------------------------------------

void fakeSoftwareUpdatersStop() {
    // The list is swapped out under the lock and the framework clean-up runs without it, so a
    // concurrent Create is not held up. The updaters are freed when this local vector goes out of
    // scope, after their reactive and task parts are cleaned up. A second call finds an empty list
    // and does nothing.
    std::vector<std::unique_ptr<FakeSoftwareUpdater>> updaters;
    {
        std::lock_guard<std::mutex> lock(gUpdatersMutex);
        updaters.swap(gUpdaters);
    }
    for (const auto& updater : updaters) {
        frameworkReactiveCleanup(&updater->ric_reactive);
        frameworkTaskCleanup(&updater->ric_task);
    }
}

std::vector<std::int16_t> FakeSoftwareUpdater::eventLog() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

FakeSoftwareUpdater* fakeSoftwareUpdater(CGenericSoftwareUpdater* updater) {
    return reinterpret_cast<FakeSoftwareUpdater*>(updater);
}

// The updater as the system services see it (the update folder is above
// them): made by the factory below, reached through the update table.
namespace {

CGenericSoftwareUpdater* fakeUpdaterCreate() {
    fakeCallLogAppend("CGenericSoftwareUpdater_Create");
    if (fakeCreateFails(FakeService::SoftwareUpdater)) {
        return nullptr;
    }
    auto* updater = new FakeSoftwareUpdater();
    frameworkTaskInitEx(&updater->ric_task, "FakeSoftwareUpdater", 0, 0, 0);
    frameworkReactiveInit(&updater->ric_reactive, updater, &updater->ric_task, &kUpdaterVtbl);
    std::lock_guard<std::mutex> lock(gUpdatersMutex);
    gUpdaters.emplace_back(updater);
    return updater->handle();
}

int fakeUpdaterStartBehavior(CGenericSoftwareUpdater* me) {
    fakeCallLogAppend("CGenericSoftwareUpdater_startBehavior");
    FakeSoftwareUpdater* updater = fakeSoftwareUpdater(me);
    // Counted before the framework is involved, so a start is recorded even if the behaviour then
    // refuses to start, and the hook runs before the task is started.
    fakeStarted(FakeService::SoftwareUpdater, me);
    // Any answer other than 1 leaves the task unstarted and yields 0.
    if (frameworkStartBehavior(&updater->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&updater->ric_task);
}

int fakeUpdaterResetUpdate(CGenericSoftwareUpdater* me) {
    ++fakeSoftwareUpdater(me)->resets;
    return 0;
}

RiCReactive* fakeUpdaterGetItsReactive(CGenericSoftwareUpdater* me) {
    return me == nullptr ? nullptr : &fakeSoftwareUpdater(me)->ric_reactive;
}

}  // namespace

// --- CANopen fronts: none installed, so no line is ever running (the device
// layer has no front operations and the parameters' front calls are refused) ---

// --- installed as the subsystems above the system install theirs ----------------------

CCANopenNetworkManager* fakeNetworkManager_getInstanceOfLine1(void) {
    // Goes through the package slot and does not call the fake's Create directly, so the slot
    // decides which object is handed out.
    return static_cast<CCANopenNetworkManager*>(OSystemServicesPackage_obtain(eSlotNetworkManagerLine1));
}

CCANopenNetworkManager* fakeNetworkManager_getInstanceOfLine2(void) {
    return static_cast<CCANopenNetworkManager*>(OSystemServicesPackage_obtain(eSlotNetworkManagerLine2));
}

CInterfaceManager* CInterfaceManager_getInstance(void) {
    return static_cast<CInterfaceManager*>(OSystemServicesPackage_obtain(eSlotInterfaceManager));
}

namespace {

const PackageServiceFactory kFactories[] = {
    {[] { return static_cast<void*>(CInterfaceManager_Create()); },
     [](void* object) { CInterfaceManager_start(static_cast<CInterfaceManager*>(object)); }},
    {[] { return static_cast<void*>(CAccessCodeCalculator_Create()); }, nullptr},
    {[] { return static_cast<void*>(fakeUpdaterCreate()); },
     [](void* object) { fakeUpdaterStartBehavior(static_cast<CGenericSoftwareUpdater*>(object)); }},
    {[] { return static_cast<void*>(fakeNetworkManager_Create(1, 0)); },
     [](void* object) { fakeNetworkManager_startBehavior(static_cast<CCANopenNetworkManager*>(object)); }},
    {[] { return static_cast<void*>(fakeNetworkManager_Create(2, 0)); },
     [](void* object) { fakeNetworkManager_startBehavior(static_cast<CCANopenNetworkManager*>(object)); }},
};
const PackageSingletonSlot kFactorySlots[] = {eSlotInterfaceManager, eSlotAccessCodeCalculator, eSlotSoftwareUpdater,
                                              eSlotNetworkManagerLine1, eSlotNetworkManagerLine2};

const SystemInterfaceServices kSystemInterfaces = {
    CInterfaceManager_setItsParameterManager,        CInterfaceManager_setItsErrorHandler,
    CInterfaceManager_startSerialServiceInterface,   CInterfaceManager_startSerialCustomerInterface,
    CInterfaceManager_startEthernetServiceInterface, CInterfaceManager_startEthernetCustomerInterface,
    CInterfaceManager_isNotInControl,
};

const SystemUpdateServices kSystemUpdate = {
    fakeUpdaterGetItsReactive,
    fakeUpdaterResetUpdate,
    fakeNetworkManager_resetSlaveErrors,
    fakeNetworkManager_setErrorCallback,
    [](CGenericSoftwareUpdater* me, CCANopenNetworkManager* manager) {
        // A null updater is ignored, while a null manager is stored and reads as no link.
        if (me != nullptr) {
            fakeSoftwareUpdater(me)->linkedNetworkManager.store(manager);
        }
    },
};

const ModelInterfaceServices kModelInterfaces = {
    CInterfaceManager_getInstance,
    CInterfaceManager_isNotInControl,
    CInterfaceManager_getAccessLevel,
};

// Lets callers reach a manager per line, but getMasterNode yields null, every slave state is 5 and
// the node id is 0.
const CANopenNetworkServices kNetwork = {
    fakeNetworkManager_getInstanceOfLine1, fakeNetworkManager_getInstanceOfLine2,
    fakeNetworkManager_getMasterNode,      fakeNetworkManager_getSlaveState,
    fakeMasterNode_getNodeId,
};

// Hands over addresses of namespace-scope constants, which stay valid for the whole run. The
// result exists only so that the call can initialise a constant.
bool install() {
    for (std::size_t i = 0; i < sizeof kFactories / sizeof kFactories[0]; ++i) {
        OSystemServicesPackage_setFactory(kFactorySlots[i], &kFactories[i]);
    }
    SystemServices_setInterfaces(&kSystemInterfaces);
    SystemServices_setUpdate(&kSystemUpdate);
    ModelServices_setInterfaces(&kModelInterfaces);
    CANopenAccess_setNetwork(&kNetwork);
    return true;
}

// Initialising this constant performs the installation. It stands after the tables because objects
// in one source file are initialised in the order they are defined.
const bool kInstalled = install();

}  // namespace
