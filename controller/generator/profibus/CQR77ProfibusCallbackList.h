#ifndef CQR77_PROFIBUS_CALLBACK_LIST_H
#define CQR77_PROFIBUS_CALLBACK_LIST_H

// The registrations with a Profibus data handler (input and output alike):
// entries of an operation and the object it is called with (not owned),
// newest first.

#include <cstdint>

#include "framework/Framework.h"

typedef int (*CQR77ProfibusCallback)(void* instance, std::uint8_t value);

struct CQR77ProfibusCallbackEntry {
    CQR77ProfibusCallback callback;
    void* instance;
};

void CQR77ProfibusCallbackEntry_Init(CQR77ProfibusCallbackEntry* me, CQR77ProfibusCallback callback, void* instance);
// An entry run through the Init; null when out of memory.
CQR77ProfibusCallbackEntry* CQR77ProfibusCallbackEntry_Create(CQR77ProfibusCallback callback, void* instance);
void CQR77ProfibusCallbackEntry_Cleanup(CQR77ProfibusCallbackEntry* me);
// Cleanup and free; null is ignored.
void CQR77ProfibusCallbackEntry_Destroy(CQR77ProfibusCallbackEntry* me);

// The entries of the input and of the output data handler are this one type.
typedef CQR77ProfibusCallback CQR77ProfibusInputCallback;
typedef CQR77ProfibusCallback CQR77ProfibusOutputCallback;
typedef CQR77ProfibusCallbackEntry CQR77ProfibusInputCallbackEntry;
typedef CQR77ProfibusCallbackEntry CQR77ProfibusOutputCallbackEntry;
inline constexpr auto& CQR77ProfibusInputCallbackEntry_Init = CQR77ProfibusCallbackEntry_Init;
inline constexpr auto& CQR77ProfibusInputCallbackEntry_Create = CQR77ProfibusCallbackEntry_Create;
inline constexpr auto& CQR77ProfibusInputCallbackEntry_Cleanup = CQR77ProfibusCallbackEntry_Cleanup;
inline constexpr auto& CQR77ProfibusInputCallbackEntry_Destroy = CQR77ProfibusCallbackEntry_Destroy;
inline constexpr auto& CQR77ProfibusOutputCallbackEntry_Init = CQR77ProfibusCallbackEntry_Init;
inline constexpr auto& CQR77ProfibusOutputCallbackEntry_Create = CQR77ProfibusCallbackEntry_Create;
inline constexpr auto& CQR77ProfibusOutputCallbackEntry_Cleanup = CQR77ProfibusCallbackEntry_Cleanup;
inline constexpr auto& CQR77ProfibusOutputCallbackEntry_Destroy = CQR77ProfibusCallbackEntry_Destroy;

struct CQR77ProfibusCallbackList {
    RiCList entries;  // CQR77ProfibusCallbackEntry, newest first
};

void CQR77ProfibusCallbackList_Init(CQR77ProfibusCallbackList* me);
// Destroys every entry and ends the list.
void CQR77ProfibusCallbackList_Cleanup(CQR77ProfibusCallbackList* me);
// Adds (function, target) at the head: 0; -1 when either is null or no entry
// can be made (the list unchanged).
int CQR77ProfibusCallbackList_add(CQR77ProfibusCallbackList* me, void* target, CQR77ProfibusCallback function);
// Removes the first entry of (function, target): 0; 1 when there is none.
int CQR77ProfibusCallbackList_remove(CQR77ProfibusCallbackList* me, void* target, CQR77ProfibusCallback function);
// Destroys every entry; the list stays usable.
void CQR77ProfibusCallbackList_removeAll(CQR77ProfibusCallbackList* me);
// Calls the entries newest first with the value, up to the first that
// answers other than 0: that answer, or 0.
int CQR77ProfibusCallbackList_notify(CQR77ProfibusCallbackList* me, std::uint8_t value);

#endif
