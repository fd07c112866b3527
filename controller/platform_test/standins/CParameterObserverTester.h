#ifndef STANDIN_C_PARAMETER_OBSERVER_TESTER_H
#define STANDIN_C_PARAMETER_OBSERVER_TESTER_H

// Stand-in of the parameter observer test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CParameterObserverTester {
    std::uint8_t started;  // 1 once started (or run)
};

// A new ParameterObserverTester stand-in (the task is not used); null when out of memory.
CParameterObserverTester* CParameterObserverTester_Create(RiCTask* task);
void CParameterObserverTester_Destroy(CParameterObserverTester* me);
// Marks the stand-in started; 1, 0 for null.
int CParameterObserverTester_startBehavior(CParameterObserverTester* me);

#endif
