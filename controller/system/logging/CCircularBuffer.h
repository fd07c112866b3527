#ifndef C_CIRCULAR_BUFFER_H
#define C_CIRCULAR_BUFFER_H

// The circular buffer of one history: its entries twice, as a ring of at most
// `capacity` entries in memory (newest first), from which the history is
// read out, and as a ring file of fixed slots (layout in HistoryDefs.h), from
// which the ring is rebuilt at the next start.
//
// The buffer is an active object: entries arrive by CCircularBuffer_storeItem
// and are taken, and written to the file, by the buffer's own thread. Every
// file access goes through the adapter's file device (hardware 4) and opens
// and closes the file again. The file's CRC is checked at start-up and
// renewed after every record. A file that fails the check, has another
// version, capacity or record size, or a header the buffer never writes (next
// slot not below the capacity, a wrapped flag other than 0 or 1, a record
// size above kHistoryMaxRecordSize, a length beyond a full file) is replaced
// by an empty one.
//
// Between records the buffer remembers the size and the CRC of the file as
// it wrote it. Before a write it compares them with the file; only when they
// differ (file replaced, cut or its CRC word changed) it reads the whole file
// to check it, and after the write it derives the new CRC from the old one
// and the changed bytes. The file is the same, byte for byte, as with a full
// re-read for every record; a change of record bytes that leaves size and
// CRC word alone is found at the next start instead of the next write.
//
// A record is written in several steps, the CRC word last. Before the first
// step the bytes the record changes are kept in an undo record beside the
// file (HistoryDefs.h), removed after the last. When the program ends in
// between, the next start puts the file back as it was before that record:
// an end at any moment costs at most the record being written. A file
// replaced at start-up is reported on the console ("CCircularBuffer: init()
// ERROR [for <path>, bad file replaced by an empty one] ").
//
// While a power failure is signalled the buffer leaves its file alone:
// entries are taken into the ring at once and queued for the file, and
// written in their order when the failure is over.
//
// Lock: the buffer's lock guards the ring, the power-fail queue, the flags
// and the file. A history that also holds its own lock takes it first.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/logging/HistoryDefs.h"

struct CAdapter;

// State of the buffer's statechart.
enum CircularBufferState : std::int32_t {
    eCircularBufferReady = 0
};

struct CCircularBuffer {
    RiCTask ric_task;                        // own thread and queue
    RiCReactive ric_reactive;                // one-state statechart
    std::uint32_t count;                     // entries in the ring, up to capacity
    std::uint8_t initialised;                // 1: the file was set up; records go to the file
    char path[kHistoryPathSize];
    std::uint32_t version;
    std::uint32_t capacity;
    RiCOSMutex lock;                         // guards ring, queue, flags, file
    std::atomic<std::uint8_t> vuvudFailing;  // set without the lock
    std::uint8_t queuePending;               // entries wait in the power-fail queue
    RiCList ring;                            // CCircularBufferItem, newest at the head
    RiCList vuvudFailQueue;                  // CVuvudFailItem, oldest at the head
    CAdapter* itsAdapter;
    CircularBufferState rootState;
    std::uint32_t recordSize;                // the owner's entry size; 0: any up to the maximum
    std::uint8_t fileKnown;                  // 1: fileSize and fileCrc are those of the file
    std::uint32_t fileSize;
    std::uint16_t fileCrc;
};

// --- life cycle ------------------------------------------------------------------

// A new buffer of `capacity` entries on the file `path` (a board path) of
// format `version`; recordSize is the owner's entry size in bytes (0 takes
// any size up to kHistoryMaxRecordSize). Sets the file up in the caller's
// thread: loads a sound file, else replaces it by an empty one; prints
// "CCircularBuffer: init() ERROR [for %s, SRAM not initialized] \n" when no
// file could be set up (the buffer then keeps its entries in memory only).
// The thread is not started yet. Null when out of memory.
CCircularBuffer* CCircularBuffer_Create(std::uint32_t capacity, const char* path, std::uint32_t version,
                                        std::uint32_t recordSize = 0);
