#ifndef STANDIN_C_ERROR_TESTER_H
#define STANDIN_C_ERROR_TESTER_H

// Stand-in of the error handler test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CErrorHandler;

struct CErrorTester {
    CErrorHandler* itsCErrorHandler;
    std::uint8_t started;  // 1 once started (or run)
};

// A new ErrorTester stand-in (the task is not used); null when out of memory.
CErrorTester* CErrorTester_Create(RiCTask* task);
void CErrorTester_Destroy(CErrorTester* me);
void CErrorTester_setItsCErrorHandler(CErrorTester* me, CErrorHandler* errorHandler);
CErrorHandler* CErrorTester_getItsCErrorHandler(const CErrorTester* me);
// Marks the stand-in started; 1, 0 for null.
int CErrorTester_startBehavior(CErrorTester* me);

#endif
