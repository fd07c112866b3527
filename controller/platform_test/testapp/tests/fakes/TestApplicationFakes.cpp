// Recording fakes of the system start-up object, the parameter manager, the
// CANopen front and the testers, as the test application calls them.

#include <functional>
#include <map>
#include <set>

#include "TestApplicationFakes.h"
#include "canopen/CCANopenFront.h"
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
#include "platform_test/testapp/CTestApplication.h"
#include "system/startup/CSystemStartup.h"

namespace testappfakes {
namespace {

// Needed because the identity calls come in the test's thread and the later ones in the
// application's. It is not recursive: record, knobs, createdPart and markStarted lock it
// themselves, so a fake calls them before it takes the lock, never under it.
std::mutex gMutex;  // guards everything below
std::vector<Call> gCalls;
Knobs gKnobs;
// Borrowed, not owned: record reads the state through it, so it must stay alive while calls can
// come, or be reset to null.
const CTestApplication* gApplication = nullptr;
// Keyed by the index alone, without the subindex; a second write to an index replaces the first.
std::map<std::uint16_t, std::vector<std::uint8_t>> gWritten;
SigtermCallbackFkt gSigterm = nullptr;
// Functions rather than pointers, since each part has its own type and has to be deleted as that
// type.
std::vector<std::function<void()>> gPartDeleters;  // the parts made since the last reset
int gSigtermInstance = 0;
std::set<const void*> gStartedParts;  // parts whose start (or run) was called

// The services only travel by address; each fake has its own.
int gStartupToken, gParametersToken, gErrorsToken, gLoggingToken, gWatchdogToken;

}  // namespace

// Frees the parts while holding the lock, so a deleter may not call back into the fakes. No
// running application may still use the old parts: the fixture destroys its application first, or
// has just created one that has not started.
void reset(const Knobs& knobs, const CTestApplication* application) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (auto& deleter : gPartDeleters) {
        deleter();
    }
    // Emptied once the deleters have run, or the next reset would delete the same parts again.
    gPartDeleters.clear();
    gCalls.clear();
    gKnobs = knobs;
    gApplication = application;
    gWritten.clear();
    gSigterm = nullptr;
    gSigtermInstance = 0;
    gStartedParts.clear();
}

bool started(const void* part) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gStartedParts.count(part) != 0;
}

// Answers a copy, so the caller can go through it without the lock while further calls may still
// be recorded.
std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gCalls;
}

std::vector<std::uint8_t> writtenValue(std::uint16_t index) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto found = gWritten.find(index);
    return found == gWritten.end() ? std::vector<std::uint8_t>() : found->second;
}

// Read from the inside out: a function without parameters that returns a pointer to a function
// taking an int and returning nothing. The pointer is null until a call-back is registered.
void (*sigtermCallback())(int) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSigterm;
}

int sigtermInstance() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSigtermInstance;
}

}  // namespace testappfakes

using namespace testappfakes;

namespace {

// The fakes call this before they do or answer anything, so the state noted is the one in which
// the call came; it is -1 without an application. It is read under the lock, so
// CTestApplication_getState may not lead back into the fakes.
void record(const std::string& what) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.push_back({gApplication == nullptr ? -1 : CTestApplication_getState(gApplication), what});
}

// Copies the knobs out so that the lock is free again when the caller goes on; code that already
// holds it reads gKnobs directly.
Knobs knobs() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gKnobs;
}

// A new part, or null when its Create is to fail; the fakes free it at the next reset.
template <typename T>
T* createdPart(const char* name) {
    // The knob holds one class name, compared exactly, so one kind of part can fail in a run.
    if (knobs().failingCreate == name) {
        return nullptr;
    }
    // No Init is called: the part has no task or statechart set up by the fake and serves as
    // storage for the setters and as an address.
    T* part = new T{};
    std::lock_guard<std::mutex> lock(gMutex);
    gPartDeleters.emplace_back([part] { delete part; });
    return part;
}

void markStarted(const void* part) {
    std::lock_guard<std::mutex> lock(gMutex);
    gStartedParts.insert(part);
}

// Turns a service into the word used in the recorded text, by its address alone. The text thus
// shows whether the right service was connected: the parameter manager's token gives
// CPanel_setItsParameterManager parameters, a null pointer gives none, and an address not listed
// here gives unknown.
std::string serviceName(const void* service) {
    if (service == &gParametersToken) return "parameters";
    if (service == &gErrorsToken) return "errors";
    if (service == &gLoggingToken) return "logging";
    if (service == &gWatchdogToken) return "watchdog";
    return service == nullptr ? "none" : "unknown";
}

}  // namespace

// --- the system start-up object ----------------------------------------------------

