#ifndef C_CIRCULAR_BUFFER_ITEM_H
#define C_CIRCULAR_BUFFER_ITEM_H

// One entry of a circular buffer's ring: a block of the owner's record size
// from frameworkAlloc, owned by the item.

struct CCircularBufferItem {
    void* entry;
};

// A new item that takes the entry over; null when out of memory. Without an
// entry it prints "\n CCircularBufferItem: Init() ERROR [no data] " and
// stays empty.
CCircularBufferItem* CCircularBufferItem_Create(void* entry);
void CCircularBufferItem_Init(CCircularBufferItem* me, void* entry);
// Frees the entry.
void CCircularBufferItem_Cleanup(CCircularBufferItem* me);
// Cleanup, then frees the item. Null does nothing.
void CCircularBufferItem_Destroy(CCircularBufferItem* me);

// The entry (still owned by the item), null when empty.
void* CCircularBufferItem_getData(const CCircularBufferItem* me);
// Takes another entry over; the previous one is not freed.
void CCircularBufferItem_setData(CCircularBufferItem* me, void* entry);

#endif
