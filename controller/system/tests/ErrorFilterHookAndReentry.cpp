// The filter hook (installation rules, suppression of reports, unreports
// unaffected) and callbacks that call back into the handler: reports queued
// from a callback never block, and operations that take the handler's mutex
// do not deadlock when a callback, the hook or a parameter observer calls them
// on the handler's own thread.
#include <atomic>

#include "system/errors/CErrorSnapshotItem.h"
#include "ErrorHandlerTestSupport.h"

namespace {

// Runs a real handler with hooks and callbacks whose context pointer carries a counter or the
// handler itself. The first group fixes the result codes of installing and removing a hook. The
// second lets refuseAlarms turn reports down and looks for side effects in the entries, the
// recorded calls, the history and the parameter writes. The last test connects one Reentrant to
// the report callback, the state callback, the hook and the parameter observer together, so that a
// single report sets off nested calls from all four.
constexpr std::uint32_t kFlagged = 60610;
constexpr std::uint32_t kPlain = 60001;

// Answering 0 lets a report through. The rules test sends no reports and uses only this function's
// address, to tell which hook is installed.
int acceptAll(void*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }

// Counts before it decides, so the counter covers accepted and refused reports alike.
int refuseAlarms(void* context, ErrorClass errorClass, std::uint32_t, std::uint32_t, std::uint32_t) {
    ++*static_cast<int*>(context);
    return errorClass == kErrorClassAlarm ? 1 : 0;
}

// The context and function members only say whether that argument is passed or left null.
struct HookCase {
    const char* name;
    bool installFirst;  // a hook is installed before the call
    bool context;
    bool function;
    int expected;
    bool installedAfter;
};

class FilterHookRules : public ErrorHandlerTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(FilterHookRules, ResultCodesOfSetFilterHook) {
    const HookCase& c = GetParam();
    int context = 0;
    if (c.installFirst) {
        ASSERT_EQ(0, CErrorHandler_setFilterHook(handler, &context, acceptAll));
    }
    int other = 0;
    EXPECT_EQ(c.expected, CErrorHandler_setFilterHook(handler, c.context ? &other : nullptr,
                                                      c.function ? refuseAlarms : nullptr));
    EXPECT_EQ(c.installedAfter, handler->filterHookFkt != nullptr);
    if (c.installFirst && c.installedAfter) {
        EXPECT_EQ(&acceptAll, handler->filterHookFkt) << "the installed hook is kept";
    }
}

// The codes are 0 for done, 4 for installing over a hook or removing one that is not there, and 1
// when just one of the two arguments is given. FunctionWithoutContext runs with a hook installed
// and still expects 1, so the argument check takes precedence over the 4.
INSTANTIATE_TEST_SUITE_P(
    Calls, FilterHookRules,
    ::testing::Values(HookCase{"InstallWhenNone", false, true, true, 0, true},
                      HookCase{"SecondInstallation", true, true, true, 4, true},
                      HookCase{"RemoveInstalled", true, false, false, 0, false},
                      HookCase{"RemoveWhenNone", false, false, false, 4, false},
                      HookCase{"ContextWithoutFunction", false, true, false, 1, false},
                      HookCase{"FunctionWithoutContext", true, false, true, 1, true}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

class FilterHook : public ErrorHandlerTest {};

TEST_F(FilterHook, ARefusedReportLeavesNoTraceButUnreportsStillReachTheEntry) {
    recordReports(1);
    int seen = 0;
    ASSERT_EQ(0, CErrorHandler_setFilterHook(handler, &seen, refuseAlarms));
    report(kErrorClassWarning, kFlagged);
    // The accepted warning has already caused parameter writes; clearing them leaves only what the
    // two refused alarms might write.
    parameters.clear();
    report(kErrorClassAlarm, kFlagged);  // refused: no escalation
    report(kErrorClassAlarm, kPlain);    // refused: no entry
    // One accepted warning and two refused alarms.
    EXPECT_EQ(3, seen);
    auto list = entries();
    ASSERT_EQ(1U, list.size());
    EXPECT_EQ(kErrorClassWarning, list[0].errorClass);
    EXPECT_EQ(1U, reportCalls.size());
    EXPECT_EQ(1U, fakeLoggingManager().errorLog().size());
    EXPECT_TRUE(writesOf(kParamOverallErrorState).empty()) << "a refused report does not recount";
    // The helper sends this withdrawal with class alarm, which refuseAlarms would refuse and count
    // if it were asked.
    unreport(kFlagged);
    EXPECT_EQ(3, seen) << "the hook does not see unreports";
    EXPECT_EQ(eErrorEntryAwaitingReset, entries()[0].state);
}

// A callback that uses the handler on the handler's own thread.
struct Reentrant {
    CErrorHandler* handler;
    // Atomic because the callbacks count on the handler's thread while the test reads from its
    // own.
    std::atomic<int> calls{0};
    std::atomic<int> snapshotsTaken{0};
    int extraReports = 0;
};

// The caller owns the returned list and its items, so each item is destroyed before the list
// itself. A null result is tolerated but not counted.
void takeSnapshot(Reentrant* r) {
    RiCList* list = CErrorHandler_getErrorSnapshotList(r->handler, kErrorClassAll);
    if (list != nullptr) {
        ++r->snapshotsTaken;
        while (!frameworkListIsEmpty(list)) {
            CErrorSnapshotItem_Destroy(static_cast<CErrorSnapshotItem*>(frameworkListRemoveHead(list)));
        }
        frameworkListDestroy(list);
    }
}

// The results of the handler calls are ignored; what matters is that each returns while the
// handler is in the middle of a callback.
void reentrantReport(void* context, ErrorClass, std::uint32_t number, std::uint32_t, std::uint32_t) {
    auto* r = static_cast<Reentrant*>(context);
    ++r->calls;
    takeSnapshot(r);
    CErrorHandler_getErrorCounters(r->handler);
    CErrorHandler_deleteImage(r->handler);
    CErrorHandler_unreportVuvudFail(r->handler);
    // Stops the recursion: the extra reports carry kPlain, so their own callbacks queue nothing
    // more.
    if (number == kFlagged) {
        // more than the handler's nominal queue of 10, from its own thread
        for (int i = 0; i < r->extraReports; ++i) {
            // The loop index is the value, which makes each report a separate entry: 30 of them
            // plus the first alarm give the 31 expected below.
            EXPECT_EQ(0, CErrorHandler_reportError(r->handler, kErrorClassInformation, kPlain,
                                                   static_cast<std::uint32_t>(i), 1));
        }
    }
}

void reentrantState(void* context, ErrorState, ErrorState) { takeSnapshot(static_cast<Reentrant*>(context)); }

int reentrantHook(void* context, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) {
    auto* r = static_cast<Reentrant*>(context);
    // remove and install itself again: the mutex is held by this thread
    EXPECT_EQ(0, CErrorHandler_setFilterHook(r->handler, nullptr, nullptr));
    // Works only after the removal above, since installing over an existing hook returns 4.
    EXPECT_EQ(0, CErrorHandler_setFilterHook(r->handler, r, reentrantHook));
    return 0;
}

TEST_F(FilterHook, CallbacksThatReportAndUseTheHandlerNeitherBlockNorDeadlock) {
    Reentrant r;
    r.handler = handler;
    r.extraReports = 30;
    ASSERT_EQ(0, CErrorHandler_addErrorReportCallback(handler, &r, reentrantReport));
    ASSERT_EQ(0, CErrorHandler_addErrorStateCallback(handler, &r, reentrantState));
    ASSERT_EQ(0, CErrorHandler_setFilterHook(handler, &r, reentrantHook));
    parameters.observer = [&](const FakeParameterWrite&) { takeSnapshot(&r); };
    report(kErrorClassAlarm, kFlagged);
    settle();  // the reports queued from the callback
    EXPECT_EQ(31U, entries().size());
    EXPECT_EQ(31, r.calls.load());
    // The 31 report callbacks take one snapshot each, so the state callback or the parameter
    // observer must have added at least one more.
    EXPECT_GT(r.snapshotsTaken.load(), 31);
    EXPECT_EQ(0UL, frameworkTaskDroppedEvents(&handler->ric_task));
    // A peak above the nominal length, with no dropped event, shows that the handler's own thread
    // could queue past the limit without blocking.
    EXPECT_GT(frameworkTaskQueueHighWater(&handler->ric_task), static_cast<unsigned long>(kErrorHandlerQueueLength));
    EXPECT_EQ(30, CErrorHandler_getErrorCounters(handler).informationCount);
}

}  // namespace
