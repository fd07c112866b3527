#ifndef STANDIN_C_ADD_LOGGING_TESTER_H
#define STANDIN_C_ADD_LOGGING_TESTER_H

// Stand-in of the add-logging test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CLoggingManager;

struct CAddLoggingTester {
    CLoggingManager* itsCLoggingManager;
    std::uint8_t started;  // 1 once started (or run)
};

// A new AddLoggingTester stand-in (the task is not used); null when out of memory.
CAddLoggingTester* CAddLoggingTester_Create(RiCTask* task);
void CAddLoggingTester_Destroy(CAddLoggingTester* me);
void CAddLoggingTester_setItsCLoggingManager(CAddLoggingTester* me, CLoggingManager* loggingManager);
CLoggingManager* CAddLoggingTester_getItsCLoggingManager(const CAddLoggingTester* me);
// Marks the stand-in started; 1, 0 for null.
int CAddLoggingTester_startBehavior(CAddLoggingTester* me);

#endif
