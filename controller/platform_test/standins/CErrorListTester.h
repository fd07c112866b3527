#ifndef STANDIN_C_ERROR_LIST_TESTER_H
#define STANDIN_C_ERROR_LIST_TESTER_H

// Stand-in of the error snapshot list test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CErrorHandler;

struct CErrorListTester {
    CErrorHandler* itsCErrorHandler;
    std::uint8_t started;  // 1 once started (or run)
};

// A new ErrorListTester stand-in (the task is not used); null when out of memory.
CErrorListTester* CErrorListTester_Create(RiCTask* task);
void CErrorListTester_Destroy(CErrorListTester* me);
void CErrorListTester_setItsCErrorHandler(CErrorListTester* me, CErrorHandler* errorHandler);
CErrorHandler* CErrorListTester_getItsCErrorHandler(const CErrorListTester* me);
// Marks the stand-in started; 1, 0 for null.
int CErrorListTester_startBehavior(CErrorListTester* me);

#endif
