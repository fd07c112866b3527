// The test application's start: the identity in the caller's thread, then
// the whole sequence on its own thread in one dispatch, every step in its
// state and in its order; the parts it keeps and never destroys; events it
// does not take; and a sequence that goes on whatever a step answers.

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "TestApplicationFakes.h"
#include "base/CDataType.h"
#include "platform_test/testapp/CPanel.h"
#include "platform_test/testapp/TestApplicationEvents.h"
#include "framework/Framework.h"
#include "framework/FrameworkMemory.h"
#include "platform_test/testapp/CTestApplication.h"
#include "testsupport/StdoutCapture.h"

namespace {

using testappfakes::Call;
using testappfakes::Knobs;

constexpr long kIdleWaitMs = 10000;

// Every call of a start with nothing failing, with the state it comes in.
const std::vector<Call> kSequence = {
    {eTestAppIdentityWritten, "CSystemStartup_getInstance"},
    {eTestAppIdentityWritten, "CSystemStartup_setSigtermCallback"},
    {eTestAppIdentityWritten, "CParameterManager_setValue 12.1 248 bytes to parameters"},
    {eTestAppIdentityWritten, "CParameterManager_setValue 396.1 4 bytes to parameters"},
    {eTestAppIdentityWritten, "CParameterManager_setValue 5.1 4 bytes to parameters"},
    {eTestAppIdentityWritten, "CParameterManager_setValue 105.1 4 bytes to parameters"},
    {eTestAppSerialInterfacesCreated, "CSystemStartup_createSerialInterfaces"},
    {eTestAppCanTestersCreated, "CSystemCANTester_Create"},
    {eTestAppCanTestersCreated, "CModuleCANTester_Create"},
    {eTestAppSystemCanTesterStarted, "CSystemCANTester_startBehavior"},
    {eTestAppModuleCanTesterStarted, "CModuleCANTester_startBehavior"},
    {eTestAppCanopenRootTaskStarted, "CCANopenFront_startRootTask"},
    {eTestAppParameterAccessTested, "CParameterAccessTester_Create"},
    {eTestAppParameterAccessTested, "CParameterAccessTester_setItsParameterManager parameters"},
    {eTestAppParameterAccessTested, "CParameterAccessTester_testAllParameterClasses"},
    {eTestAppErrorTesterStarted, "CErrorTester_Create"},
    {eTestAppErrorTesterStarted, "CErrorTester_setItsCErrorHandler errors"},
    {eTestAppErrorTesterStarted, "CErrorTester_startBehavior"},
    {eTestAppErrorListTesterStarted, "CErrorListTester_Create"},
    {eTestAppErrorListTesterStarted, "CErrorListTester_setItsCErrorHandler errors"},
    {eTestAppErrorListTesterStarted, "CErrorListTester_startBehavior"},
    {eTestAppActualValueSimulatorStarted, "CActualValueSimulator_Create"},
    {eTestAppActualValueSimulatorStarted, "CActualValueSimulator_setItsParameterManager parameters"},
    {eTestAppActualValueSimulatorStarted, "CActualValueSimulator_startBehavior"},
    {eTestAppPanelStarted, "CPanel_Create"},
    {eTestAppPanelStarted, "CPanel_setItsParameterManager parameters"},
    {eTestAppPanelStarted, "CPanel_setLinePeriod 500"},
    {eTestAppPanelStarted, "CPanel_startBehavior"},
    {eTestAppEthernetInterfacesCreated, "CSystemStartup_createEthernetServiceInterface"},
    {eTestAppEthernetInterfacesCreated, "CSystemStartup_createEthernetCustomerInterface"},
    {eTestAppLoggingTestersStarted, "CLoggingManagerTester_Create"},
    {eTestAppLoggingTestersStarted, "CLoggingManagerTester_setItsCLoggingManager logging"},
    {eTestAppLoggingTestersStarted, "CLoggingManagerTester_startBehavior"},
    {eTestAppLoggingTestersStarted, "CAddLoggingTester_Create"},
    {eTestAppLoggingTestersStarted, "CAddLoggingTester_setItsCLoggingManager logging"},
    {eTestAppLoggingTestersStarted, "CAddLoggingTester_startBehavior"},
    {eTestAppWatchdogTesterStarted, "CWatchdogTester_Create"},
    {eTestAppWatchdogTesterStarted, "CWatchdogTester_setItsCSoftwareWatchdog watchdog"},
    {eTestAppWatchdogTesterStarted, "CWatchdogTester_startBehavior"},
    {eTestAppBusLogTesterStarted, "CBusLogTester_Create"},
    {eTestAppBusLogTesterStarted, "CBusLogTester_startBehavior"},
    {eTestAppParameterObserverTesterStarted, "CParameterObserverTester_Create"},
    {eTestAppParameterObserverTesterStarted, "CParameterObserverTester_startBehavior"},
    {eTestAppTestSignalGeneratorStarted, "CTestSignalGenerator_Create"},
    {eTestAppTestSignalGeneratorStarted, "CTestSignalGenerator_startBehavior"},
};

// The calls that the default transition makes (in the caller's thread).
constexpr std::size_t kIdentityCalls = 6;

// The tests compare lists of calls as text, one line for each: the state's number, a blank and the
// operation. A missing, added or misplaced call, or one made in another state, then shows as a
// differing line.
std::string describe(const std::vector<Call>& calls) {
    std::string text;
    for (const Call& call : calls) {
        text += std::to_string(call.state) + " " + call.what + "\n";
    }
    return text;
}

// Answers 0 both for a parameter that was never written and for one written with a length other
// than four bytes, so it suits expected values other than 0.
std::uint32_t written32(std::uint16_t index) {
    const std::vector<std::uint8_t> bytes = testappfakes::writtenValue(index);
    std::uint32_t value = 0;
    if (bytes.size() == sizeof value) {
        std::memcpy(&value, bytes.data(), sizeof value);
    }
    return value;
}

// Holds the one application of a test. The fakes keep a bare pointer to it and read its state at
// each recorded call, which fixes the order: create, reset the fakes with the new address, start,
// wait; at the end destroy, then reset with null. A test that destroys the application itself must
// clear the pointer, since TearDown destroys what is left.
class TestApplicationSequence : public ::testing::Test {
protected:
    // Runs once for each suite that uses the fixture, so once more for TestApplicationTrouble,
    // which inherits it: frameworkInit has to answer 1 on a repeated call too.
    static void SetUpTestSuite() { ASSERT_EQ(1, frameworkInit()); }

