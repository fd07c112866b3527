#ifndef STANDIN_C_WATCHDOG_TESTER_H
#define STANDIN_C_WATCHDOG_TESTER_H

// Stand-in of the software watchdog test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CSoftwareWatchdog;

struct CWatchdogTester {
    CSoftwareWatchdog* itsCSoftwareWatchdog;
    std::uint8_t started;  // 1 once started (or run)
};

// A new WatchdogTester stand-in (the task is not used); null when out of memory.
CWatchdogTester* CWatchdogTester_Create(RiCTask* task);
void CWatchdogTester_Destroy(CWatchdogTester* me);
void CWatchdogTester_setItsCSoftwareWatchdog(CWatchdogTester* me, CSoftwareWatchdog* watchdog);
CSoftwareWatchdog* CWatchdogTester_getItsCSoftwareWatchdog(const CWatchdogTester* me);
// Marks the stand-in started; 1, 0 for null.
int CWatchdogTester_startBehavior(CWatchdogTester* me);

#endif
