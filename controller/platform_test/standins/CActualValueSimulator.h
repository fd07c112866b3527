#ifndef STANDIN_C_ACTUAL_VALUE_SIMULATOR_H
#define STANDIN_C_ACTUAL_VALUE_SIMULATOR_H

// Stand-in of the actual value that follows the set point until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CParameterManager;

struct CActualValueSimulator {
    CParameterManager* itsCParameterManager;
    std::uint8_t started;  // 1 once started (or run)
};

// A new ActualValueSimulator stand-in (the task is not used); null when out of memory.
CActualValueSimulator* CActualValueSimulator_Create(RiCTask* task);
void CActualValueSimulator_Destroy(CActualValueSimulator* me);
void CActualValueSimulator_setItsCParameterManager(CActualValueSimulator* me, CParameterManager* parameterManager);
CParameterManager* CActualValueSimulator_getItsCParameterManager(const CActualValueSimulator* me);
// Marks the stand-in started; 1, 0 for null.
int CActualValueSimulator_startBehavior(CActualValueSimulator* me);

#endif
