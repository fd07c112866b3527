#ifndef C_VUVUD_FAIL_ITEM_H
#define C_VUVUD_FAIL_ITEM_H

// An entry taken while a power failure is signalled, waiting for its file
// write: a copy of the entry (from frameworkAlloc, owned by the item) and its
// length in bytes.

#include <cstdint>

struct CVuvudFailItem {
    std::uint32_t length;
    void* data;
};

// A new item that takes the copy over; null when out of memory. Without data
// or with length 0 it prints "\n CVuvudFailItem: Init() ERROR [no data] "
// and stays empty (the data, if any, is freed).
CVuvudFailItem* CVuvudFailItem_Create(void* data, std::uint32_t length);
void CVuvudFailItem_Init(CVuvudFailItem* me, void* data, std::uint32_t length);
// Frees the data.
void CVuvudFailItem_Cleanup(CVuvudFailItem* me);
// Cleanup, then frees the item. Null does nothing.
void CVuvudFailItem_Destroy(CVuvudFailItem* me);

// The data (still owned by the item), null when empty.
void* CVuvudFailItem_getData(const CVuvudFailItem* me);
// Length of the data in bytes, 0 when empty.
std::uint32_t CVuvudFailItem_getLength(const CVuvudFailItem* me);

#endif
