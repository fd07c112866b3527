#include "framework/Framework.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kDefaultQueueLength = 8;
// A queue never blocks its sender; beyond this many waiting events it drops
// and reports, so a runaway sender cannot exhaust the memory.
constexpr std::size_t kQueueHardLimit = 65536;
constexpr long kAdvanceIdleWaitMs = 2000;

struct RiCTimeoutEvent {
    CModelEvent header;
    int timeoutId;
};

struct TimerEntry {
    RiCReactive* destination;
    int timeoutId;
    RiCTimeoutEvent* event;
    std::uint64_t sequence;  // order of arming: among equal due times, the earlier armed fires first
};

// Pending timeouts by due time in ns. Each pending entry carries its own
// place in the index below, so that taking it out (fired or cancelled) costs
// no search; the index holds the entry's place in turn. The circle is closed
// by naming the multimap's iterator before its value type is complete, which
// libstdc++'s node containers allow.
struct PendingTimer;
using PendingTimers = std::multimap<std::uint64_t, PendingTimer>;

// Pending timeouts by destination and id, so that a cancel finds its own in
// logarithmic time instead of walking every pending timeout.
using TimerKey = std::pair<RiCReactive*, int>;
struct TimerKeyLess {
    bool operator()(const TimerKey& a, const TimerKey& b) const {
        if (a.first != b.first) {
            return std::less<RiCReactive*>()(a.first, b.first);
        }
        return a.second < b.second;
    }
};
using TimerIndex = std::multimap<TimerKey, PendingTimers::iterator, TimerKeyLess>;

struct PendingTimer {
    TimerEntry entry;
    TimerIndex::iterator indexed;
};

// A task keeps the timeouts of its statecharts itself: its loop's wait for
// the next event ends at the first due time, and it queues what is due
// before it takes the next event (and a sender queues what is due before its
// event), so a timeout costs the task one wake-up and keeps its place among
// the events sent around its due time.
struct TaskState {
    ~TaskState();
    std::string name;
    std::size_t queueLength = kDefaultQueueLength;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<CModelEvent*> queue;
    bool stopping = false;
    bool running = false;      // a loop dispatches this queue
    bool dispatching = false;
    std::thread thread;
    std::thread::id loopThread;
    unsigned long dropped = 0;
    std::size_t highWater = 0;
    PendingTimers timers;    // under mutex, as the index
    TimerIndex timerIndex;
};

thread_local TaskState* tl_currentTask = nullptr;

void destroyIfOwned(CModelEvent* event) {
    if (event != nullptr && event->deleteAfterDispatch && event->destroy != nullptr) {
        event->destroy(event);
    }
}

void destroyFrameworkEvent(CModelEvent* event) {
    frameworkEventCleanup(event);
    frameworkFree(event);
}

// --- registry of tasks ----------------------------------------------------

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<TaskState>> tasks;
    std::shared_ptr<TaskState> mainState;
    RiCTaskImpl* mainImpl = nullptr;
};

Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

void registerTask(const std::shared_ptr<TaskState>& state) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.tasks.erase(std::remove_if(reg.tasks.begin(), reg.tasks.end(),
                                   [](const std::weak_ptr<TaskState>& w) { return w.expired(); }),
                    reg.tasks.end());
    reg.tasks.push_back(state);
}

}  // namespace

struct RiCTaskImpl {
    std::shared_ptr<TaskState> state;
};

namespace {

RiCTask g_mainTask{nullptr};

std::shared_ptr<TaskState> mainState() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.mainState;
}

std::shared_ptr<TaskState> stateOf(const RiCTask* task) {
    if (task != nullptr && task->impl != nullptr) {
        return task->impl->state;
    }
    return mainState();
}

std::shared_ptr<TaskState> taskOf(const RiCReactive* reactive) {
    return stateOf(reactive == nullptr ? nullptr : reactive->task);
}

// --- clock ----------------------------------------------------------------

struct Clock {
    std::mutex mutex;  // serialises the test clock's switches and advances
    // read without the lock by frameworkNowMs and the task loops
    std::atomic<bool> testClock{false};
    std::atomic<std::uint64_t> testNow{0};
};

