#ifndef STANDIN_C_PARAMETER_ACCESS_TESTER_H
#define STANDIN_C_PARAMETER_ACCESS_TESTER_H

// Stand-in of the parameter access test until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CParameterManager;

struct CParameterAccessTester {
    CParameterManager* itsCParameterManager;
    std::uint8_t started;  // 1 once started (or run)
};

// A new ParameterAccessTester stand-in; null when out of memory.
CParameterAccessTester* CParameterAccessTester_Create(void);
void CParameterAccessTester_Destroy(CParameterAccessTester* me);
void CParameterAccessTester_setItsCParameterManager(CParameterAccessTester* me, CParameterManager* parameterManager);
CParameterManager* CParameterAccessTester_getItsCParameterManager(const CParameterAccessTester* me);
// Marks the test as run; nothing is accessed.
void CParameterAccessTester_testAllParameterClasses(CParameterAccessTester* me);

#endif
