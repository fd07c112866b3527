#ifndef C_ERROR_HISTORY_H
#define C_ERROR_HISTORY_H

// The error history: the error reports the error handler passes on, with the
// time they were reported. An active object owned by the logging manager;
// switched off until activated, then it keeps its entries in a circular
// buffer of kErrorHistoryCapacity on kErrorHistoryPath. Logging runs in the
// caller's thread and only queues the entry to the history's thread; no
// caller waits for the file.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/logging/HistoryDefs.h"

struct CAdapter;
struct CCircularBuffer;

// State of the history's statechart.
enum ErrorHistoryState : std::int32_t { eErrorHistoryReady = 0 };

struct CErrorHistory {
    RiCTask ric_task;                        // own thread and queue
    RiCReactive ric_reactive;                // one-state statechart
    std::atomic<std::uint8_t> active;        // 1 while entries are taken; read without the lock
    char filePath[kHistoryPathSize];
    std::uint32_t formatVersion;
    std::uint32_t capacity;
    RiCOSMutex lock;                         // guards the fields and the buffer reference
    std::atomic<std::uint8_t> vuvudFailing;  // between signalVuvudFail and unreportVuvudFail
    CAdapter* itsAdapter;
    CCircularBuffer* itsCircularBuffer;      // created at the first activation
    ErrorHistoryState rootState;
};

// A new history, switched off, thread not started; null when out of memory.
CErrorHistory* CErrorHistory_Create(void);
void CErrorHistory_Init(CErrorHistory* me);
// Stops the thread and frees the lock; the buffer is not destroyed.
void CErrorHistory_Cleanup(CErrorHistory* me);
// Cleanup, then frees. Null does nothing.
void CErrorHistory_Destroy(CErrorHistory* me);
// Starts the statechart and the thread. 1 started, 0 not.
int CErrorHistory_startBehavior(CErrorHistory* me);

// Switches the history on; the first time it creates and starts the buffer,
// which loads or sets up the file in the caller's thread. 0 on, 1 no buffer.
int CErrorHistory_activate(CErrorHistory* me);
// Mode (HistoryClearMode) 0 switches off; 1 deletes the file (entries stay
// readable, the next entry starts a new file); 2 switches off, drops the
// buffer with its entries and deletes the file. 0 done, 1 failed (the file
// stays during a power failure) or another mode.
int CErrorHistory_clear(CErrorHistory* me, int mode);
// Deletes the file unless a power failure is signalled. 0 deleted or
// absent, 1 not deleted.
int CErrorHistory_clearFile(CErrorHistory* me);
// In the history's thread: queues the entry to the buffer when the history
// has one and is on; else drops it.
void CErrorHistory_addEntry(CErrorHistory* me, const ErrorHistoryEntry* entry);

// Entry with the given report time (seconds and microseconds since 1970
// UTC), error class (0 warning, 1 alarm, 3 information), error number, value
// and source. Nothing while switched off.
void CErrorHistory_logError(CErrorHistory* me, std::int32_t seconds, std::uint32_t microseconds,
                            std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                            std::uint32_t source);
// A new list of CErrorLogItem, newest first, of the entries the selector
// (ErrorHistorySelector) takes; a selector outside 1..4 takes none. The
// caller destroys the items, then the list. Null when there is no buffer or
// no entry selected.
RiCList* CErrorHistory_getItems(CErrorHistory* me, int selector);

// Power failure: entries go on into memory; the file waits for the end.
void CErrorHistory_signalVuvudFail(CErrorHistory* me);
void CErrorHistory_unreportVuvudFail(CErrorHistory* me);

CCircularBuffer* CErrorHistory_getItsCircularBuffer(const CErrorHistory* me);
void CErrorHistory_setItsCircularBuffer(CErrorHistory* me, CCircularBuffer* buffer);
CAdapter* CErrorHistory_getItsAdapter(const CErrorHistory* me);
void CErrorHistory_setItsAdapter(CErrorHistory* me, CAdapter* adapter);

#endif