Clock& frameworkClock() {
    static Clock* instance = new Clock();
    return *instance;
}

std::uint64_t realNowNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::uint64_t nowNs() {
    const Clock& c = frameworkClock();
    return c.testClock.load() ? c.testNow.load() : realNowNs();
}

// Events queued to running tasks and tasks started, counted under the
// task's lock: a sweep over the tasks that sees every one idle and this
// count unchanged saw them idle at one moment (an event queued to a task
// after its look, or a start after it, would have counted).
std::atomic<std::uint64_t> g_eventsQueued{0};

// Puts an event into a task's queue (task lock held). False when refused:
// the caller destroys it. A control event passes the hard limit.
bool enqueueLocked(TaskState* state, RiCReactive* destination, CModelEvent* event, bool control) {
    if (destination->deleting || state->stopping) {
        return false;
    }
    if (!control && state->queue.size() >= kQueueHardLimit) {
        ++state->dropped;
        frameworkReportError("frameworkSendEvent: Error: queue of task '%s' full, event %d dropped",
                             state->name.c_str(), static_cast<int>(event->id));
        return false;
    }
    event->destination = destination;
    if (state->running) {
        g_eventsQueued.fetch_add(1);
    }
    state->queue.push_back(event);
    state->highWater = std::max(state->highWater, state->queue.size());
    return true;
}

// --- timers ---------------------------------------------------------------

// Adds a pending timeout (task lock held); true when it is now the first due.
bool addTimerLocked(TaskState* state, std::uint64_t due, const TimerEntry& entry) {
    auto it = state->timers.emplace(due, PendingTimer{entry, state->timerIndex.end()});
    it->second.indexed = state->timerIndex.emplace(TimerKey{entry.destination, entry.timeoutId}, it);
    return it == state->timers.begin();
}

// Removes a pending timeout (its event stays with the caller).
void removeTimerLocked(TaskState* state, PendingTimers::iterator it) {
    state->timerIndex.erase(it->second.indexed);
    state->timers.erase(it);
}

// Queues the first pending timeout (task lock held); a refused one is destroyed.
void fireFirstLocked(TaskState* state) {
    auto first = state->timers.begin();
    const TimerEntry entry = first->second.entry;
    removeTimerLocked(state, first);
    if (!enqueueLocked(state, entry.destination, &entry.event->header, false)) {
        destroyIfOwned(&entry.event->header);
    }
}

// Queues, in order of their due time, the task's timeouts due by now on the
// real clock (task lock held). On the test clock only its advance fires.
// Returns the first due time still pending, 0 for none.
std::uint64_t fireDueLocked(TaskState* state) {
    if (state->timers.empty()) {
        return 0;
    }
    if (frameworkClock().testClock.load()) {
        return 0;
    }
    const std::uint64_t now = realNowNs();
    while (!state->timers.empty() && state->timers.begin()->first <= now) {
        fireFirstLocked(state);
    }
    return state->timers.empty() ? 0 : state->timers.begin()->first;
}

// Puts an event into a task's queue behind the timeouts that fell due before
// it came. False when refused: the caller destroys it.
bool enqueue(TaskState* state, RiCReactive* destination, CModelEvent* event, bool control = false) {
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        fireDueLocked(state);
        if (!enqueueLocked(state, destination, event, control)) {
            return false;
        }
    }
    // woken after the unlock, the loop takes the lock at once (the caller
    // holds the task's state)
    state->wake.notify_one();
    return true;
}

