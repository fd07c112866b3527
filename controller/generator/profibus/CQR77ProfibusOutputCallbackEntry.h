#ifndef CQR77_PROFIBUS_OUTPUT_CALLBACK_ENTRY_H
#define CQR77_PROFIBUS_OUTPUT_CALLBACK_ENTRY_H

// One registration with the Profibus output data handler: the operation to call and
// the registered object it is called with (not owned).

#include <cstdint>

typedef int (*CQR77ProfibusOutputCallback)(void* instance, std::uint8_t value);

struct CQR77ProfibusOutputCallbackEntry {
    CQR77ProfibusOutputCallback callback;
    void* instance;
};

void CQR77ProfibusOutputCallbackEntry_Init(CQR77ProfibusOutputCallbackEntry* me, CQR77ProfibusOutputCallback callback, void* instance);
// An entry run through the Init; null when out of memory.
CQR77ProfibusOutputCallbackEntry* CQR77ProfibusOutputCallbackEntry_Create(CQR77ProfibusOutputCallback callback, void* instance);
void CQR77ProfibusOutputCallbackEntry_Cleanup(CQR77ProfibusOutputCallbackEntry* me);
// Cleanup and free; null is ignored.
void CQR77ProfibusOutputCallbackEntry_Destroy(CQR77ProfibusOutputCallbackEntry* me);

#endif
