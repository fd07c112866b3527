/*
 * Keeps one started flag per object, which decides the answer of a start; Create leaves it unset,
 * so the first start relies on zeroed memory.
 */
#include "generator/standins/CQR77LoggingCtrl.h"

#include "framework/FrameworkMemory.h"

CQR77LoggingCtrl* CQR77LoggingCtrl_Create(void* /*unused*/) {
    return static_cast<CQR77LoggingCtrl*>(frameworkAlloc(sizeof(CQR77LoggingCtrl)));
}

int CQR77LoggingCtrl_startBehavior(CQR77LoggingCtrl* me) {
    if (me == nullptr || me->started != 0) {
        return 0;
    }
    me->started = 1;
    return 1;
}

void CQR77LoggingCtrl_Destroy(CQR77LoggingCtrl* me) { frameworkFree(me); }
