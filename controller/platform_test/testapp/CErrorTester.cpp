/*
 * Drives an error handler and prints what comes back from it. The start registers a filter hook
 * and two call-backs with the linked handler, so the handler has to be linked first. The script is
 * a loop between two functions: runStep performs one step and names its successor, and runFrom
 * goes on until a step asks for a wait, parks the successor in sequenceStep and arms a timer.
 * dispatchEvent resumes from there when the timer runs out. Parameter writes take a separate path
 * through the catalog observer. Four flags record which registrations succeeded, and Cleanup
 * undoes just those.
 */
#include "platform_test/testapp/CErrorTester.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/startup/CSystemStartup.h"

namespace {

// The sequence's waits use one timer id; a time-out of another step is not
// the waiting step's own and is ignored.
constexpr int kSequenceTimerId = 1;
constexpr int kFirstSequenceStep = 1;
// Named because a step returns it as its successor as well as being a case label; both uses must
// stay the same number.
constexpr int kPowerFailStep = 20;
constexpr int kAlarmSeriesStep = 22;
// The series counts from 1 up to and including this number, so alarms 1 and 2 are reported.
constexpr int kLastAlarmOfSeries = 2;

// Does not flush; runFrom flushes after each step and initialTransition flushes at its end.
void errorTesterPrintLine(const char* text) { std::printf("%s\n", text); }

// One state check of the sequence: the overall state by name.
void checkState(CErrorTester* me, const char* what) {
    const int state = CErrorHandler_getErrorState(me->itsCErrorHandler);
    // Compares the text, not the pointer. Only the check labelled "warning report" that really
    // finds ActiveWarning gets this differently worded line; any other state under that label
    // falls through to the general branch.
    if (state == ActiveWarning && std::string_view(what) == "warning report") {
        std::printf("\n CErrorTester: [getErrorState after %s] ->eActiveWarning]\n", what);
    } else if (state >= NoActiveReport && state <= ActiveAlarm) {
        // The range test relies on the four states being consecutive, from NoActiveReport up to
        // ActiveAlarm. A state added outside that range would be printed as an error.
        std::printf("\n CErrorTester: [getErrorState after %s] -> %s]\n", what, CErrorTester_stateName(state));
    } else {
        std::printf("\n CErrorTester: ERROR [getErrorState after %s]\n", what);
    }
    std::fflush(stdout);
}

// The second line only tells that the reset call has returned. Its effect shows in the following
// step, since each step that uses this helper leads at once to a checkState step.
void resetWithLines(CErrorTester* me, const char* first) {
    errorTesterPrintLine(first);
    CErrorHandler_resetErrors(me->itsCErrorHandler);
    errorTesterPrintLine("\n CErrorTester: [error reset done] ");
}

// Passes n for all three numeric arguments, so warning 1 goes out as 1, 1, 1. unreport repeats the
// same triple, which keeps a withdrawal identical to its report.
void report(CErrorTester* me, ErrorClass errorClass, std::uint32_t n) {
    CErrorHandler_reportError(me->itsCErrorHandler, errorClass, n, n, n);
}
void unreport(CErrorTester* me, ErrorClass errorClass, std::uint32_t n) {
    CErrorHandler_unreportError(me->itsCErrorHandler, errorClass, n, n, n);
}

// Looked up at each use instead of being stored; the result may be null, so both callers test it
// and skip the call without a startup object.
CSystemStartup* startupObject() {
    return static_cast<CSystemStartup*>(packageSingletonGet(eSlotSystemStartup));
}

// What follows a step: the next step at once (a completion), or a wait of
// waitMs before the next step, or the end.
struct SequenceNext {
    // Takes precedence over waitMs: runFrom tests it first, so a wait returned together with step
    // 0 would never be scheduled.
    int step;    // 0: the end
    long waitMs; // 0: at once
};

// Runs the actions of one step of the scripted sequence.
SequenceNext runStep(CErrorTester* me, int step) {
    // The successor is returned, never called, so timing stays in runFrom. {2, 0} after step 1
    // runs step 2 in the same pass, while {3, 15000} after step 2 leaves step 3 to a time-out 15 s
    // later. Added up over the whole script, the waits come to 109 s.
    switch (step) {
    case 1:
        resetWithLines(me, "\n\n CErrorTester: [try to reset init errors] \n");
        return {2, 0};
    case 2: checkState(me, "bootReset"); return {3, 15000};
    case 3:
        errorTesterPrintLine("\n\n CErrorTester: [report warning: errorID 1] \n");
        report(me, kErrorClassWarning, 1);
        return {4, 0};
    case 4: checkState(me, "warning report"); return {5, 5000};
    case 5:
        // Warning 1 has not been withdrawn at this point, so the handler is given an alarm on top
        // of a warning.
        errorTesterPrintLine("\n\n CErrorTester: [report alarm: errorID 2] \n");
        report(me, kErrorClassAlarm, 2);
        return {6, 0};
    case 6: checkState(me, "alarm report"); return {7, 5000};
    case 7:
        errorTesterPrintLine("\n\n CErrorTester: [unreport alarm: errorID 2] \n");
        unreport(me, kErrorClassAlarm, 2);
        return {8, 0};
    case 8: checkState(me, "alarm unreport"); return {9, 5000};
    // This reset comes after alarm 2 was withdrawn but before warning 1 is; the one in step 13
    // comes after both withdrawals. The checks in steps 10 and 14 print the state for each case.
    case 9: resetWithLines(me, "\n\n CErrorTester: [try to reset errors] \n"); return {10, 0};
    case 10: checkState(me, "reset"); return {11, 5000};
    case 11:
        errorTesterPrintLine("\n\n CErrorTester: [unreport warning: errorID 1] \n");
        unreport(me, kErrorClassWarning, 1);
        return {12, 0};
    case 12: checkState(me, "warning unreport"); return {13, 5000};
    case 13: resetWithLines(me, "\n\n CErrorTester: [try to reset errors] \n"); return {14, 0};
    case 14: checkState(me, "reset"); return {15, 15000};
    case 15:
        // Four handler calls run back to back with no wait or state check between them. The same
        // number 3 goes from warning to alarm, and the withdrawal names the alarm class.
        errorTesterPrintLine("\n\n CErrorTester: [report warning: errorID 3] \n");
        report(me, kErrorClassWarning, 3);
        errorTesterPrintLine("\n CErrorTester: [raise warning to alarm: errorID 3] ");
        report(me, kErrorClassAlarm, 3);
        errorTesterPrintLine("\n CErrorTester: [unreport and reset] ");
        unreport(me, kErrorClassAlarm, 3);
        CErrorHandler_resetErrors(me->itsCErrorHandler);
        return {16, 5000};
    case 16:
        errorTesterPrintLine("\n\n CErrorTester: [report information: errorID 4] \n");
        // Number 4 is the one the filter hook answers with 1, and number 5 in the next step gets
        // 0, so the pair exercises both answers of the hook before the check in step 19.
        report(me, kErrorClassInformation, 4);
        return {17, 5000};
    case 17:
        errorTesterPrintLine("\n\n CErrorTester: [report information: errorID 5] \n");
        report(me, kErrorClassInformation, 5);
        return {18, 5000};
    case 18: resetWithLines(me, "\n\n CErrorTester: [try to reset errors] \n"); return {19, 0};
    case 19: checkState(me, "info report (!filter check!)"); return {kPowerFailStep, 15000};
    case kPowerFailStep:
        errorTesterPrintLine("\n\n CErrorTester: [report powerfail] \n");
        if (CSystemStartup* startup = startupObject()) {
            CSystemStartup_signalVuvudFailAndLog(startup);
        }
        // Set whether or not a startup object was found, because the alarm series in step 22
        // starts counting from this value.
        me->vuvudFailReportCounter = 1;
        return {21, 5000};
    // Adds 2 s to the 5 s of the step before, so the first alarm of the series comes 7 s after the
    // power failure report.
    case 21: return {kAlarmSeriesStep, 2000};
    case kAlarmSeriesStep: {
        // The step returns itself until the series is done. With the counter at 1 it reports alarm
        // 1, stores 2 and waits 2 s; with 2 it reports alarm 2 and moves on to step 23 after 15 s.
        // The comparison is for equality, so the counter must start at or below the last number.
        const std::uint8_t n = me->vuvudFailReportCounter;
        report(me, kErrorClassAlarm, n);
        if (n == kLastAlarmOfSeries) {
            return {23, 15000};
        }
        me->vuvudFailReportCounter = static_cast<std::uint8_t>(n + 1);
        return {kAlarmSeriesStep, 2000};
    }
    case 23:
        errorTesterPrintLine("\n CErrorTester: [unreport powerfail]");
        if (CSystemStartup* startup = startupObject()) {
            CSystemStartup_unreportVuvudFailAndLog(startup);
        }
        return {0, 0};
    // A number outside the script ends the sequence in the same way as step 23.
    default: return {0, 0};
    }
}

// Runs the step and every completion step after it; leaves the sequence
// waiting for its next time-out, or at its end.
void runFrom(CErrorTester* me, int step) {
    while (step != 0) {
        const SequenceNext next = runStep(me, step);
        // Output has to be pushed out before a wait, or the lines of this step could stay in the
        // buffer for seconds.
        std::fflush(stdout);
        if (next.step == 0) {
            me->sequenceStep = 0;
            me->rootState = eErrorTesterSequenceEnd;
            return;
        }
        if (next.waitMs > 0) {
            // Step and state are stored before the timer is armed, because dispatchEvent reads
            // both when the time-out arrives and may do so on another thread than the one running
            // this.
            me->sequenceStep = next.step;
            me->rootState = eErrorTesterSequence;
            frameworkScheduleTimeout(&me->ric_task, next.waitMs, kSequenceTimerId, &me->ric_reactive);
            return;
        }
        step = next.step;
    }
}

// Gives the framework its entry points into this type: event dispatch, default transition,
// destruction and cleanup.
const RiCReactiveVtbl kErrorTesterVtbl =
    frameworkReactiveTable<CErrorTester_dispatchEvent, CErrorTester_initialTransition, CErrorTester_Destroy,
                           CErrorTester_Cleanup>;

}  // namespace

