/*
 * Brings the generator up as a state machine on its own task and then watches its readiness. The
 * initial transition reads two rotary switches and makes the power bridge; after that each
 * completion event runs one row of kChain and moves on. Status callbacks and parameter observers
 * store their inputs in atomics, which a repeated timer tests until all hold and Running is
 * entered. Losing the system CAN leads back to waiting, while a safe-mode lock change only alters
 * the published state. Observers also refuse RF-on requests and build the generator status byte
 * before it is read.
 */
#include "generator/CQR77Application.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "generator/CQR77ApplicationInfo.h"
#include "generator/CQR77FanHourCounter.h"
#include "generator/CQR77PowerBridge.h"
#include "generator/CQR77ProgramEnd.h"
#include "generator/CQR77RfOnObserver.h"
#include "generator/CQR77SafeModeHandler.h"
#include "generator/CQR77SpiApplication.h"
#include "generator/CQR77StatusLed.h"
#include "generator/CQR77SystemCanApplication.h"
#include "generator/CQR77VuvudFailHandler.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77ControlModeLock.h"
#include "generator/QR77SpiDefs.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/profibus/CQR77ProfibusApplStatus.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/logging/CLoggingManager.h"
#include "system/startup/CSystemStartup.h"
#include "update/UpdateDefs.h"

namespace {

// Module-count switch positions that mean one module.
constexpr std::uint32_t kModuleSwitchUnset = 0;
constexpr std::uint32_t kModuleSwitchOne = 9;
constexpr int kCanLine1 = 1;

// Null stands for the normal creator. Atomic because the setter and the root's start-up step may
// run in different threads.
std::atomic<QR77SafeModeHandlerCreator> gSafeModeHandlerCreator{nullptr};

// The parameter manager and error handler that the system start-up object
// holds (the singletons; before the start-up object exists, the singletons
// as far as they exist).
CParameterManager* parametersOf(const CQR77Application* me) {
    // The choice follows itsCSystemStartup, which getSystemStartup sets and Cleanup clears, so
    // code that runs before the first chain step or after Cleanup gets the singleton.
    return me->itsCSystemStartup == nullptr ? CParameterManager_getInstance()
                                            : CSystemStartup_getParameterManager(me->itsCSystemStartup);
}

CErrorHandler* errorsOf(const CQR77Application* me) {
    return me->itsCSystemStartup == nullptr ? CErrorHandler_peekInstance()
                                            : CSystemStartup_getErrorHandler(me->itsCSystemStartup);
}

// Every failure sent through here carries the same error number and value; only the class and the
// place tell them apart, so each caller needs its own place.
void report(const CQR77Application* me, ErrorClass errorClass, std::uint32_t place) {
    CErrorHandler_reportError(errorsOf(me), errorClass, kErrorSoftwareFault, kSoftwareFaultValue, place);
}

// Needs itsCLoggingManager, which publishStart fetches just before its first trace. No step before
// that may log through here.
void trace(const CQR77Application* me, std::uint32_t code) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, 1, 0);
}

// A failed write is reported but not returned, so the callers carry on as if it had worked.
void writeByte(CQR77Application* me, std::uint16_t index, std::uint8_t value) {
    const int result = CParameterManager_setValue(parametersOf(me), index, kParamSubindex, &value, 1);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, errorsOf(me));
    }
}

// Reads one rotary switch: its position, or -1 when it cannot be read.
std::int64_t readSwitch(CQR77Application* me, int hardware) {
    // The result is 64 bits wide so that -1 stays apart from every 32-bit reading: a raw position
    // of -1 is first made unsigned and comes back as 4294967295, not as a read failure.
    CAdapter* adapter = OHardware_getAdapter();
    if (adapter == nullptr) {
        return -1;
    }
    me->itsCAdapter = adapter;
    me->switchFd = CAdapter_open(adapter, hardware, "", nullptr, me);
    if (me->switchFd == -1) {
        return -1;
    }
    std::int32_t position = 0;
    const int read = CAdapter_read(adapter, me->switchFd, &position, sizeof position);
    // Closed before the read result is judged, so a failed read does not leave the switch open.
    CAdapter_close(adapter, me->switchFd);
    me->switchFd = 0;
    return read < 0 ? -1 : static_cast<std::int64_t>(static_cast<std::uint32_t>(position));
}

// --- the steps of the start-up chain: true when done --------------------------------------

