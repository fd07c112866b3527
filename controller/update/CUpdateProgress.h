#ifndef C_UPDATE_PROGRESS_H
#define C_UPDATE_PROGRESS_H

// The progress tracker of an update run: counts slaves, updated components,
// total and transferred bytes, measures the download time and rate on the
// board's system clock, and hands every change to one callback. An active
// object: updaters queue evProgressValue events and never wait for the
// callback, which runs in the tracker's own task and is never called with
// the lock held.
//
// Statechart: Idle (2) takes evProgressStart (reset), evProgressStop (start
// timing, to Timing), evProgressValueRunning (add) and evProgressTerminate
// (ends the tracker, which then frees itself); Timing (1) takes
// evProgressValue (add) and evProgressResume (stop timing: callbacks 5 and
// 6, back to Idle). Any other event is dropped, so values queued while Idle
// are lost.

#include <sys/time.h>

#include <cstdint>
#include <mutex>

#include "framework/Framework.h"

// (context, type, value): type as UpdateProgressType (UpdateDefs.h).
typedef void (*UpdateProgressCallback)(void* context, std::int32_t type, std::uint32_t value);

enum UpdateProgressState : std::int32_t { eProgressNone = 0, eProgressTiming = 1, eProgressIdle = 2 };

struct CUpdateProgress {
    RiCReactive ric_reactive;
    RiCTask ric_task;
    std::uint8_t slaves;             // type 1 (wraps at 8 bits)
    std::uint8_t updatedComponents;  // type 2 (wraps at 8 bits)
    std::uint32_t totalBytes;        // type 3
    std::uint32_t doneBytes;         // type 4
    struct timeval startTime;
    struct timeval endTime;
    std::mutex lock;                 // guards the counts, the times and pendingStartResets
    UpdateProgressCallback callbackFunction;
    void* callbackContext;           // not owned
    std::int32_t state;              // UpdateProgressState
    int pendingStartResets;          // evProgressStart events whose reset startRun made already
};

// A new tracker, counts 0, both times now, no callback; null when out of
// memory or without a task. The argument is not used.
CUpdateProgress* CUpdateProgress_Create(int unused);
// Stops the task and frees the tracker. Null does nothing. Not for a tracker
// that evProgressTerminate has ended: that one frees itself.
void CUpdateProgress_Destroy(CUpdateProgress* me);
// Sets the callback; before startBehavior to hear its reset.
void CUpdateProgress_setCallback(CUpdateProgress* me, void* context, UpdateProgressCallback function);
// Takes the initial transition (a reset, callback type 0) and starts the task. 1 started.
int CUpdateProgress_startBehavior(CUpdateProgress* me);

// The start of a run: resets counts and times at once in the caller's
// thread and queues evProgressStart, whose handling then only reports the
// reset (type 0). Totals added right after this call stay. 1 queued.
int CUpdateProgress_startRun(CUpdateProgress* me);
// Queues an event without payload (evProgressStop, evProgressResume,
// evProgressTerminate, evProgressStart) or with one (evProgressValue,
// evProgressValueRunning: type and value). 1 queued.
int CUpdateProgress_send(CUpdateProgress* me, std::int16_t eventId);
int CUpdateProgress_sendValue(CUpdateProgress* me, std::int16_t eventId, std::int32_t type, std::int32_t value);

// Direct counts in the caller's thread under the lock, without a callback.
void CUpdateProgress_addTotalBytes(CUpdateProgress* me, std::uint32_t n);
void CUpdateProgress_addDoneBytes(CUpdateProgress* me, std::uint32_t n);
void CUpdateProgress_addSlaves(CUpdateProgress* me, std::uint8_t n);
void CUpdateProgress_addUpdatedComponents(CUpdateProgress* me, std::uint8_t n);
std::uint32_t CUpdateProgress_getTotalBytes(CUpdateProgress* me);
std::uint32_t CUpdateProgress_getDoneBytes(CUpdateProgress* me);
std::uint8_t CUpdateProgress_getSlaves(CUpdateProgress* me);
std::uint8_t CUpdateProgress_getUpdatedComponents(CUpdateProgress* me);
void CUpdateProgress_setTotalBytes(CUpdateProgress* me, std::uint32_t n);
void CUpdateProgress_setDoneBytes(CUpdateProgress* me, std::uint32_t n);
void CUpdateProgress_setSlaves(CUpdateProgress* me, std::uint8_t n);
void CUpdateProgress_setUpdatedComponents(CUpdateProgress* me, std::uint8_t n);
std::int32_t CUpdateProgress_getState(CUpdateProgress* me);

// Shows one figure of a tracker's callback on the console, as both software
// updaters do: the reset, the slaves, the bytes to download, the time and
// the rate as lines, the transferred bytes in place (backspaces before the
// figure). Updated components show nothing.
void CUpdateProgress_printFigure(std::int32_t type, std::uint32_t value);

// The statechart's actions (in the tracker's task).
void CUpdateProgress_reset(CUpdateProgress* me);
void CUpdateProgress_startTiming(CUpdateProgress* me);
void CUpdateProgress_addValue(CUpdateProgress* me, std::int32_t type, std::int32_t value);
void CUpdateProgress_stopTiming(CUpdateProgress* me);

// Whole seconds from start to end (one less when the end's microseconds
// are below the start's; never negative) and the rate doneBytes/seconds
// (doneBytes itself for 0 seconds).
std::uint32_t updateProgressSeconds(const struct timeval& start, const struct timeval& end);
std::uint32_t updateProgressRate(std::uint32_t doneBytes, std::uint32_t seconds);

#endif
