// Reports, withdrawals and resets by (number, value, source); classes, the
// counters and the overall state written to 201 to 204 after every step; the
// report and state callbacks and the error history of each step.
#include <algorithm>

#include "system/errors/CErrorSnapshotItem.h"
#include "ErrorHandlerTestSupport.h"

namespace {

// Entries of this number go with a reset alone. A withdrawal does not remove them, as
// ResetClearsWhatDoesNotNeedAWithdrawal shows.
constexpr std::uint32_t kCountedPlain = 60001;    // without the needs-unreport flag
// An alarm of this number outlives a reset until it has been withdrawn too. An information of the
// same number does not: the first reset clears it.
constexpr std::uint32_t kCountedFlagged = 60610;  // with it

class ErrorReporting : public ErrorHandlerTest {};

TEST_F(ErrorReporting, CreationSwitchesTheErrorHistoryOnAndStartsEmpty) {
    auto& logging = fakeLoggingManager();
    EXPECT_EQ((std::vector<std::int32_t>{eErrorHistoryLogger}), logging.activated);
    EXPECT_EQ(NoActiveReport, CErrorHandler_getErrorState(handler));
    EXPECT_EQ(kErrorListCapacity, handler->maxEntries);
    EXPECT_STREQ("./log/Error.image", handler->imagePath);
    EXPECT_EQ(0, handler->imageEnabled);
}

TEST_F(ErrorReporting, LinkingTheParameterManagerWritesTheStateAtOnce) {
    // A second manager, apart from the fixture's, so the four writes in its snapshot can come from
    // nothing but the linking. No report is needed: a newly linked manager gets the state first,
    // then the three counts.
    FakeParameterManager other;
    CErrorHandler_setItsParameterManager(handler, other.handle());
    auto writes = other.snapshot();
    ASSERT_EQ(4U, writes.size());
    EXPECT_EQ(kParamOverallErrorState, writes[0].index);
    EXPECT_EQ(NoActiveReport, writes[0].value);
    EXPECT_EQ(kParamNumberOfAlarms, writes[1].index);
    EXPECT_EQ(kParamNumberOfWarnings, writes[2].index);
    EXPECT_EQ(kParamNumberOfInformations, writes[3].index);
}

TEST_F(ErrorReporting, SameTripleTwiceGivesOneEntryOneCallbackOneHistoryEntry) {
    recordReports(1);
    report(kErrorClassWarning, kCountedPlain, 5, 6);
    // The repeat has the same class as well as the same triple, so it neither adds nor escalates.
    // Callback and history stay at one each, which keeps a cyclic reporter from flooding the log.
    report(kErrorClassWarning, kCountedPlain, 5, 6);
    EXPECT_EQ(1U, entries().size());
    ASSERT_EQ(1U, reportCalls.size());
    EXPECT_EQ(kCountedPlain, reportCalls[0].errorNumber);
    EXPECT_EQ(5U, reportCalls[0].value);
    EXPECT_EQ(6U, reportCalls[0].source);
    auto history = fakeLoggingManager().errorLog();
    ASSERT_EQ(1U, history.size());
    EXPECT_EQ(kErrorClassWarning, history[0].errorClass);
    EXPECT_EQ(kCountedPlain, history[0].errorNumber);
    EXPECT_EQ(5U, history[0].value);
    EXPECT_EQ(6U, history[0].source);
    EXPECT_NE(0, history[0].seconds) << "stamped with the time of the report";
}

TEST_F(ErrorReporting, EveryPartOfTheTripleMakesADistinctEntry) {
    report(kErrorClassWarning, kCountedPlain, 0, 0);
    report(kErrorClassWarning, kCountedPlain, 1, 0);
    report(kErrorClassWarning, kCountedPlain, 0, 1);
    report(kErrorClassWarning, 60003, 0, 0);
    // The class is not part of the key. Five reports therefore give four entries: this one finds
    // the (60001, 0, 0) of the first report and raises its class.
    report(kErrorClassAlarm, kCountedPlain, 0, 0);  // same triple, other class: modifies
    EXPECT_EQ(4U, entries().size());
}

// One row of the counting table: the classes to report in order, then the counters and the overall
// state expected once all of them are listed. The state follows the highest class present, not the
// last one reported.
struct CountCase {
    const char* name;
    std::vector<ErrorClass> classes;  // one new triple each
    std::uint16_t alarms, warnings, informations;
    ErrorState state;
};

class ErrorCounting : public ErrorHandlerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ErrorCounting, CountersAndStateFollowTheClasses) {
    const CountCase& c = GetParam();
    std::uint32_t value = 0;
    for (ErrorClass errorClass : c.classes) {
        // The running value makes each report a triple of its own. With a fixed value the two
        // alarms of the case "Alarm" would fall on one entry and alarmCount would be 1 instead of
        // 2.
        report(errorClass, kCountedPlain, value++);
    }
    ErrorCounters counters = CErrorHandler_getErrorCounters(handler);
    EXPECT_EQ(c.alarms, counters.alarmCount);
    EXPECT_EQ(c.warnings, counters.warningCount);
    EXPECT_EQ(c.informations, counters.informationCount);
    EXPECT_EQ(c.state, counters.errorState);
    EXPECT_EQ(c.state, CErrorHandler_getErrorState(handler));
    // The case "Nothing" takes no step, and the parameters are written per step, so there is no
    // write to read back. The getters above are still checked for it.
    if (!c.classes.empty()) {
        EXPECT_EQ(c.state, parameters.last(kParamOverallErrorState));
        EXPECT_EQ(c.alarms, parameters.last(kParamNumberOfAlarms));
        EXPECT_EQ(c.warnings, parameters.last(kParamNumberOfWarnings));
        EXPECT_EQ(c.informations, parameters.last(kParamNumberOfInformations));
    }
}