// Refuses further events for the reactive and destroys those that wait.
void purgeReactive(RiCReactive* reactive) {
    std::shared_ptr<TaskState> state = taskOf(reactive);
    std::vector<CModelEvent*> removed;
    if (state) {
        std::lock_guard<std::mutex> lock(state->mutex);
        reactive->deleting = 1;
        for (auto it = state->queue.begin(); it != state->queue.end();) {
            if ((*it)->destination == reactive) {
                removed.push_back(*it);
                it = state->queue.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        reactive->deleting = 1;
    }
    for (CModelEvent* event : removed) {
        destroyIfOwned(event);
    }
}

TaskState::~TaskState() {
    for (auto& pending : timers) {
        destroyIfOwned(&pending.second.entry.event->header);
    }
}

// Sets a task thread's timer slack to the least: its waits end at their due
// time, not up to 50 us later.
void wakeOnTime() { prctl(PR_SET_TIMERSLACK, 1UL); }

// --- dispatching ----------------------------------------------------------

void runNullTransitions(RiCReactive* reactive) {
    int taken = 0;
    while (reactive->nullTransitionCount > 0 && !reactive->terminated) {
        if (taken >= kMaxNullTransitionsInRow) {
            frameworkReportError(
                "framework: Warning: %d null transitions in a row, the rest waits for the next event",
                kMaxNullTransitionsInRow);
            break;
        }
        CModelEvent nullEvent{reactive, nullptr, 0, 0, RiC_NULL_EVENT_ID};
        CModelEvent* previous = reactive->currentEvent;
        reactive->currentEvent = &nullEvent;
        int status = reactive->vtbl->dispatchEvent(reactive->owner, RiC_NULL_EVENT_ID);
        reactive->currentEvent = previous;
        ++taken;
        if (status == eventNotConsumed) {
            break;
        }
    }
}

void finishIfTerminated(RiCReactive* reactive) {
    if (!reactive->terminated) {
        return;
    }
    frameworkCancelTimeout(nullptr, RiC_ALL_TIMEOUTS_ID, reactive);
    purgeReactive(reactive);
    if (reactive->statusFlag && reactive->vtbl != nullptr && reactive->vtbl->destroy != nullptr) {
        reactive->vtbl->destroy(reactive->owner);  // the reactive is gone from here on
    }
}

void dispatchQueued(TaskState* state, CModelEvent* event) {
    RiCReactive* reactive = event->destination;
    bool deleting = true;
    if (reactive != nullptr && event->id != RiC_CANCELLED_EVENT_ID) {
        std::lock_guard<std::mutex> lock(state->mutex);
        deleting = reactive->deleting != 0;
    }
    if (deleting || reactive->vtbl == nullptr || reactive->vtbl->dispatchEvent == nullptr) {
        destroyIfOwned(event);
        return;
    }
    if (event->id == RiC_START_BEHAVIOR_EVENT_ID) {
        runNullTransitions(reactive);
    } else {
        CModelEvent* previous = reactive->currentEvent;
        reactive->currentEvent = event;
        reactive->vtbl->dispatchEvent(reactive->owner, event->id);
        runNullTransitions(reactive);
        reactive->currentEvent = previous;
    }
    destroyIfOwned(event);
    finishIfTerminated(reactive);
}

void drain(TaskState* state) {
    std::deque<CModelEvent*> rest;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        rest.swap(state->queue);
        state->dispatching = false;
        state->idle.notify_all();
    }
    for (CModelEvent* event : rest) {
        destroyIfOwned(event);
    }
}

void runTaskLoop(const std::shared_ptr<TaskState>& state) {
    TaskState* previousTask = tl_currentTask;
    tl_currentTask = state.get();
    wakeOnTime();
    for (;;) {
        CModelEvent* event = nullptr;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            bool stopping = false;
            for (;;) {
                if (state->stopping) {
                    stopping = true;
                    break;
                }
                const std::uint64_t nextDue = fireDueLocked(state.get());
                if (!state->queue.empty()) {
                    break;
                }
                if (nextDue == 0) {
                    state->wake.wait(lock);
                } else {
                    state->wake.wait_until(
                        lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nextDue)));
                }
            }
            if (stopping) {
                break;
            }
            event = state->queue.front();
            state->queue.pop_front();
            state->dispatching = true;
        }
        dispatchQueued(state.get(), event);
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->dispatching = false;
            if (state->queue.empty()) {
                state->idle.notify_all();
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
    }
    drain(state.get());
    tl_currentTask = previousTask;
}

bool waitIdle(TaskState* state, long timeoutMs) {
    if (state == tl_currentTask) {
        return false;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    return state->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return (state->queue.empty() && !state->dispatching) || !state->running;
    });
}