// The block of the GetSystemStartup transition.
void publishStart(CQR77Application* me) {
    // The observers go in right after the first step, before the chain creates the SPI, system CAN
    // and Profibus objects, so status writes made from then on reach the atomics that
    // isSystemReady tests.
    CQR77Application_registerObservers(me);
    CQR77PowerBridge_connect(me->itsCQR77PowerBridge, parametersOf(me), errorsOf(me));
    me->itsCLoggingManager = CLoggingManager_getInstance();
    trace(me, kTraceRootStarted);
    trace(me, kTraceRootSystemStartup);
    writeByte(me, kParamNrOf12kWModules, me->nrOfModules);
    // A count out of range raises an alarm that carries the count itself as its place, but it does
    // not stop the chain.
    if (me->nrOfModules == 0 || me->nrOfModules > kSystemCanMaxModules) {
        CErrorHandler_reportError(errorsOf(me), kErrorClassAlarm, kErrorModuleCount, kSoftwareFaultValue,
                                  me->nrOfModules);
    }
    writeByte(me, kParamSystemStatus, me->systemState.load());
}

bool getSystemStartup(CQR77Application* me) {
    me->itsCSystemStartup = CSystemStartup_getInstance();
    if (me->itsCSystemStartup == nullptr) {
        // The start-up object is null here, so errorsOf falls back to the singleton error handler.
        // The row of this step has place 0, which keeps takeCompletion from reporting the same
        // failure again.
        report(me, kErrorClassAlarm, ePlaceGetSystemStartup);
        return false;
    }
    CQR77ProgramEnd_register(me->itsCSystemStartup, parametersOf(me));
    return true;
}

// The pattern of most steps: create the object, keep its pointer in the root, start its behavior.
// Only a null object makes the step fail; the result of startBehavior is not looked at. The step
// does not report, because takeCompletion does so with the place of its row.
bool createVuvudFailHandler(CQR77Application* me) {
    me->itsCQR77VuvudFailHandler = CQR77VuvudFailHandler_Create(nullptr);
    if (me->itsCQR77VuvudFailHandler == nullptr) {
        return false;
    }
    CQR77VuvudFailHandler_startBehavior(me->itsCQR77VuvudFailHandler);
    return true;
}

bool createRfOnObserver(CQR77Application* me) {
    me->itsCQR77RfOnObserver = CQR77RfOnObserver_Create(nullptr);
    if (me->itsCQR77RfOnObserver == nullptr) {
        return false;
    }
    CQR77RfOnObserver_startBehavior(me->itsCQR77RfOnObserver);
    return true;
}

bool createFanHourCounter(CQR77Application* me) {
    me->itsCQR77FanHourCounter = CQR77FanHourCounter_Create(nullptr);
    if (me->itsCQR77FanHourCounter == nullptr) {
        return false;
    }
    CQR77FanHourCounter_startBehavior(me->itsCQR77FanHourCounter);
    return true;
}

bool createLoggingCtrl(CQR77Application* me) {
    me->itsCQR77LoggingCtrl = CQR77LoggingCtrl_Create(nullptr);
    if (me->itsCQR77LoggingCtrl == nullptr) {
        return false;
    }
    CQR77LoggingCtrl_startBehavior(me->itsCQR77LoggingCtrl);
    return true;
}

bool createStatusLed(CQR77Application* me) {
    me->itsCQR77StatusLed = CQR77StatusLed_Create(nullptr);
    if (me->itsCQR77StatusLed == nullptr) {
        return false;
    }
    CQR77StatusLed_startBehavior(me->itsCQR77StatusLed);
    return true;
}

// Done as soon as the object exists; no behavior is started for it.
bool createApplicationInfo(CQR77Application* me) {
    me->itsCQR77ApplicationInfo = CQR77ApplicationInfo_Create();
    return me->itsCQR77ApplicationInfo != nullptr;
}

bool createSafeModeHandler(CQR77Application* me) {
    // Loaded once into a local, so the null test and the call use the same value even when the
    // setter runs in between.
    QR77SafeModeHandlerCreator creator = gSafeModeHandlerCreator.load();
    if (creator == nullptr) {
        creator = CQR77SafeModeHandler_Create;
    }
    me->itsCQR77SafeModeHandler =
        creator(parametersOf(me), CSystemStartup_getErrorHandler(me->itsCSystemStartup), me->itsCSystemStartup, nullptr);
    if (me->itsCQR77SafeModeHandler == nullptr) {
        return false;
    }
    // Set before the handler starts, so a lock change during its first transitions already reaches
    // the root.
    CQR77SafeModeHandler_setLockObserver(me->itsCQR77SafeModeHandler, CQR77Application_safeModeLockChanged, me);
    CQR77SafeModeHandler_startBehavior(me->itsCQR77SafeModeHandler);
    return true;
}

bool createSerialInterfaces(CQR77Application* me) {
    return CSystemStartup_createSerialInterfaces(me->itsCSystemStartup) == 0;
}

// Only the service interface decides the step. The result of the customer interface is dropped, so
// the chain goes on whatever it answers.
bool createEthernetInterfaces(CQR77Application* me) {
    if (CSystemStartup_createEthernetServiceInterface(me->itsCSystemStartup) != 0) {
        return false;
    }
    CSystemStartup_createEthernetCustomerInterface(me->itsCSystemStartup);
    return true;
}