CSystemStartup* CSystemStartup_getInstance(void) {
    record("CSystemStartup_getInstance");
    // Only the address of a plain int, so it may be passed on and compared but never followed.
    return knobs().noSystemStartup ? nullptr : reinterpret_cast<CSystemStartup*>(&gStartupToken);
}

void CSystemStartup_setSigtermCallback(CSystemStartup* me, SigtermCallbackFkt function, int instance) {
    // The suffix comes only with a null object, so a registration without the start-up object
    // differs from the row that the normal sequence expects.
    record(std::string("CSystemStartup_setSigtermCallback") + (me == nullptr ? " none" : ""));
    std::lock_guard<std::mutex> lock(gMutex);
    gSigterm = function;
    gSigtermInstance = instance;
}

// The object is not looked at; the knob alone decides the answer. The call is recorded whatever
// the answer is, so a refused step still shows in the sequence.
int CSystemStartup_createSerialInterfaces(CSystemStartup*) {
    record("CSystemStartup_createSerialInterfaces");
    return knobs().serialResult;
}

int CSystemStartup_createEthernetServiceInterface(CSystemStartup*) {
    record("CSystemStartup_createEthernetServiceInterface");
    // The same knob answers for the customer interface below, so both creations refuse or neither
    // does.
    return knobs().ethernetResult;
}

int CSystemStartup_createEthernetCustomerInterface(CSystemStartup*) {
    record("CSystemStartup_createEthernetCustomerInterface");
    return knobs().ethernetResult;
}

// This getter and the three after it record nothing, so the sequence shows a service only where it
// is handed to a part. They answer their token even for a null object.
CParameterManager* CSystemStartup_getParameterManager(const CSystemStartup*) {
    return reinterpret_cast<CParameterManager*>(&gParametersToken);
}
CErrorHandler* CSystemStartup_getErrorHandler(const CSystemStartup*) {
    return reinterpret_cast<CErrorHandler*>(&gErrorsToken);
}
CLoggingManager* CSystemStartup_getLoggingManager(const CSystemStartup*) {
    return reinterpret_cast<CLoggingManager*>(&gLoggingToken);
}
CSoftwareWatchdog* CSystemStartup_getWatchdog(const CSystemStartup*) {
    return reinterpret_cast<CSoftwareWatchdog*>(&gWatchdogToken);
}

// --- the parameter manager and the CANopen front -------------------------------------

CParameterManager* CParameterManager_getInstance(void) { return reinterpret_cast<CParameterManager*>(&gParametersToken); }

// Index 5, subindex 1 and 4 bytes are recorded as CParameterManager_setValue 5.1 4 bytes to
// parameters. The data has to hold at least length bytes, as that many are copied.
int CParameterManager_setValue(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, const void* data,
                               std::uint16_t length) {
    record("CParameterManager_setValue " + std::to_string(index) + "." + std::to_string(subindex) + " " +
           std::to_string(length) + " bytes to " + serviceName(me));
    std::lock_guard<std::mutex> lock(gMutex);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Kept even when the knob refuses the write, so writtenValue tells what was offered, not what
    // was taken.
    gWritten[index] = std::vector<std::uint8_t>(bytes, bytes + length);
    // Not through knobs(), which would lock gMutex a second time in this thread.
    return gKnobs.parameterWriteResult;
}

int CCANopenFront_startRootTask(void*) {
    record("CCANopenFront_startRootTask");
    return knobs().rootTaskResult;
}

// --- the testers ----------------------------------------------------------------------