// --- life cycle ------------------------------------------------------------------------

CErrorTester* CErrorTester_Create(RiCTask* task) {
    auto* me = static_cast<CErrorTester*>(frameworkAlloc(sizeof(CErrorTester)));
    if (me == nullptr) {
        return nullptr;
    }
    // Freeing the memory is enough here: Init fails only at making the task, before it has
    // registered anything.
    if (CErrorTester_Init(me, task) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CErrorTester_Init(CErrorTester* me, RiCTask* /*task*/) {
    if (frameworkTaskInitEx(&me->ric_task, "CErrorTester", 0, 0, 0) == 0) {
        return 0;
    }
    // The object is passed along with the table, so that the framework can hand it back to the
    // functions listed there.
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kErrorTesterVtbl);
    me->vuvudFailReportCounter = 0;
    // Stays null until the setter is called. initialTransition and the script pass the link
    // straight on to the handler's functions, so link it before startBehavior.
    me->itsCErrorHandler = nullptr;
    me->rootState = eErrorTesterNone;
    me->sequenceStep = 0;
    me->itsCParameterManager = CParameterManager_getInstance();
    // Becomes 1 only when the registration returned 0 and there is a manager; Cleanup withdraws
    // the observer on this flag alone plus a link that is still set.
    me->observerAdded =
        CParameterManager_addPostWriteObserver(me->itsCParameterManager, kErrorTesterResetParameter, me,
                                               CErrorTester_callback_ParameterCatalog) == 0 &&
                me->itsCParameterManager != nullptr
            ? 1
            : 0;
    return 1;
}

void CErrorTester_Cleanup(CErrorTester* me) {
    // The reactive part and the task go first, so that no script step is running while the
    // registrations are taken back.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    // Withdraws from the handler linked at this moment, so the link must not change between
    // initialTransition and here.
    if (me->itsCErrorHandler != nullptr) {
        // Setting a null hook names no owner, so without this flag the call could clear a hook
        // that someone else installed.
        if (me->hookInstalled) {
            CErrorHandler_setFilterHook(me->itsCErrorHandler, nullptr, nullptr);
        }
        if (me->stateCallbackAdded) {
            CErrorHandler_removeErrorStateCallback(me->itsCErrorHandler, me, CErrorTester_errorCallback);
        }
        if (me->reportCallbackAdded) {
            CErrorHandler_removeErrorReportCallback(me->itsCErrorHandler, me, CErrorTester_errorReportCallback);
        }
    }
    if (me->observerAdded && me->itsCParameterManager != nullptr) {
        // Index, context and function are the same three that Init registered.
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kErrorTesterResetParameter, me,
                                                  CErrorTester_callback_ParameterCatalog);
    }
    // Cleared last, since the withdrawals above need both the flags and the links. A later pass
    // through the withdrawals then finds nothing to do.
    me->hookInstalled = 0;
    me->stateCallbackAdded = 0;
    me->reportCallbackAdded = 0;
    me->observerAdded = 0;
    me->itsCErrorHandler = nullptr;
    me->itsCParameterManager = nullptr;
}

