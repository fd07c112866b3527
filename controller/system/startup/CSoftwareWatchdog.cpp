/*
 * Runs the statechart that keeps a hardware watchdog device triggered while a set of registered
 * clients stay in time, and lets the device expire once one of them does not. The start registers
 * at the device; from then on the statechart cycles between checking and a 500 ms wait, writing a
 * trigger on each healthy pass. Client operations may come from other threads and meet the
 * statechart in the state guarded by the mutex: the client map and its count, the time-out and
 * reset flags, and the device descriptor during a trigger or a deactivation. A client's time-out
 * merely sets a flag, which the next check turns into an alarm, a grace period and the shutdown. A
 * controlled reset and a deactivation set their flags first and then queue an event, so their
 * effect on other callers does not wait for the watchdog's task.
 */
#include "system/startup/CSoftwareWatchdog.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "adapter/CAdapter.h"
#include "framework/FrameworkActiveObject.h"
#include "system/errors/CErrorHandler.h"
#include "system/startup/CWatchdogClient.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "system/startup/SoftwareWatchdogPlatform.h"
#include "base/DeveloperOutput.h"

namespace {

// takeTimeout accepts a timer id only together with the one state that waits for it, so a new
// timer needs both its own id here and a matching state there.
constexpr int kRetryTimerId = 1;
constexpr int kDelayTimerId = 2;
constexpr int kTriggerTimerId = 3;

const char kTriggerFailed[] = "\n CSoftwareWatchdog: statechart ERROR [error to write, watchdog trigger] ";
const char kDelayTriggerFailed[] = "\n CSoftwareWatchdog: statechart ERROR [error to write, watchdog delay trigger] ";
// ctrl_platform's one text for every failed trigger (printed as it stands).
const char kPlatformTriggerFailed[] = "\n\n CSoftwareWatchdog: statechart ERROR [error to write watchdog trigger] \n";

// The behaviour selected at start: 0 ctrl_generator's, 1 ctrl_platform's.
std::atomic<int> gPlatformVariant{0};

// Read anew at every branch rather than copied at creation, so a change while the watchdog runs
// would mix the two behaviours within one sequence.
bool platform() { return gPlatformVariant.load() != 0; }

// A text as it stands, with no line feed added.
void softwareWatchdogPrintText(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Holds the watchdog's mutex for the length of a scope, so the early returns in the client
// operations release it too. Copying is deleted because a copy would unlock the same mutex a
// second time.
struct MonitorsLock {
    explicit MonitorsLock(CSoftwareWatchdog* watchdog) : me(watchdog) { frameworkMutexLock(&me->mutex); }
    ~MonitorsLock() { frameworkMutexUnlock(&me->mutex); }
    MonitorsLock(const MonitorsLock&) = delete;
    MonitorsLock& operator=(const MonitorsLock&) = delete;
    CSoftwareWatchdog* me;
};

// One line on standard output.
void printLine(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Both limits are included: 1000 and 100000 pass, 999 and 100001 do not.
bool timeoutInRange(std::uint32_t timeoutMs) {
    return timeoutMs >= kSoftwareWatchdogMinTimeoutMs && timeoutMs <= kSoftwareWatchdogMaxTimeoutMs;
}

// Id 0 is refused, so a variable still at 0 cannot name a client.
bool idInRange(std::uint32_t id) { return id >= 1 && id <= kSoftwareWatchdogMaxMonitors; }

// Gives null for an id that is not in the map; the search for a free id and findClientLocked both
// build on that. The caller holds the mutex, because other threads add and remove entries.
CWatchdogClient* clientOf(CSoftwareWatchdog* me, std::uint32_t id) {
    return static_cast<CWatchdogClient*>(frameworkMapLookUp(&me->monitors, static_cast<int>(id)));
}

// Fetches the process's adapter on first need and keeps it in the link, so an adapter set before
// the start takes precedence and later calls use the same one.
CAdapter* adapterOf(CSoftwareWatchdog* me) {
    if (me->itsCAdapter == nullptr) {
        me->itsCAdapter = OHardware_getAdapter();
    }
    return me->itsCAdapter;
}

// Value and source stay 0. The withdrawal in registerAtDevice passes the same class, number and
// zeros, so the two must be changed together.
void reportWarning(CSoftwareWatchdog* me, std::uint32_t number) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, number, 0, 0);
}

// A trigger of the watchdog's own client that the device refused.
void reportTriggerFailed(CSoftwareWatchdog* me, const char* failureMessage) {
    if (platform()) {
        softwareWatchdogPrintText(kPlatformTriggerFailed);
    } else {
        printLine(failureMessage);
    }
    reportWarning(me, kErrorWatchdogTriggerFailed);
}

// One trigger of the watchdog's own client at the device's descriptor.
void triggerAtDevice(CSoftwareWatchdog* me, AdapterFd fd, const char* failureMessage) {
    // The object's address identifies the client at the device, and a count of 0 makes the write a
    // trigger. The registration passes the time-out as the count instead, and the cleanup passes
    // -1 to withdraw. The descriptor is a parameter because the registration triggers before it
    // has stored the descriptor in the object.
    if (CAdapter_write(adapterOf(me), fd, me, 0) == -1) {
        reportTriggerFailed(me, failureMessage);
    }
}

// Triggers the watchdog's own client at the device (only while it holds an fd).
// Under the mutex, so that a deactivation never meets a trigger half-way.
void writeTrigger(CSoftwareWatchdog* me, const char* failureMessage) {
    // The result is carried out of the locked scope so that the printing and the call into the
    // error handler happen without the mutex, and client operations on other threads are not held
    // up by them.
    bool failed = false;
    {
        MonitorsLock lock(me);
        // After a deactivation the descriptor is -1, so a trigger step still under way in the
        // statechart ends here quietly, without a write and without a warning.
        if (me->watchdogFd < 0) {
            return;
        }
        failed = CAdapter_write(adapterOf(me), me->watchdogFd, me, 0) == -1;
    }
    if (failed) {
        reportTriggerFailed(me, failureMessage);
    }
}

// Registration with the watchdog device (entry of registering).
void registerAtDevice(CSoftwareWatchdog* me) {
    // The outcome is handed on through `running`: the caller enters the registering state either
    // way, and its completion goes to checking when `running` is set, otherwise to the retry wait.
    // The descriptor stays in a local variable until the registration write has succeeded, so a
    // half-finished attempt does not leave a usable descriptor in the object.
    CAdapter* adapter = adapterOf(me);
    AdapterFd fd = CAdapter_open(adapter, kHwWatchdog, "", nullptr, me);
    if (fd < 0) {
        std::printf(platform()
                        ? "\n\n CSoftwareWatchdog: statechart ERROR [error to open, watchdog not registered, fd=%ld] \n\n"
                        : "\n CSoftwareWatchdog: statechart ERROR [error to open, watchdog not registered, fd=%ld] \n",
                    static_cast<long>(fd));
        std::fflush(stdout);
        reportWarning(me, kErrorWatchdogNotRegistered);
        // Remembers across attempts that the warning stands. Failed attempts report it again,
        // while the first success withdraws it once and clears the flag.
        me->registrationErrorReported = 1;
        return;
    }
    if (CAdapter_write(adapter, fd, me, kSoftwareWatchdogDeviceTimeoutMs) == -1) {
        if (platform()) {
            softwareWatchdogPrintText("\n\n CSoftwareWatchdog: statechart ERROR [error to write, watchdog not registered] \n");
        } else {
            printLine("\n CSoftwareWatchdog: statechart ERROR [error to write, watchdog not registered] ");
        }
        me->watchdogFd = -1;  // the device file stays open: the next open takes it again
        reportWarning(me, kErrorWatchdogNotRegistered);
        me->registrationErrorReported = 1;
        return;
    }
    // The new client is triggered at once, as part of the registration: at
    // the device a client never triggered expires one time-out after its
    // registration, a triggered one two time-outs after its trigger; and the
    // watchdog's own task, which triggers it from here on, may be late to
    // run at a start on a busy host.
    triggerAtDevice(me, fd, kTriggerFailed);
    developerPrint("%s\n", "\n\n CSoftwareWatchdog: statechart [watchdog registered to adapter -> monitor system] \n");
    // The descriptor is stored before `running` is set, because `running` is what opens addMonitor
    // and the controlled reset to other threads.
    me->watchdogFd = fd;
    me->running = 1;
    if (me->registrationErrorReported) {
        CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassWarning, kErrorWatchdogNotRegistered, 0,
                                    0);
        me->registrationErrorReported = 0;
    }
}