std::shared_ptr<TaskState> newTaskState(const char* name, int queueLength) {
    auto state = std::make_shared<TaskState>();
    state->name = (name != nullptr) ? name : "task";
    state->queueLength = queueLength > 0 ? static_cast<std::size_t>(queueLength) : kDefaultQueueLength;
    registerTask(state);
    return state;
}

}  // namespace

// --- events ---------------------------------------------------------------

void frameworkEventInit(CModelEvent* event, std::int16_t id, RiCReactive* destination) {
    if (event == nullptr) {
        return;
    }
    event->destination = destination;
    event->destroy = nullptr;
    event->deleteAfterDispatch = 1;
    event->reserved = 0;
    event->id = id;
}

void frameworkEventCleanup(CModelEvent* event) {
    if (event == nullptr) {
        return;
    }
    event->id = RiC_NULL_EVENT_ID;
    event->destination = nullptr;
}

int frameworkTimeoutId(const CModelEvent* event) {
    if (event == nullptr || event->id != RiC_TIMEOUT_EVENT_ID) {
        return -1;
    }
    return reinterpret_cast<const RiCTimeoutEvent*>(event)->timeoutId;
}

// --- framework life -------------------------------------------------------

int frameworkInit(void) {
    Registry& reg = registry();
    std::shared_ptr<TaskState> fresh;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (reg.mainState && !reg.mainState->stopping) {
            return 1;
        }
    }
    fresh = newTaskState("main", 0);
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.mainState = fresh;
    if (reg.mainImpl == nullptr) {
        reg.mainImpl = new RiCTaskImpl();
    }
    reg.mainImpl->state = fresh;
    g_mainTask.impl = reg.mainImpl;
    return 1;
}

RiCTask* frameworkMainTask(void) {
    if (!mainState()) {
        frameworkInit();
    }
    return &g_mainTask;
}

void frameworkStart(void) {
    std::shared_ptr<TaskState> state = mainState();
    if (!state) {
        frameworkInit();
        state = mainState();
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->running || state->stopping) {
            return;
        }
        state->running = true;
        g_eventsQueued.fetch_add(1);
        state->loopThread = std::this_thread::get_id();
    }
    runTaskLoop(state);
}

int frameworkWaitMainLoop(long timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (std::shared_ptr<TaskState> state = mainState()) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->running) {
                return 1;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void frameworkStop(void) {
    std::shared_ptr<TaskState> state = mainState();
    if (!state) {
        return;
    }
    bool running;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopping = true;
        running = state->running;
        state->wake.notify_all();
    }
    if (!running) {
        drain(state.get());
    }
}

// --- tasks ----------------------------------------------------------------

int frameworkTaskInit(RiCTask* task) { return frameworkTaskInitEx(task, nullptr, 0, 0, 0); }

int frameworkTaskInitEx(RiCTask* task, const char* name, int /*priority*/, int /*stackSize*/,
                        int queueLength) {
    if (task == nullptr) {
        return 0;
    }
    if (task->impl != nullptr) {
        return 1;
    }
    task->impl = new RiCTaskImpl{newTaskState(name, queueLength)};
    return 1;
}

int frameworkTaskStart(RiCTask* task) {
    if (task == nullptr || task->impl == nullptr) {
        return 0;
    }
    std::shared_ptr<TaskState> state = task->impl->state;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->running || state->stopping) {
        return state->running ? 1 : 0;
    }
    state->running = true;
    g_eventsQueued.fetch_add(1);
    state->thread = std::thread([state] {
        {
            std::lock_guard<std::mutex> inner(state->mutex);
            state->loopThread = std::this_thread::get_id();
        }
        runTaskLoop(state);
    });
    std::string shortName = state->name.substr(0, 15);
    pthread_setname_np(state->thread.native_handle(), shortName.c_str());
    return 1;
}

void frameworkTaskCleanup(RiCTask* task) {
    if (task == nullptr || task->impl == nullptr || task == &g_mainTask) {
        return;
    }
    std::shared_ptr<TaskState> state = task->impl->state;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopping = true;
        state->wake.notify_all();
    }
    // The task's own thread reaches its task through task->impl until its
    // current dispatch ends, so the record goes only after the join.
    const bool ownThread = state->thread.joinable() && state->thread.get_id() == std::this_thread::get_id();
    if (ownThread) {
        state->thread.detach();  // the loop ends after the current dispatch
    } else if (state->thread.joinable()) {
        state->thread.join();
    }
    delete task->impl;
    task->impl = nullptr;
    if (!ownThread) {
        drain(state.get());
    }
}

