/*
 * Provides a record with a started flag and no link to a parameter manager, so no observer is
 * registered.
 */
#include "platform_test/standins/CParameterObserverTester.h"

#include "framework/FrameworkMemory.h"

CParameterObserverTester* CParameterObserverTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CParameterObserverTester*>(frameworkAlloc(sizeof(CParameterObserverTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CParameterObserverTester{};
    return me;
}

void CParameterObserverTester_Destroy(CParameterObserverTester* me) { frameworkFree(me); }

// The flag changes only after the null check, so a result of 1 means it was set.
int CParameterObserverTester_startBehavior(CParameterObserverTester* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
