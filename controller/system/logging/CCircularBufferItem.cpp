/*
 * Ties a heap entry to the lifetime of its list item, so that destroying the item releases both,
 * the entry first.
 */
#include "system/logging/CCircularBufferItem.h"

#include <cstdio>

#include "framework/FrameworkMemory.h"

CCircularBufferItem* CCircularBufferItem_Create(void* entry) {
    auto* me = static_cast<CCircularBufferItem*>(frameworkAlloc(sizeof(CCircularBufferItem)));
    if (me != nullptr) {
        CCircularBufferItem_Init(me, entry);
    }
    return me;
}

void CCircularBufferItem_Init(CCircularBufferItem* me, void* entry) {
    me->entry = entry;
    if (entry == nullptr) {
        std::printf("\n CCircularBufferItem: Init() ERROR [no data] \n");
    }
}

void CCircularBufferItem_Cleanup(CCircularBufferItem* me) {
    frameworkFree(me->entry);
    // Clearing the pointer makes getData return null after a cleanup instead of a freed block.
    me->entry = nullptr;
}

void CCircularBufferItem_Destroy(CCircularBufferItem* me) {
    if (me == nullptr) {
        return;
    }
    CCircularBufferItem_Cleanup(me);
    frameworkFree(me);
}

void* CCircularBufferItem_getData(const CCircularBufferItem* me) { return me == nullptr ? nullptr : me->entry; }

void CCircularBufferItem_setData(CCircularBufferItem* me, void* entry) {
    if (me != nullptr) {
        // A caller that wants the old entry released has to fetch it with getData before this
        // call.
        me->entry = entry;
    }
}
