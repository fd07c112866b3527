#ifndef FRAMEWORK_MAP_H
#define FRAMEWORK_MAP_H

#include <cstddef>
#include <map>

// Map from int keys to borrowed pointers, iterated in ascending key order.
// The record may live in zero-filled memory; usable after frameworkMapInit.
struct RiCMap {
    std::map<int, void*>* items;
};

struct RiCMapIterator {
    std::map<int, void*>* items;
    std::map<int, void*>::iterator position;
};

void frameworkMapInit(RiCMap* me);
// Frees the map's own storage; the values are not touched.
void frameworkMapCleanup(RiCMap* me);

// Adds or replaces the value under the key.
void frameworkMapAdd(RiCMap* me, int key, void* value);
// The value under the key, null when absent.
void* frameworkMapLookUp(const RiCMap* me, int key);
// 1 when the key was present.
int frameworkMapRemoveKey(RiCMap* me, int key);
// Removes every entry holding the value; 1 when one was present.
int frameworkMapRemoveValue(RiCMap* me, const void* value);
void frameworkMapRemoveAll(RiCMap* me);
int frameworkMapIsEmpty(const RiCMap* me);
std::size_t frameworkMapSize(const RiCMap* me);

void frameworkMapIterFirst(RiCMap* me, RiCMapIterator* iterator);
void frameworkMapIterNext(RiCMapIterator* iterator);
int frameworkMapIterAtEnd(const RiCMapIterator* iterator);
void* frameworkMapIterValue(const RiCMapIterator* iterator);
int frameworkMapIterKey(const RiCMapIterator* iterator);

#endif
