/*
 * Hands out a zeroed record, stores the parameter manager pointer in it without using it, and
 * turns its flag to 1 on start.
 */
#include "platform_test/standins/CActualValueSimulator.h"

#include "framework/FrameworkMemory.h"

CActualValueSimulator* CActualValueSimulator_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CActualValueSimulator*>(frameworkAlloc(sizeof(CActualValueSimulator)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CActualValueSimulator{};
    return me;
}

void CActualValueSimulator_Destroy(CActualValueSimulator* me) { frameworkFree(me); }

// Only the pointer is stored, so passing null clears the link and a second call replaces the
// first.
void CActualValueSimulator_setItsCParameterManager(CActualValueSimulator* me, CParameterManager* parameterManager) {
    if (me != nullptr) {
        me->itsCParameterManager = parameterManager;
    }
}

CParameterManager* CActualValueSimulator_getItsCParameterManager(const CActualValueSimulator* me) { return me == nullptr ? nullptr : me->itsCParameterManager; }

// The link is not checked, so a start succeeds even before a manager is set.
int CActualValueSimulator_startBehavior(CActualValueSimulator* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