// Takes the safe-mode handler as an argument, so its row must stay behind the one that creates the
// handler. The same holds for the Profibus status object.
bool createSpiApplication(CQR77Application* me) {
    me->itsCQR77SpiApplication = CQR77SpiApplication_Create(me->itsCQR77SafeModeHandler, nullptr);
    if (me->itsCQR77SpiApplication == nullptr) {
        return false;
    }
    // Registered before the start: a ready status sent while the behavior starts would otherwise
    // be missed, and isSystemReady would keep waiting for it.
    CQR77SpiApplication_registerCallback(me->itsCQR77SpiApplication, me, CQR77Application_setApplStatusSPI);
    CQR77SpiApplication_startBehavior(me->itsCQR77SpiApplication);
    return true;
}

bool createSystemCanApplication(CQR77Application* me) {
    // The network manager is connected before the CAN application is created and started.
    CSystemStartup_connectNetworkManager(me->itsCSystemStartup);
    me->itsCQR77SystemCanApplication = CQR77SystemCanApplication_Create(0);
    if (me->itsCQR77SystemCanApplication == nullptr) {
        return false;
    }
    CQR77SystemCanApplication_registerCallback(me->itsCQR77SystemCanApplication, me,
                                               CQR77Application_setApplStatusSystemCAN);
    CQR77SystemCanApplication_startBehavior(me->itsCQR77SystemCanApplication);
    return true;
}

bool createProfibusApplStatus(CQR77Application* me) {
    me->itsCQR77ProfibusApplStatus = CQR77ProfibusApplStatus_Create(me->itsCQR77SafeModeHandler, nullptr);
    if (me->itsCQR77ProfibusApplStatus == nullptr) {
        return false;
    }
    CQR77ProfibusApplStatus_registerCallback(me->itsCQR77ProfibusApplStatus, me, CQR77Application_setApplStatusPB);
    CQR77ProfibusApplStatus_startBehavior(me->itsCQR77ProfibusApplStatus);
    return true;
}

// One row of the start-up chain: the state, its step, the place reported
// when the step fails (0: the step reports itself) and the trace logged
// when it succeeds (0: none).
struct ChainStep {
    QR77ApplicationState state;
    bool (*step)(CQR77Application* me);
    std::uint32_t place;
    std::uint32_t traceCode;
};

// The order of the rows must match the order of the enum, because takeCompletion goes on to state
// + 1: each row's state must be one more than that of the row above, and the value after the last
// row must be eRootWaitForSystemReady. GetSystemStartup comes first since later steps use the
// start-up object it stores.
const ChainStep kChain[] = {
    {eRootGetSystemStartup, getSystemStartup, 0, 0},
    {eRootCreateVuvudFailHandler, createVuvudFailHandler, ePlaceCreateVuvudFailHandler, 0},
    {eRootCreateRfOnObserver, createRfOnObserver, ePlaceCreateRfOnObserver, kTraceRootRfOnObserver},
    {eRootCreateFanHourCounter, createFanHourCounter, ePlaceCreateFanHourCounter, kTraceRootFanHourCounter},
    {eRootCreateLoggingCtrl, createLoggingCtrl, ePlaceCreateLoggingCtrl, kTraceRootLoggingCtrl},
    {eRootCreateStatusLed, createStatusLed, ePlaceCreateStatusLed, kTraceRootStatusLed},
    {eRootCreateApplicationInfo, createApplicationInfo, ePlaceCreateApplicationInfo, kTraceRootApplicationInfo},
    {eRootCreateSafeModeHandler, createSafeModeHandler, ePlaceCreateSafeModeHandler, kTraceRootSafeModeHandler},
    {eRootCreateSerialInterfaces, createSerialInterfaces, ePlaceCreateSerialInterfaces, kTraceRootSerialInterfaces},
    {eRootCreateEthernetInterfaces, createEthernetInterfaces, ePlaceCreateEthernetInterfaces,
     kTraceRootEthernetInterfaces},
    {eRootCreateSpiApplication, createSpiApplication, ePlaceCreateSpiApplication, kTraceRootSpiApplication},
    {eRootCreateSystemCanApplication, createSystemCanApplication, ePlaceCreateSystemCanApplication,
     kTraceRootSystemCanApplication},
    {eRootCreateProfibusApplStatus, createProfibusApplStatus, ePlaceCreateProfibusApplStatus, 0},
};

// Null for a state without a row, such as Running; takeCompletion then leaves the event
// unconsumed.
const ChainStep* stepOf(std::int32_t state) {
    for (const ChainStep& row : kChain) {
        if (row.state == state) {
            return &row;
        }
    }
    return nullptr;
}

// Every state from Start to WaitForSystemReady has a completion transition.
void enter(CQR77Application* me, QR77ApplicationState state) {
    me->rootState.store(state);
    // Running is left only by a timeout, so it marks no completion as pending. That is why
    // leaveReady may enter the next state without calling leave first.
    if (state != eRootRunning) {
        frameworkNullTransitionPending(&me->reactive);
    }
}

