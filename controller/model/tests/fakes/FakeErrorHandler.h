#ifndef FAKE_ERROR_HANDLER_H
#define FAKE_ERROR_HANDLER_H

// Stand-in for the error handler: records every report and withdrawal in
// order; CErrorHandler_getInstance hands out one fixed handle.

#include <cstdint>
#include <mutex>
#include <vector>

#include "model/ModelServices.h"

struct FakeErrorReport {
    CErrorHandler* handler;
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
    bool withdrawn = false;  // CErrorHandler_unreportError
};

// Reports and withdrawals of every thread, in order.
std::vector<FakeErrorReport>& fakeErrorReports();
// Guards fakeErrorReports() against the reporting threads.
std::mutex& fakeErrorReportsMutex();
// The handle CErrorHandler_getInstance answers.
CErrorHandler* fakeErrorHandlerInstance();

// The fake's operations, installed with the fake logging manager's
// (FakeServices.cpp) as the model's system services.
CErrorHandler* CErrorHandler_getInstance(void);
int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source);
int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source);

#endif
