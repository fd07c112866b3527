/*
 * Exercises the software watchdog with up to three clients, each run by its own region of one
 * statechart. enterTesting arms a first wait for the selected regions; from then on time-outs
 * drive everything, and dispatchEvent uses the timer id to pick the region's handler. A handler
 * registers its client, strokes it for a series, and then shortens the time-out or shuts the
 * watchdog down, arming the next wait as it enters a waiting state. The regions share the reactive
 * object and the watchdog pointer, but each keeps its id, stroke count, time-out and state in its
 * own client record. The watchdog has to be set before the first wait runs out.
 */
#include "platform_test/testapp/CWatchdogTester.h"

#include <cstdio>

#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "system/startup/CSoftwareWatchdog.h"

namespace {

// Each region's waits have a timer id of their own.
constexpr int kNo1TimerId = 1;
constexpr int kNo2TimerId = 2;
constexpr int kNo3TimerId = 3;
constexpr std::uint32_t kLastStrokeCount = 10;  // strokes while the count is up to this
constexpr long kNo1RegisterWaitMs = 1000;
constexpr long kNo2RegisterWaitMs = 2000;
constexpr long kNo3RegisterWaitMs = 3000;
constexpr long kBadSettingsWaitMs = 1000;
constexpr long kNo1StrokeMs = 500;
constexpr long kNo2StrokeMs = 500;
constexpr long kNo3StrokeMs = 1000;
constexpr std::uint32_t kNo1TimeoutStepMs = 500;
constexpr std::uint32_t kNo2TimeoutStepMs = 250;

// Flushed at once, so the line shows up even when stdout is buffered, as it is when sent to a pipe
// or file.
void watchdogTesterPrintLine(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void printText(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void wait(CWatchdogTester* me, int timerId, long ms) {
    frameworkScheduleTimeout(me->ric_reactive.task, ms, timerId, &me->ric_reactive);
}

void enterTriggering(CWatchdogTester* me, WatchdogTesterClient* client, const char* registeredLine, int timerId,
                     long strokeMs) {
    // Stored before the wait is armed, because the region's handler chooses its action by this
    // state when the time-out comes.
    client->state = eWdTesterTriggering;
    // Triggering is entered again after every stroke, so the flag keeps the line to one printing.
    // Only resetClient clears it, so later restarts and re-registrations stay silent too.
    if (!client->registeredLinePrinted) {
        watchdogTesterPrintLine(registeredLine);
        client->registeredLinePrinted = 1;
    }
    wait(me, timerId, strokeMs);
}

// True when the series goes on (a stroke was made); false once it is over.
bool strokeOrEnd(CWatchdogTester* me, WatchdogTesterClient* client) {
    // Counts 0 to 10 make eleven strokes; the twelfth time-out finds 11 and ends the series. At
    // 500 ms per wait, the first stroke comes 500 ms after registration, the last at 5500 ms and
    // the end at 6000 ms.
    if (client->strokeCount <= kLastStrokeCount) {
        CSoftwareWatchdog_strokeMonitor(me->itsCSoftwareWatchdog, client->monitorId);
        ++client->strokeCount;
        return true;
    }
    return false;
}

// --- TesterNo1 -------------------------------------------------------------------------

void no1Triggering(CWatchdogTester* me) {
    enterTriggering(me, &me->testerNo1, "\n\n CWatchdogTester: statechart [TesterNo1 registered to softWachtdog] \n",
                    kNo1TimerId, kNo1StrokeMs);
}
void no1WaitToRegister(CWatchdogTester* me) {
    me->testerNo1.state = eWdTesterWaitToRegister;
    wait(me, kNo1TimerId, kNo1RegisterWaitMs);
}

// Suspending and Restarting, the completions after a series.
void no1SuspendAndRestart(CWatchdogTester* me) {
    WatchdogTesterClient* c = &me->testerNo1;
    if (CSoftwareWatchdog_suspendMonitor(me->itsCSoftwareWatchdog, c->monitorId) != eSoftwareWatchdogDone) {
        // No wait is armed here, so the region rests in this state and TesterNo1 makes no further
        // calls to the watchdog.
        c->state = eWdTesterFailed;
        printText("\n\n CWatchdogTester: statechart ERROR [TesterNo1]");
        return;
    }
    // Shortened before the restart, so the field holds the time-out being asked for: 2500 ms after
    // the first series, then 2000 ms. No lower limit is kept here; the watchdog's refusal ends the
    // rounds.
    c->timeoutMs -= kNo1TimeoutStepMs;
    if (CSoftwareWatchdog_restartMonitor(me->itsCSoftwareWatchdog, c->monitorId, c->timeoutMs) ==
        eSoftwareWatchdogDone) {
        no1Triggering(me);
    } else {
        c->state = eWdTesterStopped;
        watchdogTesterPrintLine("\n\n CWatchdogTester: statechart [stop TesterNo1, stay deactive] \n");
    }
}

int no1Timeout(CWatchdogTester* me) {
    WatchdogTesterClient* c = &me->testerNo1;
    switch (c->state.load()) {
    case eWdTesterWaitToRegister:
        if (CSoftwareWatchdog_addMonitor(me->itsCSoftwareWatchdog, c->timeoutMs, &c->monitorId) ==
            eSoftwareWatchdogDone) {
            no1Triggering(me);
        } else {
            // A refused registration is tried again with the same time-out: 1000 ms here, then
            // 1000 ms in WaitToRegister, so attempts come about 2 seconds apart.
            c->state = eWdTesterBadSettings;
            watchdogTesterPrintLine("\n\n CWatchdogTester: statechart ERROR [bad settings TesterNo1] \n");
            wait(me, kNo1TimerId, kBadSettingsWaitMs);
        }
        return eventConsumed;
    case eWdTesterBadSettings: no1WaitToRegister(me); return eventConsumed;
    case eWdTesterTriggering:
        if (strokeOrEnd(me, c)) {
            no1Triggering(me);
        } else {
            // Cleared before Triggering is entered again; a count left at 11 would end the next
            // series without a stroke.
            c->strokeCount = 0;
            no1SuspendAndRestart(me);
        }
        return eventConsumed;
    default: return eventNotConsumed;
    }
}

// --- TesterNo2 -------------------------------------------------------------------------

void no2Triggering(CWatchdogTester* me) {
    enterTriggering(me, &me->testerNo2, "\n\n CWatchdogTester: statechart [TesterNo2 registered to softWachtdog] \n",
                    kNo2TimerId, kNo2StrokeMs);
}

// Registering, a completion.
void no2Register(CWatchdogTester* me) {
    WatchdogTesterClient* c = &me->testerNo2;
    if (CSoftwareWatchdog_addMonitor(me->itsCSoftwareWatchdog, c->timeoutMs, &c->monitorId) ==
        eSoftwareWatchdogDone) {
        // Taken off after a successful registration, so the field already holds the next round's
        // value: while the client runs with 3000 ms, it reads 2750.
        c->timeoutMs -= kNo2TimeoutStepMs;
        no2Triggering(me);
    } else {
        c->state = eWdTesterStopped;
        watchdogTesterPrintLine("\n\n CWatchdogTester: statechart [stop TesterNo2, stay deactive] \n");
    }
}

int no2Timeout(CWatchdogTester* me) {
    WatchdogTesterClient* c = &me->testerNo2;
    switch (c->state.load()) {
    case eWdTesterWaiting: no2Register(me); return eventConsumed;
    case eWdTesterTriggering:
        if (strokeOrEnd(me, c)) {
            no2Triggering(me);
            return eventConsumed;
        }
        c->strokeCount = 0;
        if (CSoftwareWatchdog_destroyMonitor(me->itsCSoftwareWatchdog, c->monitorId) == eSoftwareWatchdogDone) {
            // The id went with the destroyed monitor; a successful addMonitor in no2Register
            // supplies the next one.
            c->monitorId = 0;
            no2Register(me);
        } else {
            // The id is kept here, since the watchdog did not confirm that the monitor is gone.
            c->state = eWdTesterFailed;
            printText("\n\n CWatchdogTester: statechart ERROR [TesterNo2]");
        }
        return eventConsumed;
    default: return eventNotConsumed;
    }
}

// --- TesterNo3 -------------------------------------------------------------------------

void no3Triggering(CWatchdogTester* me) {
    enterTriggering(me, &me->testerNo3, "\n\n CWatchdogTester: statechart [TesterNo3 registered to softWachtdog] \n",
                    kNo3TimerId, kNo3StrokeMs);
}
void no3WaitToRegister(CWatchdogTester* me) {
    me->testerNo3.state = eWdTesterWaitToRegister;
    wait(me, kNo3TimerId, kNo3RegisterWaitMs);
}

int no3Timeout(CWatchdogTester* me) {
    WatchdogTesterClient* c = &me->testerNo3;
    switch (c->state.load()) {
    case eWdTesterWaitToRegister:
        if (CSoftwareWatchdog_addMonitor(me->itsCSoftwareWatchdog, c->timeoutMs, &c->monitorId) ==
            eSoftwareWatchdogDone) {
            no3Triggering(me);
        } else {
            // Same retry as TesterNo1, but with a 3000 ms register wait, so attempts come about 4
            // seconds apart.
            c->state = eWdTesterBadSettings;
            watchdogTesterPrintLine("\n\n CWatchdogTester: statechart ERROR [bad settings TesterNo3] \n");
            wait(me, kNo3TimerId, kBadSettingsWaitMs);
        }
        return eventConsumed;
    case eWdTesterBadSettings: no3WaitToRegister(me); return eventConsumed;
    case eWdTesterTriggering: {
        if (strokeOrEnd(me, c)) {
            no3Triggering(me);
            return eventConsumed;
        }
        // Set before the call and kept whatever it answers: the result changes only the printed
        // line. No wait follows, so the region ends here and the stroke count needs no reset.
        c->state = eWdTesterDeactivated;
        const int result = CSoftwareWatchdog_deactivateWatchdog(me->itsCSoftwareWatchdog);
        // Both formats take exactly one unsigned long, which the cast below supplies; a changed
        // text has to keep that %lu.
        std::printf(result == eSoftwareWatchdogDone
                        ? "\n\n CWatchdogTester: statechart GOOD [TesterNo3, deactivateWatchdog, code: %lu] \n\n"
                        : "\n\n CWatchdogTester: statechart ERROR [TesterNo3, deactivateWatchdog, code: %lu] \n\n",
                    static_cast<unsigned long>(result));
        std::fflush(stdout);
        return eventConsumed;
    }
    default: return eventNotConsumed;
    }
}

// Puts a region back to its start: no monitor, no strokes, the full 3000 ms time-out and state
// none, in which its handler consumes nothing.
void resetClient(WatchdogTesterClient* client) {
    client->monitorId = 0;
    client->strokeCount = 0;
    client->timeoutMs = kWatchdogTesterInitialTimeoutMs;
    client->registeredLinePrinted = 0;
    client->state = eWdTesterRegionNone;
}

const RiCReactiveVtbl kWatchdogTesterVtbl =
    frameworkReactiveTable<CWatchdogTester_dispatchEvent, CWatchdogTester_initialTransition, CWatchdogTester_Destroy,
                           CWatchdogTester_Cleanup>;

}  // namespace

CWatchdogTester* CWatchdogTester_Create(RiCTask* task) {
    auto* me = static_cast<CWatchdogTester*>(frameworkAlloc(sizeof(CWatchdogTester)));
    if (me == nullptr) {
        return nullptr;
    }
    CWatchdogTester_Init(me, task);
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

void CWatchdogTester_Init(CWatchdogTester* me, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kWatchdogTesterVtbl);
    resetClient(&me->testerNo3);
    resetClient(&me->testerNo1);
    resetClient(&me->testerNo2);
    // The tester does not look the watchdog up itself, and the handlers pass this pointer on
    // unchecked, so setItsCSoftwareWatchdog has to be called before enterTesting.
    me->itsCSoftwareWatchdog = nullptr;
    me->rootState = eWatchdogTesterNone;
}

void CWatchdogTester_Cleanup(CWatchdogTester* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    me->itsCSoftwareWatchdog = nullptr;
}

void CWatchdogTester_Destroy(CWatchdogTester* me) { frameworkDestroy(me, CWatchdogTester_Cleanup); }

int CWatchdogTester_startBehavior(CWatchdogTester* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

void CWatchdogTester_setItsCSoftwareWatchdog(CWatchdogTester* me, CSoftwareWatchdog* watchdog) {
    me->itsCSoftwareWatchdog = watchdog;
}
CSoftwareWatchdog* CWatchdogTester_getItsCSoftwareWatchdog(const CWatchdogTester* me) {
    return me->itsCSoftwareWatchdog;
}

// Arms no timer, so nothing leads out of Idle by itself.
void CWatchdogTester_initialTransition(CWatchdogTester* me) { me->rootState = eWatchdogTesterIdle; }

int CWatchdogTester_dispatchEvent(CWatchdogTester* me, std::int16_t id) {
    // In Testing, time-outs are the sole events that move a region; in Idle even those are
    // refused.
    if (me->rootState.load() != eWatchdogTesterTesting || id != RiC_TIMEOUT_EVENT_ID) {
        return eventNotConsumed;
    }
    // each region takes only its own time-out, which the state waiting on it scheduled
    switch (frameworkCurrentTimeoutId(&me->ric_reactive)) {
    case kNo3TimerId: return no3Timeout(me);
    case kNo2TimerId: return no2Timeout(me);
    case kNo1TimerId: return no1Timeout(me);
    default: return eventNotConsumed;
    }
}

// Keeps what the client records hold, so stroke counts and time-outs start from what Init set. The
// bits combine: 5 selects TesterNo1 and TesterNo3 and leaves TesterNo2 in state none.
void CWatchdogTester_enterTesting(CWatchdogTester* me, unsigned regions) {
    me->rootState = eWatchdogTesterTesting;
    if (regions & kWatchdogTesterNo3) {
        no3WaitToRegister(me);
    }
    if (regions & kWatchdogTesterNo2) {
        // TesterNo2 has its own waiting state because its registration has no bad-settings retry
        // to come back from.
        me->testerNo2.state = eWdTesterWaiting;
        wait(me, kNo2TimerId, kNo2RegisterWaitMs);
    }
    if (regions & kWatchdogTesterNo1) {
        no1WaitToRegister(me);
    }
}

int CWatchdogTester_isIn(const CWatchdogTester* me, WatchdogTesterState state) {
    return me->rootState.load() == state ? 1 : 0;
}