// Traced for "Alarm": the warning gets value 0 and the alarms get values 1 and 2, which gives 2
// alarms, 1 warning, 0 informations and ActiveAlarm. Classes outside the three known ones, here 7
// and -2, are accepted and counted as informations, so a listed entry never falls out of the
// counters.
INSTANTIATE_TEST_SUITE_P(
    Classes, ErrorCounting,
    ::testing::Values(CountCase{"Nothing", {}, 0, 0, 0, NoActiveReport},
                      CountCase{"Information", {kErrorClassInformation}, 0, 0, 1, ActiveInformation},
                      CountCase{"OtherClassCountsAsInformation", {7, -2}, 0, 0, 2, ActiveInformation},
                      CountCase{"Warning", {kErrorClassInformation, kErrorClassWarning}, 0, 1, 1, ActiveWarning},
                      CountCase{"Alarm", {kErrorClassWarning, kErrorClassAlarm, kErrorClassAlarm}, 2, 1, 0,
                                ActiveAlarm}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(ErrorReporting, EscalationMovesTheEntryToTheHeadCallsAndLogsAgain) {
    recordReports(1);
    report(kErrorClassWarning, kCountedPlain, 1);
    report(kErrorClassWarning, kCountedPlain, 2);
    // The triple with value 1 is listed already, so the list stays at two entries, but the higher
    // class makes this count as news: a third callback and a third history entry. Value 1 was
    // reported before value 2, so finding it at index 0 proves that it moved.
    report(kErrorClassAlarm, kCountedPlain, 1);
    auto list = entries();
    ASSERT_EQ(2U, list.size());
    EXPECT_EQ(1U, list[0].value) << "the escalated entry is at the head";
    EXPECT_EQ(kErrorClassAlarm, list[0].errorClass);
    EXPECT_EQ(3U, reportCalls.size());
    EXPECT_EQ(kErrorClassAlarm, reportCalls[2].errorClass);
    EXPECT_EQ(3U, fakeLoggingManager().errorLog().size());
    EXPECT_EQ(ActiveAlarm, CErrorHandler_getErrorState(handler));

    report(kErrorClassWarning, kCountedPlain, 1);  // lower class: nothing
    EXPECT_EQ(kErrorClassAlarm, entries()[0].errorClass);
    EXPECT_EQ(3U, reportCalls.size());
    EXPECT_EQ(3U, fakeLoggingManager().errorLog().size());
}

TEST_F(ErrorReporting, UnreportsNeverCallBackOrLogAndAnUnknownTripleChangesNothing) {
    recordReports(1);
    unreport(kCountedPlain, 9, 9);
    EXPECT_TRUE(entries().empty());
    report(kErrorClassAlarm, kCountedFlagged);
    // The withdrawal of a flagged alarm only changes its state; the entry stays listed until a
    // reset. The next line differs from it in the value alone, which must be enough to miss it.
    unreport(kCountedFlagged);
    unreport(kCountedFlagged, 1);  // no such triple
    auto list = entries();
    ASSERT_EQ(1U, list.size());
    EXPECT_EQ(eErrorEntryAwaitingReset, list[0].state);
    EXPECT_EQ(1U, reportCalls.size());
    EXPECT_EQ(1U, fakeLoggingManager().errorLog().size());
}

TEST_F(ErrorReporting, ParametersAreWrittenAfterEveryStepAlsoWhenUnchanged) {
    report(kErrorClassAlarm, kCountedFlagged);             // 1
    report(kErrorClassAlarm, kCountedFlagged);             // 2, unchanged
    unreport(kCountedPlain, 4, 4);                         // 3, unknown triple
    // The alarm is flagged and was never withdrawn, so neither the reset nor the end of the window
    // removes it. That is why all five steps write state 4 (ActiveAlarm) and alarm count 1.
    reset();                                        // 4
    // The end of the window is a step of its own: it writes the parameters again without any new
    // report, withdrawal or reset.
    advance(kErrorResetWindowMs);                   // 5, window end
    EXPECT_EQ((std::vector<std::uint16_t>{4, 4, 4, 4, 4}), writesOf(kParamOverallErrorState));
    EXPECT_EQ((std::vector<std::uint16_t>{1, 1, 1, 1, 1}), writesOf(kParamNumberOfAlarms));
    EXPECT_EQ(5U, writesOf(kParamNumberOfWarnings).size());
    EXPECT_EQ(5U, writesOf(kParamNumberOfInformations).size());
}

TEST_F(ErrorReporting, ResetClearsWhatDoesNotNeedAWithdrawal) {
    recordReports(1);
    report(kErrorClassAlarm, kCountedPlain);
    unreport(kCountedPlain);
    EXPECT_EQ(ActiveAlarm, CErrorHandler_getErrorState(handler)) << "still active after the withdrawal";
    report(kErrorClassAlarm, kCountedFlagged);
    // Value 1 keeps this apart from the flagged alarm above. With value 0 it would be a
    // lower-class repeat of that alarm and would add no entry to clear.
    report(kErrorClassInformation, kCountedFlagged, 1);
    reset();
    auto list = entries();
    ASSERT_EQ(1U, list.size()) << "the unflagged alarm and the flagged information are cleared";
    EXPECT_EQ(kCountedFlagged, list[0].errorNumber);
    EXPECT_EQ(eErrorEntryResetRequested, list[0].state);
    EXPECT_EQ((std::vector<std::uint8_t>{0}), network.resetCalls()) << "all CANopen slaves reset";
    advance(kErrorResetWindowMs);
    EXPECT_EQ(3U, reportCalls.size()) << "resets and window ends never call back";
    EXPECT_EQ(3U, fakeLoggingManager().errorLog().size()) << "nor log";
    // The order matters: the withdrawal alone would leave the entry awaiting a reset, and the
    // earlier reset came before the withdrawal and could not clear it. Only the reset that follows
    // empties the list.
    unreport(kCountedFlagged);
    reset();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(NoActiveReport, CErrorHandler_getErrorState(handler));
    EXPECT_EQ(NoActiveReport, parameters.last(kParamOverallErrorState));
}

TEST_F(ErrorReporting, ReportCallbacksRunLastRegisteredFirstAndBeforeTheHistoryEntry) {
    recordReports(1);
    recordReports(2);
    report(kErrorClassWarning, kCountedPlain);
    ASSERT_EQ(2U, reportCalls.size());
    EXPECT_EQ(2, reportCalls[0].tag);
    EXPECT_EQ(1, reportCalls[1].tag);
    // historyAtCall is the length of the history at the moment of the call. It is 0 for both
    // callbacks, so the entry is logged after the last of them, and a callback cannot find its own
    // report in the history yet.
    EXPECT_EQ(0U, reportCalls[0].historyAtCall);
    EXPECT_EQ(0U, reportCalls[1].historyAtCall);
    EXPECT_EQ(1U, fakeLoggingManager().errorLog().size());
}

TEST_F(ErrorReporting, StateCallbacksSeeEveryChangeOfTheOverallStateOnly) {
    recordStates(1);
    report(kErrorClassInformation, kCountedPlain, 1);
    report(kErrorClassWarning, kCountedPlain, 2);
    report(kErrorClassWarning, kCountedPlain, 3);  // no change
    report(kErrorClassAlarm, kCountedPlain, 4);
    reset();
    ASSERT_EQ(4U, stateCalls.size());
    // Pairs of old and new state; the recorder keeps the old one in errorClass and the new one in
    // errorNumber. The reset clears all four unflagged entries and gives a single call from 4
    // (alarm) to 1 (none), without passing through warning and information.
    const std::pair<int, int> expected[] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].first, stateCalls[i].errorClass) << i;
        EXPECT_EQ(static_cast<std::uint32_t>(expected[i].second), stateCalls[i].errorNumber) << i;
    }
}

