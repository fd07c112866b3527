/*
 * Runs a fixed bring-up sequence as a chain of null events. The default transition fetches the
 * start-up object and publishes the identity; from then on each null event makes dispatchEvent ask
 * nextState for the successor, store it with setState and run its entry actions through
 * enterState. A typical entry action creates a part, keeps it in a relation of the application,
 * hands it a service taken from the start-up object and starts it. Later states use what earlier
 * ones stored, so the order in nextState matters.
 */
#include "platform_test/testapp/CTestApplication.h"

#include <cstdio>

#include "base/CDataType.h"
#include "canopen/CCANopenFront.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "model/CParameterManager.h"
#include "platform_test/testapp/CActualValueSimulator.h"
#include "platform_test/testapp/CAddLoggingTester.h"
#include "platform_test/testapp/CBusLogTester.h"
#include "platform_test/testapp/CErrorListTester.h"
#include "platform_test/testapp/CErrorTester.h"
#include "platform_test/testapp/CLoggingManagerTester.h"
#include "platform_test/testapp/CModuleCANTester.h"
#include "platform_test/testapp/CPanel.h"
#include "platform_test/testapp/CParameterAccessTester.h"
#include "platform_test/testapp/CParameterObserverTester.h"
#include "platform_test/testapp/CSystemCANTester.h"
#include "platform_test/testapp/CTestSignalGenerator.h"
#include "platform_test/testapp/CWatchdogTester.h"
#include "system/startup/CSystemStartup.h"

