#ifndef C_CYCLIC_PARAMETER_HISTORY_H
#define C_CYCLIC_PARAMETER_HISTORY_H

// The cyclic parameter history: samples chosen parameters at fixed periods
// and keeps each sample as a parameter history entry in a circular buffer of
// kCyclicParameterHistoryCapacity on kCyclicParameterHistoryPath. Two
// tables say what to sample: a set of up to kCyclicSlotCount members sampled
// together at one cycle time (entry kind 7), and up to kCyclicSlotCount
// single parameters, each with its own period in ticks of kCyclicTickMs
// (entry kind 6). Both tables stay packed: used slots first, in the order
// of adding; a removal moves the later slots up.
//
// An active object owned by the logging manager, switched off until
// activated, like the other histories. Its statechart has three regions:
// entries (stores the samples), set (timer kCyclicSetTimerId at the set
// cycle time) and single (timer kCyclicSingleTimerId every tick). Each
// sampling pass runs in the history's thread under the lock of its table,
// reads each parameter at level 9 and queues one entry per sample to the
// history's own queue, which never blocks. Secret parameters
// (kHistorySecretParameters) are never sampled.
//
// Locks: the history's lock guards the buffer reference (taken before the
// buffer's lock); the set table lock the set table and the set cycle time;
// the single table lock the single table. A sampling pass holds its table's
// lock throughout, so a table change waits for the pass to end.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "system/logging/HistoryDefs.h"

struct CAdapter;
struct CCircularBuffer;
struct CParameterManager;

// States of the three regions of the statechart.
enum CyclicHistoryTopState : std::int32_t { eCyclicHistoryNotStarted = 0, eCyclicHistoryRunning = 1 };
enum CyclicHistoryEntriesState : std::int32_t { eCyclicEntriesReady = 0 };
enum CyclicHistoryClockState : std::int32_t {
    eCyclicClockStopped = 0,
    eCyclicClockWaiting = 1,
    eCyclicClockSampled = 2  // left at once by its completion transition
};

struct CCyclicParameterHistory {
    RiCTask ric_task;                        // own thread and queue
    RiCReactive ric_reactive;                // statechart of three regions
    std::atomic<std::uint8_t> active;        // 1 while samples are taken and stored
    char filePath[kHistoryPathSize];
    std::uint32_t formatVersion;
    std::uint32_t capacity;
    std::uint32_t setCycleTime;              // ms; under setTableLock
    RiCOSMutex lock;                         // guards the fields and the buffer reference
    RiCOSMutex singleTableLock;              // guards the single table
    RiCOSMutex setTableLock;                 // guards the set table and setCycleTime
    std::uint16_t singleIndexes[kCyclicSlotCount];     // 0: free slot
    std::uint8_t singleSubindexes[kCyclicSlotCount];
    std::uint32_t singlePeriods[kCyclicSlotCount];     // in ticks of kCyclicTickMs
    std::uint16_t setIndexes[kCyclicSlotCount];        // 0: free slot
    std::uint8_t setSubindexes[kCyclicSlotCount];
    std::atomic<std::uint8_t> vuvudFailing;  // between signalVuvudFail and unreportVuvudFail
    std::uint32_t tickCounter;               // 1..kCyclicTicksPerRound; the history's thread only
    CAdapter* itsAdapter;
    CCircularBuffer* itsCircularBuffer;      // created at the first activation
    CParameterManager* itsParameterManager;
    CyclicHistoryTopState topState;
    CyclicHistoryEntriesState entriesState;
    CyclicHistoryClockState setState;
    CyclicHistoryClockState singleState;
};

// A new history, switched off, both tables empty, both clocks stopped,
// thread not started, linked to the parameter manager of
// CParameterManager_getInstance; null when out of memory.
CCyclicParameterHistory* CCyclicParameterHistory_Create(void);
void CCyclicParameterHistory_Init(CCyclicParameterHistory* me);
// Stops the thread and its timers and frees the locks; the buffer is not destroyed.
void CCyclicParameterHistory_Cleanup(CCyclicParameterHistory* me);
// Cleanup, then frees. Null does nothing.
void CCyclicParameterHistory_Destroy(CCyclicParameterHistory* me);
// Starts the statechart and the thread. 1 started, 0 not.
int CCyclicParameterHistory_startBehavior(CCyclicParameterHistory* me);