TEST_F(ErrorReporting, RegistrationRefusesMissingArguments) {
    auto stateFn = [](void*, ErrorState, ErrorState) {};
    auto reportFn = [](void*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) {};
    int context = 0;
    EXPECT_EQ(1, CErrorHandler_addErrorStateCallback(handler, nullptr, stateFn));
    EXPECT_EQ(1, CErrorHandler_addErrorStateCallback(handler, &context, nullptr));
    EXPECT_EQ(1, CErrorHandler_addErrorReportCallback(handler, nullptr, reportFn));
    EXPECT_EQ(1, CErrorHandler_addErrorReportCallback(handler, &context, nullptr));
    EXPECT_EQ(1, CErrorHandler_addErrorReportCallback(nullptr, &context, reportFn));
    // A refused registration must leave nothing behind in the lists, so the return value alone is
    // not enough to check.
    EXPECT_TRUE(frameworkListIsEmpty(&handler->stateCallbacks));
    EXPECT_TRUE(frameworkListIsEmpty(&handler->reportCallbacks));
    frameworkTestFailAllocations(1);
    EXPECT_EQ(1, CErrorHandler_addErrorReportCallback(handler, &context, reportFn)) << "no memory";
    frameworkTestFailAllocations(0);
    EXPECT_TRUE(frameworkListIsEmpty(&handler->reportCallbacks));
}