namespace {

// Ample for the stamp: __DATE__ gives 11 characters, the space 1 and __TIME__ 8, so 20 characters
// and the terminator take 21 of the 100 bytes.
constexpr std::size_t kBuildStampSize = 100;

// The successor of each state but the last, in the order of the sequence.
TestApplicationState nextState(int state) {
    // The enum values do not follow the order of the sequence (it begins 11, 5, 18, 3), so the
    // successor has to be looked up and cannot be computed. A new state needs its own case here, a
    // changed return in the case of its predecessor, and a case in enterState if it has entry
    // actions.
    switch (state) {
    case eTestAppIdentityWritten: return eTestAppSerialInterfacesCreated;
    case eTestAppSerialInterfacesCreated: return eTestAppCanTestersCreated;
    case eTestAppCanTestersCreated: return eTestAppSystemCanTesterStarted;
    case eTestAppSystemCanTesterStarted: return eTestAppModuleCanTesterStarted;
    case eTestAppModuleCanTesterStarted: return eTestAppCanopenRootTaskStarted;
    case eTestAppCanopenRootTaskStarted: return eTestAppParameterAccessTested;
    case eTestAppParameterAccessTested: return eTestAppErrorTesterStarted;
    case eTestAppErrorTesterStarted: return eTestAppErrorListTesterStarted;
    case eTestAppErrorListTesterStarted: return eTestAppActualValueSimulatorStarted;
    case eTestAppActualValueSimulatorStarted: return eTestAppPanelStarted;
    case eTestAppPanelStarted: return eTestAppEthernetInterfacesCreated;
    case eTestAppEthernetInterfacesCreated: return eTestAppLoggingTestersStarted;
    case eTestAppLoggingTestersStarted: return eTestAppWatchdogTesterStarted;
    case eTestAppWatchdogTesterStarted: return eTestAppBusLogTesterStarted;
    case eTestAppBusLogTesterStarted: return eTestAppParameterObserverTesterStarted;
    case eTestAppParameterObserverTesterStarted: return eTestAppTestSignalGeneratorStarted;
    case eTestAppTestSignalGeneratorStarted: return eTestAppAllStarted;
    // Reached for eTestAppAllStarted, the end of the chain, and for eTestAppNone, before the
    // default transition. dispatchEvent reads the result as "no transition".
    default: return eTestAppNone;
    }
}

// Every write of the identity through the parameter manager of the moment,
// at the application's level; the result is not examined.
void writeIdentity(std::uint16_t index, const void* value, std::uint16_t length) {
    // Fetches the manager singleton on each call, unlike parametersOf, which asks the start-up
    // object held by the application.
    CParameterManager_setValue(CParameterManager_getInstance(), index, kTestAppIdentitySubindex, value, length);
}

void writeIdentityParameters() {
    char stamp[kBuildStampSize];
    std::snprintf(stamp, sizeof stamp, "%s %s", __DATE__, __TIME__);
    // Zero-filled because the write below passes all kVectorSize bytes, not just the length of the
    // text: bytes that the parse leaves untouched go out as zero.
    std::uint8_t text[kVectorSize] = {};
    CDataType_parseLiteral(VECTOR, stamp, text);
    writeIdentity(kTestAppParamBuildDate, text, kVectorSize);
    // The local fixes the type, so that sizeof passes a length of 4 bytes for this and the next
    // two values.
    const std::uint32_t version = kTestAppSoftwareVersion;
    writeIdentity(kTestAppParamSoftwareVersion, &version, sizeof version);
    const std::uint32_t build = kTestAppBuildNumber;
    writeIdentity(kTestAppParamBuildNumber, &build, sizeof build);
    const std::uint32_t device = kTestAppDeviceIdentification;
    writeIdentity(kTestAppParamDeviceIdentification, &device, sizeof device);
}

void enterIdentityWritten(CTestApplication* me) {
    // The start-up object has to come first: it brings the platform's services with it, the
    // call-back is registered at it, and the later states reach their services through the pointer
    // stored here.
    me->itsCSystemStartup = CSystemStartup_getInstance();
    CSystemStartup_setSigtermCallback(me->itsCSystemStartup, CTestApplication_sigtermCallback,
                                      kTestAppSigtermInstance);
    writeIdentityParameters();
}

// The services held by the system start-up object; none without it.
CParameterManager* parametersOf(const CTestApplication* me) {
    // The null result is handed on as it is: the start functions below give it to the setter of
    // their part without a check, and start the part all the same.
    return me->itsCSystemStartup == nullptr ? nullptr : CSystemStartup_getParameterManager(me->itsCSystemStartup);
}
CErrorHandler* errorsOf(const CTestApplication* me) {
    return me->itsCSystemStartup == nullptr ? nullptr : CSystemStartup_getErrorHandler(me->itsCSystemStartup);
}
CLoggingManager* loggingOf(const CTestApplication* me) {
    return me->itsCSystemStartup == nullptr ? nullptr : CSystemStartup_getLoggingManager(me->itsCSystemStartup);
}
CSoftwareWatchdog* watchdogOf(const CTestApplication* me) {
    return me->itsCSystemStartup == nullptr ? nullptr : CSystemStartup_getWatchdog(me->itsCSystemStartup);
}

void createCanTesters(CTestApplication* me) {
    // Both testers are created in one state but started in the two states that follow, so these
    // relations carry them from one dispatch to the next. Each start checks its own pointer, so a
    // failed creation of one does not stop the other.
    me->itsCSystemCANTester = CSystemCANTester_Create(nullptr);
    me->itsCModuleCANTester = CModuleCANTester_Create(nullptr);
}

void testParameterAccess(CTestApplication* me) {
    me->itsCParameterAccessTester = CParameterAccessTester_Create();
    if (me->itsCParameterAccessTester != nullptr) {
        CParameterAccessTester_setItsParameterManager(me->itsCParameterAccessTester,
                                                       parametersOf(me));
        // Runs to its end on the application's thread, so the next state is entered only after
        // this call has returned.
        CParameterAccessTester_testAllParameterClasses(me->itsCParameterAccessTester);
    }
}

void startErrorTester(CTestApplication* me) {
    me->itsCErrorTester = CErrorTester_Create(nullptr);
    if (me->itsCErrorTester != nullptr) {
        // The relation is set before startBehavior, so that the handler is in place when the
        // behaviour begins. The other start functions that hand over a service keep the same
        // order.
        CErrorTester_setItsCErrorHandler(me->itsCErrorTester, errorsOf(me));
        CErrorTester_startBehavior(me->itsCErrorTester);
    }
}

void startErrorListTester(CTestApplication* me) {
    me->itsCErrorListTester = CErrorListTester_Create(nullptr);
    if (me->itsCErrorListTester != nullptr) {
        CErrorListTester_setItsCErrorHandler(me->itsCErrorListTester,
                                             errorsOf(me));
        CErrorListTester_startBehavior(me->itsCErrorListTester);
    }
}

void startActualValueSimulator(CTestApplication* me) {
    me->itsCActualValueSimulator = CActualValueSimulator_Create(nullptr);
    if (me->itsCActualValueSimulator != nullptr) {
        CActualValueSimulator_setItsParameterManager(me->itsCActualValueSimulator,
                                                      parametersOf(me));
        CActualValueSimulator_startBehavior(me->itsCActualValueSimulator);
    }
}

void startPanel(CTestApplication* me) {
    me->itsCPanel = CPanel_Create(nullptr);
    if (me->itsCPanel != nullptr) {
        CPanel_setItsParameterManager(me->itsCPanel, parametersOf(me));
        // The line period, like the parameter manager, is set while the panel is not yet started.
        CPanel_setLinePeriod(me->itsCPanel, kPanelConsoleLinePeriodMs);
        CPanel_startBehavior(me->itsCPanel);
    }
}

void startLoggingTesters(CTestApplication* me) {
    me->itsCLoggingManagerTester = CLoggingManagerTester_Create(nullptr);
    if (me->itsCLoggingManagerTester != nullptr) {
        CLoggingManagerTester_setItsCLoggingManager(me->itsCLoggingManagerTester,
                                                    loggingOf(me));
        CLoggingManagerTester_startBehavior(me->itsCLoggingManagerTester);
    }
    // Checked apart from the tester above: when that one could not be created, this one is still
    // created and started.
    me->itsCAddLoggingTester = CAddLoggingTester_Create(nullptr);
    if (me->itsCAddLoggingTester != nullptr) {
        CAddLoggingTester_setItsCLoggingManager(me->itsCAddLoggingTester,
                                                loggingOf(me));
        CAddLoggingTester_startBehavior(me->itsCAddLoggingTester);
    }
}

void startWatchdogTester(CTestApplication* me) {
    me->itsCWatchdogTester = CWatchdogTester_Create(nullptr);
    if (me->itsCWatchdogTester != nullptr) {
        CWatchdogTester_setItsCSoftwareWatchdog(me->itsCWatchdogTester, watchdogOf(me));
        CWatchdogTester_startBehavior(me->itsCWatchdogTester);
    }
}

void startBusLogTester(CTestApplication* me) {
    me->itsCBusLogTester = CBusLogTester_Create(nullptr);
    if (me->itsCBusLogTester != nullptr) {
        CBusLogTester_startBehavior(me->itsCBusLogTester);
    }
}

void startParameterObserverTester(CTestApplication* me) {
    // No service is handed over here, because this tester's own Init fetches the parameter manager
    // and the access-code calculator.
    me->itsCParameterObserverTester = CParameterObserverTester_Create(nullptr);
    if (me->itsCParameterObserverTester != nullptr) {
        CParameterObserverTester_startBehavior(me->itsCParameterObserverTester);
    }
}

void startTestSignalGenerator(CTestApplication* me) {
    me->itsCTestSignalGenerator = CTestSignalGenerator_Create(nullptr);
    if (me->itsCTestSignalGenerator != nullptr) {
        CTestSignalGenerator_startBehavior(me->itsCTestSignalGenerator);
    }
}

// The entry actions of each state of the sequence (identityWritten's run in
// the default transition).
void enterState(CTestApplication* me, TestApplicationState state) {
    // Read afresh on every entry, so a start-up object set through the relation's setter takes
    // effect from the next state on. When it is null, the states that use it directly do nothing
    // and the sequence still advances.
    CSystemStartup* startup = me->itsCSystemStartup;
    switch (state) {
    case eTestAppSerialInterfacesCreated:
        if (startup != nullptr) {
            CSystemStartup_createSerialInterfaces(startup);
        }
        break;
    case eTestAppCanTestersCreated: createCanTesters(me); break;
    case eTestAppSystemCanTesterStarted:
        if (me->itsCSystemCANTester != nullptr) {
            CSystemCANTester_startBehavior(me->itsCSystemCANTester);
        }
        break;
    case eTestAppModuleCanTesterStarted:
        if (me->itsCModuleCANTester != nullptr) {
            CModuleCANTester_startBehavior(me->itsCModuleCANTester);
        }
        break;
    case eTestAppCanopenRootTaskStarted: CCANopenFront_startRootTask(nullptr); break;
    case eTestAppParameterAccessTested: testParameterAccess(me); break;
    case eTestAppErrorTesterStarted: startErrorTester(me); break;
    case eTestAppErrorListTesterStarted: startErrorListTester(me); break;
    case eTestAppActualValueSimulatorStarted: startActualValueSimulator(me); break;
    case eTestAppPanelStarted: startPanel(me); break;
    case eTestAppEthernetInterfacesCreated:
        if (startup != nullptr) {
            CSystemStartup_createEthernetServiceInterface(startup);
            CSystemStartup_createEthernetCustomerInterface(startup);
        }
        break;
    case eTestAppLoggingTestersStarted: startLoggingTesters(me); break;
    case eTestAppWatchdogTesterStarted: startWatchdogTester(me); break;
    case eTestAppBusLogTesterStarted: startBusLogTester(me); break;
    case eTestAppParameterObserverTesterStarted: startParameterObserverTester(me); break;
    case eTestAppTestSignalGeneratorStarted: startTestSignalGenerator(me); break;
    // eTestAppAllStarted ends up here: it is a resting state without entry actions.
    default: break;
    }
}

void setState(CTestApplication* me, TestApplicationState state) {
    // Two separate stores, so another thread can briefly see the fields differ. getState and isIn
    // read only rootState_subState, and dispatchEvent picks the successor from it too.
    me->rootState_subState.store(state);
    me->rootState_active.store(state);
}

// Init gives the framework the address of this table, through which it reaches the four functions;
// it has static storage and so outlives every application object.
const RiCReactiveVtbl kTestApplicationVtbl =
    frameworkReactiveTable<CTestApplication_dispatchEvent, CTestApplication_initialTransition, CTestApplication_Destroy,
                           CTestApplication_Cleanup>;

// Drops the pointers without destroying what they point to. Init uses it to give a new object a
// defined start, Cleanup to let go of the parts; a relation added to the struct must be added here
// as well.
void cleanUpRelations(CTestApplication* me) {
    me->itsCAddLoggingTester = nullptr;
    me->itsCBusLogTester = nullptr;
    me->itsCParameterAccessTester = nullptr;
    me->itsCErrorListTester = nullptr;
    me->itsCErrorTester = nullptr;
    me->itsCParameterObserverTester = nullptr;
    me->itsCSystemStartup = nullptr;
    me->itsCLoggingManagerTester = nullptr;
    me->itsCModuleCANTester = nullptr;
    me->itsCPanel = nullptr;
    me->itsCActualValueSimulator = nullptr;
    me->itsCTestSignalGenerator = nullptr;
    me->itsCWatchdogTester = nullptr;
    me->itsCSystemCANTester = nullptr;
}

}  // namespace