int frameworkIsOwnTask(const RiCTask* task) {
    std::shared_ptr<TaskState> state = stateOf(task);
    return (state && state.get() == tl_currentTask) ? 1 : 0;
}

unsigned long frameworkTaskDroppedEvents(const RiCTask* task) {
    std::shared_ptr<TaskState> state = stateOf(task);
    if (!state) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->dropped;
}

unsigned long frameworkTaskQueueHighWater(const RiCTask* task) {
    std::shared_ptr<TaskState> state = stateOf(task);
    if (!state) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->highWater;
}

// --- reactives ------------------------------------------------------------

int frameworkReactiveInit(RiCReactive* me, void* owner, RiCTask* task, const RiCReactiveVtbl* vtbl) {
    if (me == nullptr) {
        return 0;
    }
    me->owner = owner;
    me->task = task;
    me->vtbl = vtbl;
    me->currentEvent = nullptr;
    me->nullTransitionCount = 0;
    me->behaviorStarted = 0;
    me->terminated = 0;
    me->deleting = 0;
    return 1;
}

void frameworkReactiveCleanup(RiCReactive* me) {
    if (me == nullptr) {
        return;
    }
    // Refuse new events and timeouts first, then cancel what is pending: a
    // dispatch running meanwhile cannot arm a timeout that outlives the object.
    purgeReactive(me);
    frameworkCancelTimeout(nullptr, RiC_ALL_TIMEOUTS_ID, me);
}

void frameworkSetStatusFlag(RiCReactive* me, int flag) {
    if (me != nullptr) {
        me->statusFlag = flag ? 1 : 0;
    }
}

void frameworkSetTerminate(RiCReactive* me) {
    if (me != nullptr) {
        me->terminated = 1;
    }
}

int frameworkStartBehavior(RiCReactive* me) {
    if (me == nullptr || me->vtbl == nullptr || me->behaviorStarted) {
        return 0;
    }
    me->behaviorStarted = 1;
    if (me->vtbl->initialTransition != nullptr) {
        me->vtbl->initialTransition(me->owner);
    }
    if (me->nullTransitionCount > 0) {
        auto* start = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));
        if (start != nullptr) {
            frameworkEventInit(start, RiC_START_BEHAVIOR_EVENT_ID, nullptr);
            start->destroy = destroyFrameworkEvent;
            frameworkSendEvent(me, start, nullptr);
        }
    }
    return 1;
}

int frameworkSendEvent(RiCReactive* destination, CModelEvent* event, void* /*sender*/) {
    if (event == nullptr) {
        return 0;
    }
    std::shared_ptr<TaskState> state = taskOf(destination);
    if (destination == nullptr || !state || !enqueue(state.get(), destination, event)) {
        destroyIfOwned(event);
        return 0;
    }
    return 1;
}

int frameworkSendControlEvent(RiCReactive* destination, CModelEvent* event, void* /*sender*/) {
    if (event == nullptr) {
        return 0;
    }
    std::shared_ptr<TaskState> state = taskOf(destination);
    if (destination == nullptr || !state || !enqueue(state.get(), destination, event, true)) {
        destroyIfOwned(event);
        return 0;
    }
    return 1;
}

int frameworkTakeTrigger(RiCReactive* me, CModelEvent* event) {
    if (me == nullptr || event == nullptr || me->vtbl == nullptr || me->vtbl->dispatchEvent == nullptr) {
        return eventNotConsumed;
    }
    CModelEvent* previous = me->currentEvent;
    me->currentEvent = event;
    int status = me->vtbl->dispatchEvent(me->owner, event->id);
    runNullTransitions(me);
    me->currentEvent = previous;
    return status;
}

CModelEvent* frameworkCurrentEvent(const RiCReactive* me) {
    return me == nullptr ? nullptr : me->currentEvent;
}

int frameworkCurrentTimeoutId(const RiCReactive* me) {
    return frameworkTimeoutId(frameworkCurrentEvent(me));
}

