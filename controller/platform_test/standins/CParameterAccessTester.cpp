/*
 * Stores a parameter manager link and notes that the test was requested; unlike a start function,
 * the request reports no result.
 */
#include "platform_test/standins/CParameterAccessTester.h"

#include "framework/FrameworkMemory.h"

CParameterAccessTester* CParameterAccessTester_Create(void) {
    auto* me = static_cast<CParameterAccessTester*>(frameworkAlloc(sizeof(CParameterAccessTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CParameterAccessTester{};
    return me;
}

void CParameterAccessTester_Destroy(CParameterAccessTester* me) { frameworkFree(me); }

void CParameterAccessTester_setItsCParameterManager(CParameterAccessTester* me, CParameterManager* parameterManager) {
    if (me != nullptr) {
        me->itsCParameterManager = parameterManager;
    }
}

CParameterManager* CParameterAccessTester_getItsCParameterManager(const CParameterAccessTester* me) { return me == nullptr ? nullptr : me->itsCParameterManager; }

// A null record is skipped silently, so the caller can tell that the call took effect only by
// reading the flag, which goes from 0 to 1.
void CParameterAccessTester_testAllParameterClasses(CParameterAccessTester* me) {
    if (me != nullptr) {
        me->started = 1;
    }
}