void startTimer(CSoftwareWatchdog* me, int timerId, long delayMs) {
    frameworkScheduleTimeout(&me->ric_task, delayMs, timerId, &me->ric_reactive);
}

// Sets the state; states left by a completion transition count one pending.
void enterState(CSoftwareWatchdog* me, SoftwareWatchdogState state) {
    // The states listed here are left by a null event instead of a timer. The count raised here
    // must be lowered by exactly one frameworkNullTransitionTaken when the state is left, be it by
    // takeCompletion or by an event that gets in first. A new state without a timer or event of
    // its own to leave it has to join this list.
    me->rootState = state;
    if (state == eSoftwareWatchdogRegistering || state == eSoftwareWatchdogChecking ||
        state == eSoftwareWatchdogClientTimedOut || state == eSoftwareWatchdogShutdownPending) {
        frameworkNullTransitionPending(&me->ric_reactive);
    }
}

void enterShutdownPending(CSoftwareWatchdog* me) {
    // Triggering before the power-fail signal gives the device a fresh interval to cover the time
    // the signal takes. The second trigger, in the default behaviour, restarts that interval after
    // the signal has returned. A triggered client expires after two time-outs, so the board has
    // about 2 x 1000 ms left from the last successful trigger.
    writeTrigger(me, kDelayTriggerFailed);
    CSystemStartup_signalVuvudFail(CSystemStartup_getInstance());
    if (!platform()) {
        writeTrigger(me, kDelayTriggerFailed);
    }
    enterState(me, eSoftwareWatchdogShutdownPending);
}

