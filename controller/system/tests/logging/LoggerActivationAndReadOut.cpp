// The logging manager switches its four histories on and off by kind (6: all
// four), passes every logging call to the history concerned, reads them out
// by kind with their selectors, and fans power-failure notices out to all
// four. A history that could not be created makes its operations no-ops.
#include <array>

#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CParameterHistory.h"
#include "system/logging/HistoryDefs.h"
#include "LoggingManagerTestSupport.h"
#include "testsupport/StdoutCapture.h"

using namespace history_test;
using namespace logging_test;

namespace {

// Active flags of the event, error, parameter and cyclic history.
std::array<int, 4> activeFlags(const CLoggingManager* m) {
    // The step table lists its expected flags in this same order, so {1, 0, 0, 1} there means
    // event and cyclic history on, error and parameter history off.
    return {m->itsEventHistory->active.load(), m->itsErrorHistory->active.load(),
            m->itsParameterHistory->active.load(), m->itsCyclicParameterHistory->active.load()};
}

}  // namespace

class LoggerActivationAndReadOut : public LoggingManagerTest {};

// Runs one manager through a chain of switching calls and compares result and flags after each. No
// settle() stands between a call and its check, so the flags must have changed by the time the
// call returns.
TEST_F(LoggerActivationAndReadOut, HistoriesAreSwitchedOnAndOffByKind) {
    EXPECT_EQ((std::array<int, 4>{0, 0, 0, 0}), activeFlags(manager)) << "all four start switched off";
    struct Step {
        const char* what;
        bool activate;  // else clear
        int kind;
        int mode;
        int result;
        std::array<int, 4> active;
    };
    // The rows build on one another, as the flags are not reset between them. "error history off"
    // expects {1, 0, 1, 1} because an earlier row left all four on, so a row added or moved
    // changes what the later ones must expect. The mode counts in the clearing rows only. Mode 3
    // gives 1 for a single kind but 0 for all four, and changes no flag either way.
    const Step steps[] = {
        {"event history on", true, eEventLogger, 0, 0, {1, 0, 0, 0}},
        {"kind 5 selects nothing", true, 5, 0, 1, {1, 0, 0, 0}},
        {"kind 0 selects nothing", true, 0, 0, 1, {1, 0, 0, 0}},
        {"cyclic history on", true, eCyclicParameterLogger, 0, 0, {1, 0, 0, 1}},
        {"all four on", true, eAllLoggers, 0, 0, {1, 1, 1, 1}},
        {"error history off", false, eErrorHistoryLogger, eHistorySwitchOff, 0, {1, 0, 1, 1}},
        {"parameter history off", false, eParameterLogger, eHistorySwitchOff, 0, {1, 0, 0, 1}},
        {"unknown mode", false, eEventLogger, 3, 1, {1, 0, 0, 1}},
        {"unknown kind", false, 5, eHistorySwitchOff, 1, {1, 0, 0, 1}},
        {"all four: unknown mode answers 0", false, eAllLoggers, 3, 0, {1, 0, 0, 1}},
        {"all four off", false, eAllLoggers, eHistorySwitchOff, 0, {0, 0, 0, 0}},
        {"error history on again", true, eErrorHistoryLogger, 0, 0, {0, 1, 0, 0}},
        {"all four dropped", false, eAllLoggers, eHistoryDrop, 0, {0, 0, 0, 0}},
    };
    for (const Step& step : steps) {
        const int result = step.activate
                               ? CLoggingManager_activateLogger(manager, static_cast<LoggerKind>(step.kind))
                               : CLoggingManager_clearLogger(manager, static_cast<LoggerKind>(step.kind), step.mode);
        EXPECT_EQ(step.result, result) << step.what;
        EXPECT_EQ(step.active, activeFlags(manager)) << step.what;
    }
    // The last row dropped all four histories. The event history stands for the buffers here, the
    // event and cyclic paths for the files.
    EXPECT_EQ(nullptr, manager->itsEventHistory->itsCircularBuffer) << "mode 2 dropped the buffers";
    EXPECT_FALSE(exists(kEventHistoryPath));
    EXPECT_FALSE(exists(kCyclicParameterHistoryPath));
}

