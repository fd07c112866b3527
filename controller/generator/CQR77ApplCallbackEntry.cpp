/*
 * Keeps callback records on a list that the caller owns: each is allocated when added, called with
 * the status byte and freed when the list is cleared.
 */
#include "generator/CQR77ApplCallbackEntry.h"

#include "framework/FrameworkMemory.h"

CQR77ApplCallbackEntry* CQR77ApplCallbackEntry_Create(QR77ApplStatusCallback function, void* context) {
    auto* me = static_cast<CQR77ApplCallbackEntry*>(frameworkAlloc(sizeof(CQR77ApplCallbackEntry)));
    if (me != nullptr) {
        me->function = function;
        me->context = context;
    }
    return me;
}

void CQR77ApplCallbackEntry_Destroy(CQR77ApplCallbackEntry* me) { frameworkFree(me); }

int CQR77ApplCallbackEntry_addToList(RiCList* list, void* context, QR77ApplStatusCallback function) {
    if (list == nullptr || context == nullptr || function == nullptr) {
        return -1;
    }
    CQR77ApplCallbackEntry* entry = CQR77ApplCallbackEntry_Create(function, context);
    if (entry == nullptr) {
        return -1;
    }
    // From here the entry belongs to the list, and clearList frees it.
    frameworkListAddHead(list, entry);
    return 0;
}

int CQR77ApplCallbackEntry_notifyList(RiCList* list, std::uint8_t status) {
    int result = 0;
    RiCIterator it;
    for (frameworkListIterFirst(list, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CQR77ApplCallbackEntry*>(frameworkListIterValue(&it));
        // A non-zero answer ends the round: with answers 0, 5, 0 the third entry is not called and
        // 5 is returned.
        result = entry->function(entry->context, status);
        if (result != 0) {
            break;
        }
    }
    return result;
}

void CQR77ApplCallbackEntry_clearList(RiCList* list) {
    // Each entry leaves the list before it is freed, so the list holds no freed pointer.
    while (void* entry = frameworkListRemoveHead(list)) {
        CQR77ApplCallbackEntry_Destroy(static_cast<CQR77ApplCallbackEntry*>(entry));
    }
}
