/*
 * Reports and withdrawals both pass through one locked append and differ only in the withdrawn
 * flag, so a single list shows their order across threads.
 */
#include "FakeErrorHandler.h"

namespace {

int record(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
           std::uint32_t source, bool withdrawn) {
    // The mutex is not recursive: a test that holds it while reading the list must not report from
    // the same thread.
    std::lock_guard<std::mutex> guard(fakeErrorReportsMutex());
    fakeErrorReports().push_back(FakeErrorReport{me, errorClass, errorNumber, value, source, withdrawn});
    return 0;
}

}  // namespace

std::vector<FakeErrorReport>& fakeErrorReports() {
    static std::vector<FakeErrorReport> reports;
    return reports;
}

std::mutex& fakeErrorReportsMutex() {
    static std::mutex mutex;
    return mutex;
}

CErrorHandler* fakeErrorHandlerInstance() {
    // Only the address matters; it is unique and fixed for the program's run, and the value is
    // never read.
    static int handle;
    return reinterpret_cast<CErrorHandler*>(&handle);
}

CErrorHandler* CErrorHandler_getInstance(void) { return fakeErrorHandlerInstance(); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    return record(me, errorClass, errorNumber, value, source, false);
}

int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source) {
    return record(me, errorClass, errorNumber, value, source, true);
}
