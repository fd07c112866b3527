/*
 * Samples chosen parameters at set intervals and stores the values as history entries. Two clocks
 * run side by side in one statechart on the history's thread: one samples all set members at a
 * common cycle time, the other counts ticks and samples each single parameter after its own number
 * of them. A sample is queued as an event to the same thread, whose dispatch converts it to bytes
 * and hands it to the shared history operations. Callers change the tables under one lock per
 * table and start or stop the clocks by events. The clocks sample only while the history is
 * active.
 */
#include "system/logging/CCyclicParameterHistory.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "framework/FrameworkActiveObject.h"
#include "system/logging/CParameterLogItem.h"
#include "model/CParameterManager.h"
#include "system/logging/HistoryOperations.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "sim/SimClock.h"

namespace ops = history_operations;

namespace {

// Holds a table's mutex for the life of the object, so the early returns in the table functions
// unlock as well. Copying is deleted because a second object would unlock the same mutex again.
class TableLock {
public:
    explicit TableLock(RiCOSMutex* mutex) : mutex_(mutex) { frameworkMutexLock(mutex_); }
    ~TableLock() { frameworkMutexUnlock(mutex_); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    RiCOSMutex* mutex_;
};

// Queues an event to the history's own queue, which never blocks.
template <class Event>
void queueToSelf(CCyclicParameterHistory* me, Event* event) {
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
}

// Both clocks use the same task and reactive object, so the timer id is what tells their timeouts
// apart in dispatch. The clocks start the timer anew for every wait.
void startTimer(CCyclicParameterHistory* me, int timerId, long delayMs) {
    frameworkScheduleTimeout(&me->ric_task, delayMs, timerId, &me->ric_reactive);
}

void cancelTimer(CCyclicParameterHistory* me, int timerId) {
    frameworkCancelTimeout(&me->ric_task, timerId, &me->ric_reactive);
}

// Locks only for the read, since setCycleTime may write the value from another thread. The lock is
// released again before the timer is started with the result.
std::uint32_t setCycleTimeOf(CCyclicParameterHistory* me) {
    TableLock lock(&me->setTableLock);
    return me->setCycleTime;
}

// Sampled is a passing state: the pending null transition leads to a null event, on which the
// region starts its timer again. Every way out of Sampled has to report the transition as taken.
void enterSampled(CCyclicParameterHistory* me, CyclicHistoryClockState* region) {
    *region = eCyclicClockSampled;
    frameworkNullTransitionPending(&me->ric_reactive);
}

// Region set: the common clock of the set members.
int dispatchSet(CCyclicParameterHistory* me, std::int16_t id) {
    // The value -1 stands for "no timeout". A timeout of the other clock carries the other timer
    // id and passes through this region unconsumed.
    const int timerId = id == RiC_TIMEOUT_EVENT_ID ? frameworkCurrentTimeoutId(&me->ric_reactive) : -1;
    switch (me->setState) {
    case eCyclicClockStopped:
        // A start is taken only in this state. While the clock runs, a further start event is not
        // consumed, and a changed cycle time counts from the next start of the timer: after a
        // change from 1000 to 5000 ms the current wait still ends after 1000 ms.
        if (id == evCyclicLogStart_id) {
            startTimer(me, kCyclicSetTimerId, setCycleTimeOf(me));
            me->setState = eCyclicClockWaiting;
            return eventConsumed;
        }
        return eventNotConsumed;
    case eCyclicClockWaiting:
        if (timerId == kCyclicSetTimerId) {
            cancelTimer(me, kCyclicSetTimerId);
            // Without activation the clock keeps running but skips the sampling, so sampling
            // begins at the first timeout after activation and needs no new start event.
            if (me->active.load() == 1) {
                CCyclicParameterHistory_sampleSet(me);
                enterSampled(me, &me->setState);
            } else {
                startTimer(me, kCyclicSetTimerId, setCycleTimeOf(me));
            }
            return eventConsumed;
        }
        if (id == evCyclicLogStop_id) {
            cancelTimer(me, kCyclicSetTimerId);
            me->setState = eCyclicClockStopped;
            return eventConsumed;
        }
        return eventNotConsumed;
    case eCyclicClockSampled:
        if (id == RiC_NULL_EVENT_ID) {
            frameworkNullTransitionTaken(&me->ric_reactive);
            // The wait begins after the set has been sampled, so two rounds lie apart by the cycle
            // time plus the time the sampling took.
            startTimer(me, kCyclicSetTimerId, setCycleTimeOf(me));
            me->setState = eCyclicClockWaiting;
            return eventConsumed;
        }
        if (id == evCyclicLogStop_id) {
            // No timer runs in Sampled, so there is none to cancel, but the null transition is
            // still pending and has to be taken back before the region rests.
            frameworkNullTransitionTaken(&me->ric_reactive);
            me->setState = eCyclicClockStopped;
            return eventConsumed;
        }
        return eventNotConsumed;
    }
    return eventNotConsumed;
}

// Region single: the 100-ms tick clock of the single parameters.
int dispatchSingle(CCyclicParameterHistory* me, std::int16_t id) {
    const int timerId = id == RiC_TIMEOUT_EVENT_ID ? frameworkCurrentTimeoutId(&me->ric_reactive) : -1;
    switch (me->singleState) {
    case eCyclicClockStopped:
        if (id == evMsCycleLogStart_id) {
            // Counting from 0 makes the first tick number 1, so a period of 3 is first due on the
            // third tick after the start.
            me->tickCounter = 0;
            startTimer(me, kCyclicSingleTimerId, kCyclicTickMs);
            me->singleState = eCyclicClockWaiting;
            return eventConsumed;
        }
        return eventNotConsumed;
    case eCyclicClockWaiting:
        if (timerId == kCyclicSingleTimerId) {
            cancelTimer(me, kCyclicSingleTimerId);
            if (me->active.load() == 1) {
                // Ticks that pass while the history is inactive are not counted. The count is
                // raised before sampling, so sampling does not see tick 0, which would be a
                // multiple of every period.
                ++me->tickCounter;
                CCyclicParameterHistory_sampleSingles(me, me->tickCounter);
                enterSampled(me, &me->singleState);
            } else {
                startTimer(me, kCyclicSingleTimerId, kCyclicTickMs);
            }
            return eventConsumed;
        }
        if (id == evMsCycleLogStop_id) {
            cancelTimer(me, kCyclicSingleTimerId);
            me->singleState = eCyclicClockStopped;
            return eventConsumed;
        }
        return eventNotConsumed;
    case eCyclicClockSampled:
        if (id == RiC_NULL_EVENT_ID) {
            frameworkNullTransitionTaken(&me->ric_reactive);
            // The reset follows the sampling, so the last tick of a round still counts, and the
            // next tick is 1 again. A period that does not divide the round has a longer or
            // shorter gap across the reset: in a round of 10 ticks, a period of 4 is due at 4 and
            // 8, then 6 ticks later at 4 of the next round.
            if (me->tickCounter >= kCyclicTicksPerRound) {
                me->tickCounter = 0;
            }
            startTimer(me, kCyclicSingleTimerId, kCyclicTickMs);
            me->singleState = eCyclicClockWaiting;
            return eventConsumed;
        }
        if (id == evMsCycleLogStop_id) {
            frameworkNullTransitionTaken(&me->ric_reactive);
            me->singleState = eCyclicClockStopped;
            return eventConsumed;
        }
        return eventNotConsumed;
    }
    return eventNotConsumed;
}

// Each event is offered to the regions in the order entries, set, single.
int cyclicParameterHistoryDispatchHistory(void* owner, std::int16_t id) {
    auto* me = static_cast<CCyclicParameterHistory*>(owner);
    // Until the initial step has set the running state, all events are turned away, entries
    // included.
    if (me->topState != eCyclicHistoryRunning) {
        return eventNotConsumed;
    }
    int status = eventNotConsumed;
    if (id == evParameterHistoryEntry_id) {
        // The cast relies on the framework's event being the first member of the entry event. The
        // entry is read in place and converted to bytes before this dispatch ends.
        auto* event = reinterpret_cast<const evParameterHistoryEntry*>(frameworkCurrentEvent(&me->ric_reactive));
        CCyclicParameterHistory_addEntry(me, &event->entry);
        status = eventConsumed;
    }
    // There is no early return once something has consumed the event: a null event names no
    // region, so both must see it, and each takes it only when it is in Sampled.
    if (dispatchSet(me, id) == eventConsumed) {
        status = eventConsumed;
    }
    if (dispatchSingle(me, id) == eventConsumed) {
        status = eventConsumed;
    }
    return status;
}

// Both clocks begin at rest and wait for the start events that setCycleTime and addSingleParam
// queue.
void cyclicParameterHistoryInitialHistory(void* owner) {
    auto* me = static_cast<CCyclicParameterHistory*>(owner);
    me->topState = eCyclicHistoryRunning;
    me->entriesState = eCyclicEntriesReady;
    me->setState = eCyclicClockStopped;
    me->singleState = eCyclicClockStopped;
}

const RiCReactiveVtbl kCyclicParameterHistoryHistoryVtbl =
    frameworkReactiveTable<cyclicParameterHistoryDispatchHistory, cyclicParameterHistoryInitialHistory,
                           CCyclicParameterHistory_Destroy, CCyclicParameterHistory_Cleanup>;

// A failure is only printed; Init carries on with the other members and its caller gets no result.
void initMutex(RiCOSMutex* mutex) {
    if (RiCOSMutex_init(mutex) != 1) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CCyclicParameterHistory_Init");
    }
}

// Zeros mark a free slot. The add functions refuse index 0 and subindex 0, so a used slot cannot
// look free. Used slots stand without gaps from slot 0 on, which is why the table loops may stop
// at the first free one.
bool isSetSlotFree(const CCyclicParameterHistory* me, int slot) {
    return me->setIndexes[slot] == 0 && me->setSubindexes[slot] == 0;
}

bool isSingleSlotFree(const CCyclicParameterHistory* me, int slot) {
    return me->singleIndexes[slot] == 0 && me->singleSubindexes[slot] == 0 && me->singlePeriods[slot] == 0;
}

// Both limits are in range. setCycleTime treats 0 as a stop before it asks here.
bool isCycleTimeInRange(std::uint32_t milliseconds) {
    return milliseconds >= kCyclicMinCycleTimeMs && milliseconds <= kCyclicMaxCycleTimeMs;
}

// Does the selector take an entry of this kind?
bool cyclicHistorySelects(int selector, std::uint32_t kind) {
    switch (selector) {
    case eCyclicHistoryAll:
        return true;
    case eCyclicHistorySingles:
        return kind == eSingleCyclicSampleEntry;
    case eCyclicHistorySetMembers:
        return kind == eCyclicSetSampleEntry;
    default:
        return false;
    }
}

}  // namespace