void CErrorTester_Destroy(CErrorTester* me) { frameworkDestroy(me, CErrorTester_Cleanup); }

int CErrorTester_startBehavior(CErrorTester* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

void CErrorTester_setItsCErrorHandler(CErrorTester* me, CErrorHandler* handler) { me->itsCErrorHandler = handler; }
CErrorHandler* CErrorTester_getItsCErrorHandler(const CErrorTester* me) { return me->itsCErrorHandler.load(); }
void CErrorTester_setItsCParameterManager(CErrorTester* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
CParameterManager* CErrorTester_getItsCParameterManager(const CErrorTester* me) { return me->itsCParameterManager; }

// --- statechart ------------------------------------------------------------------------

void CErrorTester_initialTransition(CErrorTester* me) {
    errorTesterPrintLine("\n\n CErrorTester: [tester started] \n");
    // Idle is entered before the registrations and kept even if they fail; a failure shows only in
    // the printed line and the flags.
    me->rootState = eErrorTesterIdle;
    const int hook = CErrorHandler_setFilterHook(me->itsCErrorHandler, me, CErrorTester_filterHookCallback);
    const int state = CErrorHandler_addErrorStateCallback(me->itsCErrorHandler, me, CErrorTester_errorCallback);
    const int reports =
        CErrorHandler_addErrorReportCallback(me->itsCErrorHandler, me, CErrorTester_errorReportCallback);
    // Each result is kept by itself. If only the hook call fails, the flags are 0, 1, 1: the
    // trouble line is printed, yet Cleanup still removes the two call-backs.
    me->hookInstalled = hook == eErrorHandlerDone ? 1 : 0;
    me->stateCallbackAdded = state == eErrorHandlerDone ? 1 : 0;
    me->reportCallbackAdded = reports == eErrorHandlerDone ? 1 : 0;
    if (hook == eErrorHandlerDone && state == eErrorHandlerDone && reports == eErrorHandlerDone) {
        errorTesterPrintLine("\n\n CErrorTester: [filterHook & callbacks set] \n");
    } else {
        errorTesterPrintLine("\n\n CErrorTester: [trouble with filterHook & callbacks] \n");
    }
    std::fflush(stdout);
}

int CErrorTester_dispatchEvent(CErrorTester* me, std::int16_t id) {
    // All three conditions must hold, so a time-out that arrives after the sequence has ended is
    // left unconsumed.
    if (id != RiC_TIMEOUT_EVENT_ID || me->rootState.load() != eErrorTesterSequence ||
        frameworkCurrentTimeoutId(&me->ric_reactive) != kSequenceTimerId) {
        return eventNotConsumed;
    }
    // Must come before runFrom, which may arm the same timer id for the next wait; cancelling
    // afterwards would hit that new wait.
    frameworkCancelTimeout(&me->ric_task, kSequenceTimerId, &me->ric_reactive);
    runFrom(me, me->sequenceStep.load());
    return eventConsumed;
}

void CErrorTester_enterSequence(CErrorTester* me) {
    // Set here already, so that isIn reports the sequence while steps 1 and 2 run, before runFrom
    // reaches its first wait.
    me->rootState = eErrorTesterSequence;
    runFrom(me, kFirstSequenceStep);
}

int CErrorTester_isIn(const CErrorTester* me, ErrorTesterState state) { return me->rootState.load() == state ? 1 : 0; }

// --- call-backs ----------------------------------------------------------------------------

const char* CErrorTester_className(ErrorClass errorClass) {
    switch (errorClass) {
    case kErrorClassWarning: return "Warning";
    case kErrorClassAlarm: return "Alarm";
    case kErrorClassInformation: return "Information";
    // Keeps the result a printable string for any class, as the callers hand it to printf
    // unchecked.
    default: return "ERROR";
    }
}

const char* CErrorTester_stateName(int state) {
    switch (state) {
    case NoActiveReport: return "NoActiveReport";
    case ActiveInformation: return "ActiveInformation";
    case ActiveWarning: return "ActiveWarning";
    case ActiveAlarm: return "ActiveAlarm";
    default: return "ERROR";
    }
}

int CErrorTester_filterHookCallback(void* /*context*/, ErrorClass errorClass, std::uint32_t errorNumber,
                                    std::uint32_t /*value*/, std::uint32_t /*source*/) {
    const char* name = CErrorTester_className(errorClass);
    // Widened to match the %lu format whatever type stands behind the 32-bit integer.
    const auto number = static_cast<unsigned long>(errorNumber);
    if (errorNumber == kErrorWatchdogClientTimeout) {
        std::printf("\n CErrorTester: filterHookCallback() [accept watchdogError: %s, errorID %lu -> shutdown system] \n",
                    name, number);
        return 0;
    }
    if (errorNumber == kErrorTesterRefusedError) {
        std::printf("\n CErrorTester: filterHookCallback() [attention don't accept test error: %s, errorID %lu] \n",
                    name, number);
        return 1;
    }
    // The list only chooses the wording. A number found in it and a number that matches nothing
    // both return 0, so adding an entry does not change what is filtered.
    for (std::uint32_t accepted : kErrorTesterAcceptedErrors) {
        if (errorNumber == accepted) {
            std::printf("\n\n CErrorTester: filterHookCallback() [accept test error: %s, errorID %lu] \n\n", name,
                        number);
            return 0;
        }
    }
    std::printf("\n CErrorTester: filterHookCallback() [accept error: %s, errorID %lu] \n", name, number);
    return 0;
}

void CErrorTester_errorCallback(void* /*context*/, ErrorState oldState, ErrorState newState) {
    std::printf("\n CErrorTester: errorCallback() [state changed from %s to %s] \n", CErrorTester_stateName(oldState),
                CErrorTester_stateName(newState));
    std::fflush(stdout);
}

void CErrorTester_errorReportCallback(void* /*context*/, ErrorClass errorClass, std::uint32_t errorNumber,
                                      std::uint32_t /*value*/, std::uint32_t /*source*/) {
    std::printf("\n CErrorTester: errorReportCallback() [%s, errorId %lu] \n", CErrorTester_className(errorClass),
                static_cast<unsigned long>(errorNumber));
    std::fflush(stdout);
}

int CErrorTester_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                           AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CErrorTester*>(context);
    // Starts at 0 so that a null value counts as an ordinary write and asks for no reset.
    std::int32_t written = 0;
    if (value != nullptr) {
        // Copies four bytes, which avoids any assumption about alignment; the observed parameter
        // must therefore be at least that wide.
        std::memcpy(&written, value, sizeof written);
    }
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the link in between.
    CErrorHandler* handler = me->itsCErrorHandler.load();
    if (written == kErrorTesterResetValue && handler != nullptr) {
        CErrorHandler_resetErrors(handler);
    }
    // Writing 170 asks for the reset and then stores 0; writing 5 just stores 0. The returned
    // result is that of this write-back, so a caller cannot tell from it whether a reset was asked
    // for.
    const std::int32_t zero = 0;
    return CParameterManager_setValueInternal(me->itsCParameterManager, index, subindex, &zero, sizeof zero);
}
