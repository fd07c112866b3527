/*
 * Makes and frees one heap record that pairs a function with the object it is to be called with.
 * Create allocates and leaves the filling to Init; Destroy runs Cleanup and frees. The object is
 * only pointed to, so it outlives the entry.
 */
#include "generator/profibus/CQR77ProfibusInputCallbackEntry.h"

#include "framework/FrameworkMemory.h"

void CQR77ProfibusInputCallbackEntry_Init(CQR77ProfibusInputCallbackEntry* me, CQR77ProfibusInputCallback callback, void* instance) {
    me->callback = nullptr;
    me->instance = nullptr;
    me->callback = callback;
    me->instance = instance;
}

CQR77ProfibusInputCallbackEntry* CQR77ProfibusInputCallbackEntry_Create(CQR77ProfibusInputCallback callback, void* instance) {
    auto* me = static_cast<CQR77ProfibusInputCallbackEntry*>(frameworkAlloc(sizeof(CQR77ProfibusInputCallbackEntry)));
    if (me != nullptr) {
        CQR77ProfibusInputCallbackEntry_Init(me, callback, instance);
    }
    return me;
}

// Nothing to release, as the entry owns neither pointer.
void CQR77ProfibusInputCallbackEntry_Cleanup(CQR77ProfibusInputCallbackEntry*) {}

void CQR77ProfibusInputCallbackEntry_Destroy(CQR77ProfibusInputCallbackEntry* me) {
    if (me != nullptr) {
        CQR77ProfibusInputCallbackEntry_Cleanup(me);
    }
    frameworkFree(me);
}
