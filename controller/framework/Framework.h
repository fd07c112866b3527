#ifndef FRAMEWORK_H
#define FRAMEWORK_H

// The modelling framework layer: active objects (a thread and an event queue
// each), reactive statecharts bound to a task, event sending, timeouts in
// milliseconds, null (completion) transitions, and the main task's loop.

#include <cstdint>

#include "framework/FrameworkList.h"
#include "framework/FrameworkMap.h"
#include "framework/FrameworkMemory.h"
#include "framework/ModelEvent.h"
#include "framework/RiCOS.h"

struct RiCTaskImpl;

// Task of an active object; lives inside its owner's record.
struct RiCTask {
    RiCTaskImpl* impl;
};

// Result of a statechart's dispatch operation.
enum RiCTakeEventStatus { eventNotConsumed = 0, eventConsumed = 1 };

// Operation table that a class gives the framework for its statechart, in the
// framework's order: dispatch (returns RiCTakeEventStatus), initial
// transition, Destroy, Cleanup and the release of its memory.
struct RiCReactiveVtbl {
    int (*dispatchEvent)(void* owner, std::int16_t eventId);
    void (*initialTransition)(void* owner);
    void (*destroy)(void* owner);
    void (*cleanup)(void* owner);
    void (*freeMemory)(void* owner);
};

// Reactive part of an object; lives inside its owner's record.
struct RiCReactive {
    void* owner;
    RiCTask* task;                  // null: the framework's main task
    const RiCReactiveVtbl* vtbl;
    CModelEvent* currentEvent;      // set only while an event is dispatched
    int nullTransitionCount;
    std::uint8_t behaviorStarted;
    std::uint8_t terminated;
    std::uint8_t statusFlag;        // 1: destroy the owner once terminated
    std::uint8_t deleting;          // no more events are accepted
};

// --- framework life -------------------------------------------------------

// Creates the main task (once; again after frameworkStop). 1 ok.
int frameworkInit(void);
// The main task; reactives bound to a null task run on it.
RiCTask* frameworkMainTask(void);
// Runs the main task's event loop in the caller's thread until frameworkStop.
void frameworkStart(void);
// Waits until the main task's loop runs (frameworkStart called in another
// thread). 1 running, 0 when the time ran out first.
int frameworkWaitMainLoop(long timeoutMs);
// Ends the main task's loop; queued events of the main task are destroyed.
void frameworkStop(void);

// --- tasks ----------------------------------------------------------------

// Makes a record an active object: an event queue of 8 messages and a thread
// to come. 1 ok, 0 failed.
int frameworkTaskInit(RiCTask* task);
// As frameworkTaskInit with a thread name, a priority (not applied on this
// host), a stack size in bytes (0: default) and a queue length (0: 8).
int frameworkTaskInitEx(RiCTask* task, const char* name, int priority, int stackSize,
                        int queueLength);
// Starts the task's thread, which dispatches its queue. 1 ok.
int frameworkTaskStart(RiCTask* task);
// Stops the task: pending events are destroyed; joins the thread unless
// called from that thread, in which case it ends after the current dispatch.
void frameworkTaskCleanup(RiCTask* task);
// 1 when the caller runs on the task's thread.
int frameworkIsOwnTask(const RiCTask* task);
// Events dropped by this task's queue because it ran over its hard limit.
unsigned long frameworkTaskDroppedEvents(const RiCTask* task);
// Highest number of events that waited in the task's queue at one time.
unsigned long frameworkTaskQueueHighWater(const RiCTask* task);

// --- reactives ------------------------------------------------------------

// Binds a statechart to a task (null: the main task). 1 ok.
int frameworkReactiveInit(RiCReactive* me, void* owner, RiCTask* task, const RiCReactiveVtbl* vtbl);
// Unbinds the statechart: refuses further events, cancels its timeouts and
// destroys its queued events. It does not wait for a dispatch to it that is
// under way: call it on the statechart's own task, or from another thread
// once that task is stopped or idle, before the statechart's memory goes.
void frameworkReactiveCleanup(RiCReactive* me);
// 1: the framework destroys the owner (vtbl destroy) once the statechart terminated.
void frameworkSetStatusFlag(RiCReactive* me, int flag);
// Marks the statechart terminated; takes effect after the current dispatch.
void frameworkSetTerminate(RiCReactive* me);
// Takes the default transition in the caller's thread; pending completion
// transitions run afterwards on the object's own task. 1 started; 0 when
// started before, null or without an operation table.
int frameworkStartBehavior(RiCReactive* me);
// Queues the event to the destination's task. 0 (and the event destroyed)
// when the event or destination is null or the destination is being deleted.
// Never blocks; a queue over its hard limit drops the event and reports it.
int frameworkSendEvent(RiCReactive* destination, CModelEvent* event, void* sender);
// As frameworkSendEvent for an event that ends or steers its destination
// (a connection's close): never refused for a full queue, only when the
// destination is null or being deleted. For events an object gets a bounded
// number of times, never for data.
int frameworkSendControlEvent(RiCReactive* destination, CModelEvent* event, void* sender);
// Dispatches an event at once in the caller's thread (class-local events).
// The event is not destroyed. Returns RiCTakeEventStatus.
int frameworkTakeTrigger(RiCReactive* me, CModelEvent* event);
// The event being dispatched, or null.
CModelEvent* frameworkCurrentEvent(const RiCReactive* me);
// The timeout id of the event being dispatched; -1 when it is no timeout.
int frameworkCurrentTimeoutId(const RiCReactive* me);
// Counts a pending completion transition up (state entered) and down (left).
void frameworkNullTransitionPending(RiCReactive* me);
void frameworkNullTransitionTaken(RiCReactive* me);

// Null transitions allowed in a row after one event.
constexpr int kMaxNullTransitionsInRow = 100;

// --- timeouts -------------------------------------------------------------

// After delayMs milliseconds the destination gets an event with id -2 that
// carries timeoutId. Returns the pending timeout event, null on failure.
CModelEvent* frameworkScheduleTimeout(RiCTask* task, long delayMs, int timeoutId,
                                      RiCReactive* destination);
// Cancels the destination's timeouts with this id (RiC_ALL_TIMEOUTS_ID: all),
// also when already queued.
void frameworkCancelTimeout(RiCTask* task, int timeoutId, RiCReactive* destination);

// --- clock ----------------------------------------------------------------

// The framework's monotonic time in milliseconds (the test clock when on).
std::uint64_t frameworkNowMs(void);
// Test aid: 1 switches to a manual clock that only frameworkTestClockAdvance
// moves; 0 back to the real clock. Pending timeouts keep their remaining delay.
void frameworkUseTestClock(int enable);
// Moves the manual clock forward, firing due timeouts one by one in order of
// their due time; after each, waits (bounded) until its task is idle.
void frameworkTestClockAdvance(long ms);
// Waits until the task has no queued event and dispatches nothing. 1 idle.
int frameworkTaskWaitIdle(RiCTask* task, long timeoutMs);
// Waits until every task is idle at once. 1 idle. A task whose loop has not
// started yet counts as idle: a test that starts the main loop in a thread
// of its own waits for it first (frameworkWaitMainLoop).
int frameworkWaitAllIdle(long timeoutMs);

#endif