// --- life cycle ------------------------------------------------------------------------

CTestApplication* CTestApplication_Create(RiCTask* task) {
    auto* me = static_cast<CTestApplication*>(frameworkAlloc(sizeof(CTestApplication)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CTestApplication_Init(me, task) == 0) {
        // Only the memory is released, without Cleanup: Init returns 0 before
        // frameworkReactiveInit has run, so there is no statechart to clean up.
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CTestApplication_Init(CTestApplication* me, RiCTask* /*task*/) {
    // Relations and state are set before the task is tried, so they are defined even when Init
    // returns 0.
    cleanUpRelations(me);
    setState(me, eTestAppNone);
    if (frameworkTaskInitEx(&me->ric_task, "CTestApplication", 0, 0, 0) == 0) {
        return 0;
    }
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kTestApplicationVtbl);
    return 1;
}

int CTestApplication_startBehavior(CTestApplication* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

void CTestApplication_Cleanup(CTestApplication* me) {
    // The relations go last: entry actions on the object's own thread read and write them, so the
    // thread has to be stopped before they are cleared.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    cleanUpRelations(me);
}

void CTestApplication_Destroy(CTestApplication* me) { frameworkDestroy(me, CTestApplication_Cleanup); }

// --- statechart ------------------------------------------------------------------------

void CTestApplication_initialTransition(CTestApplication* me) {
    // Announces a completion transition, so that a null event follows and moves the chain on.
    // Without it the object would stay in eTestAppIdentityWritten.
    frameworkNullTransitionPending(&me->ric_reactive);
    setState(me, eTestAppIdentityWritten);
    enterIdentityWritten(me);
}

int CTestApplication_dispatchEvent(CTestApplication* me, std::int16_t id) {
    // Only the null event drives the sequence; every other id is turned away without touching the
    // state.
    if (id != RiC_NULL_EVENT_ID) {
        return eventNotConsumed;
    }
    const TestApplicationState next = nextState(me->rootState_subState.load());
    if (next == eTestAppNone) {
        return eventNotConsumed;
    }
    // Taken and pending marks balance out over the run. initialTransition sets the first, and each
    // step takes one and sets another, except the step into eTestAppAllStarted. With 17 steps that
    // makes 1 + 16 set and 17 taken, so nothing is pending at the end and the chain stops.
    frameworkNullTransitionTaken(&me->ric_reactive);
    if (next != eTestAppAllStarted) {
        frameworkNullTransitionPending(&me->ric_reactive);
    }
    // The state is stored before its entry actions run, so another thread may read
    // eTestAppPanelStarted while startPanel is still at work. eTestAppAllStarted has no entry
    // actions, so once it is seen, those of all the earlier states have returned.
    setState(me, next);
    enterState(me, next);
    return eventConsumed;
}

void CTestApplication_sigtermCallback(int /*instance*/) {
    std::fputs("\n\nReceived SIGTERM in Application\n\n", stdout);
    std::fputs("\n\nExiting SIGTERM in Application \n\n", stdout);
    // Pushes the lines out at once, since stdout may be buffered and the text would be lost if the
    // process ended without a normal exit.
    std::fflush(stdout);
}

int CTestApplication_getState(const CTestApplication* me) { return me->rootState_subState.load(); }

int CTestApplication_isIn(const CTestApplication* me, TestApplicationState state) {
    // Compares one atomic read, so the answer holds for that moment only; while the sequence runs,
    // the state may already be the next one.
    return me->rootState_subState.load() == state ? 1 : 0;
}

// --- relations -------------------------------------------------------------------------

#define KM_TEST_APP_RELATION(Type)                                                                   \
    Type* CTestApplication_getIts##Type(const CTestApplication* me) { return me->its##Type; }         \
    void CTestApplication_setIts##Type(CTestApplication* me, Type* p) { me->its##Type = p; }

// Each line expands to a getter and a setter, with the type name pasted into the names: CPanel
// gives CTestApplication_getItsCPanel, CTestApplication_setItsCPanel and the field itsCPanel. The
// field must therefore be called "its" plus the type name. A setter just overwrites the pointer
// and does not destroy the former part.
KM_TEST_APP_RELATION(CAddLoggingTester)
KM_TEST_APP_RELATION(CBusLogTester)
KM_TEST_APP_RELATION(CParameterAccessTester)
KM_TEST_APP_RELATION(CErrorListTester)
KM_TEST_APP_RELATION(CErrorTester)
KM_TEST_APP_RELATION(CParameterObserverTester)
KM_TEST_APP_RELATION(CSystemStartup)
KM_TEST_APP_RELATION(CLoggingManagerTester)
KM_TEST_APP_RELATION(CModuleCANTester)
KM_TEST_APP_RELATION(CPanel)
KM_TEST_APP_RELATION(CActualValueSimulator)
KM_TEST_APP_RELATION(CTestSignalGenerator)
KM_TEST_APP_RELATION(CWatchdogTester)
KM_TEST_APP_RELATION(CSystemCANTester)

#undef KM_TEST_APP_RELATION
