/*
 * Brings the platform services of the controller up in one fixed sequence and then stays as the
 * object through which the application reaches them. Init fetches and wires the services,
 * publishes the build identity, checks identity record and clock, and registers parameter
 * observers that later call back with this object as context. Power-failure notices are fanned out
 * in the caller's thread; the object's own statechart just consumes the events queued afterwards.
 * Termination arrives through a process-wide kill call-back, which finds the object by an atomic
 * pointer that is set at the end of Init and cleared at the start of Cleanup. The kill mode must
 * therefore be selected before the object is created.
 */
#include "system/startup/CSystemStartup.h"

#include <sys/utsname.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "adapter/core/AdapterTypes.h"
#include "adapter/CAdapter.h"
#include "framework/FrameworkActiveObject.h"
#include "system/services/SystemServiceTables.h"
#include "base/CDataType.h"
#include "system/errors/CErrorHandler.h"
#include "system/startup/CFactoryReset.h"
#include "system/logging/CLoggingManager.h"
#include "system/counters/COperatingHourCounter.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "system/services/SystemEventQueue.h"
#include "system/startup/SystemStartupDefs.h"
#include "sim/SimCommand.h"

namespace {

// Whether the start-up object registers the kill call-back, and the object
// that did (the call-back's instance is an int, not the object).
std::atomic<int> g_killCallbackSelected{kKillCallbackNone};
// Stays null until Init has run to its end and is null again once Cleanup begins, so a kill
// call-back outside that span finds no object and returns.
std::atomic<CSystemStartup*> g_killTarget{nullptr};

// Applies to the power-fail path of the kill call-back; the orderly stop returns without this
// wait.
constexpr auto kSigtermGrace = std::chrono::seconds(1);

// Flushes at once because the C library buffers stdout in blocks when it is a pipe or a file, and
// the program is about to end when these texts are printed.
void printText(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Holds the safe-state mutex for its life.
class SafeStateLock {
public:
    // The mutex must already be initialised, which Init does before it fetches any service.
    explicit SafeStateLock(CSystemStartup* me) : mutex_(&me->safeStateMutex) { frameworkMutexLock(mutex_); }
    ~SafeStateLock() { frameworkMutexUnlock(mutex_); }
    // A copy would unlock the same mutex a second time at the end of its life.
    SafeStateLock(const SafeStateLock&) = delete;
    SafeStateLock& operator=(const SafeStateLock&) = delete;

private:
    RiCOSMutex* mutex_;
};

// A text as a VECTOR value, written with a length of 248 bytes; the write's
// result is not used.
void writeText(CParameterManager* manager, std::uint16_t index, const char* text) {
    // The whole vector is written whatever the length of the text, so the buffer starts at zero
    // and bytes the parser does not set go out as zeros.
    std::uint8_t value[kVectorSize] = {};
    // Zero means the text was parsed; on any other answer nothing is written and the parameter
    // keeps its value.
    if (CDataType_parseLiteral(VECTOR, text, value) == 0) {
        CParameterManager_setValue(manager, index, kSystemParameterSubindex, value, kVectorSize);
    }
}

// Needs the parameter manager to be set already, so Init calls it after the getters.
void publishBuildIdentity(CSystemStartup* me) {
    CParameterManager* manager = me->itsCParameterManager;
    // The same source serves both programs; the variant decides at run time which of the two build
    // records is published.
    const SystemBuildIdentity& build = CParameter_isPlatformVariant() != 0 ? kPlatformBuild : kGeneratorBuild;
    const std::uint8_t rescue = 0;
    CParameterManager_setValue(manager, kParamRescueSystemActivity, kSystemParameterSubindex, &rescue, sizeof rescue);
    const std::uint32_t buildNumber = build.buildNumber;
    CParameterManager_setValue(manager, kParamBuildNumber, kSystemParameterSubindex, &buildNumber, sizeof buildNumber);
    char text[kSystemTextMax + 1];
    // snprintf cuts a longer text at kSystemTextMax characters and still terminates it.
    std::snprintf(text, sizeof text, kBuildTextFormat, build.date, build.time, build.revision);
    writeText(manager, kParamBuildText, text);
    struct utsname names {};
    // When uname fails, both kernel parameters keep the values they had.
    if (uname(&names) == 0) {
        std::snprintf(text, sizeof text, "%s", names.version);
        writeText(manager, kParamLinuxVersion, text);
        // The buffer can be used again here because writeText has already turned the previous text
        // into a value of its own.
        std::snprintf(text, sizeof text, "%s", names.release);
        writeText(manager, kParamLinuxRelease, text);
    }
}

// The source tells apart several causes that share one error number, as checkClock does with its
// three kClockSource values; it is 0 where the number alone is enough.
void report(CSystemStartup* me, ErrorClass errorClass, std::uint32_t number, std::uint32_t source = 0) {
    CErrorHandler_reportError(me->itsCErrorHandler, errorClass, number, 0, source);
}

void unreport(CSystemStartup* me, ErrorClass errorClass, std::uint32_t number) {
    CErrorHandler_unreportError(me->itsCErrorHandler, errorClass, number, 0, 0);
}

// Brings two alarms in line with the identity check. A match withdraws both and an EEPROM that did
// not open reports both. Any other answer reports the mismatch alone and leaves
// kErrorIdentityEeprom as it stands.
void checkIdentity(CSystemStartup* me) {
    switch (CIdentityBlock_check(&me->itsCIdentityBlock)) {
    case kIdentityMatches:
        unreport(me, kErrorClassAlarm, kErrorIdentityMismatch);
        unreport(me, kErrorClassAlarm, kErrorIdentityEeprom);
        break;
    case kIdentityEepromNotOpened:
        report(me, kErrorClassAlarm, kErrorIdentityMismatch);
        report(me, kErrorClassAlarm, kErrorIdentityEeprom);
        break;
    default:
        report(me, kErrorClassAlarm, kErrorIdentityMismatch);
        break;
    }
}

// The date device (hardware 14), open for the life of the object.
class DateDevice {
public:
    explicit DateDevice(CAdapter* adapter) : adapter_(adapter) {
        // A missing adapter counts as a device that did not open, so callers have a single
        // condition to test through opened().
        fd_ = adapter_ == nullptr ? -1 : CAdapter_open(adapter_, kHwDate, "", nullptr, nullptr);
    }
    ~DateDevice() {
        // Descriptor 0 is a valid one; a negative value alone means that there is nothing to
        // close.
        if (fd_ >= 0) {
            CAdapter_close(adapter_, fd_);
        }
    }
    // A copy would close the same descriptor twice.
    DateDevice(const DateDevice&) = delete;
    DateDevice& operator=(const DateDevice&) = delete;

    bool opened() const { return fd_ >= 0; }
    // A short transfer counts as failure: true needs exactly kSystemTimeSize bytes. Call read and
    // write only after opened() has answered true.
    bool read(std::uint8_t* time) { return CAdapter_read(adapter_, fd_, time, kSystemTimeSize) == kSystemTimeSize; }
    bool write(const std::uint8_t* time) {
        return CAdapter_write(adapter_, fd_, time, kSystemTimeSize) == kSystemTimeSize;
    }

private:
    CAdapter* adapter_;
    AdapterFd fd_ = -1;
};

// Takes the first eight bytes of a time value as its seconds; anything behind them plays no part
// in comparisons. The copy through memcpy avoids reading a 64-bit number from a byte array that
// may not be aligned for it.
std::int64_t secondsOf(const std::uint8_t* time) {
    std::int64_t seconds = 0;
    std::memcpy(&seconds, time, sizeof seconds);  // host order, as the date device and the parameters hold it
    return seconds;
}

// Compares the board's clock with the time last stored. With 1000 stored, a clock at 1001 passes
// without a report, while 1000 or 990 is reported as not later and kParamSystemTime is set to
// 1000.
void checkClock(CSystemStartup* me) {
    std::uint8_t now[kSystemTimeSize] = {};
    {
        // The inner block closes the date device before the parameter store is used, and the early
        // return closes it as well.
        DateDevice date(me->itsCAdapter);
        if (!date.opened()) {
            report(me, kErrorClassWarning, kErrorClockImplausible, kClockSourceNoDevice);
            return;
        }
        date.read(now);
    }
    std::uint8_t stored[kSystemTimeSize] = {};
    CParameterManager_getValueInternal(me->itsCParameterManager, kParamSystemTimeStorage, kSystemParameterSubindex,
                                       stored, sizeof stored);
    // Without a stored time there is nothing to compare with, so this case has its own source and
    // leaves kParamSystemTime alone. The buffer starts at zero, so a read that fills in nothing
    // ends here too.
    if (secondsOf(stored) == 0) {
        report(me, kErrorClassWarning, kErrorClockImplausible, kClockSourceNoStoredTime);
    } else if (secondsOf(now) <= secondsOf(stored)) {
        report(me, kErrorClassWarning, kErrorClockImplausible, kClockSourceNotLater);
        CParameterManager_setValueInternal(me->itsCParameterManager, kParamSystemTime, kSystemParameterSubindex, stored,
                                           sizeof stored);
    }
}

// Passes the object as context, which each observer casts back to CSystemStartup; it has to be
// this exact pointer type.
void registerObservers(CSystemStartup* me) {
    CParameterManager* manager = me->itsCParameterManager;
    CParameterManager_addPostWriteObserver(manager, kParamWriteDeviceId, me, CSystemStartup_onWriteDeviceId);
    // The system time has an observer on both sides: a write sets the clock, and a read first
    // refreshes the parameter from the clock.
    CParameterManager_addPostWriteObserver(manager, kParamSystemTime, me, CSystemStartup_onWriteSystemTime);
    CParameterManager_addPreReadObserver(manager, kParamSystemTime, me, CSystemStartup_onReadSystemTime);
    CParameterManager_addPostWriteObserver(manager, kParamSoftwareVersion, me, CSystemStartup_onWriteSoftwareVersion);
    CParameterManager_addPostWriteObserver(manager, kParamApplicationBuild, me, CSystemStartup_onWriteSoftwareVersion);
}

// Runs as part of frameworkStartBehavior; until then the state is None and dispatching consumes
// nothing.
void systemStartupInitialTransition(void* owner) { static_cast<CSystemStartup*>(owner)->rootState.store(eSystemStartupRunning); }

// Both power-failure events are accepted without a change of state, because the services were told
// before the event was queued. Other events, or these two before Running, are answered as not
// consumed.
int systemStartupDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CSystemStartup*>(owner);
    if (me->rootState.load() == eSystemStartupRunning &&
        (id == evVuvudFailSignal_id || id == evVuvudFailSignalQuiet_id)) {
        return eventConsumed;
    }
    return eventNotConsumed;
}

const RiCReactiveVtbl kSystemStartupVtbl =
    frameworkReactiveTable<systemStartupDispatchEvent, systemStartupInitialTransition, CSystemStartup_Destroy,
                           CSystemStartup_Cleanup>;

// Calls the three services directly, not through the event queue, so all of them have been told
// when it returns. The null tests cover a service that could not be obtained and an object after
// Cleanup, which clears the pointers.
void fanOutVuvudFail(CSystemStartup* me) {
    if (me->itsCParameterManager != nullptr) {
        CParameterManager_signalVuvudFail(me->itsCParameterManager);
    }
    if (me->itsCErrorHandler != nullptr) {
        CErrorHandler_signalVuvudFail(me->itsCErrorHandler);
    }
    if (me->itsCLoggingManager != nullptr) {
        CLoggingManager_signalVuvudFail(me->itsCLoggingManager);
    }
}

// Counterpart of fanOutVuvudFail with the same order and the same null tests.
void fanOutVuvudFailEnd(CSystemStartup* me) {
    if (me->itsCParameterManager != nullptr) {
        CParameterManager_unreportVuvudFail(me->itsCParameterManager);
    }
    if (me->itsCErrorHandler != nullptr) {
        CErrorHandler_unreportVuvudFail(me->itsCErrorHandler);
    }
    if (me->itsCLoggingManager != nullptr) {
        CLoggingManager_unreportVuvudFail(me->itsCLoggingManager);
    }
}

void logEvent(CSystemStartup* me, std::uint32_t code) {
    if (me->itsCLoggingManager != nullptr) {
        CLoggingManager_logEvent(me->itsCLoggingManager, code, 0, 0);
    }
}

}  // namespace

