#include "FakeErrorHandler.h"

std::vector<FakeErrorReport>& fakeErrorReports() {
    static std::vector<FakeErrorReport> reports;
    return reports;
}

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    fakeErrorReports().push_back(FakeErrorReport{me, errorClass, errorNumber, value, source});
    return 0;
}
