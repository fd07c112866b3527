#ifndef STANDIN_C_LOGGING_MANAGER_TESTER_H
#define STANDIN_C_LOGGING_MANAGER_TESTER_H

// Stand-in of the logging manager test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CLoggingManager;

struct CLoggingManagerTester {
    CLoggingManager* itsCLoggingManager;
    std::uint8_t started;  // 1 once started (or run)
};

// A new LoggingManagerTester stand-in (the task is not used); null when out of memory.
CLoggingManagerTester* CLoggingManagerTester_Create(RiCTask* task);
void CLoggingManagerTester_Destroy(CLoggingManagerTester* me);
void CLoggingManagerTester_setItsCLoggingManager(CLoggingManagerTester* me, CLoggingManager* loggingManager);
CLoggingManager* CLoggingManagerTester_getItsCLoggingManager(const CLoggingManagerTester* me);
// Marks the stand-in started; 1, 0 for null.
int CLoggingManagerTester_startBehavior(CLoggingManagerTester* me);

#endif