void CCircularBuffer_Init(CCircularBuffer* me, std::uint32_t capacity, const char* path, std::uint32_t version,
                          std::uint32_t recordSize = 0);
// Stops the thread (entries still queued to it are lost), frees the ring and
// the power-fail queue with their entries.
void CCircularBuffer_Cleanup(CCircularBuffer* me);
// Cleanup, then frees the buffer. Null does nothing.
void CCircularBuffer_Destroy(CCircularBuffer* me);
// Starts the statechart and the thread. 1 started, 0 not.
int CCircularBuffer_startBehavior(CCircularBuffer* me);

// --- entries (any thread) ----------------------------------------------------------

// Queues the entry (length bytes from frameworkAlloc) to the buffer's thread,
// which takes it into the ring and the file. The buffer owns the entry from
// the call on, also when it cannot be queued (then it is freed).
void CCircularBuffer_storeItem(CCircularBuffer* me, void* entry, std::int32_t length);
// Queues the end of the buffer: its thread destroys it with its entries.
void CCircularBuffer_terminate(CCircularBuffer* me);
// Under the lock: takes the entry (owned from the call on) into the ring,
// replacing the oldest when the ring is full, and with writeToFile 1 into
// the file (or the power-fail queue). An absent entry or length 0 is ignored
// (the entry is freed).
void CCircularBuffer_addItem(CCircularBuffer* me, void* entry, std::uint32_t length, int writeToFile);

// --- read-out (under CCircularBuffer_lock) -------------------------------------------

void CCircularBuffer_lock(CCircularBuffer* me);
void CCircularBuffer_unlock(CCircularBuffer* me);
// The newest entry, null when the ring is empty; starts the iteration.
void* CCircularBuffer_getFirstItem(CCircularBuffer* me, RiCIterator* iterator);
// The next older entry, null past the oldest.
void* CCircularBuffer_getNextItem(CCircularBuffer* me, RiCIterator* iterator);
// 1 past the oldest entry, else 0.
int CCircularBuffer_isAtEnd(CCircularBuffer* me, const RiCIterator* iterator);
// Entries in the ring.
std::uint32_t CCircularBuffer_getCount(CCircularBuffer* me);

// --- power failure ------------------------------------------------------------------

// From now on entries are queued for the file; waits for a record being
// written to the file (under the lock) to be complete.
void CCircularBuffer_signalVuvudFail(CCircularBuffer* me);
// Under the lock: writes the queued entries to the file, oldest first.
void CCircularBuffer_unreportVuvudFail(CCircularBuffer* me);

// --- the file (the caller holds the lock, or no other thread uses the buffer) --------

// Sets the file up as at creation. 1 file ready, 0 not.
int CCircularBuffer_init(CCircularBuffer* me);
// Writes a new empty file (header with record size, wrapped and next 0).
// 1 created, 0 not (a partial file is removed).
int CCircularBuffer_createFile(CCircularBuffer* me);
// verify 1: 1 when the CRC word matches the file; verify 0: renews the CRC
// word, 1 when written. 0 on every failure, also for a file longer than a
// full file of the buffer's capacity.
int CCircularBuffer_checkOrWriteCrc(CCircularBuffer* me, int verify);
// Rebuilds the ring from the file, oldest record first. 1 loaded (also an
// empty file), 0 not (header unreadable or unsound).
int CCircularBuffer_loadFile(CCircularBuffer* me);
// Appends one record of length bytes at the next slot. 1 written; 0 when the
// file failed its check (it is replaced and the entry not written), has
// another record size, or a write failed.
int CCircularBuffer_writeToFile(CCircularBuffer* me, const void* entry, std::uint32_t length);
// Replaces a file of an older version by an empty one: createFile's result.
int CCircularBuffer_updateFile(CCircularBuffer* me, std::uint32_t versionFound);

#endif
