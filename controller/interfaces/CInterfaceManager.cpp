/*
 * Keeps the registry of interfaces and decides which one holds control access. A registration
 * takes the next id, builds a session for it and puts that session into a table that readers use
 * without a lock. Control changes by request, release, parameter write or supervision time-out;
 * each change is made under one mutex, and the functions here log their own grants and releases.
 * An instance is created, then started: the start registers the parameter observers and loads the
 * supervision time before passing it to the supervision. Cleanup first ends the parts whose
 * threads call back into the manager, then destroys the sessions.
 */
#include "interfaces/CInterfaceManager.h"

#include <cstring>
#include <new>

#include "framework/FrameworkActiveObject.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CEthernetCustomerInterface.h"
#include "interfaces/CInterfaceSupervision.h"
#include "base/CDataType.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// The highest id a registration may hand out: 255 stands for no interface.
constexpr InterfaceId kLastInterfaceId = 254;

// The manager's parameter manager: the related one, else the package's if
// it exists already (never one made here).
CParameterManager* parameterManager(CInterfaceManager* me) {
    if (me->itsParameterManager != nullptr) {
        return me->itsParameterManager;
    }
    // The result may be null when the package has no parameter manager yet, so the callers here
    // test it before use.
    return static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager));
}

// Arms the supervision for the controlling interface; the caller holds the mutex.
void armSupervisionLocked(CInterfaceManager* me) {
    // A supervision time of 0 means no supervision, so that case stops it instead of starting it.
    // Time and id are handed over before the start command, so that the supervision starts with
    // the current holder. With a time of 500 and interface 3 in control, it is set to 500, then to
    // id 3, then started.
    CInterfaceSupervision* supervision = me->itsCInterfaceSupervision;
    if (me->supervisionTime != 0) {
        CInterfaceSupervision_setSupervisionTime(supervision, me->supervisionTime);
        CInterfaceSupervision_setInterfaceId(supervision, me->controllingInterface.load());
        CInterfaceSupervision_start(supervision);
    } else {
        CInterfaceSupervision_stop(supervision);
    }
}

void logEvent(CInterfaceManager* me, std::uint32_t code, InterfaceId interfaceId) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, 0, interfaceId);
}

// A password still at the dictionary's placeholder takes the factory
// default of the access-code settings; the default serves the resets.
void applyPasswordDefault(CInterfaceManager* me) {
    // The comparison needs the dictionary's default and the current value as they were before
    // CParameter_setDefault, hence the order of the steps. If both are 0 and the settings supply
    // 1234, default and value become 1234. If the current value is 77, only the default becomes
    // 1234 and the user's password stays.
    std::uint16_t password = 0;
    CParameterManager* manager = parameterManager(me);
    if (manager == nullptr ||
        CAccessCodeCalculator_getUserPasswordDefault(me->itsCAccessCodeCalculator, &password) != 0) {
        return;
    }
    CParameter* parameter = CParameterManager_findParameter(manager, kParamUserPassword);
    if (parameter == nullptr || CParameter_getDataType(parameter) != UINT16 ||
        CParameter_hasNoDefault(parameter) != 0) {
        return;
    }
    std::uint16_t placeholder = 0;
    // Copied as two bytes because the data type was checked as UINT16 above; another type would
    // make this size wrong.
    std::memcpy(&placeholder, parameter->defaultValue, sizeof placeholder);
    std::uint16_t current = 0;
    const bool readable =
        CParameterManager_getValueInternal(manager, kParamUserPassword, 1, &current, sizeof current) == 0;
    CParameter_setDefault(parameter, &password, sizeof password);
    // An unreadable value is left alone, and a value already equal to the new default needs no
    // write.
    if (readable && current == placeholder && current != password) {
        CParameterManager_setValueInternal(manager, kParamUserPassword, 1, &password, sizeof password);
    }
}

void managerNoDispatch(void*) {}
// The manager has no statechart, so an event sent to it is reported as not consumed.
int managerDispatch(void*, std::int16_t) { return eventNotConsumed; }
const RiCReactiveVtbl kManagerVtbl =
    frameworkReactiveTable<managerDispatch, managerNoDispatch, CInterfaceManager_Destroy, CInterfaceManager_Cleanup,
                           frameworkFreeConstructed<CInterfaceManager>>;

}  // namespace

