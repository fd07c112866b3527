/*
 * Keeps one block of entry data together with its length until it is fetched, and frees the block
 * along with the item.
 */
#include "system/logging/CVuvudFailItem.h"

#include <cstdio>

#include "framework/FrameworkMemory.h"

// When the item cannot be allocated, the data is not touched and stays with the caller.
CVuvudFailItem* CVuvudFailItem_Create(void* data, std::uint32_t length) {
    auto* me = static_cast<CVuvudFailItem*>(frameworkAlloc(sizeof(CVuvudFailItem)));
    if (me != nullptr) {
        CVuvudFailItem_Init(me, data, length);
    }
    return me;
}

void CVuvudFailItem_Init(CVuvudFailItem* me, void* data, std::uint32_t length) {
    if (data == nullptr || length == 0) {
        std::printf("\n CVuvudFailItem: Init() ERROR [no data] \n");
        // Data with length 0 is freed here, since ownership has already passed to the item.
        frameworkFree(data);
        me->data = nullptr;
        me->length = 0;
        return;
    }
    me->data = data;
    me->length = length;
}

void CVuvudFailItem_Cleanup(CVuvudFailItem* me) {
    frameworkFree(me->data);
    // Reset so that the getters report an empty item after the cleanup.
    me->data = nullptr;
    me->length = 0;
}

void CVuvudFailItem_Destroy(CVuvudFailItem* me) {
    if (me == nullptr) {
        return;
    }
    CVuvudFailItem_Cleanup(me);
    frameworkFree(me);
}

void* CVuvudFailItem_getData(const CVuvudFailItem* me) { return me == nullptr ? nullptr : me->data; }

std::uint32_t CVuvudFailItem_getLength(const CVuvudFailItem* me) { return me == nullptr ? 0 : me->length; }