// Calls that change something return 1 for a null handler, and the state getters answer
// NoActiveReport. The snapshot list is a null pointer here, not an empty list, so its callers have
// to check for it.
TEST_F(ErrorReporting, NullHandlerDoesNothing) {
    EXPECT_EQ(1, CErrorHandler_reportError(nullptr, kErrorClassAlarm, kCountedPlain, 0, 0));
    EXPECT_EQ(1, CErrorHandler_unreportError(nullptr, kErrorClassAlarm, kCountedPlain, 0, 0));
    EXPECT_EQ(1, CErrorHandler_resetErrors(nullptr));
    EXPECT_EQ(NoActiveReport, CErrorHandler_getErrorState(nullptr));
    EXPECT_EQ(NoActiveReport, CErrorHandler_getErrorCounters(nullptr).errorState);
    EXPECT_EQ(nullptr, CErrorHandler_getErrorSnapshotList(nullptr, kErrorClassAll));
    EXPECT_EQ(1, CErrorHandler_setFilterHook(nullptr, nullptr, nullptr));
    CErrorHandler_Destroy(nullptr);
}

TEST_F(ErrorReporting, UnknownErrorNumberIsAcceptedWithItsMessage) {
    recordReports(1);
    testing::internal::CaptureStdout();
    report(kErrorClassWarning, 12345, 1, 2);
    std::string out = testing::internal::GetCapturedStdout();
    // The text is matched letter by letter, so a change of the message's wording has to be made
    // here as well.
    EXPECT_NE(std::string::npos,
              out.find("CErrorCollector: checkErrorValidity() ERROR [unkown error with errorID 12345 -> check xml]"))
        << out;
    auto list = entries();
    ASSERT_EQ(1U, list.size());
    // With no flag known for the number the entry is listed as not needing a withdrawal, like
    // kCountedPlain.
    EXPECT_EQ(0, list[0].needsUnreport);
    EXPECT_EQ(1U, reportCalls.size());
    EXPECT_EQ(ActiveWarning, CErrorHandler_getErrorState(handler));
}

