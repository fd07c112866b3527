/*
 * Stores int-to-pointer entries in a heap-allocated std::map that the record points to. Init
 * creates the map on demand and add calls it first, while lookups, removals and iteration take a
 * missing map as empty and never create one. Iterators refer to the std::map itself and become
 * unusable after cleanup. Nothing here locks, so shared use needs a lock in the caller.
 */
#include "framework/FrameworkMap.h"

void frameworkMapInit(RiCMap* me) {
    // Only a null items pointer gets a new map, so the record must start zero-filled and a
    // repeated init keeps the entries.
    if (me != nullptr && me->items == nullptr) {
        me->items = new std::map<int, void*>();
    }
}

void frameworkMapCleanup(RiCMap* me) {
    if (me != nullptr) {
        delete me->items;
        me->items = nullptr;
    }
}

void frameworkMapAdd(RiCMap* me, int key, void* value) {
    frameworkMapInit(me);
    if (me != nullptr) {
        (*me->items)[key] = value;
    }
}

void* frameworkMapLookUp(const RiCMap* me, int key) {
    if (me == nullptr || me->items == nullptr) {
        return nullptr;
    }
    auto it = me->items->find(key);
    // A null stored under the key gives the same result as an absent key.
    return it == me->items->end() ? nullptr : it->second;
}

int frameworkMapRemoveKey(RiCMap* me, int key) {
    if (me == nullptr || me->items == nullptr) {
        return 0;
    }
    return me->items->erase(key) > 0 ? 1 : 0;
}

int frameworkMapRemoveValue(RiCMap* me, const void* value) {
    if (me == nullptr || me->items == nullptr) {
        return 0;
    }
    int found = 0;
    for (auto it = me->items->begin(); it != me->items->end();) {
        if (it->second == value) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // steps forward only when nothing was erased. With 1:a, 2:a, 3:b, removing a erases 1
            // and 2 and leaves 3:b.
            it = me->items->erase(it);
            found = 1;
        } else {
            ++it;
        }
    }
    return found;
}

void frameworkMapRemoveAll(RiCMap* me) {
    if (me != nullptr && me->items != nullptr) {
        me->items->clear();
    }
}

int frameworkMapIsEmpty(const RiCMap* me) {
    return (me == nullptr || me->items == nullptr || me->items->empty()) ? 1 : 0;
}

std::size_t frameworkMapSize(const RiCMap* me) {
    return (me == nullptr || me->items == nullptr) ? 0 : me->items->size();
}

void frameworkMapIterFirst(RiCMap* me, RiCMapIterator* iterator) {
    if (iterator == nullptr) {
        return;
    }
    // The position stays unset without a map; frameworkMapIterAtEnd checks items first and so
    // never reads it.
    iterator->items = (me == nullptr) ? nullptr : me->items;
    if (iterator->items != nullptr) {
        iterator->position = iterator->items->begin();
    }
}

void frameworkMapIterNext(RiCMapIterator* iterator) {
    if (!frameworkMapIterAtEnd(iterator)) {
        ++iterator->position;
    }
}

int frameworkMapIterAtEnd(const RiCMapIterator* iterator) {
    return (iterator == nullptr || iterator->items == nullptr ||
            iterator->position == iterator->items->end())
               ? 1
               : 0;
}

void* frameworkMapIterValue(const RiCMapIterator* iterator) {
    return frameworkMapIterAtEnd(iterator) ? nullptr : iterator->position->second;
}

int frameworkMapIterKey(const RiCMapIterator* iterator) {
    // 0 is also a valid key, so test frameworkMapIterAtEnd to tell it from the end.
    return frameworkMapIterAtEnd(iterator) ? 0 : iterator->position->first;
}
