/*
 * Allocates, initialises and tears down a single record per descriptor, so that a pointer from
 * CfdList_Create is either null or ready for use and goes back through CfdList_Destroy.
 */
#include "adapter/core/CfdList.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

int CfdList_Init(CfdList* me) {
    FileOp* op = &me->fileOp;
    *op = FileOp{};
    op->fd = -1;
    op->state = -1;
    if (RiCOSMutex_init(&op->mutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        return 0;
    }
    return 1;
}

void CfdList_Cleanup(CfdList* me) { RiCOSMutex_cleanup(&me->fileOp.mutex); }

CfdList* CfdList_Create(void) {
    auto* me = static_cast<CfdList*>(frameworkAlloc(sizeof(CfdList)));
    if (me != nullptr && CfdList_Init(me) == 0) {
        // Initialisation fails only when the mutex could not be set up, so the memory goes back
        // without CfdList_Cleanup.
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CfdList_Destroy(CfdList* me) {
    if (me == nullptr) {
        return;
    }
    CfdList_Cleanup(me);
    frameworkFree(me);
}

FileOp* CfdList_getFileOp(CfdList* me) { return me == nullptr ? nullptr : &me->fileOp; }
