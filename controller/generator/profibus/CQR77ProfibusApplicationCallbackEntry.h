#ifndef CQR77_PROFIBUS_APPLICATION_CALLBACK_ENTRY_H
#define CQR77_PROFIBUS_APPLICATION_CALLBACK_ENTRY_H

// One registration with the Profibus DP application (a status callback): the operation to call and
// the registered object it is called with (not owned).

#include <cstdint>

typedef int (*CQR77ProfibusApplicationCallback)(void* instance, std::uint8_t value);

struct CQR77ProfibusApplicationCallbackEntry {
    CQR77ProfibusApplicationCallback callback;
    void* instance;
};

void CQR77ProfibusApplicationCallbackEntry_Init(CQR77ProfibusApplicationCallbackEntry* me, CQR77ProfibusApplicationCallback callback, void* instance);
// An entry run through the Init; null when out of memory.
CQR77ProfibusApplicationCallbackEntry* CQR77ProfibusApplicationCallbackEntry_Create(CQR77ProfibusApplicationCallback callback, void* instance);
void CQR77ProfibusApplicationCallbackEntry_Cleanup(CQR77ProfibusApplicationCallbackEntry* me);
// Cleanup and free; null is ignored.
void CQR77ProfibusApplicationCallbackEntry_Destroy(CQR77ProfibusApplicationCallbackEntry* me);

#endif
