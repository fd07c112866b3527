#ifndef C_TEST_APPLICATION_H
#define C_TEST_APPLICATION_H

// The root object of ctrl_platform, the test firmware. The application main
// creates it and starts its behaviour; the default transition (in the
// caller's thread) brings up the system start-up object and with it the
// platform's services, registers the SIGTERM call-back and publishes the
// firmware's identity (parameters 12, 396, 5, 105). Then, on its own thread
// and in one dispatch, a chain of completion transitions brings up the
// serial interfaces, the CAN testers, the CANopen master's root task, the
// parameter access test, the error testers, the actual-value simulator, the
// panel, the Ethernet interfaces (ports 60001 and 60002) and the remaining
// testers, one state after the other, and rests in allStarted. It takes
// no event. No step examines a result; a part that cannot be created is
// skipped and never used, and the sequence goes on.
//
// The application keeps a relation to each part but owns none: its
// Cleanup clears the relations and destroys no part.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CActualValueSimulator;
struct CAddLoggingTester;
struct CBusLogTester;
struct CErrorListTester;
struct CErrorTester;
struct CLoggingManagerTester;
struct CModuleCANTester;
struct CPanel;
struct CParameterAccessTester;
struct CParameterObserverTester;
struct CSystemCANTester;
struct CSystemStartup;
struct CTestSignalGenerator;
struct CWatchdogTester;

// The states in the order they are entered, with their values; 0: none yet.
enum TestApplicationState : int {
    eTestAppNone = 0,
    eTestAppIdentityWritten = 11,
    eTestAppSerialInterfacesCreated = 5,
    eTestAppCanTestersCreated = 18,
    eTestAppSystemCanTesterStarted = 3,
    eTestAppModuleCanTesterStarted = 8,
    eTestAppCanopenRootTaskStarted = 17,
    eTestAppParameterAccessTested = 15,
    eTestAppErrorTesterStarted = 13,
    eTestAppErrorListTesterStarted = 14,
    eTestAppActualValueSimulatorStarted = 6,
    eTestAppPanelStarted = 7,
    eTestAppEthernetInterfacesCreated = 12,
    eTestAppLoggingTestersStarted = 9,
    eTestAppWatchdogTesterStarted = 2,
    eTestAppBusLogTesterStarted = 16,
    eTestAppParameterObserverTesterStarted = 10,
    eTestAppTestSignalGeneratorStarted = 4,
    eTestAppAllStarted = 1
};

// The identity that the application publishes (level 7, subindex 1).
constexpr std::uint16_t kTestAppParamBuildDate = 12;            // BUILDDATE: "<date> <time>" of the build
constexpr std::uint16_t kTestAppParamSoftwareVersion = 396;     // SOFTWAREVERSION
constexpr std::uint16_t kTestAppParamBuildNumber = 5;           // BUILDNUMBER_APPL
constexpr std::uint16_t kTestAppParamDeviceIdentification = 105;  // SYSTEM_DEVICE_IDENTIFICATION
constexpr std::uint32_t kTestAppSoftwareVersion = 16909060;     // 0x01020304
constexpr std::uint32_t kTestAppBuildNumber = 305419896;        // 0x12345678
constexpr std::uint32_t kTestAppDeviceIdentification = 3;
constexpr std::uint8_t kTestAppIdentitySubindex = 1;
// The instance with which the SIGTERM call-back is registered (not used).
constexpr int kTestAppSigtermInstance = 1;

struct CTestApplication {
    RiCTask ric_task;  // own thread, queue of 8
    RiCReactive ric_reactive;
    CAddLoggingTester* itsCAddLoggingTester;
    CBusLogTester* itsCBusLogTester;
    CParameterAccessTester* itsCParameterAccessTester;
    CErrorListTester* itsCErrorListTester;
    CErrorTester* itsCErrorTester;
    CParameterObserverTester* itsCParameterObserverTester;
    CSystemStartup* itsCSystemStartup;
    CLoggingManagerTester* itsCLoggingManagerTester;
    CModuleCANTester* itsCModuleCANTester;
    CPanel* itsCPanel;
    CActualValueSimulator* itsCActualValueSimulator;
    CTestSignalGenerator* itsCTestSignalGenerator;
    CWatchdogTester* itsCWatchdogTester;
    CSystemCANTester* itsCSystemCANTester;
    std::atomic<int> rootState_subState;  // TestApplicationState
    std::atomic<int> rootState_active;    // the same (the statechart is flat)
};

