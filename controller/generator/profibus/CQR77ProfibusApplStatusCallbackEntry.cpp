/*
 * Creates and frees the records that pair a callback with the instance it is called with; both
 * pointers are kept exactly as given.
 */
#include "generator/profibus/CQR77ProfibusApplStatusCallbackEntry.h"

#include "framework/FrameworkMemory.h"

void CQR77ProfibusApplStatusCallbackEntry_Init(CQR77ProfibusApplStatusCallbackEntry* me, CQR77ProfibusApplStatusCallback callback, void* instance) {
    me->callback = nullptr;
    me->instance = nullptr;
    me->callback = callback;
    me->instance = instance;
}

CQR77ProfibusApplStatusCallbackEntry* CQR77ProfibusApplStatusCallbackEntry_Create(CQR77ProfibusApplStatusCallback callback, void* instance) {
    auto* me = static_cast<CQR77ProfibusApplStatusCallbackEntry*>(frameworkAlloc(sizeof(CQR77ProfibusApplStatusCallbackEntry)));
    if (me != nullptr) {
        CQR77ProfibusApplStatusCallbackEntry_Init(me, callback, instance);
    }
    return me;
}

// Empty because an entry owns nothing beyond its own memory; the instance belongs to whoever
// registered it.
void CQR77ProfibusApplStatusCallbackEntry_Cleanup(CQR77ProfibusApplStatusCallbackEntry*) {}

// The caller has to unlink the entry from its list first.
void CQR77ProfibusApplStatusCallbackEntry_Destroy(CQR77ProfibusApplStatusCallbackEntry* me) {
    if (me != nullptr) {
        CQR77ProfibusApplStatusCallbackEntry_Cleanup(me);
    }
    frameworkFree(me);
}