// The counterpart of the mark set in enter. Each state that was entered with a pending completion
// must be left through here once, or the framework's record of it no longer matches the state.
void leave(CQR77Application* me) { frameworkNullTransitionTaken(&me->reactive); }

// One shot: the timeout handler arms it again after each try, and the waiting state ends it by
// cancelling the same id.
void scheduleReadinessTimer(CQR77Application* me) {
    frameworkScheduleTimeout(&me->task, kRootReadinessPeriodMs, kRootReadinessTimeoutId, &me->reactive);
}

bool safeModeLocked(const CQR77Application* me) {
    return (CParameterManager_getWriteProtectFlags(parametersOf(me)) & kSafeModeLockFlag) != 0;
}

// Running: 5110 says ready (3) unless the safe-mode lock is set, which
// refuses RF until the error reset unlocks it (4). Written on a change only.
void publishReadyOrLocked(CQR77Application* me) {
    // The flag is read afresh instead of being passed by the notification, so a late or doubled
    // lock timeout still publishes the lock as it is now.
    const bool locked = safeModeLocked(me);
    const std::uint8_t state = locked ? kSystemStateLocked : kSystemStateReady;
    // The exchange stores the new state and shows the old one in a single step. On the first entry
    // to Running the old state is starting (2), so 3 or 4 is written; a second call with the lock
    // unchanged finds the same value and writes nothing. leaveReady sets 2 again, so the next
    // readiness is published once more.
    if (me->systemState.exchange(state) == state) {
        return;
    }
    writeByte(me, kParamSystemStatus, state);
    std::printf(locked ? "CQR77Application: system ready, locked by safe mode\n" : "CQR77Application: system ready\n");
    std::fflush(stdout);
}

// Handles one completion event and so moves at most one state on. A successful chain step enters
// the next state, whose own pending completion brings the root back here, until the waiting state
// finds an input missing or Running is reached.
int takeCompletion(CQR77Application* me, std::int32_t state) {
    if (state == eRootStart) {
        leave(me);
        enter(me, eRootGetSystemStartup);
        return eventConsumed;
    }
    if (state == eRootWaitForSystemReady) {
        // The guard fails without a call to leave, so the completion stays marked as pending. The
        // readiness timeout later leaves and re-enters the state, which brings the guard round
        // again.
        if (!CQR77Application_isSystemReady(me)) {
            return eventNotConsumed;
        }
        // Cancelled before Running is entered, so no readiness timeout is left over for a state
        // that has no use for it.
        frameworkCancelTimeout(&me->task, kRootReadinessTimeoutId, &me->reactive);
        trace(me, kTraceRootSystemReady);
        leave(me);
        enter(me, eRootRunning);
        // Comes after the state change and settles the lock as it stands. Lock timeouts handled
        // before Running are dropped, and this call makes up for them.
        publishReadyOrLocked(me);
        return eventConsumed;
    }
    const ChainStep* row = stepOf(state);
    if (row == nullptr) {
        return eventNotConsumed;
    }
    if (!row->step(me)) {
        if (row->place != 0) {
            report(me, kErrorClassAlarm, row->place);
        }
        // the root stays here: only its own timer sends it events, so the
        // step is not tried again
        leave(me);
        return eventNotConsumed;
    }
    // The first step has no trace code in its row, because the logging manager is fetched only in
    // publishStart, which then writes the two start traces itself.
    if (state == eRootGetSystemStartup) {
        publishStart(me);
    } else if (row->traceCode != 0) {
        trace(me, row->traceCode);
    }
    // The last step arms the timer for the state that follows it. The timeout is handled in a
    // later dispatch of this task, when the root is already waiting.
    if (state == eRootCreateProfibusApplStatus) {
        scheduleReadinessTimer(me);
    }
    leave(me);
    enter(me, static_cast<QR77ApplicationState>(state + 1));
    return eventConsumed;
}

// Takes back the RF-on request (5102 bit 2) in one read-modify-write under
// the control-word lock; the board then switches RF off.
void withdrawRfRequest(CQR77Application* me) {
    CParameterManager* parameters = parametersOf(me);
    std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
    std::uint16_t word = 0;
    int result = CParameterManager_getValue(parameters, kParamSpiControlMode, kParamSubindex, &word, sizeof word);
    // Nothing is written when the request is not set. When it is, only that bit is cleared and the
    // others keep their value. The write also passes the root's own observer of this parameter,
    // which lets through a word without the request bit.
    if (result == 0 && (word & kSpiRfOnRequest) != 0) {
        word = static_cast<std::uint16_t>(word & ~kSpiRfOnRequest);
        result = CParameterManager_setValue(parameters, kParamSpiControlMode, kParamSubindex, &word, sizeof word);
    }
    if (result != 0) {
        CUtil_reportParameterAccessError(result, errorsOf(me));
    }
}