void enterClientTimedOut(CSoftwareWatchdog* me) {
    {
        // Takes a copy under the mutex, since another client may time out meanwhile and overwrite
        // timedOutId; the printed text and the alarm then name the same client. The scope ends
        // before writeTrigger, which takes the mutex itself.
        MonitorsLock lock(me);
        me->causingId = me->timedOutId;
    }
    std::printf("\n\n CSoftwareWatchdog: statechart [timeout  -> caused by id %lu] \n\n",
                static_cast<unsigned long>(me->causingId));
    std::fflush(stdout);
    writeTrigger(me, kDelayTriggerFailed);
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorWatchdogClientTimeout, 0,
                              me->causingId);
    if (!platform()) {
        writeTrigger(me, kDelayTriggerFailed);
    }
    enterState(me, eSoftwareWatchdogClientTimedOut);
}

void enterDelaying(CSoftwareWatchdog* me) {
    // First step of the grace period. delayCount is not reset here, as the statechart has no way
    // back into this state once it has left it.
    writeTrigger(me, kDelayTriggerFailed);
    startTimer(me, kDelayTimerId, me->triggerPeriodMs);
    enterState(me, eSoftwareWatchdogDelayWait);
}

// The completion transitions.
int takeCompletion(CSoftwareWatchdog* me) {
    // Each case lowers the pending count of the state it leaves before it enters the next one,
    // which may raise the count again. A null event in a state that waits for a timer falls to the
    // default and is not consumed.
    switch (me->rootState.load()) {
    case eSoftwareWatchdogRegistering:
        frameworkNullTransitionTaken(&me->ric_reactive);
        // A failed registration leads to a wait of 1000 ms, after which takeTimeout registers
        // again and comes back through this same state. The number of attempts has no limit.
        if (me->running) {
            enterState(me, eSoftwareWatchdogChecking);
        } else {
            startTimer(me, kRetryTimerId, kSoftwareWatchdogRetryMs);
            enterState(me, eSoftwareWatchdogRetryWait);
        }
        return eventConsumed;
    case eSoftwareWatchdogChecking: {
        frameworkNullTransitionTaken(&me->ric_reactive);
        bool timedOut;
        {
            // The flag is polled here instead of being sent as an event, so a client's time-out
            // can wait for up to one trigger period of 500 ms before it is handled. The copy lets
            // the mutex go before writeTrigger takes it.
            MonitorsLock lock(me);
            timedOut = me->clientTimedOut != 0;
        }
        if (timedOut) {
            enterClientTimedOut(me);
        } else {
            // The period of 500 ms is half the device's time-out of 1000 ms, which leaves room for
            // a late pass. Raising triggerPeriodMs uses up that margin, and it lengthens the grace
            // period as well.
            writeTrigger(me, kTriggerFailed);
            startTimer(me, kTriggerTimerId, me->triggerPeriodMs);
            enterState(me, eSoftwareWatchdogTriggerWait);
        }
        return eventConsumed;
    }
    // The alarm is already out when this runs; the grace period follows as a step of its own.
    case eSoftwareWatchdogClientTimedOut:
        frameworkNullTransitionTaken(&me->ric_reactive);
        enterDelaying(me);
        return eventConsumed;
    case eSoftwareWatchdogShutdownPending:
        frameworkNullTransitionTaken(&me->ric_reactive);
        if (platform()) {
            softwareWatchdogPrintText("\n\n --- *** --- CSoftwareWatchdog: statechart [shutdown] --- *** --- \n");
        } else {
            printLine("\n\n CSoftwareWatchdog: statechart [shutdown] \n");
        }
        // No timer is started and no trigger written from here on, which is what lets the device
        // expire. A stroke event is still consumed in this state but changes nothing about the
        // shutdown.
        enterState(me, eSoftwareWatchdogShutdown);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

int takeTimeout(CSoftwareWatchdog* me) {
    // Timer id and state must agree. A time-out that was queued before its state was left finds
    // another state here and is not consumed, so it cannot drive the statechart a second time.
    const int timerId = frameworkCurrentTimeoutId(&me->ric_reactive);
    const int state = me->rootState.load();
    if (timerId == kRetryTimerId && state == eSoftwareWatchdogRetryWait) {
        // The retry runs on the watchdog's own task, unlike the first attempt, which runs in the
        // thread that starts the watchdog. The registering state is entered after the attempt so
        // that its completion sees the new value of `running`.
        registerAtDevice(me);
        enterState(me, eSoftwareWatchdogRegistering);
        return eventConsumed;
    }
    if (timerId == kTriggerTimerId && state == eSoftwareWatchdogTriggerWait) {
        enterState(me, eSoftwareWatchdogChecking);
        return eventConsumed;
    }
    if (timerId == kDelayTimerId && state == eSoftwareWatchdogDelayWait) {
        // With maxDelayCount 10 and a period of 500 ms, entering the grace period triggers at 0 ms
        // and the steps here trigger at 500, 1000 and so on up to 5000 ms, taking delayCount from
        // 0 to 10. The time-out at 5500 ms finds 10 < 10 false and begins the shutdown, hence 11
        // periods in total.
        if (me->delayCount < me->maxDelayCount) {
            ++me->delayCount;
            writeTrigger(me, kDelayTriggerFailed);
            startTimer(me, kDelayTimerId, me->triggerPeriodMs);
        } else {
            enterShutdownPending(me);
        }
        return eventConsumed;
    }
    return eventNotConsumed;
}

// Relies on the numeric order of the states: checking (3) to shutdown (8) count as monitoring,
// while registering, the retry wait and deactivated (9) lie outside. A state inserted into the
// enum has to respect this, and so does the range test for evWdDeactivated.
bool isMonitoring(int state) { return state >= eSoftwareWatchdogChecking && state <= eSoftwareWatchdogShutdown; }

// Runs one event to its end. An event that does not fit the current state is answered as not
// consumed and leaves the state as it was.
int softwareWatchdogDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CSoftwareWatchdog*>(owner);
    switch (id) {
    case RiC_NULL_EVENT_ID:
        return takeCompletion(me);
    case RiC_TIMEOUT_EVENT_ID:
        return takeTimeout(me);
    case evSoftShutdown_id: {
        const int state = me->rootState.load();
        // The start registers at the device on its caller's thread, which
        // shows `running` at once; the step into the monitoring follows on
        // this task. A reset asked in between comes first and is taken here.
        const bool registered = state == eSoftwareWatchdogRegistering && me->running;
        if (registered || state == eSoftwareWatchdogChecking || state == eSoftwareWatchdogTriggerWait) {
            // Registering and checking still have a completion pending, which the jump to the
            // shutdown replaces; its count is lowered here. The trigger wait has none, only its
            // timer, which is cancelled below.
            if (registered || state == eSoftwareWatchdogChecking) {
                frameworkNullTransitionTaken(&me->ric_reactive);
            }
            frameworkCancelTimeout(&me->ric_task, kTriggerTimerId, &me->ric_reactive);
            if (platform()) {
                softwareWatchdogPrintText("\n\n CWatchdog: statechart [soft reset] \n");
            }
            enterShutdownPending(me);
            return eventConsumed;
        }
        break;
    }
    case evWdDeactivated_id: {
        const int state = me->rootState.load();
        // Once the shutdown has begun the event is not taken, so a deactivation cannot call back a
        // restart that is under way.
        if (state >= eSoftwareWatchdogChecking && state <= eSoftwareWatchdogDelayWait) {
            // Of the four states accepted here, these two have a completion pending; the trigger
            // wait and the delay wait have a running timer instead, which the cancel below covers
            // whichever of the two it is.
            if (state == eSoftwareWatchdogChecking || state == eSoftwareWatchdogClientTimedOut) {
                frameworkNullTransitionTaken(&me->ric_reactive);
            }
            frameworkCancelTimeout(&me->ric_task, RiC_ALL_TIMEOUTS_ID, &me->ric_reactive);
            // Set directly because this state has no completion. It lies outside the monitoring
            // range, so later stroke events are not consumed.
            me->rootState = eSoftwareWatchdogDeactivated;
            developerPrint("%s\n", "\n\n  --- *** --- CSoftwareWatchdog: statechart [watchdog stopped] --- *** --- ");
            return eventConsumed;
        }
        break;
    }
    case evWdStrokeClient_id:
        if (isMonitoring(me->rootState.load())) {
            // The cast to the full event type is valid because the id has just been matched; the
            // client's id travels in the event.
            auto* ev = reinterpret_cast<evWdStrokeClient*>(frameworkCurrentEvent(&me->ric_reactive));
            const auto clientId = static_cast<std::uint32_t>(ev->clientId);
            // strokeMonitor answered its caller when it queued the event, so an id that no client
            // holds shows up here, as a printed text. The same happens when the client was removed
            // while the event waited.
            if (CSoftwareWatchdog_triggerMonitor(me, clientId) != eSoftwareWatchdogDone) {
                std::printf("\n\n CSoftwareWatchdog: statechart [not pos to stroke id %lu] \n\n",
                            static_cast<unsigned long>(clientId));
                std::fflush(stdout);
            }
            return eventConsumed;
        }
        break;
    default:
        break;
    }
    return eventNotConsumed;
}

void softwareWatchdogInitialTransition(void* owner) {
    auto* me = static_cast<CSoftwareWatchdog*>(owner);
    // Registers before the state is set, in the thread that starts the behaviour. The completion
    // is left pending for the watchdog's own task, which decides from `running` how to go on.
    registerAtDevice(me);
    enterState(me, eSoftwareWatchdogRegistering);
}

void CSoftwareWatchdog_Cleanup(CSoftwareWatchdog* me) {
    // The statechart and its task go first, so that no step of it uses the map, the mutex or the
    // descriptor while they are taken down.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    std::vector<CWatchdogClient*> clients;
    {
        // The pointers are copied out and the map emptied under one lock, so another thread finds
        // either the full set of clients or none. The map and the mutex themselves are released
        // last, after the clients that may still call back are gone.
        MonitorsLock lock(me);
        RiCMapIterator it;
        for (frameworkMapIterFirst(&me->monitors, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
            clients.push_back(static_cast<CWatchdogClient*>(frameworkMapIterValue(&it)));
        }
        frameworkMapRemoveAll(&me->monitors);
        me->monitorCount = 0;
    }
    // outside the lock: a client's time-out callback takes it
    for (CWatchdogClient* client : clients) {
        CWatchdogClient_Destroy(client);
    }
    // Skipped after a deactivation, which has closed the descriptor and set it to -1. The link is
    // read directly instead of through adapterOf, so that no adapter is fetched just for the
    // teardown.
    if (me->watchdogFd >= 0 && me->itsCAdapter != nullptr) {
        CAdapter_write(me->itsCAdapter, me->watchdogFd, me, -1);  // the key is gone with this object
    }
    me->watchdogFd = -1;
    frameworkMapCleanup(&me->monitors);
    RiCOSMutex_cleanup(&me->mutex);
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
}

// The singleton lives until the process ends: its statechart never
// terminates, so the framework never destroys it.
const RiCReactiveVtbl kSoftwareWatchdogVtbl =
    frameworkReactiveTable<softwareWatchdogDispatchEvent, softwareWatchdogInitialTransition, nullptr,
                           CSoftwareWatchdog_Cleanup>;

// Common checks of the operations on one client: 6 for an id out of
// range, 4 without clients, 1 when no client holds the id; else 0 and the
// client. Called with the mutex held.
int findClientLocked(CSoftwareWatchdog* me, std::uint32_t id, CWatchdogClient** client) {
    // In the ctrl_platform behaviour an empty set goes on to the lookup, which finds nothing and
    // gives 1 instead of 4.
    if (me->monitorCount == 0 && !platform()) {
        return eSoftwareWatchdogNotPossible;
    }
    *client = clientOf(me, id);
    return *client == nullptr ? eSoftwareWatchdogFailed : eSoftwareWatchdogDone;
}

}  // namespace

CSoftwareWatchdog* CSoftwareWatchdog_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CSoftwareWatchdog*>(frameworkAlloc(sizeof(CSoftwareWatchdog)));
    if (me == nullptr) {
        return nullptr;
    }
    // Fields not set here, the links and the counters among them, are used as frameworkAlloc
    // delivers them; the later tests for null and zero depend on that memory being zeroed. The
    // descriptor needs its explicit -1 because 0 counts as open in writeTrigger.
    me->triggerPeriodMs = kSoftwareWatchdogTriggerPeriodMs;
    me->running = 0;
    me->maxDelayCount = kSoftwareWatchdogMaxDelayCount;
    me->watchdogFd = -1;
    me->rootState = eSoftwareWatchdogNone;
    frameworkMapInit(&me->monitors);
    // Each failure from here on undoes the steps before it in reverse order, so a null result
    // leaves nothing allocated. A resource added to the sequence has to be released in the
    // branches after it too.
    if (RiCOSMutex_init(&me->mutex) == 0) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CSoftwareWatchdog_Init");
        frameworkMapCleanup(&me->monitors);
        frameworkFree(me);
        return nullptr;
    }
    if (frameworkTaskInitEx(&me->ric_task, "CSoftwareWatchdog", 0, 0, 0) == 0) {
        RiCOSMutex_cleanup(&me->mutex);
        frameworkMapCleanup(&me->monitors);
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kSoftwareWatchdogVtbl);
    return me;
}

