#ifndef STANDIN_C_BUS_LOG_TESTER_H
#define STANDIN_C_BUS_LOG_TESTER_H

// Stand-in of the bus log test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CBusLogTester {
    std::uint8_t started;  // 1 once started (or run)
};

// A new BusLogTester stand-in (the task is not used); null when out of memory.
CBusLogTester* CBusLogTester_Create(RiCTask* task);
void CBusLogTester_Destroy(CBusLogTester* me);
// Marks the stand-in started; 1, 0 for null.
int CBusLogTester_startBehavior(CBusLogTester* me);

#endif
