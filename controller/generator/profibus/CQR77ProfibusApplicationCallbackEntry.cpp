/*
 * Pairs a function pointer with the object it is called with, either in memory the caller provides
 * or on the framework heap. Create runs Init only when frameworkAlloc gave memory and otherwise
 * returns null. Cleanup is empty because the instance is not owned, so Destroy gives back the
 * entry alone.
 */
#include "generator/profibus/CQR77ProfibusApplicationCallbackEntry.h"

#include "framework/FrameworkMemory.h"

void CQR77ProfibusApplicationCallbackEntry_Init(CQR77ProfibusApplicationCallbackEntry* me, CQR77ProfibusApplicationCallback callback, void* instance) {
    me->callback = nullptr;
    me->instance = nullptr;
    me->callback = callback;
    me->instance = instance;
}

CQR77ProfibusApplicationCallbackEntry* CQR77ProfibusApplicationCallbackEntry_Create(CQR77ProfibusApplicationCallback callback, void* instance) {
    auto* me = static_cast<CQR77ProfibusApplicationCallbackEntry*>(frameworkAlloc(sizeof(CQR77ProfibusApplicationCallbackEntry)));
    if (me != nullptr) {
        CQR77ProfibusApplicationCallbackEntry_Init(me, callback, instance);
    }
    return me;
}

void CQR77ProfibusApplicationCallbackEntry_Cleanup(CQR77ProfibusApplicationCallbackEntry*) {}

void CQR77ProfibusApplicationCallbackEntry_Destroy(CQR77ProfibusApplicationCallbackEntry* me) {
    if (me != nullptr) {
        CQR77ProfibusApplicationCallbackEntry_Cleanup(me);
    }
    frameworkFree(me);
}