void frameworkNullTransitionPending(RiCReactive* me) {
    if (me != nullptr) {
        ++me->nullTransitionCount;
    }
}

void frameworkNullTransitionTaken(RiCReactive* me) {
    if (me != nullptr && me->nullTransitionCount > 0) {
        --me->nullTransitionCount;
    }
}

// --- timeouts -------------------------------------------------------------

CModelEvent* frameworkScheduleTimeout(RiCTask* /*task*/, long delayMs, int timeoutId,
                                      RiCReactive* destination) {
    if (destination == nullptr) {
        return nullptr;
    }
    std::shared_ptr<TaskState> state = taskOf(destination);
    if (!state) {
        return nullptr;
    }
    auto* event = static_cast<RiCTimeoutEvent*>(frameworkAlloc(sizeof(RiCTimeoutEvent)));
    if (event == nullptr) {
        return nullptr;
    }
    frameworkEventInit(&event->header, RiC_TIMEOUT_EVENT_ID, nullptr);
    event->header.destroy = destroyFrameworkEvent;
    event->timeoutId = timeoutId;
    static std::atomic<std::uint64_t> armed{0};
    const TimerEntry entry{destination, timeoutId, event, armed.fetch_add(1)};
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        // Checked under the task's lock, which a cleanup takes to mark the
        // reactive before it cancels: either the cancel sees this entry or
        // we see the mark.
        if (destination->deleting) {
            lock.unlock();
            destroyFrameworkEvent(&event->header);
            return nullptr;
        }
        if (delayMs <= 0) {
            fireDueLocked(state.get());
            if (!enqueueLocked(state.get(), destination, &event->header, false)) {
                lock.unlock();
                destroyFrameworkEvent(&event->header);
                return nullptr;
            }
        } else {
            const std::uint64_t due = nowNs() + static_cast<std::uint64_t>(delayMs) * 1000000ULL;
            // The task's own thread sets its wait before it sleeps again;
            // another thread wakes it only for a timeout due before its wait ends.
            if (!addTimerLocked(state.get(), due, entry) || state.get() == tl_currentTask) {
                return &event->header;
            }
        }
    }
    state->wake.notify_one();
    return &event->header;
}

void frameworkCancelTimeout(RiCTask* /*task*/, int timeoutId, RiCReactive* destination) {
    if (destination == nullptr) {
        return;
    }
    std::shared_ptr<TaskState> state = taskOf(destination);
    if (!state) {
        return;
    }
    auto matches = [&](int id) { return timeoutId == RiC_ALL_TIMEOUTS_ID || id == timeoutId; };
    // A cancelled first timeout leaves the task's wait as it is: the task
    // wakes then, finds nothing due and waits for the next.
    std::lock_guard<std::mutex> lock(state->mutex);
    TimerIndex& index = state->timerIndex;
    auto from = timeoutId == RiC_ALL_TIMEOUTS_ID
                    ? index.lower_bound(TimerKey{destination, std::numeric_limits<int>::min()})
                    : index.lower_bound(TimerKey{destination, timeoutId});
    auto to = timeoutId == RiC_ALL_TIMEOUTS_ID
                  ? index.upper_bound(TimerKey{destination, std::numeric_limits<int>::max()})
                  : index.upper_bound(TimerKey{destination, timeoutId});
    for (auto at = from; at != to;) {
        destroyIfOwned(&at->second->second.entry.event->header);
        state->timers.erase(at->second);
        at = index.erase(at);
    }
    for (CModelEvent* queued : state->queue) {
        if (queued->destination == destination && queued->id == RiC_TIMEOUT_EVENT_ID &&
            matches(frameworkTimeoutId(queued))) {
            queued->id = RiC_CANCELLED_EVENT_ID;
        }
    }
}

// --- clock ----------------------------------------------------------------

std::uint64_t frameworkNowMs(void) {
    // no lock: the hot paths read the clock per block
    return nowNs() / 1000000ULL;
}

namespace {

std::vector<std::shared_ptr<TaskState>> allTasks() {
    std::vector<std::shared_ptr<TaskState>> states;
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto& weak : reg.tasks) {
        if (auto state = weak.lock()) {
            states.push_back(state);
        }
    }
    return states;
}

}  // namespace

