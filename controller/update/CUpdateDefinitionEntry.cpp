/*
 * Creates and frees the records of an update definition and makes the bounded copies of their file
 * names.
 */
#include "update/CUpdateDefinitionEntry.h"

#include <cstring>

#include "framework/FrameworkMemory.h"
#include "update/UpdateDefs.h"

// With max 100, a text of 120 characters gives a 101-byte copy holding its first 100; strnlen
// reads no further than max, so a text that long needs no terminating zero.
char* updateCopyName(const char* text, std::size_t max) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = strnlen(text, max);
    auto* copy = static_cast<char*>(frameworkAlloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

CUpdateDefinitionEntry* CUpdateDefinitionEntry_Create(void) {
    // frameworkAlloc hands out zero-filled memory
    auto* entry = static_cast<CUpdateDefinitionEntry*>(frameworkAlloc(sizeof(CUpdateDefinitionEntry)));
    if (entry != nullptr) {
        entry->presenceMask = kUpdateEntryMaskPreset;
    }
    return entry;
}

void CUpdateDefinitionEntry_Destroy(CUpdateDefinitionEntry* me) {
    if (me == nullptr) {
        return;
    }
    frameworkFree(me->fileName);
    frameworkFree(me);
}

// Frees the old name first, so name must not point into it.
int CUpdateDefinitionEntry_setFileName(CUpdateDefinitionEntry* me, const char* name) {
    frameworkFree(me->fileName);
    me->fileName = updateCopyName(name, kUpdateFileNameMax);
    return name != nullptr && me->fileName == nullptr ? 1 : 0;
}
