#ifndef C_PARAMETER_HISTORY_H
#define C_PARAMETER_HISTORY_H

// The parameter history: parameter changes that the parameter-log flags
// select, each with the value read back after the write, the writer's
// interface and access level and the time of day. An active object owned by
// the logging manager; switched off until activated, then it keeps its
// entries in a circular buffer of kParameterHistoryCapacity on
// kParameterHistoryPath. The read-back runs in the writer's thread (and may
// hold it up to kParameterReadBackTries ms for a busy remote parameter); the
// entry is then queued to the history's thread.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/logging/HistoryDefs.h"

struct CAdapter;
struct CCircularBuffer;
struct CParameterManager;

// State of the history's statechart.
enum ParameterHistoryState : std::int32_t { eParameterHistoryReady = 0 };

struct CParameterHistory {
    RiCTask ric_task;                        // own thread and queue
    RiCReactive ric_reactive;                // one-state statechart
    RiCOSMutex lock;                         // guards the fields and the buffer reference
    std::atomic<std::uint8_t> active;        // 1 while entries are taken; read without the lock
    std::uint32_t capacity;
    char filePath[kHistoryPathSize];
    std::atomic<std::uint8_t> vuvudFailing;  // between signalVuvudFail and unreportVuvudFail
    std::uint32_t formatVersion;
    CAdapter* itsAdapter;
    CCircularBuffer* itsCircularBuffer;      // created at the first activation
    CParameterManager* itsParameterManager;
    ParameterHistoryState rootState;
};

// A new history, switched off, thread not started, linked to the parameter
// manager of CParameterManager_getInstance; null when out of memory.
CParameterHistory* CParameterHistory_Create(void);
void CParameterHistory_Init(CParameterHistory* me);
// Stops the thread and frees the lock; the buffer is not destroyed.
void CParameterHistory_Cleanup(CParameterHistory* me);
// Cleanup, then frees. Null does nothing.
void CParameterHistory_Destroy(CParameterHistory* me);
// Starts the statechart and the thread. 1 started, 0 not.
int CParameterHistory_startBehavior(CParameterHistory* me);

// Switches the history on; the first time it creates and starts the buffer,
// which loads or sets up the file in the caller's thread. 0 on, 1 no buffer.
int CParameterHistory_activate(CParameterHistory* me);
// Mode (HistoryClearMode) 0 switches off; 1 deletes the file (entries stay
// readable, the next entry starts a new file); 2 switches off, drops the
// buffer with its entries and deletes the file. 0 done, 1 failed (the file
// stays during a power failure) or another mode.
int CParameterHistory_clear(CParameterHistory* me, int mode);
// Deletes the file unless a power failure is signalled. 0 deleted or
// absent, 1 not deleted.
int CParameterHistory_clearFile(CParameterHistory* me);
// In the history's thread: queues the entry to the buffer when the history
// has one and is on; else drops it.
void CParameterHistory_addEntry(CParameterHistory* me, const ParameterHistoryEntry* entry);

// Records a change of (index, subindex) by the interface (0 internal) at the
// access level: reads one element back at level 9, retrying up to
// kParameterReadBackTries times while the remote node is busy (13), each
// time after its completion or at the latest kParameterReadBackPauseUs, and enters it with the time of day
// after the read. No entry while switched off, for an index without
// parameter, a failed read, or a text whose length byte is above 247. The
// value of a secret (kHistorySecretParameters) is neither read nor entered:
// its entry has a zero value field.
void CParameterHistory_logChange(CParameterHistory* me, std::uint32_t interfaceId, std::uint32_t accessLevel,
                                 std::uint16_t index, std::uint8_t subindex);
// A new list of CParameterLogItem, newest first (the caller destroys the
// items, then the list); null when there is no buffer or no entry.
RiCList* CParameterHistory_getItems(CParameterHistory* me);

// Power failure: entries go on into memory; the file waits for the end.
void CParameterHistory_signalVuvudFail(CParameterHistory* me);
void CParameterHistory_unreportVuvudFail(CParameterHistory* me);

CCircularBuffer* CParameterHistory_getItsCircularBuffer(const CParameterHistory* me);
void CParameterHistory_setItsCircularBuffer(CParameterHistory* me, CCircularBuffer* buffer);
CAdapter* CParameterHistory_getItsAdapter(const CParameterHistory* me);
void CParameterHistory_setItsAdapter(CParameterHistory* me, CAdapter* adapter);
CParameterManager* CParameterHistory_getItsParameterManager(const CParameterHistory* me);
void CParameterHistory_setItsParameterManager(CParameterHistory* me, CParameterManager* manager);

#endif