CInterfaceManager* CInterfaceManager_Create(void) {
    void* memory = frameworkAlloc(sizeof(CInterfaceManager));
    if (memory == nullptr) {
        return nullptr;
    }
    // The empty parentheses zero the whole object first. Init relies on this for the members it
    // does not set: destroyStartedHandlers, parametersServed and the handler pointers.
    auto* me = new (memory) CInterfaceManager();
    // Init fails only at the framework's own initialisation, before the supervision is created, so
    // the object is freed without a Cleanup.
    if (CInterfaceManager_Init(me) == 0) {
        frameworkFreeConstructed<CInterfaceManager>(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CInterfaceManager_Init(CInterfaceManager* me) {
    if (frameworkReactiveInit(&me->ric_reactive, me, nullptr, &kManagerVtbl) != 1) {
        return 0;
    }
    // Relaxed order is enough because no session is published here; the release store in the
    // registration does that.
    for (std::atomic<CAccessLevelSession*>& session : me->sessions) {
        session.store(nullptr, std::memory_order_relaxed);
    }
    me->serialServiceStarted = 0;
    me->serialCustomerStarted = 0;
    me->ethernetServiceStarted = 0;
    me->ethernetCustomerStarted = 0;
    me->controllingInterface.store(kNoInterface);
    me->nextInterfaceId = kFirstInterfaceId;
    me->supervisionTime = 0;
    me->itsParameterManager = nullptr;
    me->itsCAccessCodeCalculator = CAccessCodeCalculator_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsErrorHandler = CErrorHandler_getInstance();
    me->itsCInterfaceSupervision = CInterfaceSupervision_Create(0);
    if (me->itsCInterfaceSupervision != nullptr) {
        // The callback is set before the behaviour starts, so a time-out cannot occur without a
        // receiver.
        CInterfaceSupervision_setTimeoutCallback(me->itsCInterfaceSupervision, CInterfaceManager_supervisionTimeout,
                                                 me);
        CInterfaceSupervision_startBehavior(me->itsCInterfaceSupervision);
    }
    CInterfaceManager_setControllingInterface(me, kNoInterface);
    return 1;
}

void CInterfaceManager_Cleanup(CInterfaceManager* me) {
    // What the start made goes first: the handlers' threads serve through the
    // customer interface, the sessions and the registry.
    if (me->destroyStartedHandlers != nullptr) {
        me->destroyStartedHandlers(me);
        me->destroyStartedHandlers = nullptr;
    }
    CEthernetCustomerInterface_Destroy(me->itsCEthernetCustomerInterface);
    me->itsCEthernetCustomerInterface = nullptr;
    // The supervision's thread may be calling back into the manager: end it first.
    CInterfaceSupervision_Destroy(me->itsCInterfaceSupervision);
    me->itsCInterfaceSupervision = nullptr;
    // The exchange empties a slot before its session is destroyed, so a later lookup gets null and
    // not a dying session. Unused slots pass null to the destroy function.
    for (std::atomic<CAccessLevelSession*>& session : me->sessions) {
        CAccessLevelSession_Destroy(session.exchange(nullptr));
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    // These four are relations the manager does not own; they are dropped, not destroyed.
    me->itsErrorHandler = nullptr;
    me->itsCAccessCodeCalculator = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsParameterManager = nullptr;
}

void CInterfaceManager_Destroy(CInterfaceManager* me) {
    if (me == nullptr) {
        return;
    }
    CInterfaceManager_Cleanup(me);
    frameworkFreeConstructed<CInterfaceManager>(me);
}

// The first call does the one-time work; a repeated call only closes the registration again, hands
// over time and id and applies the password default. The flag is set before the work and without
// the mutex, so the first start must not run in two threads at once.
int CInterfaceManager_start(CInterfaceManager* me) {
    if (me == nullptr) {
        return 1;
    }
    const bool first = me->parametersServed == 0;
    if (first) {
        me->parametersServed = 1;
        // the customer protocol's interface registers first: id 1
        me->itsCEthernetCustomerInterface = CEthernetCustomerInterface_CreateWith(me);
        CInterfaceManager_registerParameterObservers(me);
    }
    CAccessCodeCalculator_closeRegistration(me->itsCAccessCodeCalculator);
    {
        Lock lock(me->mutex);
        // The time read by the observer registration above is passed on here. Nothing is started
        // yet; arming happens when control is granted or set.
        CInterfaceSupervision_setSupervisionTime(me->itsCInterfaceSupervision, me->supervisionTime);
        CInterfaceSupervision_setInterfaceId(me->itsCInterfaceSupervision, me->controllingInterface.load());
    }
    applyPasswordDefault(me);
    if (first) {
        CInterfaceManager_registerEthernetObservers(me);
        CInterfaceManager_applyEthernetConfigurationParameters(me);
    }
    return 0;
}

void CInterfaceManager_setItsParameterManager(CInterfaceManager* me, CParameterManager* parameterManager) {
    // Set this before the start, which registers the observers with the manager found at that
    // time. Null brings back the package's parameter manager.
    if (me != nullptr) {
        me->itsParameterManager = parameterManager;
    }
}

void CInterfaceManager_setItsErrorHandler(CInterfaceManager* me, CErrorHandler* errorHandler) {
    if (me != nullptr) {
        me->itsErrorHandler = errorHandler;
    }
}

void CInterfaceManager_setItsCAccessCodeCalculator(CInterfaceManager* me, CAccessCodeCalculator* calculator) {
    if (me != nullptr) {
        me->itsCAccessCodeCalculator = calculator;
    }
}

void CInterfaceManager_setItsCLoggingManager(CInterfaceManager* me, CLoggingManager* loggingManager) {
    if (me != nullptr) {
        me->itsCLoggingManager = loggingManager;
    }
}

CInterfaceSupervision* CInterfaceManager_getItsCInterfaceSupervision(const CInterfaceManager* me) {
    return me == nullptr ? nullptr : me->itsCInterfaceSupervision;
}

// Takes the next id, builds and publishes the session, then writes the name and the count. The
// first call stores its session at index 1, writes the name to element 1 and the count 1. The id
// is used up even if no session could be made; lookups for it then give null and the lowest access
// level.
InterfaceId CInterfaceManager_registerInterface(CInterfaceManager* me, const char* name, int fixedLevel) {
    if (me == nullptr) {
        return kNoInterface;
    }
    std::uint8_t text[kVectorSize] = {};
    // A name that does not parse is not published, but the interface is still registered.
    const int parsed = CDataType_parseLiteral(VECTOR, name, text);
    CParameterManager* manager = parameterManager(me);

    Lock lock(me->mutex);
    // Id 254 is the last one handed out: it moves the counter to 255, and from then on
    // registrations are refused.
    if (me->nextInterfaceId > kLastInterfaceId) {
        return kNoInterface;
    }
    const InterfaceId id = me->nextInterfaceId;
    CAccessLevelSession* session = CAccessLevelSession_Create(id, text, nullptr);
    if (session != nullptr) {
        CAccessLevelSession_setItsCAccessCodeCalculator(session, me->itsCAccessCodeCalculator);
        CAccessLevelSession_setItsCLoggingManager(session, me->itsCLoggingManager);
        CAccessLevelSession_setItsCParameterManager(session, manager);
        // The relations and the fixed level are complete before the behaviour starts and the
        // pointer is stored. The release store pairs with the acquire load in findSession, so a
        // reader that sees the pointer sees a finished session. A refused level destroys a session
        // nobody else has seen.
        if (CAccessLevelSession_setFixedLevel(session, fixedLevel) == 0) {
            CAccessLevelSession_startBehavior(session);
            me->sessions[id].store(session, std::memory_order_release);
        } else {
            CAccessLevelSession_Destroy(session);
        }
    }
    // Both writes run with the mutex held, which is not recursive: an observer called by them must
    // not use an operation that locks it.
    if (manager != nullptr) {
        if (parsed == 0) {
            CParameterManager_setValue(manager, kParamInterfaceNames, id, text, kVectorSize);
        }
        // Ids are consecutive from 1, so the newest id is also the number of interfaces.
        CParameterManager_setValue(manager, kParamNumberOfInterfaces, 1, &id, sizeof id);
    }
    ++me->nextInterfaceId;
    return id;
}

// Control is never taken from another holder. When nobody holds it, interface 3 gets 0 and an
// event; interface 5 then gets 1; a repeated request by 3 gets 0 and arms the supervision again
// without a second event.
int CInterfaceManager_requestControl(CInterfaceManager* me, InterfaceId interfaceId) {
    if (me == nullptr) {
        return 1;
    }
    Lock lock(me->mutex);
    if (me->controllingInterface.load() == kNoInterface) {
        me->controllingInterface.store(interfaceId);
        logEvent(me, kEventControlGranted, interfaceId);
        armSupervisionLocked(me);
        return 0;
    }
    if (me->controllingInterface.load() == interfaceId) {
        armSupervisionLocked(me);
        return 0;
    }
    return 1;
}

int CInterfaceManager_releaseControl(CInterfaceManager* me, InterfaceId interfaceId) {
    if (me == nullptr) {
        return 1;
    }
    Lock lock(me->mutex);
    const InterfaceId holder = me->controllingInterface.load();
    if (holder == kNoInterface) {
        return 0;
    }
    // The release hook is asked only when the caller is the holder, because the first condition
    // ends the test for others.
    if (holder != interfaceId || CAccessCodeCalculator_mayReleaseControl(me->itsCAccessCodeCalculator) != 0) {
        return 1;
    }
    me->controllingInterface.store(kNoInterface);
    logEvent(me, kEventControlReleased, interfaceId);
    CInterfaceSupervision_stop(me->itsCInterfaceSupervision);
    return 0;
}

int CInterfaceManager_isNotInControl(CInterfaceManager* me, std::uint8_t interfaceId) {
    if (me == nullptr) {
        return 1;
    }
    return me->controllingInterface.load() == interfaceId ? 0 : 1;
}

InterfaceId CInterfaceManager_getControllingInterface(CInterfaceManager* me) {
    if (me == nullptr) {
        return kNoInterface;
    }
    return me->controllingInterface.load();
}

// Neither asks the release hook nor logs an event; a caller that needs these does them itself, as
// the post-write observer of the active interface does. It locks the mutex, so it must not be
// called with it held.
void CInterfaceManager_setControllingInterface(CInterfaceManager* me, InterfaceId value) {
    if (me == nullptr) {
        return;
    }
    Lock lock(me->mutex);
    me->controllingInterface.store(value);
    if (value != kNoInterface) {
        armSupervisionLocked(me);
    }
}

void CInterfaceManager_setSupervisionTime(CInterfaceManager* me, std::uint16_t timeMs) {
    if (me == nullptr) {
        return;
    }
    Lock lock(me->mutex);
    // Only stored: a running supervision keeps its time until the next arming, unlike a write of
    // the parameter, which acts at once.
    me->supervisionTime = timeMs;
}

CAccessLevelSession* CInterfaceManager_findSession(CInterfaceManager* me, InterfaceId interfaceId) {
    if (me == nullptr) {
        return nullptr;
    }
    // The table has 256 entries, so 0 and 255, which are never registered, simply give null. The
    // pointer stays valid until the cleanup.
    return me->sessions[interfaceId].load(std::memory_order_acquire);
}

int CInterfaceManager_getAccessLevel(CInterfaceManager* me, std::uint8_t interfaceId) {
    CAccessLevelSession* session = CInterfaceManager_findSession(me, interfaceId);
    return session == nullptr ? kSessionLowestLevel : CAccessLevelSession_getAccessLevel(session);
}

void CInterfaceManager_retriggerSession(CInterfaceManager* me, InterfaceId interfaceId) {
    if (me == nullptr) {
        return;
    }
    CAccessLevelSession* session = CInterfaceManager_findSession(me, interfaceId);
    if (session != nullptr) {
        CAccessLevelSession_retrigger(session);
    }
    // Only the interface in control retriggers the supervision; the others
    // pass without the mutex. Control that changes meanwhile is checked
    // again under it.
    if (me->controllingInterface.load() != interfaceId) {
        return;
    }
    Lock lock(me->mutex);
    if (me->controllingInterface.load() == interfaceId) {
        CInterfaceSupervision_setInterfaceId(me->itsCInterfaceSupervision, interfaceId);
        CInterfaceSupervision_retrigger(me->itsCInterfaceSupervision);
    }
}

int CInterfaceManager_supervisionTimeout(void* context) {
    auto* me = static_cast<CInterfaceManager*>(context);
    if (me == nullptr) {
        return 1;
    }
    // The release hook is not asked here: a time-out ends control in any case. This thread needs
    // the mutex, so Cleanup destroys the supervision without holding it; waiting for the thread
    // with it held could block both.
    Lock lock(me->mutex);
    me->controllingInterface.store(kNoInterface);
    CInterfaceSupervision_stop(me->itsCInterfaceSupervision);
    logEvent(me, kEventControlReleased, kNoInterface);
    return 0;
}
