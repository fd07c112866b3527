#ifndef STANDIN_C_MODULECAN_TESTER_H
#define STANDIN_C_MODULECAN_TESTER_H

// Stand-in of the CANopen test of CAN line 2 ("can1") until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.
// Create sets CAN line 2's configuration as the tester does: bit-rate
// index 2 (500 kbit/s), the controller as node 7. The start creates and
// starts the line's CANopen front (the line runs once the application has
// started the master's root task); no network manager is taken.

#include <cstdint>

#include "framework/Framework.h"

struct CModuleCANTester {
    std::uint8_t started;  // 1 once started (or run)
};

// A new ModuleCANTester stand-in (the task is not used); null when out of memory.
CModuleCANTester* CModuleCANTester_Create(RiCTask* task);
void CModuleCANTester_Destroy(CModuleCANTester* me);
// Marks the stand-in started; 1, 0 for null.
int CModuleCANTester_startBehavior(CModuleCANTester* me);

#endif
