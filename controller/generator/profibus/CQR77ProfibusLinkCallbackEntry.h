#ifndef CQR77_PROFIBUS_LINK_CALLBACK_ENTRY_H
#define CQR77_PROFIBUS_LINK_CALLBACK_ENTRY_H

// One registration with the DP link (a status callback): the operation to call and
// the registered object it is called with (not owned).

#include <cstdint>

typedef int (*CQR77ProfibusLinkCallback)(void* instance, std::uint8_t value);

struct CQR77ProfibusLinkCallbackEntry {
    CQR77ProfibusLinkCallback callback;
    void* instance;
};

void CQR77ProfibusLinkCallbackEntry_Init(CQR77ProfibusLinkCallbackEntry* me, CQR77ProfibusLinkCallback callback, void* instance);
// An entry run through the Init; null when out of memory.
CQR77ProfibusLinkCallbackEntry* CQR77ProfibusLinkCallbackEntry_Create(CQR77ProfibusLinkCallback callback, void* instance);
void CQR77ProfibusLinkCallbackEntry_Cleanup(CQR77ProfibusLinkCallbackEntry* me);
// Cleanup and free; null is ignored.
void CQR77ProfibusLinkCallbackEntry_Destroy(CQR77ProfibusLinkCallbackEntry* me);

#endif
