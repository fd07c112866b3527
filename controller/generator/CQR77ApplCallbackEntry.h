#ifndef CQR77_APPL_CALLBACK_ENTRY_H
#define CQR77_APPL_CALLBACK_ENTRY_H

// Status callbacks of the generator objects that others wait for (the SPI
// application, the control-mode arbiter, the SPI link): an entry holds a
// function and its context; a list of entries is kept with the newest at
// the head and notified in list order with (context, status byte) until one
// answers non-zero. Status 1: started and ready; 2: a creation or an initial
// read failed.

#include <cstdint>

#include "framework/FrameworkList.h"

typedef int (*QR77ApplStatusCallback)(void* context, std::uint8_t status);

struct CQR77ApplCallbackEntry {
    QR77ApplStatusCallback function;
    void* context;
};

// The entry records of the three objects share this layout.
typedef CQR77ApplCallbackEntry CQR77SpiLinkCallbackEntry;
typedef CQR77ApplCallbackEntry CQR77ControlModeArbiterCallbackEntry;
typedef CQR77ApplCallbackEntry CQR77SpiApplicationCallbackEntry;

// Allocates an entry holding both; null when out of memory.
CQR77ApplCallbackEntry* CQR77ApplCallbackEntry_Create(QR77ApplStatusCallback function, void* context);
// Frees; null does nothing.
void CQR77ApplCallbackEntry_Destroy(CQR77ApplCallbackEntry* me);

// Adds an entry at the head of the list. 0 added; -1 when the context or the
// function is null or the entry cannot be made (the caller reports it).
int CQR77ApplCallbackEntry_addToList(RiCList* list, void* context, QR77ApplStatusCallback function);
// Calls the entries in list order until one answers non-zero; the last
// answer (0 for an empty list).
int CQR77ApplCallbackEntry_notifyList(RiCList* list, std::uint8_t status);
// Destroys every entry and empties the list.
void CQR77ApplCallbackEntry_clearList(RiCList* list);

#endif