// Switches storing on; the first time it creates and starts the buffer,
// which loads or sets up the file in the caller's thread. 0 on, 1 no buffer.
int CCyclicParameterHistory_activate(CCyclicParameterHistory* me);
// Mode (HistoryClearMode) 0 switches storing off; 1 deletes the file; 2
// switches off, drops the buffer with its entries and deletes the file. The
// tables and clocks stay as they are. 0 done, 1 failed (the file stays
// during a power failure) or another mode.
int CCyclicParameterHistory_clear(CCyclicParameterHistory* me, int mode);
// Deletes the file unless a power failure is signalled. 0 deleted or
// absent, 1 not deleted.
int CCyclicParameterHistory_clearFile(CCyclicParameterHistory* me);
// In the history's thread: queues the entry to the buffer when the history
// has one and is on; else drops it.
void CCyclicParameterHistory_addEntry(CCyclicParameterHistory* me, const ParameterHistoryEntry* entry);

// --- the tables (CyclicTableResult) -------------------------------------------------

// Adds (index, subindex) to the set: 0 added, 4 already a member, 1 for a
// zero argument or a full set.
int CCyclicParameterHistory_addSetParam(CCyclicParameterHistory* me, std::uint16_t index, std::uint8_t subindex);
// Removes the member: 0 removed, 1 for a zero argument or not a member of a
// set with a free slot, 4 not a member of a full set.
int CCyclicParameterHistory_removeSetParam(CCyclicParameterHistory* me, std::uint16_t index,
                                           std::uint8_t subindex);
// 100..100000 ms: stores the cycle time and starts the set's clock (a clock
// already running takes the new time at its next restart); 0 stops the clock
// and keeps the stored time. 0 done, 1 any other time (nothing changed).
int CCyclicParameterHistory_setCycleTime(CCyclicParameterHistory* me, std::uint32_t milliseconds);
// Adds (index, subindex) with the period milliseconds / 100 ticks (100..100000
// ms), or changes the period of one already there; the first parameter of
// an empty table starts the tick clock. 0 added or changed, 4 already there
// with that period, 1 for a zero argument, a time out of range or a full table.
int CCyclicParameterHistory_addSingleParam(CCyclicParameterHistory* me, std::uint16_t index,
                                           std::uint8_t subindex, std::uint32_t milliseconds);
// Removes the parameter; the last one stops the tick clock. 0 removed, 1 for
// a zero argument or not there in a table with a free slot, 4 not there in
// a full table.
int CCyclicParameterHistory_removeSingleParam(CCyclicParameterHistory* me, std::uint16_t index,
                                              std::uint8_t subindex);

// --- sampling (the history's thread) ------------------------------------------------

// Reads one element of (index, subindex) at level 9 (busy remote parameters
// as in the parameter history) and queues it with the time of day after the
// read as an entry of the kind (ParameterHistoryEntryKind), interface and
// level 0, to the history itself. Nothing for a secret parameter, an index
// without parameter, a failed read or a text whose length byte is above 247.
void CCyclicParameterHistory_sampleParameter(CCyclicParameterHistory* me, std::uint16_t index,
                                             std::uint8_t subindex, std::uint32_t kind);
// One pass over the set: every member, under the set table lock, kind 7.
void CCyclicParameterHistory_sampleSet(CCyclicParameterHistory* me);
// One pass of the tick clock at the tick (1..1000): every single parameter
// whose period divides the tick, under the single table lock, kind 6.
void CCyclicParameterHistory_sampleSingles(CCyclicParameterHistory* me, std::uint32_t tick);

// --- read-out -----------------------------------------------------------------------

// A new list of CParameterLogItem, newest first, of the entries the selector
// (CyclicHistorySelector: 5 all, 6 single parameters, 7 set members) takes.
// The caller destroys the items, then the list. Null for another selector,
// without a buffer or without an entry selected.
RiCList* CCyclicParameterHistory_getItems(CCyclicParameterHistory* me, int selector);

// Power failure: samples go on into memory; the file waits for the end.
void CCyclicParameterHistory_signalVuvudFail(CCyclicParameterHistory* me);
void CCyclicParameterHistory_unreportVuvudFail(CCyclicParameterHistory* me);

CCircularBuffer* CCyclicParameterHistory_getItsCircularBuffer(const CCyclicParameterHistory* me);
void CCyclicParameterHistory_setItsCircularBuffer(CCyclicParameterHistory* me, CCircularBuffer* buffer);
CAdapter* CCyclicParameterHistory_getItsAdapter(const CCyclicParameterHistory* me);
void CCyclicParameterHistory_setItsAdapter(CCyclicParameterHistory* me, CAdapter* adapter);
CParameterManager* CCyclicParameterHistory_getItsParameterManager(const CCyclicParameterHistory* me);
void CCyclicParameterHistory_setItsParameterManager(CCyclicParameterHistory* me, CParameterManager* manager);

#endif