TEST_F(ErrorReporting, AnEntryThatCannotBeAllocatedIsDroppedAndTheRecountStillRuns) {
    report(kErrorClassAlarm, kCountedPlain, 0);
    // Drops the writes of the first alarm, so that the single write counted at the end belongs to
    // the report whose entry is lost.
    parameters.clear();
    // the reporter allocates the event; fail only the handler's allocation of
    // the entry: hold the handler's mutex while the event is queued
    frameworkMutexLock(&handler->mutex);
    // The 0 means that the event was queued, not that the entry was listed: here the caller gets 0
    // although the entry is dropped later.
    ASSERT_EQ(0, CErrorHandler_reportError(handler, kErrorClassAlarm, kCountedPlain, 1, 0));
    frameworkTestFailAllocations(1);
    frameworkMutexUnlock(&handler->mutex);
    settle();
    // Allocation may work again only after settle() has let the handler process the event. Ended
    // earlier, the entry could still be allocated and the test would prove nothing.
    frameworkTestFailAllocations(0);
    EXPECT_EQ(1U, entries().size());
    EXPECT_EQ(1U, writesOf(kParamOverallErrorState).size()) << "the recount ran";
}

TEST_F(ErrorReporting, SlaveErrorKindsReportTheirClasses) {
    const std::pair<std::uint32_t, ErrorClass> kinds[] = {{eCANopenReportAlarm, kErrorClassAlarm},
                                                          {eCANopenReportWarning, kErrorClassWarning},
                                                          {eCANopenReportInformation, kErrorClassInformation}};
    std::uint8_t node = 1;
    for (const auto& kind : kinds) {
        // The node becomes the value of the triple and the record's second field, here 3, its
        // source: the slave at node 2 is found below as (60001, 2, 3). The same error on two
        // slaves thus makes two entries.
        CCANopenErrorRecord record{kCountedPlain, 3, kind.first, node++};
        CErrorHandler_onNetworkError(handler, &record);
    }
    // Kind 9 is none of the report kinds above and must add no entry. It has a node of its own, 4,
    // so a wrongly accepted record would show up as a fourth entry instead of merging with an
    // earlier one.
    CCANopenErrorRecord other{kCountedPlain, 3, 9, node};
    CErrorHandler_onNetworkError(handler, &other);
    CErrorHandler_onNetworkError(handler, nullptr);
    CErrorHandler_onNetworkError(nullptr, &other);
    settle();
    // Creation hands the network this function with the handler as its context; both must match,
    // because the function gets the handler back through that pointer.
    EXPECT_EQ(handler, network.context);
    EXPECT_EQ(&CErrorHandler_onNetworkError, network.callback);
    auto list = entries();
    ASSERT_EQ(3U, list.size());
    for (std::uint8_t n = 1; n <= 3; ++n) {
        const EntryView* entry = find(list, kCountedPlain, n, 3);
        ASSERT_NE(nullptr, entry) << int(n);
        // Nodes were given out from 1 in table order, so node n belongs to kinds[n - 1].
        EXPECT_EQ(kinds[n - 1].second, entry->errorClass);
    }
}