// Only sets the object up: neither the statechart nor the thread runs before startBehavior. Null
// when there is no memory. The status flag is set only for a history allocated here, not for one
// set up by Init alone.
CCyclicParameterHistory* CCyclicParameterHistory_Create(void) {
    auto* me = static_cast<CCyclicParameterHistory*>(frameworkAlloc(sizeof(CCyclicParameterHistory)));
    if (me != nullptr) {
        CCyclicParameterHistory_Init(me);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CCyclicParameterHistory_Init(CCyclicParameterHistory* me) {
    frameworkTaskInit(&me->ric_task);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kCyclicParameterHistoryHistoryVtbl);
    me->active.store(0);
    me->vuvudFailing.store(0);
    me->itsCircularBuffer = nullptr;
    me->topState = eCyclicHistoryNotStarted;
    me->entriesState = eCyclicEntriesReady;
    me->setState = eCyclicClockStopped;
    me->singleState = eCyclicClockStopped;
    me->setCycleTime = 0;
    me->tickCounter = 0;
    // Zeroing is what makes every slot of both tables free.
    std::memset(me->singleIndexes, 0, sizeof me->singleIndexes);
    std::memset(me->singleSubindexes, 0, sizeof me->singleSubindexes);
    std::memset(me->singlePeriods, 0, sizeof me->singlePeriods);
    std::memset(me->setIndexes, 0, sizeof me->setIndexes);
    std::memset(me->setSubindexes, 0, sizeof me->setSubindexes);
    initMutex(&me->lock);
    initMutex(&me->singleTableLock);
    initMutex(&me->setTableLock);
    me->itsAdapter = OHardware_getAdapter();
    // A path longer than the array is cut, and the result is terminated in either case.
    std::snprintf(me->filePath, sizeof me->filePath, "%s", kCyclicParameterHistoryPath);
    me->formatVersion = kHistoryFormatVersion;
    me->capacity = kCyclicParameterHistoryCapacity;
    me->itsParameterManager = CParameterManager_getInstance();
}

void CCyclicParameterHistory_Cleanup(CCyclicParameterHistory* me) {
    // leaving the top state cancels both clocks' timers
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    // The locks go after the statechart and the task, because dispatch takes them while it
    // samples.
    RiCOSMutex_cleanup(&me->lock);
    RiCOSMutex_cleanup(&me->singleTableLock);
    RiCOSMutex_cleanup(&me->setTableLock);
    // Only the pointers are dropped here; the objects behind them are not destroyed by this
    // function.
    me->itsCircularBuffer = nullptr;
    me->itsAdapter = nullptr;
    me->itsParameterManager = nullptr;
}

void CCyclicParameterHistory_Destroy(CCyclicParameterHistory* me) {
    frameworkDestroy(me, CCyclicParameterHistory_Cleanup);
}

// The statechart starts before the thread, so that the regions have their initial states when the
// thread begins to dispatch. When the statechart does not start, the thread is not started either.
int CCyclicParameterHistory_startBehavior(CCyclicParameterHistory* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

// Hands over the size of one stored entry. addEntry and getItems use the same constant, and the
// three have to agree.
int CCyclicParameterHistory_activate(CCyclicParameterHistory* me) {
    return me == nullptr ? 1 : ops::activate(me, kParameterHistoryEntrySize);
}

int CCyclicParameterHistory_clear(CCyclicParameterHistory* me, int mode) {
    return me == nullptr ? 1 : ops::clear(me, mode);
}

int CCyclicParameterHistory_clearFile(CCyclicParameterHistory* me) { return me == nullptr ? 1 : ops::clearFile(me); }

// Converts the entry to its fixed byte layout, so that what is stored does not depend on how the
// struct is laid out in memory. The bytes are on the stack and valid only during the call to
// addStored.
void CCyclicParameterHistory_addEntry(CCyclicParameterHistory* me, const ParameterHistoryEntry* entry) {
    if (me == nullptr || entry == nullptr) {
        return;
    }
    std::uint8_t stored[kParameterHistoryEntrySize];
    ParameterHistoryEntry_toBytes(entry, stored);
    ops::addStored(me, stored, kParameterHistoryEntrySize);
}

// --- the tables ------------------------------------------------------------------

int CCyclicParameterHistory_addSetParam(CCyclicParameterHistory* me, std::uint16_t index, std::uint8_t subindex) {
    if (me == nullptr || index == 0 || subindex == 0) {
        return eCyclicTableRefused;
    }
    TableLock lock(&me->setTableLock);
    for (int slot = 0; slot < kCyclicSlotCount; ++slot) {
        // Since used slots have no gaps, reaching a free one proves that the pair is not in the
        // table yet. A full table without the pair ends the loop and refuses.
        if (isSetSlotFree(me, slot)) {
            me->setIndexes[slot] = index;
            me->setSubindexes[slot] = subindex;
            return eCyclicTableDone;
        }
        if (me->setIndexes[slot] == index && me->setSubindexes[slot] == subindex) {
            return eCyclicTableUnchanged;
        }
    }
    return eCyclicTableRefused;
}

int CCyclicParameterHistory_removeSetParam(CCyclicParameterHistory* me, std::uint16_t index,
                                           std::uint8_t subindex) {
    if (me == nullptr || index == 0 || subindex == 0) {
        return eCyclicTableRefused;
    }
    TableLock lock(&me->setTableLock);
    for (int slot = 0; slot < kCyclicSlotCount; ++slot) {
        // The used part ends here, so the pair is absent and the call is refused. Only a full
        // table without the pair reaches the unchanged result after the loop.
        if (isSetSlotFree(me, slot)) {
            return eCyclicTableRefused;
        }
        if (me->setIndexes[slot] == index && me->setSubindexes[slot] == subindex) {
            // Closes the gap and keeps the order: with A, B and C in slots 0 to 2, removing B
            // moves C to slot 1 and the zeros behind it to slot 2.
            for (int later = slot; later + 1 < kCyclicSlotCount; ++later) {
                me->setIndexes[later] = me->setIndexes[later + 1];
                me->setSubindexes[later] = me->setSubindexes[later + 1];
            }
            // The shift does not write the last slot. In a full table it would keep a second copy
            // of the last pair, so it is cleared.
            me->setIndexes[kCyclicSlotCount - 1] = 0;
            me->setSubindexes[kCyclicSlotCount - 1] = 0;
            // Emptying the set does not stop its clock; the rounds go on and sample nothing until
            // setCycleTime is called with 0.
            return eCyclicTableDone;
        }
    }
    return eCyclicTableUnchanged;
}

int CCyclicParameterHistory_setCycleTime(CCyclicParameterHistory* me, std::uint32_t milliseconds) {
    if (me == nullptr) {
        return eCyclicTableRefused;
    }
    // The lock covers the value and the event together, so with several callers the events are
    // queued in the order of the changes.
    TableLock lock(&me->setTableLock);
    // Zero is handled before the range check. It stops the clock and leaves the stored cycle time
    // as it was.
    if (milliseconds == 0) {
        queueToSelf(me, evCyclicLogStop_Create());
        return eCyclicTableDone;
    }
    if (!isCycleTimeInRange(milliseconds)) {
        return eCyclicTableRefused;
    }
    me->setCycleTime = milliseconds;
    queueToSelf(me, evCyclicLogStart_Create());
    return eCyclicTableDone;
}

int CCyclicParameterHistory_addSingleParam(CCyclicParameterHistory* me, std::uint16_t index,
                                           std::uint8_t subindex, std::uint32_t milliseconds) {
    if (me == nullptr || index == 0 || subindex == 0 || !isCycleTimeInRange(milliseconds)) {
        return eCyclicTableRefused;
    }
    // Whole ticks, rounded down: with the 100-ms tick, 1250 ms becomes 12 ticks, that is 1200 ms.
    // The comparison below works on ticks, so asking for 1250 ms where 1200 ms is set changes
    // nothing.
    const std::uint32_t period = milliseconds / kCyclicTickMs;
    TableLock lock(&me->singleTableLock);
    for (int slot = 0; slot < kCyclicSlotCount; ++slot) {
        if (isSingleSlotFree(me, slot)) {
            me->singleIndexes[slot] = index;
            me->singleSubindexes[slot] = subindex;
            me->singlePeriods[slot] = period;
            // Filling slot 0 means the table was empty and the tick clock at rest or about to
            // stop, so a start is queued. Later parameters join the running count: a period of 5
            // added at tick 7 is first due at tick 10, if the round lasts that long.
            if (slot == 0) {
                queueToSelf(me, evMsCycleLogStart_Create());
            }
            return eCyclicTableDone;
        }
        if (me->singleIndexes[slot] == index && me->singleSubindexes[slot] == subindex) {
            if (me->singlePeriods[slot] == period) {
                return eCyclicTableUnchanged;
            }
            // The new period replaces the old one in place and is measured against the same
            // running count from the next tick on.
            me->singlePeriods[slot] = period;
            return eCyclicTableDone;
        }
    }
    return eCyclicTableRefused;
}

int CCyclicParameterHistory_removeSingleParam(CCyclicParameterHistory* me, std::uint16_t index,
                                              std::uint8_t subindex) {
    if (me == nullptr || index == 0 || subindex == 0) {
        return eCyclicTableRefused;
    }
    TableLock lock(&me->singleTableLock);
    for (int slot = 0; slot < kCyclicSlotCount; ++slot) {
        if (isSingleSlotFree(me, slot)) {
            return eCyclicTableRefused;
        }
        if (me->singleIndexes[slot] == index && me->singleSubindexes[slot] == subindex) {
            // Index, subindex and period have to move together, or a parameter would be sampled at
            // its neighbour's period.
            for (int later = slot; later + 1 < kCyclicSlotCount; ++later) {
                me->singleIndexes[later] = me->singleIndexes[later + 1];
                me->singleSubindexes[later] = me->singleSubindexes[later + 1];
                me->singlePeriods[later] = me->singlePeriods[later + 1];
            }
            me->singleIndexes[kCyclicSlotCount - 1] = 0;
            me->singleSubindexes[kCyclicSlotCount - 1] = 0;
            me->singlePeriods[kCyclicSlotCount - 1] = 0;
            // After the shift, slot 0 is free only when the last parameter has gone, and the tick
            // clock has nothing left to do. The stop is queued under the table lock, so the start
            // of a following addSingleParam comes behind it.
            if (isSingleSlotFree(me, 0)) {
                queueToSelf(me, evMsCycleLogStop_Create());
            }
            return eCyclicTableDone;
        }
    }
    return eCyclicTableUnchanged;
}

// --- sampling ---------------------------------------------------------------------

void CCyclicParameterHistory_sampleParameter(CCyclicParameterHistory* me, std::uint16_t index,
                                             std::uint8_t subindex, std::uint32_t kind) {
    if (me == nullptr || ops::isSecretParameter(index)) {
        return;
    }
    ParameterHistoryEntry entry{};
    // A value that cannot be read leaves no entry; the round continues with the next parameter.
    if (!ops::readBack(me->itsParameterManager, index, subindex, true, &entry)) {
        return;
    }
    // The time is taken after the read, so the entry carries the moment the value was already
    // there.
    struct timeval now {};
    simClockNow(&now);
    // These fields are filled after the read-back, so they hold whatever it may have written to
    // them.
    entry.kind = kind;
    entry.seconds = static_cast<std::int32_t>(now.tv_sec);
    entry.microseconds = static_cast<std::uint32_t>(now.tv_usec);
    entry.interfaceId = 0;
    entry.accessLevel = 0;
    entry.index = index;
    entry.subindex = subindex;
    // The callers in this class hold a table lock during this call. Queueing leaves the storing to
    // a later dispatch, outside that lock.
    queueToSelf(me, evParameterHistoryEntry_Create(entry));
}

void CCyclicParameterHistory_sampleSet(CCyclicParameterHistory* me) {
    if (me == nullptr) {
        return;
    }
    // Held for the whole round, so that no member changes its slot and is skipped or read twice. A
    // table change from another thread waits until the round is over.
    TableLock lock(&me->setTableLock);
    for (int slot = 0; slot < kCyclicSlotCount && !isSetSlotFree(me, slot); ++slot) {
        CCyclicParameterHistory_sampleParameter(me, me->setIndexes[slot], me->setSubindexes[slot],
                                                eCyclicSetSampleEntry);
    }
}

void CCyclicParameterHistory_sampleSingles(CCyclicParameterHistory* me, std::uint32_t tick) {
    if (me == nullptr) {
        return;
    }
    TableLock lock(&me->singleTableLock);
    for (int slot = 0; slot < kCyclicSlotCount && !isSingleSlotFree(me, slot); ++slot) {
        const std::uint32_t period = me->singlePeriods[slot];
        // The test for 0 comes first because the remainder would otherwise divide by zero. At tick
        // 6, periods of 2 and 3 are due and a period of 4 is not.
        if (period != 0 && tick % period == 0) {
            CCyclicParameterHistory_sampleParameter(me, me->singleIndexes[slot], me->singleSubindexes[slot],
                                                    eSingleCyclicSampleEntry);
        }
    }
}

// --- read-out ----------------------------------------------------------------------

RiCList* CCyclicParameterHistory_getItems(CCyclicParameterHistory* me, int selector) {
    // An unknown selector is refused here, before the shared read-out starts.
    if (me == nullptr || (selector != eCyclicHistoryAll && selector != eCyclicHistorySingles &&
                          selector != eCyclicHistorySetMembers)) {
        return nullptr;
    }
    return ops::getItems(
        me, kParameterHistoryEntrySize,
        [selector](const std::uint8_t* stored) { return cyclicHistorySelects(selector, getBe32(stored)); },
        [](void* copy) { return CParameterLogItem_Create(copy); },
        [](CParameterLogItem* item) { CParameterLogItem_Destroy(item); });
}

void CCyclicParameterHistory_signalVuvudFail(CCyclicParameterHistory* me) {
    if (me != nullptr) {
        ops::signalVuvudFail(me);
    }
}

void CCyclicParameterHistory_unreportVuvudFail(CCyclicParameterHistory* me) {
    if (me != nullptr) {
        ops::unreportVuvudFail(me);
    }
}

CCircularBuffer* CCyclicParameterHistory_getItsCircularBuffer(const CCyclicParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsCircularBuffer;
}

// Only exchanges the pointer; the previous buffer is neither stopped nor freed.
void CCyclicParameterHistory_setItsCircularBuffer(CCyclicParameterHistory* me, CCircularBuffer* buffer) {
    if (me != nullptr) {
        me->itsCircularBuffer = buffer;
    }
}

CAdapter* CCyclicParameterHistory_getItsAdapter(const CCyclicParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsAdapter;
}

void CCyclicParameterHistory_setItsAdapter(CCyclicParameterHistory* me, CAdapter* adapter) {
    if (me != nullptr) {
        me->itsAdapter = adapter;
    }
}

CParameterManager* CCyclicParameterHistory_getItsParameterManager(const CCyclicParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsParameterManager;
}

// Takes no lock, while sampling reads the pointer on the history's thread, so a change belongs
// before startBehavior.
void CCyclicParameterHistory_setItsParameterManager(CCyclicParameterHistory* me, CParameterManager* manager) {
    if (me != nullptr) {
        me->itsParameterManager = manager;
    }
}
