/*
 * Builds and releases a callback and instance pair on the framework heap: Create allocates and
 * passes the memory to Init, Destroy runs Cleanup and then frees.
 */
#include "generator/profibus/CQR77ProfibusLinkCallbackEntry.h"

#include "framework/FrameworkMemory.h"

void CQR77ProfibusLinkCallbackEntry_Init(CQR77ProfibusLinkCallbackEntry* me, CQR77ProfibusLinkCallback callback, void* instance) {
    me->callback = nullptr;
    me->instance = nullptr;
    me->callback = callback;
    me->instance = instance;
}

CQR77ProfibusLinkCallbackEntry* CQR77ProfibusLinkCallbackEntry_Create(CQR77ProfibusLinkCallback callback, void* instance) {
    auto* me = static_cast<CQR77ProfibusLinkCallbackEntry*>(frameworkAlloc(sizeof(CQR77ProfibusLinkCallbackEntry)));
    if (me != nullptr) {
        CQR77ProfibusLinkCallbackEntry_Init(me, callback, instance);
    }
    return me;
}

// Nothing to release: the entry merely borrows the instance, so its owner must keep it alive while
// the entry can be used.
void CQR77ProfibusLinkCallbackEntry_Cleanup(CQR77ProfibusLinkCallbackEntry*) {}

void CQR77ProfibusLinkCallbackEntry_Destroy(CQR77ProfibusLinkCallbackEntry* me) {
    if (me != nullptr) {
        CQR77ProfibusLinkCallbackEntry_Cleanup(me);
    }
    frameworkFree(me);
}
