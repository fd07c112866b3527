/*
 * Allocates a state callback entry and fills it from the arguments; destroying the entry frees its
 * own block and leaves the context alone.
 */
#include "system/errors/CErrorStateCallbackEntry.h"

#include "framework/FrameworkMemory.h"

CErrorStateCallbackEntry* CErrorStateCallbackEntry_Create(void* context, ErrorStateCallbackFkt function) {
    auto* me = static_cast<CErrorStateCallbackEntry*>(frameworkAlloc(sizeof(CErrorStateCallbackEntry)));
    if (me != nullptr) {
        me->function = function;
        me->context = context;
    }
    return me;
}

void CErrorStateCallbackEntry_Destroy(CErrorStateCallbackEntry* me) { frameworkFree(me); }