// Logs events, errors and parameter changes both before and after the activation; the exact counts
// further down show that none of the early ones was kept.
TEST_F(LoggerActivationAndReadOut, LoggingCallsReachTheirHistoriesAndReadOutByKind) {
    CLoggingManager_logEvent(manager, 0x30001, 1, 2);
    CLoggingManager_logError(manager, 100, 5, 1, 60001, 0, 0);
    CLoggingManager_logParameterChange(manager, 2, 3, kOpen1, 1);
    // Without this wait a null read-out could just mean that an entry was still on its way.
    settle();
    for (int kind = 1; kind <= 4; ++kind) {
        EXPECT_EQ(nullptr, CLoggingManager_getLogItems(manager, static_cast<LoggerKind>(kind), 1))
            << "kind " << kind << ": nothing before the activation";
    }

    ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eAllLoggers));
    CLoggingManager_logEvent(manager, 0x30005, 7, 8);
    CLoggingManager_logEventAt(manager, 1000, 250, 0x01000002, 1, 0);
    CLoggingManager_logError(manager, 2000, 1, 1, 60001, 11, 12);  // alarm
    CLoggingManager_logError(manager, 2001, 2, 0, 60002, 21, 22);  // warning
    CLoggingManager_logParameterChange(manager, 2, 3, kOpen1, 1);
    settle();

    std::vector<EventHistoryRecord> events = eventRecords(CLoggingManager_getLogItems(manager, eEventLogger, 99));
    ASSERT_EQ(2u, events.size()) << "the event history ignores the selector";
    EXPECT_EQ(0x01000002u, events[0].eventCode) << "newest first";
    EXPECT_EQ(1000, events[0].seconds);
    EXPECT_EQ(250u, events[0].microseconds);
    EXPECT_EQ(0x30005u, events[1].eventCode);
    EXPECT_EQ(7u, events[1].value1);
    EXPECT_EQ(8u, events[1].value2);

    struct ErrorCase {
        int selector;
        std::vector<std::uint32_t> codes;
    };
    // The alarm logged with 60001 is expected with one class step added to its code, the warning
    // logged with 60002 without one. No information entry was logged and selector 5 matches none,
    // so both give nothing. The later rows still find entries that the first row has read, so a
    // read-out must not remove them.
    const ErrorCase errorCases[] = {
        {eErrorHistoryAll, {kErrorCodeBase + 60002, kErrorCodeBase + kErrorCodeClassStep + 60001}},
        {eErrorHistoryAlarms, {kErrorCodeBase + kErrorCodeClassStep + 60001}},
        {eErrorHistoryWarnings, {kErrorCodeBase + 60002}},
        {eErrorHistoryInformation, {}},
        {5, {}},
    };
    for (const ErrorCase& c : errorCases) {
        std::vector<std::uint32_t> codes;
        RiCList* list = CLoggingManager_getLogItems(manager, eErrorHistoryLogger, c.selector);
        for (const ErrorHistoryRecord& r : errorRecords(list)) {
            codes.push_back(r.errorCode);
        }
        EXPECT_EQ(c.codes, codes) << "selector " << c.selector;
    }

    // The logging call passed interface 2, level 3, index 1000 and element 1, but no value. The
    // expected 1000 * 10 = 10000 is what the fixture wrote to the parameter store, so the value
    // has to be fetched from there.
    std::vector<ParameterSample> changes =
        parameterSamples(CLoggingManager_getLogItems(manager, eParameterLogger, 0));
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(kOpen1, changes[0].index);
    EXPECT_EQ(2u, changes[0].interfaceId);
    EXPECT_EQ(3u, changes[0].accessLevel);
    EXPECT_EQ(kOpen1 * 10u, changes[0].value);

    // The cyclic history is active, but this test neither chooses a parameter to sample nor moves
    // the clock, so nothing was recorded.
    EXPECT_EQ(nullptr, CLoggingManager_getLogItems(manager, eCyclicParameterLogger, eCyclicHistoryAll))
        << "an empty history reads out none";
    EXPECT_EQ(nullptr, CLoggingManager_getLogItems(manager, eAllLoggers, 1)) << "no read-out of all four";
    EXPECT_EQ(nullptr, CLoggingManager_getLogItems(manager, static_cast<LoggerKind>(0), 1));
}