// --- life cycle ------------------------------------------------------------------

// Allocates a zero-filled object and runs Init (the task is not used: the
// object runs on its own). Null when out of memory or when its task cannot
// be made.
CTestApplication* CTestApplication_Create(RiCTask* task);
// Own task and statechart; every relation and both state fields 0. 1 ok,
// 0 when the task could not be made.
int CTestApplication_Init(CTestApplication* me, RiCTask* task);
// Takes the default transition in the caller's thread and, when the
// framework reports it done (1), starts the object's thread. The start's
// result; 0 for null.
int CTestApplication_startBehavior(CTestApplication* me);
// Stops the thread and clears every relation; destroys no part. Not from
// the object's own thread.
void CTestApplication_Cleanup(CTestApplication* me);
// Cleanup, then frees. Null does nothing.
void CTestApplication_Destroy(CTestApplication* me);

// --- statechart ------------------------------------------------------------------

void CTestApplication_initialTransition(CTestApplication* me);
// The completion transitions; 1 when one was taken, 0 for any other event.
int CTestApplication_dispatchEvent(CTestApplication* me, std::int16_t id);
// The SIGTERM call-back (the signal handling thread): prints the two
// closing lines. The instance is not used.
void CTestApplication_sigtermCallback(int instance);
// The current state (TestApplicationState).
int CTestApplication_getState(const CTestApplication* me);
// 1 when the current state is the one given.
int CTestApplication_isIn(const CTestApplication* me, TestApplicationState state);

// --- relations -------------------------------------------------------------------

CAddLoggingTester* CTestApplication_getItsCAddLoggingTester(const CTestApplication* me);
void CTestApplication_setItsCAddLoggingTester(CTestApplication* me, CAddLoggingTester* p);
CBusLogTester* CTestApplication_getItsCBusLogTester(const CTestApplication* me);
void CTestApplication_setItsCBusLogTester(CTestApplication* me, CBusLogTester* p);
CParameterAccessTester* CTestApplication_getItsCParameterAccessTester(const CTestApplication* me);
void CTestApplication_setItsCParameterAccessTester(CTestApplication* me, CParameterAccessTester* p);
CErrorListTester* CTestApplication_getItsCErrorListTester(const CTestApplication* me);
void CTestApplication_setItsCErrorListTester(CTestApplication* me, CErrorListTester* p);
CErrorTester* CTestApplication_getItsCErrorTester(const CTestApplication* me);
void CTestApplication_setItsCErrorTester(CTestApplication* me, CErrorTester* p);
CParameterObserverTester* CTestApplication_getItsCParameterObserverTester(const CTestApplication* me);
void CTestApplication_setItsCParameterObserverTester(CTestApplication* me, CParameterObserverTester* p);
CSystemStartup* CTestApplication_getItsCSystemStartup(const CTestApplication* me);
void CTestApplication_setItsCSystemStartup(CTestApplication* me, CSystemStartup* p);
CLoggingManagerTester* CTestApplication_getItsCLoggingManagerTester(const CTestApplication* me);
void CTestApplication_setItsCLoggingManagerTester(CTestApplication* me, CLoggingManagerTester* p);
CModuleCANTester* CTestApplication_getItsCModuleCANTester(const CTestApplication* me);
void CTestApplication_setItsCModuleCANTester(CTestApplication* me, CModuleCANTester* p);
CPanel* CTestApplication_getItsCPanel(const CTestApplication* me);
void CTestApplication_setItsCPanel(CTestApplication* me, CPanel* p);
CActualValueSimulator* CTestApplication_getItsCActualValueSimulator(const CTestApplication* me);
void CTestApplication_setItsCActualValueSimulator(CTestApplication* me, CActualValueSimulator* p);
CTestSignalGenerator* CTestApplication_getItsCTestSignalGenerator(const CTestApplication* me);
void CTestApplication_setItsCTestSignalGenerator(CTestApplication* me, CTestSignalGenerator* p);
CWatchdogTester* CTestApplication_getItsCWatchdogTester(const CTestApplication* me);
void CTestApplication_setItsCWatchdogTester(CTestApplication* me, CWatchdogTester* p);
CSystemCANTester* CTestApplication_getItsCSystemCANTester(const CTestApplication* me);
void CTestApplication_setItsCSystemCANTester(CTestApplication* me, CSystemCANTester* p);

#endif
