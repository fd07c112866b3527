#ifndef CFD_H
#define CFD_H

// The descriptor table of the adapter: hands out adapter descriptors and
// keeps one CfdList (with its file-operation record) per descriptor.
//
// Numbers are handed out in increasing order from 0 and wrap within
// 0..kCfdMaxFd, skipping the numbers in use: a number is never handed out
// twice while it is in use, and long-running processes that open and close
// files all the time do not run out of numbers.

#include <atomic>

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CfdList.h"
#include "framework/FrameworkMap.h"
#include "framework/RiCOS.h"

struct Cfd {
    RiCOSMutex mutex;    // guards nextCandidate and map
    int nextCandidate;   // next number to try
    RiCMap map;          // descriptor -> CfdList
    // The same records by number (0..kCfdMaxFd), written with the map under
    // the mutex: the look-up of every read and write takes no lock.
    std::atomic<CfdList*>* slots;
};

// Initialises an embedded table (empty, next candidate 0). 1 ok, 0 when the
// mutex could not be initialised ("Cfd_Init: Error: RiCOSMutex_init() failed").
int Cfd_Init(Cfd* me);
// Closes every descriptor still in the table through its record's close
// (when it has one), removes it, then frees the table's own storage.
void Cfd_Cleanup(Cfd* me);
// Removes every descriptor still in the table without calling into its
// device (for tables whose devices are already gone); a record's `release`
// frees what the descriptor still held.
void Cfd_releaseAll(Cfd* me);
// A stand-alone table; null on failure. Destroy(null) does nothing.
Cfd* Cfd_Create(void);
void Cfd_Destroy(Cfd* me);

// A new descriptor with a fresh record, or -1 ("no free fd found" when every
// number is in use).
AdapterFd Cfd_getNewFd(Cfd* me);
// The descriptor's record, valid until the descriptor is removed; null for a
// number that is not in the table.
FileOp* Cfd_getFileOp(Cfd* me, AdapterFd fd);
// Removes the descriptor and destroys its record. 0, or -1 when the number
// is not in the table.
int Cfd_removeFd(Cfd* me, AdapterFd fd);
// Takes the descriptor out of the table and hands its record to the caller,
// who destroys it (CfdList_Destroy); null when the number is not in the
// table. The number is free from here on, a later look-up finds nothing.
CfdList* Cfd_takeFd(Cfd* me, AdapterFd fd);
// Number of descriptors in use.
int Cfd_count(Cfd* me);

#endif
