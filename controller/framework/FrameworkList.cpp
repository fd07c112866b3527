/*
 * Keeps lists of untyped pointers in a heap-allocated std::list that each record points to. Init
 * makes that std::list on demand, and both add functions call it first, so a zero-filled or
 * cleaned-up record can be filled directly. The other functions treat a null record or a null
 * items pointer as an empty list. Iterators point at the std::list itself, so they must not be
 * used after cleanup. There is no locking here; callers that share a list must serialise access.
 */
#include "framework/FrameworkList.h"

#include <algorithm>

#include "framework/FrameworkMemory.h"

void frameworkListInit(RiCList* me) {
    // The null check on items makes a repeated call harmless: an existing list keeps its elements.
    if (me != nullptr && me->items == nullptr) {
        me->items = new std::list<void*>();
    }
}

void frameworkListCleanup(RiCList* me) {
    if (me != nullptr) {
        delete me->items;
        // Back to null, so a second cleanup deletes nothing and a later add starts a new list.
        me->items = nullptr;
    }
}

RiCList* frameworkListCreate(void) {
    // The zero fill of frameworkAlloc matters: init only makes the list when items is null. If the
    // allocation fails, init ignores the null record and null is returned.
    auto* me = static_cast<RiCList*>(frameworkAlloc(sizeof(RiCList)));
    frameworkListInit(me);
    return me;
}

void frameworkListDestroy(RiCList* me) {
    frameworkListCleanup(me);
    frameworkFree(me);
}

void frameworkListAdd(RiCList* me, void* element) {
    frameworkListInit(me);
    if (me != nullptr) {
        me->items->push_back(element);
    }
}

void frameworkListAddHead(RiCList* me, void* element) {
    frameworkListInit(me);
    if (me != nullptr) {
        me->items->push_front(element);
    }
}

int frameworkListRemove(RiCList* me, void* element) {
    if (me == nullptr || me->items == nullptr) {
        return 0;
    }
    // Compares the pointers, not what they point to. With a, b, a in the list, removing a leaves
    // b, a.
    auto it = std::find(me->items->begin(), me->items->end(), element);
    if (it == me->items->end()) {
        return 0;
    }
    me->items->erase(it);
    return 1;
}

void* frameworkListRemoveHead(RiCList* me) {
    if (me == nullptr || me->items == nullptr || me->items->empty()) {
        return nullptr;
    }
    // A stored null comes back looking just like an empty list; check frameworkListIsEmpty first
    // if nulls may be stored.
    void* head = me->items->front();
    me->items->pop_front();
    return head;
}

void frameworkListRemoveAll(RiCList* me) {
    if (me != nullptr && me->items != nullptr) {
        // Keeps the empty std::list for reuse; only cleanup frees it.
        me->items->clear();
    }
}

int frameworkListIsEmpty(const RiCList* me) {
    return (me == nullptr || me->items == nullptr || me->items->empty()) ? 1 : 0;
}

std::size_t frameworkListSize(const RiCList* me) {
    return (me == nullptr || me->items == nullptr) ? 0 : me->items->size();
}

int frameworkListContains(const RiCList* me, const void* element) {
    if (me == nullptr || me->items == nullptr) {
        return 0;
    }
    return std::find(me->items->begin(), me->items->end(), element) != me->items->end() ? 1 : 0;
}

void* frameworkListGetFirst(const RiCList* me) {
    return frameworkListIsEmpty(me) ? nullptr : me->items->front();
}

void* frameworkListGetLast(const RiCList* me) {
    return frameworkListIsEmpty(me) ? nullptr : me->items->back();
}

void frameworkListIterFirst(RiCList* me, RiCIterator* iterator) {
    if (iterator == nullptr) {
        return;
    }
    // Without a list the position stays unset, which is harmless because frameworkListIterAtEnd
    // tests items before it looks at the position.
    iterator->items = (me == nullptr) ? nullptr : me->items;
    if (iterator->items != nullptr) {
        iterator->position = iterator->items->begin();
    }
}

void frameworkListIterNext(RiCIterator* iterator) {
    // Advancing a std::list iterator past end is undefined, so at the end this does nothing.
    if (!frameworkListIterAtEnd(iterator)) {
        ++iterator->position;
    }
}

int frameworkListIterAtEnd(const RiCIterator* iterator) {
    return (iterator == nullptr || iterator->items == nullptr ||
            iterator->position == iterator->items->end())
               ? 1
               : 0;
}

void* frameworkListIterValue(const RiCIterator* iterator) {
    return frameworkListIterAtEnd(iterator) ? nullptr : *iterator->position;
}
