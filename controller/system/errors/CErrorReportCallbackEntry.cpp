/*
 * Allocates a callback entry and fills it from the arguments; the context pointer is kept as given
 * and is not freed with the entry.
 */
#include "system/errors/CErrorReportCallbackEntry.h"

#include "framework/FrameworkMemory.h"

CErrorReportCallbackEntry* CErrorReportCallbackEntry_Create(void* context, ErrorReportCallbackFkt function) {
    auto* me = static_cast<CErrorReportCallbackEntry*>(frameworkAlloc(sizeof(CErrorReportCallbackEntry)));
    if (me != nullptr) {
        me->function = function;
        me->context = context;
    }
    return me;
}

void CErrorReportCallbackEntry_Destroy(CErrorReportCallbackEntry* me) { frameworkFree(me); }
