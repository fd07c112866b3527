#ifndef C_ERROR_STATE_CALLBACK_ENTRY_H
#define C_ERROR_STATE_CALLBACK_ENTRY_H

// One registered state callback of the error handler.

#include "system/errors/ErrorHandlerTypes.h"

struct CErrorStateCallbackEntry {
    ErrorStateCallbackFkt function;
    void* context;
};

// A new entry with the function and its context; null when out of memory.
CErrorStateCallbackEntry* CErrorStateCallbackEntry_Create(void* context, ErrorStateCallbackFkt function);
// Frees the entry. Null does nothing.
void CErrorStateCallbackEntry_Destroy(CErrorStateCallbackEntry* me);

#endif