TEST_F(ErrorReporting, SlaveErrorWithdrawalsMatchTheTripleOfTheirReport) {
    const std::pair<std::uint32_t, std::uint32_t> pairs[] = {{eCANopenReportAlarm, eCANopenUnreportAlarm},
                                                             {eCANopenReportWarning, eCANopenUnreportWarning}};
    std::uint8_t node = 1;
    for (const auto& pair : pairs) {
        CCANopenErrorRecord reported{kCountedFlagged, 3, pair.first, node};
        // Goes through the registered callback and context, the way the network delivers a record,
        // instead of calling the handler directly.
        network.callback(network.context, &reported);
        settle();
        EXPECT_EQ(eErrorEntryPresent, find(entries(), kCountedFlagged, node, 3)->state);
        // Only the kind differs from the report. If the kind went into the triple, the withdrawal
        // would miss the entry and its state would stay eErrorEntryPresent. The flagged number is
        // needed to see the effect, since its entry changes to eErrorEntryAwaitingReset.
        CCANopenErrorRecord withdrawn{kCountedFlagged, 3, pair.second, node};
        network.callback(network.context, &withdrawn);
        settle();
        EXPECT_EQ(eErrorEntryAwaitingReset, find(entries(), kCountedFlagged, node, 3)->state);
        ++node;
    }
}

}  // namespace

namespace {

// Counted in globals because the callbacks ignore their context. The test sets both to 0 first, so
// a repeated run in the same process starts afresh.
int gWithdrawnReportCalls = 0;
int gWithdrawnStateCalls = 0;
void withdrawnReportCallback(void*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) {
    ++gWithdrawnReportCalls;
}
void withdrawnStateCallback(void*, ErrorState, ErrorState) { ++gWithdrawnStateCalls; }

}  // namespace

TEST_F(ErrorReporting, WithdrawnCallbacksAreNotCalledAndTheOthersStay) {
    // The two variables serve only as distinct addresses: same function, different context, so a
    // removal that compared the function alone would take out the wrong registration or both.
    int first = 0;
    int second = 0;
    gWithdrawnReportCalls = 0;
    gWithdrawnStateCalls = 0;
    recordReports(7);
    ASSERT_EQ(0, CErrorHandler_addErrorReportCallback(handler, &first, withdrawnReportCallback));
    ASSERT_EQ(0, CErrorHandler_addErrorReportCallback(handler, &second, withdrawnReportCallback));
    ASSERT_EQ(0, CErrorHandler_addErrorStateCallback(handler, &first, withdrawnStateCallback));
    // only the registration of that context and function goes
    EXPECT_EQ(0, CErrorHandler_removeErrorReportCallback(handler, &first, withdrawnReportCallback));
    EXPECT_EQ(0, CErrorHandler_removeErrorStateCallback(handler, &first, withdrawnStateCallback));
    // Removing the same pair again finds nothing and returns 1. So does the next line, as &second
    // was registered for reports but never for states.
    EXPECT_EQ(1, CErrorHandler_removeErrorReportCallback(handler, &first, withdrawnReportCallback));
    EXPECT_EQ(1, CErrorHandler_removeErrorStateCallback(handler, &second, withdrawnStateCallback));
    EXPECT_EQ(1, CErrorHandler_removeErrorReportCallback(nullptr, &second, withdrawnReportCallback));
    // An alarm on an empty list changes the overall state too, so a state callback that was still
    // registered would be called and counted.
    report(kErrorClassAlarm, kCountedPlain);
    EXPECT_EQ(1, gWithdrawnReportCalls);  // the second context's
    EXPECT_EQ(0, gWithdrawnStateCalls);
    EXPECT_EQ(1U, reportCalls.size());    // the recorder's
}
