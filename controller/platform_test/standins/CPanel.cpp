/*
 * Holds a parameter manager pointer and a started flag; nothing is displayed and no parameter is
 * read or written.
 */
#include "platform_test/standins/CPanel.h"

#include "framework/FrameworkMemory.h"

CPanel* CPanel_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CPanel*>(frameworkAlloc(sizeof(CPanel)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CPanel{};
    return me;
}

void CPanel_Destroy(CPanel* me) { frameworkFree(me); }

void CPanel_setItsCParameterManager(CPanel* me, CParameterManager* parameterManager) {
    if (me != nullptr) {
        me->itsCParameterManager = parameterManager;
    }
}

CParameterManager* CPanel_getItsCParameterManager(const CPanel* me) { return me == nullptr ? nullptr : me->itsCParameterManager; }

// Returns 1 for any non-null record, with or without a linked manager, and leaves the flag at 1.
int CPanel_startBehavior(CPanel* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