// Running, and the system CAN is no longer ready: a power module's node
// left operation and its process data stopped. The generator is not ready
// (5110 = 2, so RF-on requests are refused again) and RF goes off; the root
// waits for readiness as at the start and reports it again once every
// input holds.
void leaveReady(CQR77Application* me) {
    // The state drops before the request is withdrawn. An RF-on request that arrives in between is
    // then judged by the single inputs and refused while the system CAN is down, instead of
    // passing because the system still counts as up.
    me->systemState.store(kSystemStateStarting);
    writeByte(me, kParamSystemStatus, kSystemStateStarting);
    withdrawRfRequest(me);
    std::printf("CQR77Application: system not ready (system CAN)\n");
    std::fflush(stdout);
    enter(me, eRootWaitForSystemReady);
    scheduleReadinessTimer(me);
}

// Runs in the root's task. The null event drives the completions, and three timeout ids stand for
// the readiness poll, a lock change and a lost system CAN. The last two are armed with delay 0 by
// callbacks that may run in other threads, so state changes and their output stay in this one
// thread.
int qr77ApplicationDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77Application*>(owner);
    const std::int32_t state = me->rootState.load();
    if (id == RiC_NULL_EVENT_ID) {
        return takeCompletion(me, state);
    }
    // A readiness timeout that arrives in another state is neither consumed nor armed again, so
    // the poll ends by itself.
    if (id == RiC_TIMEOUT_EVENT_ID && state == eRootWaitForSystemReady &&
        frameworkCurrentTimeoutId(&me->reactive) == kRootReadinessTimeoutId) {
        // re-entered: the completion's guard runs again after this event
        leave(me);
        enter(me, eRootWaitForSystemReady);
        scheduleReadinessTimer(me);
        return eventConsumed;
    }
    if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->reactive) == kRootSafeModeLockTimeoutId) {
        // Outside Running the change is dropped but still consumed; entering Running reads the
        // lock anyway.
        if (state == eRootRunning) {
            publishReadyOrLocked(me);
        }
        return eventConsumed;
    }
    if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->reactive) == kRootSystemCanLostTimeoutId) {
        // The status is tested again because it may have changed since the timeout was armed: if
        // the system CAN went from ready to not ready and back before this event is handled, the
        // root stays in Running. Outside Running the readiness guard already covers the loss.
        if (state == eRootRunning && me->applStatusSystemCAN.load() != kApplStatusReady) {
            leaveReady(me);
        }
        return eventConsumed;
    }
    return eventNotConsumed;
}

// Both switches are read before the chain runs: publishStart writes the module count to its
// parameter, and the line configuration has to be in place before the system CAN application is
// created.
void qr77ApplicationInitialTransition(void* owner) {
    auto* me = static_cast<CQR77Application*>(owner);
    CQR77Application_readSystemCanBaudrate(me);
    CQR77Application_readNrOfModules(me);
    // the power bridge's status hook, before the interfaces close the
    // calculator's registration
    me->itsCQR77PowerBridge = CQR77PowerBridge_Create();
    CQR77PowerBridge_registerStatusHook(me->itsCQR77PowerBridge, CAccessCodeCalculator_getInstance());
    enter(me, eRootStart);
}

// Cuts the lock observer first, so that a lock change cannot arm a timeout on a root whose
// reactive part and task are being taken down. The created objects are not destroyed here; the
// root only forgets their pointers. With the start-up pointer cleared, parametersOf and errorsOf
// fall back to the singletons.
void CQR77Application_Cleanup(CQR77Application* me) {
    // the safe-mode handler outlives the root
    CQR77SafeModeHandler_setLockObserver(me->itsCQR77SafeModeHandler, nullptr, nullptr);
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    me->itsCAdapter = nullptr;
    me->itsCSystemStartup = nullptr;
    me->itsCQR77FanHourCounter = nullptr;
    me->itsCQR77StatusLed = nullptr;
    me->itsCQR77LoggingCtrl = nullptr;
    me->itsCQR77ProfibusApplStatus = nullptr;
    me->itsCQR77VuvudFailHandler = nullptr;
    me->itsCQR77RfOnObserver = nullptr;
    me->itsCQR77ApplicationInfo = nullptr;
    me->itsCQR77SafeModeHandler = nullptr;
    me->itsCQR77SpiApplication = nullptr;
    me->itsCQR77SystemCanApplication = nullptr;
    me->itsCLoggingManager = nullptr;
    // the bridge's observer and hook stay registered for the program's life
    me->itsCQR77PowerBridge = nullptr;
}

const RiCReactiveVtbl kQR77ApplicationVtbl =
    frameworkReactiveTable<qr77ApplicationDispatchEvent, qr77ApplicationInitialTransition, CQR77Application_Destroy,
                           CQR77Application_Cleanup>;

}  // namespace

