#ifndef CQR77_PROFIBUS_APPL_STATUS_CALLBACK_ENTRY_H
#define CQR77_PROFIBUS_APPL_STATUS_CALLBACK_ENTRY_H

// One registration with the Profibus application status (a status callback): the operation to call and
// the registered object it is called with (not owned).

#include <cstdint>

typedef int (*CQR77ProfibusApplStatusCallback)(void* instance, std::uint8_t value);

struct CQR77ProfibusApplStatusCallbackEntry {
    CQR77ProfibusApplStatusCallback callback;
    void* instance;
};

void CQR77ProfibusApplStatusCallbackEntry_Init(CQR77ProfibusApplStatusCallbackEntry* me, CQR77ProfibusApplStatusCallback callback, void* instance);
// An entry run through the Init; null when out of memory.
CQR77ProfibusApplStatusCallbackEntry* CQR77ProfibusApplStatusCallbackEntry_Create(CQR77ProfibusApplStatusCallback callback, void* instance);
void CQR77ProfibusApplStatusCallbackEntry_Cleanup(CQR77ProfibusApplStatusCallbackEntry* me);
// Cleanup and free; null is ignored.
void CQR77ProfibusApplStatusCallbackEntry_Destroy(CQR77ProfibusApplStatusCallbackEntry* me);

#endif
