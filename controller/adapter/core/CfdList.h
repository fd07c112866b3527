#ifndef CFD_LIST_H
#define CFD_LIST_H

// The record the descriptor table keeps per adapter descriptor: it owns the
// descriptor's file-operation record.

#include "adapter/core/AdapterTypes.h"

struct CfdList {
    FileOp fileOp;
};

// Initialises the file-operation record: mutex initialised, fd and state -1,
// everything else null. 1 ok, 0 when the mutex could not be initialised.
int CfdList_Init(CfdList* me);
void CfdList_Cleanup(CfdList* me);
// Allocates (zero-filled) and initialises; null on failure.
CfdList* CfdList_Create(void);
// Cleans up and frees; null does nothing.
void CfdList_Destroy(CfdList* me);

// The descriptor's file-operation record.
FileOp* CfdList_getFileOp(CfdList* me);

#endif