// The task argument is not used, since the root has a task of its own. If that task cannot be set
// up, the memory is freed and the caller gets null, so no half-built root is handed out.
CQR77Application* CQR77Application_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CQR77Application*>(frameworkAlloc(sizeof(CQR77Application)));
    if (me == nullptr) {
        return nullptr;
    }
    if (frameworkTaskInitEx(&me->task, "CQR77Application", 0, 0, 0) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kQR77ApplicationVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    // Holds when the module switch cannot be read, because readNrOfModules then leaves the field
    // alone.
    me->nrOfModules = kSystemCanMinModules;
    me->systemState.store(kSystemStateStarting);
    return me;
}

int CQR77Application_startBehavior(CQR77Application* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->reactive, &me->task);
}

void CQR77Application_Destroy(CQR77Application* me) { frameworkDestroy(me, CQR77Application_Cleanup); }

// The codes are not the positions in reverse: 0, 1, 2 and 3 give 4, 3, 2 and 0, so code 1 is not
// reachable from the switch. A position above 3 is treated like position 0.
std::int32_t CQR77Application_canBitRateCode(std::uint32_t position) {
    switch (position) {
    case 0: return 4;
    case 1: return 3;
    case 2: return 2;
    case 3: return 0;
    default: return 4;
    }
}

// Position 0 and position 9 both give the minimum, while position 4 gives 4. A count above the
// maximum is not clamped here; publishStart raises the alarm for it.
std::uint8_t CQR77Application_moduleCount(std::uint32_t position) {
    if (position == kModuleSwitchUnset || position == kModuleSwitchOne) {
        return kSystemCanMinModules;
    }
    return static_cast<std::uint8_t>(position);
}

// When the switch cannot be read, the line is not configured here at all, instead of being given
// the code for position 0.
void CQR77Application_readSystemCanBaudrate(CQR77Application* me) {
    const std::int64_t position = readSwitch(me, kHwQr77NodeIdSystemCan);
    if (position < 0) {
        return;
    }
    // the first accepted configuration of a line holds: the result is not looked at
    OHardware_setCanLineConfig(kCanLine1, CQR77Application_canBitRateCode(static_cast<std::uint32_t>(position)),
                               kSystemCanMasterNodeId);
}

void CQR77Application_readNrOfModules(CQR77Application* me) {
    const std::int64_t position = readSwitch(me, kHwQr77NrOfModules);
    if (position >= 0) {
        me->nrOfModules = CQR77Application_moduleCount(static_cast<std::uint32_t>(position));
    }
}

// Called by the system CAN application, possibly in its own thread, so it only swaps the status
// and leaves the reaction to the root's task. The exchange makes each step from ready to not ready
// arm exactly one timeout; repeated not-ready reports find a status that is already not ready and
// arm nothing.
int CQR77Application_setApplStatusSystemCAN(void* root, std::uint8_t status) {
    if (root != nullptr) {
        auto* me = static_cast<CQR77Application*>(root);
        const std::uint8_t before = me->applStatusSystemCAN.exchange(status);
        if (before == kApplStatusReady && status != kApplStatusReady) {
            // in the root's thread, at once
            frameworkScheduleTimeout(&me->task, 0, kRootSystemCanLostTimeoutId, &me->reactive);
        }
    }
    return 0;
}

void CQR77Application_safeModeLockChanged(void* root) {
    if (root != nullptr) {
        auto* me = static_cast<CQR77Application*>(root);
        // in the root's thread, at once
        frameworkScheduleTimeout(&me->task, 0, kRootSafeModeLockTimeoutId, &me->reactive);
    }
}

// Only stored: the readiness timer picks the value up in the waiting state. A change while Running
// does not move the root.
int CQR77Application_setApplStatusPB(void* root, std::uint8_t status) {
    if (root != nullptr) {
        static_cast<CQR77Application*>(root)->applStatusPB.store(status);
    }
    return 0;
}

// Stored without waking the root, like the Profibus status, but rfOnRefusal also reads it while
// the system is not up. The answer 0 lets a notification round go on to the next entry.
int CQR77Application_setApplStatusSPI(void* root, std::uint8_t status) {
    if (root != nullptr) {
        static_cast<CQR77Application*>(root)->applStatusSPI.store(status);
    }
    return 0;
}

