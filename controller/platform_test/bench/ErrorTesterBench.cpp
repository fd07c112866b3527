// Error figures of ctrl_platform's testers, side by side in one run: a
// report (and its withdrawal) taken by the error handler with the error
// tester's hook and call-backs against the same without them; and a
// snapshot list of 40 active errors, as the error list tester takes it,
// against one walk of the handler's active list under its lock.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/Framework.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "platform_test/dictionary/PlatformFirmware.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"
#include "platform_test/testapp/CErrorTester.h"
#include "sim/SimBoard.h"
#include "system/errors/CErrorEntry.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint32_t kBenchWarning = 1;  // a test error the tester's hook lets through
constexpr std::uint32_t kListErrors = 40;
constexpr std::uint32_t kListNumber = 60001;

// The platform's services on a temporary board, once per program.
CErrorHandler* benchHandler() {
    static CErrorHandler* handler = [] {
        static const std::string root = testMakeTempFolder("km09-error-tester-bench");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        simBoardSetRoot(root);
        frameworkInit();
        PlatformFirmware_select();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        CParameterDictionary_setSource(&kPlatformDictionarySource);
        // in the firmware's order: parameters, logging, errors
        CParameterManager_getInstance();
        CLoggingManager_getInstance();
        return CErrorHandler_getInstance();
    }();
    return handler;
}

// Standard output goes to /dev/null while it lives: the tester's lines
// would measure the terminal.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

void reportAndWithdraw(benchmark::State& state, bool withTester) {
    CErrorHandler* handler = benchHandler();
    QuietStdout quiet;
    CErrorTester* tester = nullptr;
    if (withTester) {
        tester = CErrorTester_Create(nullptr);
        CErrorTester_setItsCErrorHandler(tester, handler);
        CErrorTester_startBehavior(tester);
    }
    std::uint32_t value = 0;
    for (auto _ : state) {
        CErrorHandler_reportError(handler, kErrorClassWarning, kBenchWarning, value, 0);
        CErrorHandler_unreportError(handler, kErrorClassWarning, kBenchWarning, value, 0);
        frameworkTaskWaitIdle(&handler->ric_task, 5000);
        value = (value + 1) % kListErrors;
    }
    CErrorTester_Destroy(tester);
}

void BM_ReportThroughErrorTesterCallbacks(benchmark::State& state) { reportAndWithdraw(state, true); }
BENCHMARK(BM_ReportThroughErrorTesterCallbacks)->Unit(benchmark::kMicrosecond);

void BM_ReportToEntryAlone(benchmark::State& state) { reportAndWithdraw(state, false); }
BENCHMARK(BM_ReportToEntryAlone)->Unit(benchmark::kMicrosecond);

// Forty warnings active (value 0..39).
CErrorHandler* handlerWithForty() {
    CErrorHandler* handler = benchHandler();
    QuietStdout quiet;
    for (std::uint32_t value = 0; value < kListErrors; ++value) {
        CErrorHandler_reportError(handler, kErrorClassWarning, kListNumber, value, 0);
    }
    frameworkTaskWaitIdle(&handler->ric_task, 5000);
    return handler;
}

void BM_SnapshotListOfForty(benchmark::State& state) {
    CErrorHandler* handler = handlerWithForty();
    std::size_t items = 0;
    for (auto _ : state) {
        RiCList* list = CErrorHandler_getErrorSnapshotList(handler, kErrorClassAll);
        while (list != nullptr && !frameworkListIsEmpty(list)) {
            CErrorSnapshotItem_Destroy(static_cast<CErrorSnapshotItem*>(frameworkListRemoveHead(list)));
            ++items;
        }
        frameworkListDestroy(list);
    }
    state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SnapshotListOfForty)->Unit(benchmark::kMicrosecond);

void BM_WalkActiveListOfForty(benchmark::State& state) {
    CErrorHandler* handler = handlerWithForty();
    std::size_t items = 0;
    for (auto _ : state) {
        frameworkMutexLock(&handler->mutex);
        RiCIterator it;
        std::uint64_t sum = 0;
        for (frameworkListIterFirst(&handler->activeList, &it); !frameworkListIterAtEnd(&it);
             frameworkListIterNext(&it)) {
            const auto* entry = static_cast<const CErrorEntry*>(frameworkListIterValue(&it));
            sum += entry->errorNumber + entry->value + entry->source;
            ++items;
        }
        frameworkMutexUnlock(&handler->mutex);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WalkActiveListOfForty)->Unit(benchmark::kMicrosecond);

}  // namespace
