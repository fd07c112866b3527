#ifndef FAKE_ERROR_HANDLER_H
#define FAKE_ERROR_HANDLER_H

// Stand-in for the error handler's report: records every report.

#include <cstdint>
#include <vector>

#include "CErrorHandler.h"

struct FakeErrorReport {
    CErrorHandler* handler;
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
};

std::vector<FakeErrorReport>& fakeErrorReports();

#endif