namespace {

// The generator status byte, built before a read of 5115 (the reader holds
// the lock of 5115; the write is internal and takes none).
void buildGeneratorStatus(CQR77Application* me) {
    CParameterManager* parameters = parametersOf(me);
    std::uint16_t spiStatus = 0;
    if (CParameterManager_getValue(parameters, kParamSpiStatus, kParamSubindex, &spiStatus, sizeof spiStatus) != 0) {
        return;  // 5115 keeps its value
    }
    std::uint8_t status = 0;
    const std::uint8_t connection = me->profibusConnStatus.load();
    // Loaded once, so the done and running tests below judge the same value and a change in
    // between cannot set both bits.
    const std::uint8_t mdf = me->pbMdfStatus.load();
    if (connection == kProfibusConnected) {
        status |= kGenStatusProfibusConnected;
    }
    if (mdf == kPbMdfDone) {
        status |= kGenStatusMdfDone;
    }
    if (mdf == kPbMdfRunning) {
        status |= kGenStatusMdfRunning;
    }
    // Taken from the write-protect flags at the time of the read, not from systemState, so the bit
    // is right even before the root has handled the lock timeout.
    if ((CParameterManager_getWriteProtectFlags(parameters) & kSafeModeLockFlag) != 0) {
        status |= kGenStatusSafeModeLock;
    }
    const ErrorCounters counters = CErrorHandler_getErrorCounters(errorsOf(me));
    // Either source is enough: with the alarm bit of the SPI status clear and an alarm count of 2,
    // the byte still shows an alarm. The warning bit works the same way.
    if ((spiStatus & kSpiStatusAlarm) != 0 || counters.alarmCount != 0) {
        status |= kGenStatusAlarm;
    }
    if ((spiStatus & kSpiStatusWarning) != 0 || counters.warningCount != 0) {
        status |= kGenStatusWarning;
    }
    if ((spiStatus & kSpiStatusRfOn) != 0) {
        status |= kGenStatusRfOn;
    }
    if (me->applStatusSystemCAN.load() == kApplStatusReady) {
        status |= kGenStatusSystemCanReady;
    }
    // The root's copy is set before the parameter is written, so it holds the new byte even when
    // the write fails.
    me->generatorStatus.store(status);
    const int result = CParameterManager_setValueInternal(parameters, kParamGeneratorStatus, kParamSubindex, &status, 1);
    if (result != 0) {
        std::printf("parameter 'generatorStatus' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, errorsOf(me));
    }
}

}  // namespace

// Serves one pre-read and three post-write observers, told apart by the index. The written byte is
// copied into an atomic so that the readiness and refusal checks need no parameter read. A null
// value counts as 0. The read of the generator status does not use the byte; it triggers the
// rebuild. An index without a case raises a warning.
int CQR77Application_callback_ParameterCatalog(void* root, std::uint16_t index, std::uint8_t /*subindex*/, void* value,
                                               AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77Application*>(root);
    if (me == nullptr) {
        return 0;
    }
    const std::uint8_t first = value == nullptr ? 0 : *static_cast<const std::uint8_t*>(value);
    switch (index) {
    case kParamProfibusConnectionStatus:
        me->profibusConnStatus.store(first);
        break;
    case kParamPbMdfStatus:
        me->pbMdfStatus.store(first);
        break;
    case kParamSpiConnectionStatus:
        me->spiConnStatus.store(first);
        break;
    case kParamGeneratorStatus:
        buildGeneratorStatus(me);
        break;
    default:
        report(me, kErrorClassWarning, ePlaceRootUnknownObserver);
        break;
    }
    return 0;
}

// The order of the tests decides which reason is given: a safe-mode lock hides a running update,
// and both are tested even when the system is up. The single inputs matter only while it is not
// up.
QR77RfOnRefusal CQR77Application_rfOnRefusal(const CQR77Application* me) {
    if ((CParameterManager_getWriteProtectFlags(parametersOf(me)) & kSafeModeLockFlag) != 0) {
        return eRfOnRefusedSafeMode;
    }
    std::uint8_t update = eUpdateStateResetting;
    if (CParameterManager_getValueInternal(parametersOf(me), kParamSwUpdateState, kParamSubindex, &update,
                                           sizeof update) == 0) {
        // The listed states refuse RF; others, such as eUpdateStateResetting, go on to the tests
        // below.
        switch (update) {
        case eUpdateStateWaitingForSafeState:
        case eUpdateStateRunStarted:
        case eUpdateStateRestartingNetwork:
        case eUpdateStateController:
        case eUpdateStateIntelHex:
        case eUpdateStateBinary:
            return eRfOnRefusedSoftwareUpdate;
        default:
            break;
        }
    }
    if (QR77SystemState_isUp(me->systemState.load())) {
        return eRfOnAllowed;
    }
    // Both the application's status and the connection parameter must hold, so a link reported as
    // connected is not enough while the SPI application is not ready.
    if (me->applStatusSPI.load() != kApplStatusReady || me->spiConnStatus.load() != kSpiConnected) {
        return eRfOnRefusedDspLinkDown;
    }
    if (me->applStatusSystemCAN.load() != kApplStatusReady || me->pbMdfStatus.load() != kPbMdfDone) {
        return eRfOnRefusedModuleDataNotLoaded;
    }
    // Reached when the system is not up although the SPI, the system CAN and the module data all
    // hold, for example while only the Profibus connection is missing. The request is then
    // allowed.
    return eRfOnAllowed;
}

int CQR77Application_callback_ControlModeRequest(void* root, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                                 void* value, AccessLevel level, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77Application*>(root);
    // Writers at the privileged level or above skip the check, and so do words without the request
    // bit further down; switching RF off is therefore not refused here.
    if (me == nullptr || value == nullptr || level >= kAccessLevelPrivileged) {
        return 0;
    }
    std::uint16_t word = 0;
    // Copied bytewise because the value pointer need not be aligned for a 16-bit access. It must
    // point to at least two bytes.
    std::memcpy(&word, value, sizeof word);
    if ((word & kSpiRfOnRequest) == 0) {
        return 0;
    }
    const QR77RfOnRefusal refusal = CQR77Application_rfOnRefusal(me);
    // The last answer is remembered so that a client repeating its request does not fill the
    // output: the same refusal twice in a row prints once. An allowed request resets it, so the
    // next refusal prints again.
    const std::uint8_t before = me->rfOnRefusal.exchange(refusal);
    if (refusal == eRfOnAllowed) {
        return 0;
    }
    if (before != refusal) {
        // Indexed by the refusal value, so the texts must stay in the order of the enum, with the
        // empty one for allowed. A new reason needs its text here as well.
        static const char* const kReasons[] = {"", "safe mode", "DSP link down", "module data not loaded",
                                                "software update"};
        std::printf("CQR77Application: RF-on request refused (%s)\n", kReasons[refusal]);
        std::fflush(stdout);
    }
    return eParamWriteProtected;
}

// Uses the manager of the start-up object, so it must run after getSystemStartup has stored that
// object. The control-mode observer runs before the write because its answer can still refuse it;
// the status observers run after the write and only copy the value.
void CQR77Application_registerObservers(CQR77Application* me) {
    CParameterManager* parameters = parametersOf(me);
    CParameterManager_addPreWriteObserver(parameters, kParamSpiControlMode, me,
                                          CQR77Application_callback_ControlModeRequest);
    CParameterManager_addPreReadObserver(parameters, kParamGeneratorStatus, me,
                                         CQR77Application_callback_ParameterCatalog);
    CParameterManager_addPostWriteObserver(parameters, kParamSpiConnectionStatus, me,
                                           CQR77Application_callback_ParameterCatalog);
    CParameterManager_addPostWriteObserver(parameters, kParamProfibusConnectionStatus, me,
                                           CQR77Application_callback_ParameterCatalog);
    CParameterManager_addPostWriteObserver(parameters, kParamPbMdfStatus, me,
                                           CQR77Application_callback_ParameterCatalog);
}

// All six inputs must hold at the same test. They are loaded one after another, not as one
// snapshot, so a loss of the system CAN just after its load is caught by the lost timeout, not by
// this guard.
bool CQR77Application_isSystemReady(const CQR77Application* me) {
    return me != nullptr && me->applStatusSPI.load() == kApplStatusReady &&
           me->spiConnStatus.load() == kSpiConnected && me->applStatusSystemCAN.load() == kApplStatusReady &&
           me->applStatusPB.load() == kApplStatusReady && me->profibusConnStatus.load() == kProfibusConnected &&
           me->pbMdfStatus.load() == kPbMdfDone;
}

// The state is atomic, so other threads may ask at any time; a null root answers eRootNone.
QR77ApplicationState CQR77Application_getState(const CQR77Application* me) {
    return me == nullptr ? eRootNone : static_cast<QR77ApplicationState>(me->rootState.load());
}

// Like the getters below, accepts a null root and answers null for it. The pointer is the adapter
// of the last switch read, which readSwitch stores before it opens the switch.
CAdapter* CQR77Application_getItsCAdapter(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCAdapter;
}

CSystemStartup* CQR77Application_getItsCSystemStartup(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCSystemStartup;
}

CQR77SafeModeHandler* CQR77Application_getItsCQR77SafeModeHandler(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCQR77SafeModeHandler;
}

CQR77SpiApplication* CQR77Application_getItsCQR77SpiApplication(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCQR77SpiApplication;
}

CQR77SystemCanApplication* CQR77Application_getItsCQR77SystemCanApplication(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCQR77SystemCanApplication;
}

CQR77ProfibusApplStatus* CQR77Application_getItsCQR77ProfibusApplStatus(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCQR77ProfibusApplStatus;
}

CQR77PowerBridge* CQR77Application_getItsCQR77PowerBridge(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCQR77PowerBridge;
}

// Takes effect only when a root reaches its safe-mode step, so it has to be set before then; a
// handler that already exists is not replaced. Null brings back the normal creator.
void CQR77Application_setSafeModeHandlerCreator(QR77SafeModeHandlerCreator creator) {
    gSafeModeHandlerCreator.store(creator);
}
