/*
 * Keeps heap-allocated pairs of a function and its target object, and calls them with a byte value
 * until one returns non-zero. The list owns its entries but not the targets: add creates an entry,
 * while remove, removeAll and the list's cleanup destroy it. A target therefore has to be removed
 * from the list before it goes away.
 */
#include "generator/profibus/CQR77ProfibusCallbackList.h"

#include "framework/FrameworkMemory.h"

void CQR77ProfibusCallbackEntry_Init(CQR77ProfibusCallbackEntry* me, CQR77ProfibusCallback callback, void* instance) {
    me->callback = callback;
    me->instance = instance;
}

CQR77ProfibusCallbackEntry* CQR77ProfibusCallbackEntry_Create(CQR77ProfibusCallback callback, void* instance) {
    auto* me = static_cast<CQR77ProfibusCallbackEntry*>(frameworkAlloc(sizeof(CQR77ProfibusCallbackEntry)));
    if (me != nullptr) {
        CQR77ProfibusCallbackEntry_Init(me, callback, instance);
    }
    return me;
}

void CQR77ProfibusCallbackEntry_Cleanup(CQR77ProfibusCallbackEntry*) {}

void CQR77ProfibusCallbackEntry_Destroy(CQR77ProfibusCallbackEntry* me) {
    if (me != nullptr) {
        CQR77ProfibusCallbackEntry_Cleanup(me);
    }
    frameworkFree(me);
}

void CQR77ProfibusCallbackList_Init(CQR77ProfibusCallbackList* me) { frameworkListInit(&me->entries); }

void CQR77ProfibusCallbackList_Cleanup(CQR77ProfibusCallbackList* me) {
    CQR77ProfibusCallbackList_removeAll(me);
    frameworkListCleanup(&me->entries);
}

int CQR77ProfibusCallbackList_add(CQR77ProfibusCallbackList* me, void* target, CQR77ProfibusCallback function) {
    // The null test comes first, so a refused pair allocates nothing, and notify can call the
    // function of an added entry without checking it.
    CQR77ProfibusCallbackEntry* entry =
        target == nullptr || function == nullptr ? nullptr : CQR77ProfibusCallbackEntry_Create(function, target);
    if (entry == nullptr) {
        return -1;
    }
    // There is no search for an equal pair: one added twice is called twice per notify and needs
    // two removes.
    frameworkListAddHead(&me->entries, entry);
    return 0;
}

int CQR77ProfibusCallbackList_remove(CQR77ProfibusCallbackList* me, void* target, CQR77ProfibusCallback function) {
    RiCIterator it;
    for (frameworkListIterFirst(&me->entries, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CQR77ProfibusCallbackEntry*>(frameworkListIterValue(&it));
        if (entry->instance == target && entry->callback == function) {
            // Unlinked before it is freed, and the walk ends here because the iterator stood on
            // this entry.
            frameworkListRemove(&me->entries, entry);
            CQR77ProfibusCallbackEntry_Destroy(entry);
            return 0;
        }
    }
    return 1;
}

void CQR77ProfibusCallbackList_removeAll(CQR77ProfibusCallbackList* me) {
    // A null from the empty list ends the loop.
    while (void* entry = frameworkListRemoveHead(&me->entries)) {
        CQR77ProfibusCallbackEntry_Destroy(static_cast<CQR77ProfibusCallbackEntry*>(entry));
    }
}

int CQR77ProfibusCallbackList_notify(CQR77ProfibusCallbackList* me, std::uint8_t value) {
    RiCIterator it;
    for (frameworkListIterFirst(&me->entries, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CQR77ProfibusCallbackEntry*>(frameworkListIterValue(&it));
        const int answer = entry->callback(entry->instance, value);
        // With answers 0, 5, 0 from newest to oldest, the result is 5 and the oldest is not
        // called.
        if (answer != 0) {
            return answer;
        }
    }
    return 0;
}
