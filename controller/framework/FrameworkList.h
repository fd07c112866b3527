#ifndef FRAMEWORK_LIST_H
#define FRAMEWORK_LIST_H

#include <cstddef>
#include <list>

// Ordered list of borrowed pointers. The record may live in zero-filled
// memory; it is usable after frameworkListInit (or frameworkListCreate).
struct RiCList {
    std::list<void*>* items;
};

struct RiCIterator {
    std::list<void*>* items;
    std::list<void*>::iterator position;
};

void frameworkListInit(RiCList* me);
// Frees the list's own storage; the elements are not touched.
void frameworkListCleanup(RiCList* me);
RiCList* frameworkListCreate(void);
void frameworkListDestroy(RiCList* me);

void frameworkListAdd(RiCList* me, void* element);      // at the tail
void frameworkListAddHead(RiCList* me, void* element);  // at the head
// Removes the first occurrence of the element; 1 when found.
int frameworkListRemove(RiCList* me, void* element);
// Removes and returns the head, null when empty.
void* frameworkListRemoveHead(RiCList* me);
void frameworkListRemoveAll(RiCList* me);
int frameworkListIsEmpty(const RiCList* me);
std::size_t frameworkListSize(const RiCList* me);
int frameworkListContains(const RiCList* me, const void* element);
void* frameworkListGetFirst(const RiCList* me);  // null when empty
void* frameworkListGetLast(const RiCList* me);   // null when empty

// Iteration from head to tail. Removing the element under the iterator
// invalidates it; other elements may be added or removed.
void frameworkListIterFirst(RiCList* me, RiCIterator* iterator);
void frameworkListIterNext(RiCIterator* iterator);
int frameworkListIterAtEnd(const RiCIterator* iterator);
void* frameworkListIterValue(const RiCIterator* iterator);

#endif