// With the event history detached by hand, the calls without a result only have to return, and the
// detached object must stay switched off.
TEST_F(LoggerActivationAndReadOut, AHistoryThatCouldNotBeCreatedIsLeftAlone) {
    CEventHistory* event = manager->itsEventHistory;
    manager->itsEventHistory = nullptr;  // as when its creation failed
    EXPECT_EQ(1, CLoggingManager_activateLogger(manager, eEventLogger));
    EXPECT_EQ(0, CLoggingManager_activateLogger(manager, eAllLoggers)) << "all four: 0 all the same";
    EXPECT_EQ(1, CLoggingManager_clearLogger(manager, eEventLogger, eHistorySwitchOff));
    CLoggingManager_logEvent(manager, 0x30005, 0, 0);
    CLoggingManager_logEventAt(manager, 1, 2, 0x30005, 0, 0);
    CLoggingManager_signalVuvudFail(manager);
    CLoggingManager_unreportVuvudFail(manager);
    settle();
    EXPECT_EQ(nullptr, CLoggingManager_getLogItems(manager, eEventLogger, 1));
    EXPECT_EQ(0, event->active.load());
    EXPECT_EQ(1, manager->itsErrorHistory->active.load()) << "the others are switched on";
    // TearDown() takes the history to clear and destroy from this member; left null, the real
    // object would never be destroyed. An ASSERT_ placed above would leave the test early and skip
    // this line.
    manager->itsEventHistory = event;
}

// Follows the event file through a failure: next in its header is 1 before it, stays 1 during it
// although a second event is logged, and reaches 2 afterwards.
TEST_F(LoggerActivationAndReadOut, PowerFailureNoticesReachAllFourHistories) {
    ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eAllLoggers));
    CLoggingManager_logEvent(manager, 0x30005, 1, 0);
    settle();
    ASSERT_EQ(1u, header(bytes(kEventHistoryPath)).next);
    {
        StdoutCapture out;
        CLoggingManager_signalVuvudFail(manager);
        EXPECT_NE(std::string::npos, out.text().find("\n CLoggingManager: signalVuvudFail() \n"));
    }
    // Read without settle(), so the flags must be set before signalVuvudFail() returns.
    EXPECT_EQ(1, manager->itsEventHistory->vuvudFailing.load());
    EXPECT_EQ(1, manager->itsErrorHistory->vuvudFailing.load());
    EXPECT_EQ(1, manager->itsParameterHistory->vuvudFailing.load());
    EXPECT_EQ(1, manager->itsCyclicParameterHistory->vuvudFailing.load());

    EXPECT_EQ(1, CLoggingManager_clearLogger(manager, eEventLogger, eHistoryDeleteFile)) << "the file stays";
    EXPECT_TRUE(exists(kEventHistoryPath));
    CLoggingManager_logEvent(manager, 0x30006, 2, 0);
    settle();
    EXPECT_EQ(2u, eventRecords(CLoggingManager_getLogItems(manager, eEventLogger, 1)).size()) << "in memory";
    EXPECT_EQ(1u, header(bytes(kEventHistoryPath)).next) << "not yet in the file";

    {
        StdoutCapture out;
        CLoggingManager_unreportVuvudFail(manager);
        EXPECT_NE(std::string::npos, out.text().find("\n CLoggingManager: unreportVuvudFail() \n"));
    }
    // The file is brought up to date with no further logging call, so the test has to wait here
    // before it looks at the flags and the file.
    settle();
    EXPECT_EQ(0, manager->itsEventHistory->vuvudFailing.load());
    EXPECT_EQ(0, manager->itsCyclicParameterHistory->vuvudFailing.load());
    std::vector<std::uint8_t> file = bytes(kEventHistoryPath);
    EXPECT_EQ(2u, header(file).next) << "written when the failure is over";
    EXPECT_TRUE(crcMatches(file));
}
