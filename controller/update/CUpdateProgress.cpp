/*
 * Counts the slaves, components and bytes of an update run, times the download and hands new
 * figures to a callback. Callers either change the counters directly or send events, which
 * progressDispatch handles in the tracker's own task. A run begins with CUpdateProgress_startRun;
 * evProgressStop then starts the timing, and evProgressResume ends it and reports seconds and
 * rate. Counters and times are shared between threads under one lock, which is released before the
 * callback runs.
 */
#include "update/CUpdateProgress.h"

#include <cstdio>
#include <new>

#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "sim/SimClock.h"
#include "update/UpdateDefs.h"

namespace {

constexpr int kProgressQueueLength = 64;
constexpr char kBackspaces[] = "\b\b\b\b\b\b\b\b\b\b";  // over the 10 places of the figure

// Calls out only when function and context are both set. The caller must not hold me->lock,
// because a callback that reads a counter through a getter takes that same lock.
void callback(CUpdateProgress* me, std::int32_t type, std::uint32_t value) {
    if (me->callbackFunction != nullptr && me->callbackContext != nullptr) {
        me->callbackFunction(me->callbackContext, type, value);
    }
}

// The caller holds me->lock, except in CUpdateProgress_Create, where the object is not shared yet.
// Equal start and end times make the elapsed time 0.
void resetLocked(CUpdateProgress* me) {
    simClockNow(&me->startTime);
    me->endTime = me->startTime;
    me->slaves = 0;
    me->updatedComponents = 0;
    me->totalBytes = 0;
    me->doneBytes = 0;
}

// Valid only while a value event is being dispatched, since it reads the event the framework is
// currently handling.
void payloadOf(CUpdateProgress* me, std::int32_t* type, std::int32_t* value) {
    CModelEvent* event = frameworkCurrentEvent(&me->ric_reactive);
    // evProgressValue and evProgressValueRunning carry the same payload
    auto* values = reinterpret_cast<evProgressValue*>(event);
    *type = values->type;
    *value = values->amount;
}

// Idle takes evProgressValueRunning and timing takes evProgressValue, so a sender has to pick the
// event that fits the state: the other one is not consumed and its amount is not counted. Before
// progressInitial and after termination no event is consumed.
int progressDispatch(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CUpdateProgress*>(owner);
    std::int32_t type = 0;
    std::int32_t value = 0;
    if (me->state == eProgressIdle) {
        switch (eventId) {
        case evProgressStart_id: {
            bool already = false;
            {
                std::lock_guard<std::mutex> guard(me->lock);
                // CUpdateProgress_startRun has already cleared the counters for this event.
                // Clearing them again would lose what was added since: 5000 total bytes registered
                // before the event got its turn would fall back to 0. Only the callback is still
                // due, and it runs after the lock is released.
                if (me->pendingStartResets > 0) {
                    --me->pendingStartResets;
                    already = true;
                }
            }
            if (already) {
                callback(me, eProgressReset, 0);
            } else {
                CUpdateProgress_reset(me);
            }
            return eventConsumed;
        }
        case evProgressStop_id:
            CUpdateProgress_startTiming(me);
            me->state = eProgressTiming;
            return eventConsumed;
        case evProgressValueRunning_id:
            payloadOf(me, &type, &value);
            CUpdateProgress_addValue(me, type, value);
            return eventConsumed;
        // Accepted in idle only; a tracker that is timing needs evProgressResume first.
        case evProgressTerminate_id:
            me->state = eProgressNone;
            frameworkSetTerminate(&me->ric_reactive);
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    }
    if (me->state == eProgressTiming) {
        switch (eventId) {
        case evProgressValue_id:
            payloadOf(me, &type, &value);
            CUpdateProgress_addValue(me, type, value);
            return eventConsumed;
        case evProgressResume_id:
            CUpdateProgress_stopTiming(me);
            me->state = eProgressIdle;
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    }
    return eventNotConsumed;
}

void progressInitial(void* owner) {
    auto* me = static_cast<CUpdateProgress*>(owner);
    CUpdateProgress_reset(me);
    me->state = eProgressIdle;
}

void progressCleanup(void* owner) {
    auto* me = static_cast<CUpdateProgress*>(owner);
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
}

// The framework's destroy once the tracker has terminated (in its own task).
void progressFrameworkDestroy(void* owner) {
    progressCleanup(owner);
    frameworkFreeConstructed<CUpdateProgress>(owner);
}

const RiCReactiveVtbl kProgressVtbl =
    frameworkReactiveTable<progressDispatch, progressInitial, progressFrameworkDestroy, progressCleanup, frameworkFreeConstructed<CUpdateProgress>>;

}  // namespace

// Whole seconds, rounded down: from 10.9 s to 13.2 s the difference of 3 loses one because 200000
// is less than 900000 microseconds, giving 2. An end before the start, as after a clock set back,
// gives 0.
std::uint32_t updateProgressSeconds(const struct timeval& start, const struct timeval& end) {
    long long seconds = static_cast<long long>(end.tv_sec) - static_cast<long long>(start.tv_sec);
    if (end.tv_usec < start.tv_usec) {
        --seconds;
    }
    return seconds < 0 ? 0 : static_cast<std::uint32_t>(seconds);
}

// Integer division: 5000 bytes in 3 s give 1666. When the time is 0 whole seconds the byte count
// itself is returned, which avoids a division by zero.
std::uint32_t updateProgressRate(std::uint32_t doneBytes, std::uint32_t seconds) {
    return seconds > 0 ? doneBytes / seconds : doneBytes;
}

CUpdateProgress* CUpdateProgress_Create(int /*unused*/) {
    void* memory = frameworkAlloc(sizeof(CUpdateProgress));
    if (memory == nullptr) {
        return nullptr;
    }
    // Placement new constructs the lock in the framework memory. From here on a failure undoes the
    // steps already taken, in reverse order.
    auto* me = new (memory) CUpdateProgress();
    if (frameworkTaskInitEx(&me->ric_task, "UpdateProgress", 0, 0, kProgressQueueLength) != 1) {
        frameworkFreeConstructed<CUpdateProgress>(me);
        return nullptr;
    }
    if (frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kProgressVtbl) != 1) {
        frameworkTaskCleanup(&me->ric_task);
        frameworkFreeConstructed<CUpdateProgress>(me);
        return nullptr;
    }
    // Once terminated the framework destroys the tracker.
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    resetLocked(me);
    me->callbackFunction = nullptr;
    me->callbackContext = nullptr;
    me->state = eProgressNone;
    me->pendingStartResets = 0;
    return me;
}

// Not for a tracker that was ended with evProgressTerminate: the framework destroys that one
// itself, and a second destroy would free it twice.
void CUpdateProgress_Destroy(CUpdateProgress* me) {
    if (me == nullptr) {
        return;
    }
    progressCleanup(me);
    frameworkFreeConstructed<CUpdateProgress>(me);
}

void CUpdateProgress_setCallback(CUpdateProgress* me, void* context, UpdateProgressCallback function) {
    me->callbackContext = context;
    me->callbackFunction = function;
}

int CUpdateProgress_startBehavior(CUpdateProgress* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// Resets the counters in the caller's thread, so bytes can be added as soon as this returns,
// without waiting for the tracker's task. pendingStartResets is raised before the event is sent,
// because the task may handle the event at once.
int CUpdateProgress_startRun(CUpdateProgress* me) {
    {
        std::lock_guard<std::mutex> guard(me->lock);
        resetLocked(me);
        ++me->pendingStartResets;
    }
    if (CUpdateProgress_send(me, evProgressStart_id) == 1) {
        return 1;
    }
    // No event will come to use up the count, so it is taken back; left in place, it would make a
    // later start event skip its reset. The counters stay cleared.
    std::lock_guard<std::mutex> guard(me->lock);
    --me->pendingStartResets;
    return 0;
}

int CUpdateProgress_send(CUpdateProgress* me, std::int16_t eventId) {
    CModelEvent* event = nullptr;
    switch (eventId) {
    case evProgressTerminate_id:
        event = &evProgressTerminate_Create()->ric_event;
        break;
    case evProgressStart_id:
        event = &evProgressStart_Create()->ric_event;
        break;
    case evProgressStop_id:
        event = &evProgressStop_Create()->ric_event;
        break;
    case evProgressResume_id:
        event = &evProgressResume_Create()->ric_event;
        break;
    default:
        return 0;
    }
    return frameworkSendControlEvent(&me->ric_reactive, event, nullptr) != 0 ? 1 : 0;
}

int CUpdateProgress_sendValue(CUpdateProgress* me, std::int16_t eventId, std::int32_t type, std::int32_t value) {
    CModelEvent* event = nullptr;
    if (eventId == evProgressValue_id) {
        evProgressValue* created = evProgressValue_Create(type, value);
        event = created != nullptr ? &created->ric_event : nullptr;
    } else if (eventId == evProgressValueRunning_id) {
        evProgressValueRunning* created = evProgressValueRunning_Create(type, value);
        event = created != nullptr ? &created->ric_event : nullptr;
    } else {
        return 0;
    }
    return frameworkSendEvent(&me->ric_reactive, event, nullptr) != 0 ? 1 : 0;
}

void CUpdateProgress_addTotalBytes(CUpdateProgress* me, std::uint32_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->totalBytes += n;
}

void CUpdateProgress_addDoneBytes(CUpdateProgress* me, std::uint32_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->doneBytes += n;
}

// The count is kept in 8 bits and wraps: 250 plus 10 gives 4.
void CUpdateProgress_addSlaves(CUpdateProgress* me, std::uint8_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->slaves = static_cast<std::uint8_t>(me->slaves + n);
}

void CUpdateProgress_addUpdatedComponents(CUpdateProgress* me, std::uint8_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->updatedComponents = static_cast<std::uint8_t>(me->updatedComponents + n);
}

std::uint32_t CUpdateProgress_getTotalBytes(CUpdateProgress* me) {
    std::lock_guard<std::mutex> guard(me->lock);
    return me->totalBytes;
}

std::uint32_t CUpdateProgress_getDoneBytes(CUpdateProgress* me) {
    std::lock_guard<std::mutex> guard(me->lock);
    return me->doneBytes;
}

std::uint8_t CUpdateProgress_getSlaves(CUpdateProgress* me) {
    std::lock_guard<std::mutex> guard(me->lock);
    return me->slaves;
}

std::uint8_t CUpdateProgress_getUpdatedComponents(CUpdateProgress* me) {
    std::lock_guard<std::mutex> guard(me->lock);
    return me->updatedComponents;
}

void CUpdateProgress_setTotalBytes(CUpdateProgress* me, std::uint32_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->totalBytes = n;
}

void CUpdateProgress_setDoneBytes(CUpdateProgress* me, std::uint32_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->doneBytes = n;
}

void CUpdateProgress_setSlaves(CUpdateProgress* me, std::uint8_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->slaves = n;
}

void CUpdateProgress_setUpdatedComponents(CUpdateProgress* me, std::uint8_t n) {
    std::lock_guard<std::mutex> guard(me->lock);
    me->updatedComponents = n;
}

std::int32_t CUpdateProgress_getState(CUpdateProgress* me) { return me->state; }

void CUpdateProgress_reset(CUpdateProgress* me) {
    {
        std::lock_guard<std::mutex> guard(me->lock);
        resetLocked(me);
    }
    callback(me, eProgressReset, 0);
}

void CUpdateProgress_startTiming(CUpdateProgress* me) {
    std::lock_guard<std::mutex> guard(me->lock);
    simClockNow(&me->startTime);
    me->endTime = me->startTime;
}

// Reports the new sum, not the amount: 300 done bytes after 200 report 500. A negative value
// becomes a large unsigned number whose addition wraps, so -5 turns 100 total bytes into 95. An
// unknown type returns without a callback.
void CUpdateProgress_addValue(CUpdateProgress* me, std::int32_t type, std::int32_t value) {
    std::uint32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(me->lock);
        const auto amount = static_cast<std::uint32_t>(value);
        switch (type) {
        case eProgressSlaves:
            me->slaves = static_cast<std::uint8_t>(me->slaves + amount);
            count = me->slaves;
            break;
        case eProgressUpdatedComponents:
            me->updatedComponents = static_cast<std::uint8_t>(me->updatedComponents + amount);
            count = me->updatedComponents;
            break;
        case eProgressTotalBytes:
            me->totalBytes += amount;
            count = me->totalBytes;
            break;
        case eProgressDoneBytes:
            me->doneBytes += amount;
            count = me->doneBytes;
            break;
        default:
            return;
        }
    }
    callback(me, type, count);
}

void CUpdateProgress_stopTiming(CUpdateProgress* me) {
    struct timeval start {};
    struct timeval end {};
    std::uint32_t done = 0;
    {
        // Copies taken under the lock let the calculation and both callbacks run without it.
        std::lock_guard<std::mutex> guard(me->lock);
        simClockNow(&me->endTime);
        start = me->startTime;
        end = me->endTime;
        done = me->doneBytes;
    }
    const std::uint32_t seconds = updateProgressSeconds(start, end);
    callback(me, eProgressSeconds, seconds);
    callback(me, eProgressRate, updateProgressRate(done, seconds));
}

void CUpdateProgress_printFigure(std::int32_t type, std::uint32_t value) {
    const unsigned long figure = value;
    switch (type) {
    case eProgressReset:
        std::printf("Update the System\n");
        break;
    case eProgressSlaves:
        std::printf("%10lu slave(s) to update\n", figure);
        break;
    case eProgressTotalBytes:
        std::printf("%10lu byte(s) to download\n", figure);
        break;
    case eProgressDoneBytes:
        // No line end here: the ten backspaces go back over the previous figure, which is
        // overwritten in place. Ten places hold the largest 32-bit value, 4294967295.
        std::printf("%s%10lu", kBackspaces, figure);
        break;
    case eProgressSeconds:
        std::printf("%10lu second(s) download time\n", figure);
        break;
    case eProgressRate:
        std::printf("%10lu byte(s) per second\n", figure);
        break;
    default:
        return;  // updated components: nothing to show
    }
    // The byte figure ends without a line end, so line-buffered output would hold it back without
    // the flush.
    std::fflush(stdout);
}