void frameworkUseTestClock(int enable) {
    Clock& c = frameworkClock();
    std::lock_guard<std::mutex> clockLock(c.mutex);
    const bool on = enable != 0;
    if (on == c.testClock.load()) {
        return;
    }
    const std::uint64_t real = realNowNs();
    if (on) {
        c.testNow = real;
        c.testClock = true;
        return;
    }
    // Keep each pending timeout's remaining delay. Every task's lock is held
    // until the real clock is on (no other code holds two), so a timeout set
    // meanwhile is due on the one clock or the other, never mixed.
    const std::uint64_t testNow = c.testNow.load();
    const std::vector<std::shared_ptr<TaskState>> states = allTasks();
    std::vector<std::unique_lock<std::mutex>> locks;
    locks.reserve(states.size());
    for (const std::shared_ptr<TaskState>& state : states) {
        locks.emplace_back(state->mutex);
        std::vector<std::pair<std::uint64_t, TimerEntry>> shifted;
        shifted.reserve(state->timers.size());
        for (auto& item : state->timers) {
            const std::uint64_t remaining = item.first > testNow ? item.first - testNow : 0;
            shifted.emplace_back(real + remaining, item.second.entry);
        }
        state->timers.clear();
        state->timerIndex.clear();
        for (auto& item : shifted) {
            addTimerLocked(state.get(), item.first, item.second);
        }
    }
    c.testClock = false;
    locks.clear();
    for (const std::shared_ptr<TaskState>& state : states) {
        state->wake.notify_one();  // each task sets its wait on the real clock
    }
}

void frameworkTestClockAdvance(long ms) {
    Clock& c = frameworkClock();
    std::lock_guard<std::mutex> clockLock(c.mutex);
    if (!c.testClock.load() || ms < 0) {
        return;
    }
    const std::uint64_t target = c.testNow.load() + static_cast<std::uint64_t>(ms) * 1000000ULL;
    for (;;) {
        // the task whose first timeout is due first; of equal due times the
        // one armed first (a task's own are in that order already)
        std::shared_ptr<TaskState> first;
        std::uint64_t firstDue = 0;
        std::uint64_t firstArmed = 0;
        for (const std::shared_ptr<TaskState>& state : allTasks()) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->timers.empty() || state->timers.begin()->first > target) {
                continue;
            }
            const std::uint64_t due = state->timers.begin()->first;
            const std::uint64_t armed = state->timers.begin()->second.entry.sequence;
            if (!first || due < firstDue || (due == firstDue && armed < firstArmed)) {
                first = state;
                firstDue = due;
                firstArmed = armed;
            }
        }
        if (!first) {
            c.testNow = target;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(first->mutex);
            // cancelled meanwhile, or an earlier one armed: look again
            if (first->timers.empty() || first->timers.begin()->first != firstDue ||
                first->timers.begin()->second.entry.sequence != firstArmed) {
                continue;
            }
            c.testNow = std::max(c.testNow.load(), firstDue);
            fireFirstLocked(first.get());
        }
        first->wake.notify_one();
        waitIdle(first.get(), kAdvanceIdleWaitMs);
    }
}

int frameworkTaskWaitIdle(RiCTask* task, long timeoutMs) {
    std::shared_ptr<TaskState> state = stateOf(task);
    return (state && waitIdle(state.get(), timeoutMs)) ? 1 : 0;
}

int frameworkWaitAllIdle(long timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A task looked at early can get an event from one looked at later,
        // which then ends its dispatch before its own look: only a sweep
        // without any event queued meanwhile shows them idle at once.
        const std::uint64_t queuedBefore = g_eventsQueued.load();
        const std::vector<std::shared_ptr<TaskState>> states = allTasks();
        bool allIdle = true;
        for (auto& state : states) {
            if (state.get() == tl_currentTask) {
                continue;
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->running && (state->dispatching || !state->queue.empty())) {
                allIdle = false;
                break;
            }
        }
        if (allIdle && g_eventsQueued.load() == queuedBefore) {
            return 1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
