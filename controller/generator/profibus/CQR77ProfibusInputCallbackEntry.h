#ifndef CQR77_PROFIBUS_INPUT_CALLBACK_ENTRY_H
#define CQR77_PROFIBUS_INPUT_CALLBACK_ENTRY_H

// One registration with the Profibus input data handler: the operation to call and
// the registered object it is called with (not owned).

#include <cstdint>

typedef int (*CQR77ProfibusInputCallback)(void* instance, std::uint8_t value);

struct CQR77ProfibusInputCallbackEntry {
    CQR77ProfibusInputCallback callback;
    void* instance;
};

void CQR77ProfibusInputCallbackEntry_Init(CQR77ProfibusInputCallbackEntry* me, CQR77ProfibusInputCallback callback, void* instance);
// An entry run through the Init; null when out of memory.
CQR77ProfibusInputCallbackEntry* CQR77ProfibusInputCallbackEntry_Create(CQR77ProfibusInputCallback callback, void* instance);
void CQR77ProfibusInputCallbackEntry_Cleanup(CQR77ProfibusInputCallbackEntry* me);
// Cleanup and free; null is ignored.
void CQR77ProfibusInputCallbackEntry_Destroy(CQR77ProfibusInputCallbackEntry* me);

#endif
