/*
 * Sets up and tears down the handler for each test and wraps its calls. The helpers report,
 * unreport, reset and advance finish with settle, so a test may read entries and recorded calls
 * directly afterwards. Recorders are heap objects handed to the handler as callback contexts and
 * kept in g_recorders. TearDown destroys the handler before it deletes them, so no callback can
 * reach a freed recorder.
 */
#include "ErrorHandlerTestSupport.h"

#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

#include <cstdlib>
#include <filesystem>


namespace {

// Serves both kinds of callback; calls points at the fixture's reportCalls or stateCalls vector.
struct Recorder {
    ErrorHandlerTest* test;
    int tag;
    std::vector<CallRecord>* calls;
};

void reportCallback(void* context, ErrorClass errorClass, std::uint32_t number, std::uint32_t value,
                    std::uint32_t source) {
    auto* recorder = static_cast<Recorder*>(context);
    // Storing the history size at the moment of the call lets a test tell whether the history
    // entry was written before or after the callback.
    recorder->calls->push_back(CallRecord{recorder->tag, errorClass, number, value, source,
                                          fakeLoggingManager().errorLog().size()});
}

void stateCallback(void* context, ErrorState oldState, ErrorState newState) {
    auto* recorder = static_cast<Recorder*>(context);
    recorder->calls->push_back(CallRecord{recorder->tag, oldState, static_cast<std::uint32_t>(newState), 0, 0,
                                          fakeLoggingManager().errorLog().size()});
}

std::vector<Recorder*> g_recorders;

}  // namespace

void ErrorHandlerTest::SetUp() {
    ASSERT_EQ(1, frameworkInit());
    frameworkUseTestClock(1);
    std::string pattern = testMakeTempFolder("km09-errors");
    ASSERT_FALSE(pattern.empty());
    boardRoot = pattern;
    // Must precede the handler's creation, so that files it places under the board root land in
    // the temporary folder.
    ASSERT_EQ(0, simBoardSetRoot(boardRoot));
    fakeLoggingManager().clear();
    handler = CErrorHandler_Create(nullptr);
    ASSERT_NE(nullptr, handler);
    ASSERT_EQ(1, CErrorHandler_startBehavior(handler));
    CErrorHandler_setItsParameterManager(handler, parameters.handle());
    CErrorHandler_setItsNetworkManager(handler, network.handle());
    // Drops whatever start-up and linking wrote, so that writesOf starts from the test body.
    parameters.clear();
}

void ErrorHandlerTest::TearDown() {
    CErrorHandler_Destroy(handler);
    handler = nullptr;
    for (Recorder* recorder : g_recorders) {
        delete recorder;
    }
    g_recorders.clear();
    frameworkUseTestClock(0);
    std::error_code ignored;
    // The error_code overload does not throw, and a folder that cannot be removed does not fail
    // the test.
    std::filesystem::remove_all(boardRoot, ignored);
}

// A handler that stays busy fails the test instead of hanging it. The fatal check leaves only this
// helper, so the calling test continues.
void ErrorHandlerTest::settle() { ASSERT_EQ(1, frameworkTaskWaitIdle(&handler->ric_task, 5000)); }

void ErrorHandlerTest::report(ErrorClass errorClass, std::uint32_t number, std::uint32_t value,
                              std::uint32_t source) {
    ASSERT_EQ(0, CErrorHandler_reportError(handler, errorClass, number, value, source));
    settle();
}

void ErrorHandlerTest::unreport(std::uint32_t number, std::uint32_t value, std::uint32_t source) {
    // The class is fixed to alarm even when the entry was reported as a warning; number, value and
    // source identify the entry.
    ASSERT_EQ(0, CErrorHandler_unreportError(handler, kErrorClassAlarm, number, value, source));
    settle();
}

void ErrorHandlerTest::reset() {
    ASSERT_EQ(0, CErrorHandler_resetErrors(handler));
    settle();
}

void ErrorHandlerTest::advance(long ms) {
    frameworkTestClockAdvance(ms);
    settle();
}

std::vector<EntryView> ErrorHandlerTest::entries() {
    std::vector<EntryView> list;
    // The handler's thread changes this list, so it is walked under the mutex and copied; the
    // copies stay usable after the unlock.
    frameworkMutexLock(&handler->mutex);
    RiCIterator it;
    for (frameworkListIterFirst(&handler->activeList, &it); !frameworkListIterAtEnd(&it);
         frameworkListIterNext(&it)) {
        auto* entry = static_cast<CErrorEntry*>(frameworkListIterValue(&it));
        list.push_back(EntryView{entry->errorClass, entry->errorNumber, entry->value, entry->source, entry->state,
                                 entry->present, entry->needsUnreport, entry->resetSeconds});
    }
    EXPECT_EQ(list.size(), handler->activeCount);
    frameworkMutexUnlock(&handler->mutex);
    return list;
}

// The result points into the list passed in and is valid only as long as that vector. It is null
// when no entry matches number, value and source together.
const EntryView* ErrorHandlerTest::find(const std::vector<EntryView>& list, std::uint32_t number,
                                        std::uint32_t value, std::uint32_t source) {
    for (const EntryView& entry : list) {
        if (entry.errorNumber == number && entry.value == value && entry.source == source) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<std::uint16_t> ErrorHandlerTest::writesOf(std::uint16_t index) {
    std::vector<std::uint16_t> values;
    for (const FakeParameterWrite& write : parameters.snapshot()) {
        if (write.index == index) {
            // Each matching write is also checked for its subindex and length, so callers need to
            // compare only the values.
            EXPECT_EQ(kErrorParameterSubindex, write.subindex);
            EXPECT_EQ(2, write.length);
            values.push_back(write.value);
        }
    }
    return values;
}

void ErrorHandlerTest::recordReports(int tag) {
    auto* recorder = new Recorder{this, tag, &reportCalls};
    g_recorders.push_back(recorder);
    ASSERT_EQ(0, CErrorHandler_addErrorReportCallback(handler, recorder, reportCallback));
}

void ErrorHandlerTest::recordStates(int tag) {
    auto* recorder = new Recorder{this, tag, &stateCalls};
    g_recorders.push_back(recorder);
    ASSERT_EQ(0, CErrorHandler_addErrorStateCallback(handler, recorder, stateCallback));
}