void CSoftwareWatchdog_Destroy(CSoftwareWatchdog* me) { frameworkDestroy(me, CSoftwareWatchdog_Cleanup); }

int CSoftwareWatchdog_startBehavior(CSoftwareWatchdog* me) {
    // Must come before the start below, which registers at once and may already have a warning to
    // report.
    if (me->itsCErrorHandler == nullptr) {
        me->itsCErrorHandler = CErrorHandler_getInstance();
    }
    int started = frameworkStartBehavior(&me->ric_reactive);
    // The thread starts after the initial transition has run, so the first registration does not
    // compete with the watchdog's own task. A failed registration alone does not make the start
    // fail; the retry wait takes care of it.
    if (started == 1) {
        frameworkTaskStart(&me->ric_task);
    }
    return started;
}

void CSoftwareWatchdog_setItsCAdapter(CSoftwareWatchdog* me, CAdapter* adapter) { me->itsCAdapter = adapter; }
CAdapter* CSoftwareWatchdog_getItsCAdapter(const CSoftwareWatchdog* me) { return me->itsCAdapter; }
void CSoftwareWatchdog_setItsCErrorHandler(CSoftwareWatchdog* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CErrorHandler* CSoftwareWatchdog_getItsCErrorHandler(const CSoftwareWatchdog* me) { return me->itsCErrorHandler; }

int CSoftwareWatchdog_addMonitor(CSoftwareWatchdog* me, std::uint32_t timeoutMs, std::uint32_t* id) {
    if (!timeoutInRange(timeoutMs) || id == nullptr) {
        return eSoftwareWatchdogOutOfRange;
    }
    // A quick refusal without the mutex. It is not the deciding test, since `running` can change
    // before the lock is taken.
    if (!platform() && !me->running) {
        return eSoftwareWatchdogNotPossible;
    }
    MonitorsLock lock(me);
    // Tested under the mutex because deactivateWatchdog clears `running` while holding it: no
    // client can slip in after the deactivation has removed the others. The count keeps the set at
    // ten.
    if (me->monitorCount >= kSoftwareWatchdogMaxMonitors || !me->running) {
        return eSoftwareWatchdogNotPossible;
    }
    // Takes the smallest free id, so ids are used again: with 1, 2 and 3 registered and 2
    // destroyed, the next client gets 2. A caller that keeps an old id may therefore reach a
    // different client later.
    std::uint32_t freeId = 0;
    for (std::uint32_t candidate = 1; candidate <= kSoftwareWatchdogMaxMonitors; ++candidate) {
        if (clientOf(me, candidate) == nullptr) {
            freeId = candidate;
            break;
        }
    }
    if (freeId == 0) {
        return eSoftwareWatchdogFailed;
    }
    CWatchdogClient* client = CWatchdogClient_Create(freeId, me, CSoftwareWatchdog_onMonitorTimeout);
    if (client == nullptr) {
        return eSoftwareWatchdogFailed;
    }
    // Entry, id and count are in place before the supervision starts, all under one lock. The
    // time-out callback takes the same mutex, so it cannot run its update in the middle of this.
    frameworkMapAdd(&me->monitors, static_cast<int>(freeId), client);
    *id = freeId;
    ++me->monitorCount;
    CWatchdogClient_startBehavior(client);
    CWatchdogClient_start(client, timeoutMs);
    if (platform()) {
        std::printf("\n\n CWatchdog: addMonitor() good settings & creation [watchListItemNumber %lu, ID %lu] \n\n",
                    static_cast<unsigned long>(me->monitorCount), static_cast<unsigned long>(freeId));
        std::fflush(stdout);
    }
    return eSoftwareWatchdogDone;
}

int CSoftwareWatchdog_destroyMonitor(CSoftwareWatchdog* me, std::uint32_t id) {
    if (!idInRange(id)) {
        return eSoftwareWatchdogOutOfRange;
    }
    MonitorsLock lock(me);
    CWatchdogClient* client = nullptr;
    int result = findClientLocked(me, id, &client);
    if (result != eSoftwareWatchdogDone) {
        return result;
    }
    // Removed from the map before it is terminated, so a later lookup cannot return a client that
    // is ending. The id is free again as soon as the lock is released. A time-out this client has
    // already flagged stays in force.
    frameworkMapRemoveKey(&me->monitors, static_cast<int>(id));
    CWatchdogClient_terminate(client);
    --me->monitorCount;
    if (platform()) {
        std::printf("\n\n CWatchdog: destroyMonitor() [removed ID %lu] \n\n", static_cast<unsigned long>(id));
        std::fflush(stdout);
    }
    return eSoftwareWatchdogDone;
}

int CSoftwareWatchdog_strokeMonitor(CSoftwareWatchdog* me, std::uint32_t id) {
    if (!idInRange(id)) {
        return eSoftwareWatchdogOutOfRange;
    }
    {
        MonitorsLock lock(me);
        // Looks at the count and not at the id itself; whether a client holds the id is found out
        // when the event is handled. The lock ends before the event is sent.
        if (me->monitorCount == 0) {
            return eSoftwareWatchdogNotPossible;
        }
    }
    evWdStrokeClient* event = evWdStrokeClient_Create(static_cast<std::int32_t>(id));
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
    return eSoftwareWatchdogDone;
}

int CSoftwareWatchdog_triggerMonitor(CSoftwareWatchdog* me, std::uint32_t id) {
    if (!idInRange(id)) {
        return eSoftwareWatchdogOutOfRange;
    }
    // Works directly in the caller's thread, and the watchdog's task uses the same path for queued
    // strokes. The mutex stays held during the trigger so that the client cannot be removed
    // between lookup and use.
    MonitorsLock lock(me);
    CWatchdogClient* client = nullptr;
    int result = findClientLocked(me, id, &client);
    if (result == eSoftwareWatchdogDone) {
        CWatchdogClient_trigger(client);
    }
    return result;
}

int CSoftwareWatchdog_suspendMonitor(CSoftwareWatchdog* me, std::uint32_t id) {
    if (!idInRange(id)) {
        return eSoftwareWatchdogOutOfRange;
    }
    MonitorsLock lock(me);
    CWatchdogClient* client = nullptr;
    int result = findClientLocked(me, id, &client);
    if (result == eSoftwareWatchdogDone) {
        // The client keeps its map entry, so it still counts towards the ten and its id stays
        // taken. restartMonitor puts it under supervision again with a new time-out.
        CWatchdogClient_suspend(client);
    }
    return result;
}

int CSoftwareWatchdog_restartMonitor(CSoftwareWatchdog* me, std::uint32_t id, std::uint32_t timeoutMs) {
    if (!timeoutInRange(timeoutMs)) {
        return eSoftwareWatchdogOutOfRange;
    }
    MonitorsLock lock(me);
    CWatchdogClient* client = nullptr;
    int result = findClientLocked(me, id, &client);
    if (result == eSoftwareWatchdogDone) {
        // Suspended first so that the old time-out no longer runs when the new one starts. This
        // also serves a client that was suspended before.
        CWatchdogClient_suspend(client);
        CWatchdogClient_start(client, timeoutMs);
    }
    return result;
}

int CSoftwareWatchdog_controlledSoftwareReset(CSoftwareWatchdog* me) {
    if (!me->running) {
        return eSoftwareWatchdogNotPossible;
    }
    {
        MonitorsLock lock(me);
        // Set before the event is queued: from this moment deactivateWatchdog answers 4 and leaves
        // the device open, even if the event has not been handled yet.
        me->resetRequested = 1;
    }
    if (!platform()) {
        printLine("\n\n CWatchdog: controlledSoftwareReset() [use soft shutdown] \n");
    }
    evSoftShutdown* event = evSoftShutdown_Create();
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
    return eSoftwareWatchdogDone;
}

void CSoftwareWatchdog_onMonitorTimeout(CSoftwareWatchdog* owner, std::uint32_t id) {
    if (owner == nullptr) {
        return;
    }
    MonitorsLock lock(owner);
    // Sets the flag without an event to the statechart, which finds it at its next check. With
    // clients 3 and 7 timing out in that order before the check, timedOutId holds 7 and the alarm
    // names 7. Triggering the client afterwards does not take the flag back.
    owner->clientTimedOut = 1;
    owner->timedOutId = id;
}

void CSoftwareWatchdog_selectPlatformVariant(int platformVariant) { gPlatformVariant.store(platformVariant); }

int CSoftwareWatchdog_isPlatformVariant(void) { return gPlatformVariant.load(); }

std::uint32_t CSoftwareWatchdog_getMonitorCount(CSoftwareWatchdog* me) {
    MonitorsLock lock(me);
    return me->monitorCount;
}

// The mutex is held to the end, so a trigger write on the watchdog's task is either finished
// before the descriptor is closed or finds -1 afterwards.
int CSoftwareWatchdog_deactivateWatchdog(CSoftwareWatchdog* me) {
    if (me == nullptr) {
        return eSoftwareWatchdogNotPossible;
    }
    MonitorsLock lock(me);
    // Walks the ids instead of using a map iterator, because entries are removed on the way. This
    // happens before the test below, so the clients are gone even when the answer is 4.
    for (std::uint32_t id = 1; id <= kSoftwareWatchdogMaxMonitors; ++id) {
        CWatchdogClient* client = clientOf(me, id);
        if (client == nullptr) {
            continue;
        }
        frameworkMapRemoveKey(&me->monitors, static_cast<int>(id));
        CWatchdogClient_terminate(client);
        --me->monitorCount;
        std::printf("\n\n CWatchdog: deactivateWatchdog() [removed ID %lu] \n\n", static_cast<unsigned long>(id));
        std::fflush(stdout);
    }
    // A restart already decided keeps its descriptor, since the statechart still has to trigger
    // through the grace period and the shutdown.
    if (me->clientTimedOut || me->resetRequested) {
        return eSoftwareWatchdogNotPossible;
    }
    if (me->watchdogFd >= 0) {
        developerPrint("%s\n", "\n\n CSoftwareWatchdog: deactivateWatchdog() [try to stop watchdog]  ");
        // A failed close is printed and nothing more; the steps below follow regardless, and the
        // descriptor is given up either way.
        if (CAdapter_close(adapterOf(me), me->watchdogFd) == -1) {
            printLine("\n\n CWatchdog: deactivateWatchdog() ERROR [close error] ");
        }
    }
    // These two take effect at once: addMonitor and the controlled reset are refused, and
    // writeTrigger returns early. The event sent afterwards has the watchdog's task cancel its
    // timers and leave the supervision.
    me->running = 0;
    me->watchdogFd = -1;
    evWdDeactivated* event = evWdDeactivated_Create();
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
    return eSoftwareWatchdogDone;
}
