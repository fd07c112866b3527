#ifndef C_ERROR_REPORT_CALLBACK_ENTRY_H
#define C_ERROR_REPORT_CALLBACK_ENTRY_H

// One registered report callback of the error handler.

#include "system/errors/ErrorHandlerTypes.h"

struct CErrorReportCallbackEntry {
    ErrorReportCallbackFkt function;
    void* context;
};

// A new entry with the function and its context; null when out of memory.
CErrorReportCallbackEntry* CErrorReportCallbackEntry_Create(void* context, ErrorReportCallbackFkt function);
// Frees the entry. Null does nothing.
void CErrorReportCallbackEntry_Destroy(CErrorReportCallbackEntry* me);

#endif
