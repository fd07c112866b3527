#ifndef C_EVENT_HISTORY_H
#define C_EVENT_HISTORY_H

// The event history: what the controller's components log as events (code =
// component * 65536 + number, two values), with the time of day. An active
// object owned by the logging manager; switched off until activated, then it
// keeps its entries in a circular buffer of kEventHistoryCapacity on
// kEventHistoryPath. Logging runs in the caller's thread and only queues the
// entry to the history's thread; no caller waits for the file.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/logging/HistoryDefs.h"

struct CAdapter;
struct CCircularBuffer;

// State of the history's statechart.
enum EventHistoryState : std::int32_t { eEventHistoryReady = 0 };

struct CEventHistory {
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
    EventHistoryState rootState;
};

// A new history, switched off, thread not started; null when out of memory.
CEventHistory* CEventHistory_Create(void);
void CEventHistory_Init(CEventHistory* me);
// Stops the thread and frees the lock; the buffer is not destroyed.
void CEventHistory_Cleanup(CEventHistory* me);
// Cleanup, then frees. Null does nothing.
void CEventHistory_Destroy(CEventHistory* me);
// Starts the statechart and the thread. 1 started, 0 not.
int CEventHistory_startBehavior(CEventHistory* me);

// Switches the history on; the first time it creates and starts the buffer,
// which loads or sets up the file in the caller's thread. 0 on, 1 no buffer.
int CEventHistory_activate(CEventHistory* me);
// Mode (HistoryClearMode) 0 switches off; 1 deletes the file (entries stay
// readable, the next entry starts a new file); 2 switches off, drops the
// buffer with its entries and deletes the file. 0 done, 1 failed (the file
// stays during a power failure) or another mode.
int CEventHistory_clear(CEventHistory* me, int mode);
// Deletes the file unless a power failure is signalled. 0 deleted or
// absent, 1 not deleted.
int CEventHistory_clearFile(CEventHistory* me);
// In the history's thread: queues the entry to the buffer when the history
// has one and is on; else drops it.
void CEventHistory_addEntry(CEventHistory* me, const EventHistoryEntry* entry);

// Entry with the board's time of day now. Nothing while switched off.
void CEventHistory_logEvent(CEventHistory* me, std::uint32_t code, std::int32_t value1, std::int32_t value2);
// Entry with the given time (seconds and microseconds since 1970 UTC).
void CEventHistory_logEventAt(CEventHistory* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::uint32_t code, std::int32_t value1, std::int32_t value2);
// A new list of CEventLogItem, newest first (the caller destroys the items,
// then the list); null when there is no buffer or no entry.
RiCList* CEventHistory_getItems(CEventHistory* me);

// Power failure: entries go on into memory; the file waits for the end.
void CEventHistory_signalVuvudFail(CEventHistory* me);
void CEventHistory_unreportVuvudFail(CEventHistory* me);

CCircularBuffer* CEventHistory_getItsCircularBuffer(const CEventHistory* me);
void CEventHistory_setItsCircularBuffer(CEventHistory* me, CCircularBuffer* buffer);
CAdapter* CEventHistory_getItsAdapter(const CEventHistory* me);
void CEventHistory_setItsAdapter(CEventHistory* me, CAdapter* adapter);

#endif