// --- life cycle ------------------------------------------------------------------------

CSystemStartup* CSystemStartup_Create(RiCTask* task) {
    auto* me = static_cast<CSystemStartup*>(frameworkAlloc(sizeof(CSystemStartup)));
    if (me != nullptr) {
        CSystemStartup_Init(me, task);
        // Set here and not in Init, since an object may be freed through CSystemStartup_Destroy
        // only when its memory was allocated here.
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

// The order matters: own fields first, then the services, then their wiring, and after that the
// steps that report errors or write parameters through them.
void CSystemStartup_Init(CSystemStartup* me, RiCTask* /*task*/) {
    frameworkTaskInitEx(&me->ric_task, "CSystemStartup", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kSystemStartupVtbl);
    RiCOSMutex_init(&me->safeStateMutex);
    // The safe-state fields and both network manager links start empty; the application fills them
    // later through the setter and the connect functions.
    me->safeStateCallback = nullptr;
    me->safeStateContext = nullptr;
    me->safeMode = 0;
    CIdentityBlock_Init(&me->itsCIdentityBlock);
    me->itsCFactoryReset = nullptr;
    me->itsCOperatingHourCounter = nullptr;
    me->itsCCANopenNetworkManager.store(nullptr);
    me->itsCCANopenNetworkManagerOfLine2.store(nullptr);
    me->rootState.store(eSystemStartupNone);
    me->sigtermCallback.store(nullptr);
    me->sigtermInstance.store(0);

    // The kill call-back goes to the adapter before it is created; the
    // signal thread finds this object only once Init has set it up (a
    // SIGTERM before that ends nothing half-made).
    if (g_killCallbackSelected.load() != kKillCallbackNone) {
        OHardware_setKillCallback(CSystemStartup_sigtermHandler, kSystemStartupKillInstance);
    }
    me->itsCAdapter = OHardware_getAdapter();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCInterfaceManager = SystemServices_getInterfaceManager();
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCSoftwareWatchdog = CSoftwareWatchdog_getInstance();

    // Links the services to each other, which needs all the getters above to have run.
    CErrorHandler_setItsParameterManager(me->itsCErrorHandler, me->itsCParameterManager);
    SystemServices_setInterfaceParameterManager(me->itsCInterfaceManager, me->itsCParameterManager);
    SystemServices_setInterfaceErrorHandler(me->itsCInterfaceManager, me->itsCErrorHandler);

    if (me->itsCLoggingManager != nullptr) {
        // Switched on before the first logEvent, so that the controller-started entry below finds
        // the event logger active.
        CLoggingManager_activateLogger(me->itsCLoggingManager, eEventLogger);
    }
    unreport(me, kErrorClassAlarm, kErrorStartupWithdrawn);
    publishBuildIdentity(me);
    // Fetched before the observers are registered, so that onWriteSoftwareVersion finds the
    // updater from its first call on.
    me->itsCGenericSoftwareUpdater = SystemServices_getSoftwareUpdater();
    checkIdentity(me);
    registerObservers(me);
    checkClock(me);

    // The start-up goes on without this handler when its creation fails; the pointer then stays
    // null and the getter hands out null. The operating-hour counter below is treated alike.
    me->itsCFactoryReset = CFactoryReset_Create();
    if (me->itsCFactoryReset != nullptr) {
        CFactoryReset_startBehavior(me->itsCFactoryReset);
    }
    me->itsCOperatingHourCounter = COperatingHourCounter_Create(nullptr);
    if (me->itsCOperatingHourCounter != nullptr) {
        COperatingHourCounter_startBehavior(me->itsCOperatingHourCounter);
    }
    logEvent(me, kEventControllerStarted);
    if (g_killCallbackSelected.load() != kKillCallbackNone) {
        // Published as the last step, when every pointer the kill call-back uses has been set.
        g_killTarget.store(me);
    }
}

void CSystemStartup_Cleanup(CSystemStartup* me) {
    // compare_exchange_strong overwrites its expected value when the comparison fails, so it works
    // on a copy and me stays intact.
    CSystemStartup* self = me;
    // Clears the target only when it is this object; a target set by another object is left in
    // place.
    g_killTarget.compare_exchange_strong(self, nullptr);
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    CIdentityBlock_Cleanup(&me->itsCIdentityBlock);
    // Just the links are dropped from here on; nothing they point to is destroyed by these lines.
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCInterfaceManager = nullptr;
    me->itsCGenericSoftwareUpdater = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCFactoryReset = nullptr;
    me->itsCOperatingHourCounter = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCSoftwareWatchdog = nullptr;
    me->itsCCANopenNetworkManager.store(nullptr);
    me->itsCCANopenNetworkManagerOfLine2.store(nullptr);
    RiCOSMutex_cleanup(&me->safeStateMutex);
}

void CSystemStartup_Destroy(CSystemStartup* me) { frameworkDestroy(me, CSystemStartup_Cleanup); }

int CSystemStartup_startBehavior(CSystemStartup* me) {
    // The initial transition must succeed before the thread starts, so the thread begins in
    // Running. A null object or a failed transition answers 0 and starts no thread.
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

// --- program end -------------------------------------------------------------------------------

void CSystemStartup_selectKillCallback(int mode) {
    // Any non-zero mode other than the orderly stop counts as power fail: 2 gives the orderly
    // stop, 1 and also 7 give power fail, 0 gives none.
    g_killCallbackSelected.store(mode == kKillCallbackOrderlyStop ? kKillCallbackOrderlyStop
                                 : mode != kKillCallbackNone   ? kKillCallbackPowerFail
                                                               : kKillCallbackNone);
}

void CSystemStartup_setSigtermCallback(CSystemStartup* me, SigtermCallbackFkt function, int instance) {
    if (me == nullptr) {
        return;
    }
    // The instance is stored before the function because the handler loads them in the opposite
    // order: one that sees the new function also sees its instance.
    me->sigtermInstance.store(instance);
    me->sigtermCallback.store(function);
}

namespace {

// The orderly stop: the application first (RF off, ports closed), then no
// segment flush or history record begins any more, and those in progress
// are complete; the watchdog is no longer needed.
void stopInOrder(CSystemStartup* me) {
    // Loaded once, so that the null test and the call use the same function even if the
    // application replaces it meanwhile.
    SigtermCallbackFkt callback = me->sigtermCallback.load();
    if (callback != nullptr) {
        callback(me->sigtermInstance.load());
    }
    if (me->itsCParameterManager != nullptr) {
        // Signalled before finishFlushes, so that no new flush begins while those in progress are
        // being completed.
        CParameterManager_signalVuvudFail(me->itsCParameterManager);
        CParameterManager_finishFlushes(me->itsCParameterManager);
    }
    CLoggingManager_stopHistoryWrites(me->itsCLoggingManager);
    if (me->itsCSoftwareWatchdog != nullptr) {
        // Comes last, so the watchdog stays active while the steps above run.
        CSoftwareWatchdog_deactivateWatchdog(me->itsCSoftwareWatchdog);
    }
}

}  // namespace

void CSystemStartup_sigtermHandler(int /*instance*/) {
    // Loaded once for the whole run. Null means that Init has not finished, that Cleanup has begun
    // or that no kill call-back was selected at creation.
    CSystemStartup* me = g_killTarget.load();
    if (me == nullptr) {
        return;
    }
    if (g_killCallbackSelected.load() == kKillCallbackOrderlyStop) {
        stopInOrder(me);
        return;
    }
    printText("\n\nReceived SIGTERM\n");
    // Unlike the orderly stop, this path tells the services before the application's call-back
    // runs.
    CSystemStartup_signalVuvudFailAndLog(me);
    if (me->itsCSoftwareWatchdog != nullptr) {
        // Deactivated ahead of the call-back and the wait, so the watchdog is no longer active
        // during either.
        CSoftwareWatchdog_deactivateWatchdog(me->itsCSoftwareWatchdog);
    }
    SigtermCallbackFkt callback = me->sigtermCallback.load();
    if (callback != nullptr) {
        callback(me->sigtermInstance.load());
    }
    // Holds the calling thread, while the other threads can go on working until the closing text.
    std::this_thread::sleep_for(kSigtermGrace);
    printText("\n\nReceived SIGTERM\n");
}

// --- services for the generator application ------------------------------------------------

int CSystemStartup_createSerialInterfaces(CSystemStartup* me) {
    int result = SystemServices_startSerialServiceInterface(me->itsCInterfaceManager);
    // The customer interface is tried only after a 0 from the service interface; a first answer of
    // 1 is returned as it is and the second start is skipped.
    if (result == 0) {
        result = SystemServices_startSerialCustomerInterface(me->itsCInterfaceManager);
    }
    return result;
}

int CSystemStartup_createEthernetServiceInterface(CSystemStartup* me) {
    return SystemServices_startEthernetServiceInterface(me->itsCInterfaceManager);
}

int CSystemStartup_createEthernetCustomerInterface(CSystemStartup* me) {
    return SystemServices_startEthernetCustomerInterface(me->itsCInterfaceManager);
}

void CSystemStartup_connectNetworkManager(CSystemStartup* me) {
    CCANopenNetworkManager* manager = SystemServices_getNetworkManagerOfLine1();
    // Stored even when null, so a failed attempt replaces an earlier link here, while the error
    // handler and the updater are left untouched.
    me->itsCCANopenNetworkManager.store(manager);
    if (manager != nullptr) {
        CErrorHandler_setItsNetworkManager(me->itsCErrorHandler, manager);
        // the updater reaches the slaves of line 1 only through it
        SystemServices_linkUpdaterNetworkManager(me->itsCGenericSoftwareUpdater, manager);
    }
}

void CSystemStartup_connectNetworkManagerOfLine2(CSystemStartup* me) {
    CCANopenNetworkManager* manager = SystemServices_getNetworkManagerOfLine2();
    me->itsCCANopenNetworkManagerOfLine2.store(manager);
    if (manager != nullptr) {
        CErrorHandler_setItsNetworkManagerOfLine2(me->itsCErrorHandler, manager);
    }
}

// --- power failure ----------------------------------------------------------------------------

namespace {

// The file systems are written out three times while the supply still holds.
void syncFileSystems() {
    for (int i = 0; i < 3; ++i) {
        // The result is not looked at, so a sync that fails does not keep the next one from being
        // tried.
        simRunCommand({"sync"});
    }
}

}  // namespace

void CSystemStartup_signalVuvudFail(CSystemStartup* me) {
    if (me == nullptr) {
        return;
    }
    fanOutVuvudFail(me);
    systemQueueEvent(&me->ric_reactive, evVuvudFailSignalQuiet_Create());
    // Comes after the fan-out, so whatever the services wrote while being told is covered by the
    // sync.
    syncFileSystems();
}

void CSystemStartup_unreportVuvudFail(CSystemStartup* me) {
    if (me != nullptr) {
        fanOutVuvudFailEnd(me);
    }
}

void CSystemStartup_signalVuvudFailAndLog(CSystemStartup* me) {
    if (me == nullptr) {
        return;
    }
    fanOutVuvudFail(me);
    // Logged after the fan-out and before the sync, so the sync follows the entry and not the
    // other way round.
    logEvent(me, kEventPowerFail);
    systemQueueEvent(&me->ric_reactive, evVuvudFailSignal_Create());
    syncFileSystems();
}

void CSystemStartup_unreportVuvudFailAndLog(CSystemStartup* me) {
    if (me == nullptr) {
        return;
    }
    fanOutVuvudFailEnd(me);
    logEvent(me, kEventPowerFailEnd);
}

// --- safe state and safe mode ---------------------------------------------------------------------

void CSystemStartup_setSafeStateCallback(CSystemStartup* me, SafeStateCallbackFkt function, void* context) {
    // Function and context change under one lock, so a reader cannot pair the function of one call
    // with the context of another.
    SafeStateLock lock(me);
    me->safeStateCallback = function;
    me->safeStateContext = context;
}

int CSystemStartup_callSafeStateCallback(CSystemStartup* me) {
    SafeStateCallbackFkt function;
    void* context;
    {
        // The pair is copied under the lock and called after its release. The call-back may thus
        // use the safe-state functions itself without blocking on the mutex, and a slow one holds
        // nobody up. Its context must stay valid until it returns, even if the pair is replaced
        // meanwhile.
        SafeStateLock lock(me);
        function = me->safeStateCallback;
        context = me->safeStateContext;
    }
    // 0 is also what a call-back answers while the generator is still on its way to the safe
    // state; ask hasSafeStateCallback to tell that from having no call-back.
    return function != nullptr && context != nullptr ? function(context) : 0;
}

int CSystemStartup_needsSafeStateCallback(CSystemStartup* me) {
    SafeStateLock lock(me);
    // With function and context set this answers 1 until signalSafeMode sets the flag, then 0,
    // while hasSafeStateCallback goes on answering 1. In the platform variant the flag is not set,
    // so the answer stays 1.
    return me->safeStateCallback != nullptr && me->safeStateContext != nullptr && me->safeMode == 0 ? 1 : 0;
}

int CSystemStartup_hasSafeStateCallback(CSystemStartup* me) {
    SafeStateLock lock(me);
    return me->safeStateCallback != nullptr && me->safeStateContext != nullptr ? 1 : 0;
}

void CSystemStartup_signalSafeMode(CSystemStartup* me) {
    if (CParameter_isPlatformVariant() == 0) {
        // The lock ends with this block, so the event below is queued without holding the mutex.
        SafeStateLock lock(me);
        me->safeMode = 1;
    }
    if (me->itsCGenericSoftwareUpdater != nullptr) {
        // Goes to the updater's queue and not to the object's own, so the updater handles it in
        // its own time.
        systemQueueEvent(SystemServices_getUpdaterReactive(me->itsCGenericSoftwareUpdater),
                         evUpdateSystemSecured_Create());
    }
}

// --- observers ---------------------------------------------------------------------------------------

int CSystemStartup_onWriteDeviceId(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/, void* /*value*/,
                                   AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CSystemStartup*>(context);
    // The alarm follows the latest write: a failure reports it and the next successful write
    // withdraws it. The mismatch alarm is not touched here.
    const int result = CIdentityBlock_write(&me->itsCIdentityBlock);
    if (result != kIdentityWritten) {
        report(me, kErrorClassAlarm, kErrorIdentityEeprom);
    } else {
        unreport(me, kErrorClassAlarm, kErrorIdentityEeprom);
    }
    return result;
}

int CSystemStartup_onWriteSystemTime(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/, void* value,
                                     AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CSystemStartup*>(context);
    std::uint8_t time[kSystemTimeSize] = {};
    // Reads kSystemTimeSize bytes, so value must point to at least that many.
    std::memcpy(time, value, sizeof time);
    {
        DateDevice date(me->itsCAdapter);
        if (!date.opened()) {
            // Leaves before the store, so the stored time keeps its earlier value when the clock
            // could not be reached.
            return eParamFailure;
        }
        date.write(time);
    }
    // This copy is the reference for checkClock at the next start: after setting 1000, a clock
    // then at 1060 passes, while one that fell back to 5 is reported.
    return CParameterManager_setValueInternal(me->itsCParameterManager, kParamSystemTimeStorage,
                                              kSystemParameterSubindex, time, sizeof time);
}

int CSystemStartup_onReadSystemTime(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/, void* /*value*/,
                                    AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CSystemStartup*>(context);
    std::uint8_t time[kSystemTimeSize] = {};
    {
        DateDevice date(me->itsCAdapter);
        if (!date.opened()) {
            return eParamFailure;
        }
        date.read(time);
    }
    // Refreshes the parameter ahead of the read that triggered this observer; the stored reference
    // time is not changed by reading.
    return CParameterManager_setValueInternal(me->itsCParameterManager, kParamSystemTime, kSystemParameterSubindex,
                                              time, sizeof time);
}

int CSystemStartup_onWriteSoftwareVersion(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                          void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CSystemStartup*>(context);
    if (me->itsCGenericSoftwareUpdater != nullptr) {
        SystemServices_resetUpdate(me->itsCGenericSoftwareUpdater);
    }
    // Answers done with or without an updater, so the accessor sees no error when there is nothing
    // to reset.
    return eParamDone;
}

// --- relations ------------------------------------------------------------------------------------------

CErrorHandler* CSystemStartup_getErrorHandler(const CSystemStartup* me) { return me->itsCErrorHandler; }
// The getters hand out links without passing on ownership; the pointers are set in Init and null
// after Cleanup. The object itself must not be null.
CParameterManager* CSystemStartup_getParameterManager(const CSystemStartup* me) { return me->itsCParameterManager; }
CInterfaceManager* CSystemStartup_getInterfaceManager(const CSystemStartup* me) { return me->itsCInterfaceManager; }
CLoggingManager* CSystemStartup_getLoggingManager(const CSystemStartup* me) { return me->itsCLoggingManager; }
CSoftwareWatchdog* CSystemStartup_getSoftwareWatchdog(const CSystemStartup* me) { return me->itsCSoftwareWatchdog; }
CSoftwareWatchdog* CSystemStartup_getWatchdog(const CSystemStartup* me) { return me->itsCSoftwareWatchdog; }
CGenericSoftwareUpdater* CSystemStartup_getSoftwareUpdater(const CSystemStartup* me) {
    return me->itsCGenericSoftwareUpdater;
}
// Null when the handler could not be created at start-up, so callers have to test it.
CFactoryReset* CSystemStartup_getFactoryReset(const CSystemStartup* me) { return me->itsCFactoryReset; }
COperatingHourCounter* CSystemStartup_getOperatingHourCounter(const CSystemStartup* me) {
    return me->itsCOperatingHourCounter;
}
// Null until connectNetworkManager has obtained a manager. The link is atomic because it can be
// set after start-up while other threads read it.
CCANopenNetworkManager* CSystemStartup_getNetworkManager(const CSystemStartup* me) {
    return me->itsCCANopenNetworkManager.load();
}
CCANopenNetworkManager* CSystemStartup_getNetworkManagerOfLine2(const CSystemStartup* me) {
    return me->itsCCANopenNetworkManagerOfLine2.load();
}
// The identity block is a member and not a link: the address is never null and is valid as long as
// the object lives.
CIdentityBlock* CSystemStartup_getIdentityBlock(CSystemStartup* me) { return &me->itsCIdentityBlock; }
// A snapshot of the state, which the starting thread may change right after it was read.
SystemStartupState CSystemStartup_getState(const CSystemStartup* me) {
    return static_cast<SystemStartupState>(me->rootState.load());
}