    void TearDown() override {
        // Null in the tests that create no application or clear it, so Destroy is called with null
        // there. It goes before the reset because the reset frees the parts that the application
        // points to.
        CTestApplication_Destroy(application);
        testappfakes::reset(Knobs{}, nullptr);
    }

    // Creates the application and starts it with the knobs; true when its
    // thread went idle in time.
    bool start(const Knobs& knobs) {
        application = CTestApplication_Create(nullptr);
        if (application == nullptr) {
            return false;
        }
        // Must stand between Create and the start: the fakes need the address to note the state of
        // each call, and emptying the list here keeps it to the calls of the start.
        testappfakes::reset(knobs, application);
        CTestApplication_startBehavior(application);
        // The steps after the identity run on the application's own thread; a look at the calls
        // before it is idle could catch half a sequence.
        return frameworkTaskWaitIdle(&application->ric_task, kIdleWaitMs) == 1;
    }

    CTestApplication* application = nullptr;
};

// An extra call fails the comparison as well as a missing one. The final state makes no call and
// so has no row in kSequence; it is checked on its own.
TEST_F(TestApplicationSequence, RunsEveryStepInItsStateAndOrderAndRestsInAllStarted) {
    ASSERT_TRUE(start(Knobs{}));
    const std::vector<Call> calls = testappfakes::calls();
    EXPECT_EQ(describe(kSequence), describe(calls));
    EXPECT_EQ(1, CTestApplication_isIn(application, eTestAppAllStarted));
    EXPECT_EQ(eTestAppAllStarted, application->rootState_active.load());
}

// Starts the reactive part directly instead of through CTestApplication_startBehavior, so only the
// default transition runs. What the caller's thread does is thus checked without waiting for
// another thread.
TEST_F(TestApplicationSequence, PublishesTheIdentityAndRegistersTheCallBackBeforeItsThreadRuns) {
    application = CTestApplication_Create(nullptr);
    ASSERT_NE(nullptr, application);
    testappfakes::reset(Knobs{}, application);
    // the default transition alone, in this thread; the thread not started
    ASSERT_EQ(1, frameworkStartBehavior(&application->ric_reactive));
    const std::vector<Call> calls = testappfakes::calls();
    // ASSERT, so that a wrong count ends the test with the calls listed. The next line compares
    // them with the first six rows of kSequence, up to the write of 105.1.
    ASSERT_EQ(kIdentityCalls, calls.size()) << describe(calls);
    EXPECT_EQ(describe(std::vector<Call>(kSequence.begin(), kSequence.begin() + kIdentityCalls)), describe(calls));
    EXPECT_EQ(1, CTestApplication_isIn(application, eTestAppIdentityWritten));

    EXPECT_EQ(kTestAppSoftwareVersion, written32(kTestAppParamSoftwareVersion));
    EXPECT_EQ(kTestAppBuildNumber, written32(kTestAppParamBuildNumber));
    EXPECT_EQ(kTestAppDeviceIdentification, written32(kTestAppParamDeviceIdentification));
    // the build stamp: "Mmm dd yyyy hh:mm:ss" as a text value
    const std::vector<std::uint8_t> stamp = testappfakes::writtenValue(kTestAppParamBuildDate);
    // The value fills the whole vector parameter, not just its text. The string made from it ends
    // at the first zero byte, so one has to follow the text.
    ASSERT_EQ(static_cast<std::size_t>(kVectorSize), stamp.size());
    const std::string text(reinterpret_cast<const char*>(stamp.data()));
    // The day takes two places and may start with a blank, as the compiler's __DATE__ writes it:
    // the seventh of a month is a blank and a 7, not 07.
    EXPECT_TRUE(std::regex_match(text, std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << text;

    EXPECT_EQ(&CTestApplication_sigtermCallback, testappfakes::sigtermCallback());
    EXPECT_EQ(kTestAppSigtermInstance, testappfakes::sigtermInstance());
    EXPECT_EQ(CTestApplication_getItsCSystemStartup(application) != nullptr, true);
}

// The relations are set on the application's thread, so they are read only once it is idle. The
// panel's address is taken before the application goes, since the getter needs a living one.
TEST_F(TestApplicationSequence, SetsEveryRelationAfterOneDispatchAndDestroysNoPart) {
    ASSERT_TRUE(start(Knobs{}));
    EXPECT_NE(nullptr, CTestApplication_getItsCAddLoggingTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCBusLogTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCParameterAccessTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCErrorListTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCErrorTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCParameterObserverTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCSystemStartup(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCLoggingManagerTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCModuleCANTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCPanel(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCActualValueSimulator(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCTestSignalGenerator(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCWatchdogTester(application));
    EXPECT_NE(nullptr, CTestApplication_getItsCSystemCANTester(application));
    // the parts stay alive: the application owns none of them
    CPanel* panel = CTestApplication_getItsCPanel(application);
    // Each fake Destroy records a call, so the count would grow if the application destroyed a
    // part along with itself.
    const std::size_t before = testappfakes::calls().size();
    CTestApplication_Destroy(application);
    application = nullptr;
    const std::vector<Call> after = testappfakes::calls();
    EXPECT_EQ(before, after.size()) << describe(after);
    EXPECT_TRUE(testappfakes::started(panel));
}

// The application brings its own task: the reactive part points to ric_task, and the task passed
// in keeps the null impl it was zeroed with. Nothing is started, so the state is still none.
TEST_F(TestApplicationSequence, CreateIgnoresTheTaskItIsGiven) {
    RiCTask other{};
    application = CTestApplication_Create(&other);
    ASSERT_NE(nullptr, application);
    EXPECT_EQ(&application->ric_task, application->ric_reactive.task);
    EXPECT_EQ(eTestAppNone, CTestApplication_getState(application));
    EXPECT_EQ(nullptr, CTestApplication_getItsCSystemStartup(application));
    EXPECT_EQ(nullptr, other.impl);
}

TEST_F(TestApplicationSequence, CreateAnswersNullWhenOutOfMemory) {
    frameworkTestFailAllocations(1);
    // EXPECT, not ASSERT: a failure here must still go on to the next line, or the allocator
    // setting would stay in force for later tests.
    EXPECT_EQ(nullptr, CTestApplication_Create(nullptr));
    frameworkTestFailAllocations(0);
}

// The states are stored by hand, which works because the application's thread is idle and dispatch
// is called in this thread. A state that has several rows in kSequence is simply tried several
// times.
TEST_F(TestApplicationSequence, TakesNoEventInAnyState) {
    ASSERT_TRUE(start(Knobs{}));
    const std::size_t before = testappfakes::calls().size();
    // every state of the sequence, and an event of its own block
    for (const Call& step : kSequence) {
        application->rootState_subState.store(step.state);
        application->rootState_active.store(step.state);
        EXPECT_EQ(eventNotConsumed, CTestApplication_dispatchEvent(application, evUnused30203_id)) << step.state;
        EXPECT_EQ(step.state, CTestApplication_getState(application));
    }
    // The resting state makes no call and so is not among the rows above; it is tried here with
    // the null event.
    application->rootState_subState.store(eTestAppAllStarted);
    EXPECT_EQ(eventNotConsumed, CTestApplication_dispatchEvent(application, RiC_NULL_EVENT_ID));
    // one sent through its queue is dropped as well
    evUnused30204* event = evUnused30204_Create();
    ASSERT_NE(nullptr, event);
    // This time dispatch happens on the application's thread, so the test waits for it before it
    // looks at the state and the calls. Once sent, the event is not destroyed here.
    EXPECT_EQ(1, frameworkSendEvent(&application->ric_reactive, &event->ric_event, nullptr));
    ASSERT_EQ(1, frameworkTaskWaitIdle(&application->ric_task, kIdleWaitMs));
    EXPECT_EQ(eTestAppAllStarted, CTestApplication_getState(application));
    EXPECT_EQ(before, testappfakes::calls().size());
}

// Calls the function directly, so no signal is raised and no application is needed. The text is
// compared to the byte, with the blank before the last line feeds.
TEST_F(TestApplicationSequence, SigtermCallbackPrintsItsTwoLines) {
    StdoutCapture capture;
    CTestApplication_sigtermCallback(0);
    EXPECT_EQ("\n\nReceived SIGTERM in Application\n\n\n\nExiting SIGTERM in Application \n\n", capture.text());
}

TEST_F(TestApplicationSequence, WithoutTheSystemStartUpObjectCreatesNoInterfaceAndGivesNoService) {
    Knobs knobs;
    knobs.noSystemStartup = true;
    ASSERT_TRUE(start(knobs));
    EXPECT_EQ(1, CTestApplication_isIn(application, eTestAppAllStarted));
    const std::string calls = describe(testappfakes::calls());
    EXPECT_EQ(std::string::npos, calls.find("createSerialInterfaces")) << calls;
    EXPECT_EQ(std::string::npos, calls.find("createEthernet")) << calls;
    // The fake getters answer a service whatever object they are given, even null. The word none
    // therefore shows that the application did not ask them and passed null on to the panel
    // itself.
    EXPECT_NE(std::string::npos, calls.find("CPanel_setItsParameterManager none")) << calls;
    EXPECT_NE(std::string::npos, calls.find("CTestSignalGenerator_startBehavior")) << calls;
}

// A step that fails or a part that cannot be made: the sequence goes on to
// allStarted, and a part that is missing is never used.
struct Trouble {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    Knobs knobs;
    // Compared with the whole text of a call, service or number included; an entry that matches no
    // row takes nothing out of the expected sequence.
    std::vector<std::string> absent;  // calls that must not come
};

// An empty list expects the complete sequence although a step answered an error. A part that
// cannot be made still has its Create expected, because the fake records the call before it
// answers null: of the four CPanel rows in kSequence only CPanel_Create is left.
const Trouble kTroubles[] = {
    {"no_pty_for_the_serial_interfaces", [] { Knobs k; k.serialResult = 1; return k; }(), {}},
    {"root_task_not_creatable", [] { Knobs k; k.rootTaskResult = 17; return k; }(), {}},
    {"identity_write_refused", [] { Knobs k; k.parameterWriteResult = 4; return k; }(), {}},
    {"ethernet_ports_taken", [] { Knobs k; k.ethernetResult = 1; return k; }(), {}},
    {"panel_not_created", [] { Knobs k; k.failingCreate = "CPanel"; return k; }(),
     {"CPanel_setItsParameterManager parameters", "CPanel_setLinePeriod 500", "CPanel_startBehavior"}},
    {"system_can_tester_not_created", [] { Knobs k; k.failingCreate = "CSystemCANTester"; return k; }(),
     {"CSystemCANTester_startBehavior"}},
    {"access_tester_not_created", [] { Knobs k; k.failingCreate = "CParameterAccessTester"; return k; }(),
     {"CParameterAccessTester_setItsParameterManager parameters", "CParameterAccessTester_testAllParameterClasses"}},
    {"watchdog_tester_not_created", [] { Knobs k; k.failingCreate = "CWatchdogTester"; return k; }(),
     {"CWatchdogTester_setItsCSoftwareWatchdog watchdog", "CWatchdogTester_startBehavior"}},
    {"signal_generator_not_created", [] { Knobs k; k.failingCreate = "CTestSignalGenerator"; return k; }(),
     {"CTestSignalGenerator_startBehavior"}},
};

class TestApplicationTrouble : public TestApplicationSequence, public ::testing::WithParamInterface<Trouble> {};

// Expects kSequence without the absent calls but with the states unchanged, so a missing part may
// not shift the state in which a later call comes.
TEST_P(TestApplicationTrouble, TheSequenceGoesOnAndAMissingPartIsNeverUsed) {
    const Trouble& trouble = GetParam();
    ASSERT_TRUE(start(trouble.knobs));
    EXPECT_EQ(1, CTestApplication_isIn(application, eTestAppAllStarted));
    std::vector<Call> expected;
    for (const Call& call : kSequence) {
        bool absent = false;
        for (const std::string& what : trouble.absent) {
            absent = absent || call.what == what;
        }
        if (!absent) {
            expected.push_back(call);
        }
    }
    EXPECT_EQ(describe(expected), describe(testappfakes::calls()));
}

// The function names each test after its trouble instead of its number, so a failure ends in
// panel_not_created, for example.
INSTANTIATE_TEST_SUITE_P(Steps, TestApplicationTrouble, ::testing::ValuesIn(kTroubles),
                         [](const ::testing::TestParamInfo<Trouble>& info) { return std::string(info.param.name); });

}  // namespace
