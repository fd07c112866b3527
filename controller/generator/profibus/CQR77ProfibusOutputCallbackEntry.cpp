/*
 * Gives output callback entries their life cycle: Create takes framework memory and fills it
 * through Init, and Destroy pairs with it by running Cleanup before the free.
 */
#include "generator/profibus/CQR77ProfibusOutputCallbackEntry.h"

#include "framework/FrameworkMemory.h"

// Sets just these two fields, so a caller that uses the entry in a list has to take care of the
// linking itself.
void CQR77ProfibusOutputCallbackEntry_Init(CQR77ProfibusOutputCallbackEntry* me, CQR77ProfibusOutputCallback callback, void* instance) {
    me->callback = nullptr;
    me->instance = nullptr;
    me->callback = callback;
    me->instance = instance;
}

CQR77ProfibusOutputCallbackEntry* CQR77ProfibusOutputCallbackEntry_Create(CQR77ProfibusOutputCallback callback, void* instance) {
    auto* me = static_cast<CQR77ProfibusOutputCallbackEntry*>(frameworkAlloc(sizeof(CQR77ProfibusOutputCallbackEntry)));
    if (me != nullptr) {
        CQR77ProfibusOutputCallbackEntry_Init(me, callback, instance);
    }
    return me;
}

void CQR77ProfibusOutputCallbackEntry_Cleanup(CQR77ProfibusOutputCallbackEntry*) {}

void CQR77ProfibusOutputCallbackEntry_Destroy(CQR77ProfibusOutputCallbackEntry* me) {
    if (me != nullptr) {
        CQR77ProfibusOutputCallbackEntry_Cleanup(me);
    }
    frameworkFree(me);
}