CSystemCANTester* CSystemCANTester_Create(RiCTask* task) {
    // A task given to Create shows as a suffix. The expected rows have none, so the comparison
    // also checks that the application creates its testers without a task.
    record(std::string("CSystemCANTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CSystemCANTester>("CSystemCANTester");
}
// Records the call and leaves the memory alone: the deleter made in createdPart frees the part at
// the reset, and freeing it here as well would delete it twice.
void CSystemCANTester_Destroy(CSystemCANTester* me) {
    record("CSystemCANTester_Destroy");
    (void)me;  // freed at the next reset
}

// No statechart runs; the answer 1 is fixed, with no knob to make a start fail.
int CSystemCANTester_startBehavior(CSystemCANTester* me) {
    record("CSystemCANTester_startBehavior");
    (void)me;
    return 1;
}

CModuleCANTester* CModuleCANTester_Create(RiCTask* task) {
    record(std::string("CModuleCANTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CModuleCANTester>("CModuleCANTester");
}
void CModuleCANTester_Destroy(CModuleCANTester* me) {
    record("CModuleCANTester_Destroy");
    (void)me;  // freed at the next reset
}

int CModuleCANTester_startBehavior(CModuleCANTester* me) {
    record("CModuleCANTester_startBehavior");
    (void)me;
    return 1;
}

// Takes no task, so unlike the other testers it has no suffix to record.
CParameterAccessTester* CParameterAccessTester_Create() {
    record("CParameterAccessTester_Create");
    return createdPart<CParameterAccessTester>("CParameterAccessTester");
}
void CParameterAccessTester_Destroy(CParameterAccessTester* me) {
    record("CParameterAccessTester_Destroy");
    (void)me;  // freed at the next reset
}

// Writes through me, so it needs a living part. The application must skip the call when Create
// answered null, which the absent calls of the troubles check.
void CParameterAccessTester_setItsParameterManager(CParameterAccessTester* me, CParameterManager* service) {
    record("CParameterAccessTester_setItsParameterManager " + serviceName(service));
    me->itsCParameterManager = service;
}
CParameterManager* CParameterAccessTester_getItsParameterManager(const CParameterAccessTester* me) { return me->itsCParameterManager; }

// This tester is run by one call instead of a start, and that run is what started() reports for
// it.
void CParameterAccessTester_testAllParameterClasses(CParameterAccessTester* me) {
    record("CParameterAccessTester_testAllParameterClasses");
    markStarted(me);
}

CErrorTester* CErrorTester_Create(RiCTask* task) {
    record(std::string("CErrorTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CErrorTester>("CErrorTester");
}
void CErrorTester_Destroy(CErrorTester* me) {
    record("CErrorTester_Destroy");
    (void)me;  // freed at the next reset
}

void CErrorTester_setItsCErrorHandler(CErrorTester* me, CErrorHandler* service) {
    record("CErrorTester_setItsCErrorHandler " + serviceName(service));
    me->itsCErrorHandler = service;
}
CErrorHandler* CErrorTester_getItsCErrorHandler(const CErrorTester* me) { return me->itsCErrorHandler; }

int CErrorTester_startBehavior(CErrorTester* me) {
    record("CErrorTester_startBehavior");
    (void)me;
    return 1;
}

CErrorListTester* CErrorListTester_Create(RiCTask* task) {
    record(std::string("CErrorListTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CErrorListTester>("CErrorListTester");
}
void CErrorListTester_Destroy(CErrorListTester* me) {
    record("CErrorListTester_Destroy");
    (void)me;  // freed at the next reset
}

void CErrorListTester_setItsCErrorHandler(CErrorListTester* me, CErrorHandler* service) {
    record("CErrorListTester_setItsCErrorHandler " + serviceName(service));
    me->itsCErrorHandler = service;
}
CErrorHandler* CErrorListTester_getItsCErrorHandler(const CErrorListTester* me) { return me->itsCErrorHandler; }

int CErrorListTester_startBehavior(CErrorListTester* me) {
    record("CErrorListTester_startBehavior");
    (void)me;
    return 1;
}

CActualValueSimulator* CActualValueSimulator_Create(RiCTask* task) {
    record(std::string("CActualValueSimulator_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CActualValueSimulator>("CActualValueSimulator");
}
void CActualValueSimulator_Destroy(CActualValueSimulator* me) {
    record("CActualValueSimulator_Destroy");
    (void)me;  // freed at the next reset
}

void CActualValueSimulator_setItsParameterManager(CActualValueSimulator* me, CParameterManager* service) {
    record("CActualValueSimulator_setItsParameterManager " + serviceName(service));
    me->itsCParameterManager = service;
}
CParameterManager* CActualValueSimulator_getItsParameterManager(const CActualValueSimulator* me) { return me->itsCParameterManager; }

int CActualValueSimulator_startBehavior(CActualValueSimulator* me) {
    record("CActualValueSimulator_startBehavior");
    // Comes after record has given the lock back, since both take gMutex.
    markStarted(me);
    return 1;
}

CPanel* CPanel_Create(RiCTask* task) {
    record(std::string("CPanel_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CPanel>("CPanel");
}
void CPanel_Destroy(CPanel* me) {
    record("CPanel_Destroy");
    (void)me;  // freed at the next reset
}

void CPanel_setItsParameterManager(CPanel* me, CParameterManager* service) {
    record("CPanel_setItsParameterManager " + serviceName(service));
    me->itsCParameterManager = service;
}
CParameterManager* CPanel_getItsParameterManager(const CPanel* me) { return me->itsCParameterManager; }
// The period goes into the text, so the expected row CPanel_setLinePeriod 500 fixes the value as
// well as the call's place before the start.
void CPanel_setLinePeriod(CPanel* me, long periodMs) {
    record("CPanel_setLinePeriod " + std::to_string(periodMs));
    me->linePeriodMs = periodMs;
}

int CPanel_startBehavior(CPanel* me) {
    record("CPanel_startBehavior");
    // Lets the ownership test ask started() about the panel after the application is gone.
    markStarted(me);
    return 1;
}

CLoggingManagerTester* CLoggingManagerTester_Create(RiCTask* task) {
    record(std::string("CLoggingManagerTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CLoggingManagerTester>("CLoggingManagerTester");
}
void CLoggingManagerTester_Destroy(CLoggingManagerTester* me) {
    record("CLoggingManagerTester_Destroy");
    (void)me;  // freed at the next reset
}

void CLoggingManagerTester_setItsCLoggingManager(CLoggingManagerTester* me, CLoggingManager* service) {
    record("CLoggingManagerTester_setItsCLoggingManager " + serviceName(service));
    me->itsCLoggingManager = service;
}
CLoggingManager* CLoggingManagerTester_getItsCLoggingManager(const CLoggingManagerTester* me) { return me->itsCLoggingManager; }

int CLoggingManagerTester_startBehavior(CLoggingManagerTester* me) {
    record("CLoggingManagerTester_startBehavior");
    (void)me;
    return 1;
}

CAddLoggingTester* CAddLoggingTester_Create(RiCTask* task) {
    record(std::string("CAddLoggingTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CAddLoggingTester>("CAddLoggingTester");
}
void CAddLoggingTester_Destroy(CAddLoggingTester* me) {
    record("CAddLoggingTester_Destroy");
    (void)me;  // freed at the next reset
}

// Recorded under its own name, so the two logging testers, which are made in the same state and
// get the same service, can be told apart.
void CAddLoggingTester_setItsCLoggingManager(CAddLoggingTester* me, CLoggingManager* service) {
    record("CAddLoggingTester_setItsCLoggingManager " + serviceName(service));
    me->itsCLoggingManager = service;
}
CLoggingManager* CAddLoggingTester_getItsCLoggingManager(const CAddLoggingTester* me) { return me->itsCLoggingManager; }

int CAddLoggingTester_startBehavior(CAddLoggingTester* me) {
    record("CAddLoggingTester_startBehavior");
    (void)me;
    return 1;
}

CWatchdogTester* CWatchdogTester_Create(RiCTask* task) {
    record(std::string("CWatchdogTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CWatchdogTester>("CWatchdogTester");
}
void CWatchdogTester_Destroy(CWatchdogTester* me) {
    record("CWatchdogTester_Destroy");
    (void)me;  // freed at the next reset
}

// The text ends in watchdog only for the watchdog's own token; another service connected here
// would show by its word.
void CWatchdogTester_setItsCSoftwareWatchdog(CWatchdogTester* me, CSoftwareWatchdog* service) {
    record("CWatchdogTester_setItsCSoftwareWatchdog " + serviceName(service));
    me->itsCSoftwareWatchdog = service;
}
CSoftwareWatchdog* CWatchdogTester_getItsCSoftwareWatchdog(const CWatchdogTester* me) { return me->itsCSoftwareWatchdog; }

int CWatchdogTester_startBehavior(CWatchdogTester* me) {
    record("CWatchdogTester_startBehavior");
    (void)me;
    return 1;
}

// No setter follows for this tester: it is created and started without a service.
CBusLogTester* CBusLogTester_Create(RiCTask* task) {
    record(std::string("CBusLogTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CBusLogTester>("CBusLogTester");
}
void CBusLogTester_Destroy(CBusLogTester* me) {
    record("CBusLogTester_Destroy");
    (void)me;  // freed at the next reset
}

int CBusLogTester_startBehavior(CBusLogTester* me) {
    record("CBusLogTester_startBehavior");
    (void)me;
    return 1;
}

CParameterObserverTester* CParameterObserverTester_Create(RiCTask* task) {
    record(std::string("CParameterObserverTester_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CParameterObserverTester>("CParameterObserverTester");
}
void CParameterObserverTester_Destroy(CParameterObserverTester* me) {
    record("CParameterObserverTester_Destroy");
    (void)me;  // freed at the next reset
}

int CParameterObserverTester_startBehavior(CParameterObserverTester* me) {
    record("CParameterObserverTester_startBehavior");
    markStarted(me);
    return 1;
}

CTestSignalGenerator* CTestSignalGenerator_Create(RiCTask* task) {
    record(std::string("CTestSignalGenerator_Create") + (task == nullptr ? "" : " with a task"));
    return createdPart<CTestSignalGenerator>("CTestSignalGenerator");
}
void CTestSignalGenerator_Destroy(CTestSignalGenerator* me) {
    record("CTestSignalGenerator_Destroy");
    (void)me;  // freed at the next reset
}

// The last call of a full start. The test without a start-up object looks for it as proof that the
// sequence went on to its end.
int CTestSignalGenerator_startBehavior(CTestSignalGenerator* me) {
    record("CTestSignalGenerator_startBehavior");
    markStarted(me);
    return 1;
}
