#ifndef STANDIN_C_TEST_SIGNAL_GENERATOR_H
#define STANDIN_C_TEST_SIGNAL_GENERATOR_H

// Stand-in of the test signals on parameters until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CTestSignalGenerator {
    std::uint8_t started;  // 1 once started (or run)
};

// A new TestSignalGenerator stand-in (the task is not used); null when out of memory.
CTestSignalGenerator* CTestSignalGenerator_Create(RiCTask* task);
void CTestSignalGenerator_Destroy(CTestSignalGenerator* me);
// Marks the stand-in started; 1, 0 for null.
int CTestSignalGenerator_startBehavior(CTestSignalGenerator* me);

#endif
