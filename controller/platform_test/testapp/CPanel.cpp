/*
 * Shows two control-loop parameters as a text line and moves the set point through a fixed cycle.
 * A parameter write reaches the observer, which queues an event; the dispatcher then reads the
 * parameter again and prints the line or holds it until the line period ends. A second time-out
 * drives the set-point steps, whose writes come back through the same observer path. The parameter
 * manager has to be set before the start, because the initial transition already registers and
 * reads through it.
 */
#include "platform_test/testapp/CPanel.h"

#include <cstdio>
#include <cstring>

#include "base/CDataType.h"
#include "framework/FrameworkActiveObject.h"
#include "model/CParameterManager.h"
#include "platform_test/testapp/ControlLoopParameters.h"
#include "platform_test/testapp/PanelConsole.h"
#include "platform_test/testapp/TestApplicationEvents.h"
#include "system/startup/SystemStartupDefs.h"

namespace {

// Differs from 0, the result of a successful registration, so that cleaning up a panel that was
// never started withdraws nothing and does not need a manager.
constexpr int kPanelNotRegistered = -1;
// A text value: up to this many characters before its length byte.
constexpr int kTextMax = kVectorSize - 1;

void scheduleStep(CPanel* me) {
    frameworkScheduleTimeout(&me->ric_task, kPanelStepMs, kPanelStepTimeoutId, &me->ric_reactive);
}

void enterVisualizing(CPanel* me) {
    me->rootState_subState.store(ePanelVisualizing);
    scheduleStep(me);
}

// Reads one control-loop value into the field; a failed read keeps it.
void readValue(CPanel* me, std::uint16_t index, std::uint16_t* field) {
    // The read goes into a local copy, so whatever a failed read leaves in the buffer does not
    // reach the field.
    std::uint16_t value = *field;
    if (CParameterManager_getValue(me->itsCParameterManager, index, kControlLoopSubindex, &value, sizeof value) == 0) {
        *field = value;
    }
}

// Registers the observer of one parameter; a refusal is told once.
int observe(CPanel* me, std::uint16_t index) {
    const int result = CParameterManager_addPostWriteObserver(me->itsCParameterManager, index, me,
                                                              CPanel_parameterCallback);
    if (result != 0) {
        std::printf("CPanel: Error: no observer of parameter %u (%i), its changes are not shown\n",
                    static_cast<unsigned>(index), result);
    }
    return result;
}

// Only a result of 0 stands for a registered observer; -1 and the error codes leave nothing to
// remove. Marking it as not registered afterwards makes a second call harmless.
void withdraw(CPanel* me, int* registration, std::uint16_t index) {
    if (*registration == 0) {
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, index, me, CPanel_parameterCallback);
    }
    *registration = kPanelNotRegistered;
}

void printBanner(CPanel* me) {
    // an unread or refused text stays empty; the text is printed up to its
    // first zero byte, never past the characters of the value
    std::uint8_t text[kVectorSize] = {};
    if (CParameterManager_getValue(me->itsCParameterManager, kPanelParamBuildText, kControlLoopSubindex, text,
                                   kVectorSize) != 0) {
        std::memset(text, 0, sizeof text);
    }
    std::printf("\n\n== V I S U A L I Z A T I O N ==\n");
    // The compiler fills in both texts when it translates this source file, so they tell when this
    // file was built, not when the program was linked or started.
    std::printf("=== %s %s ===\n\n", __DATE__, __TIME__);
    std::printf("%lu\n", static_cast<unsigned long>(kPlatformBuild.buildNumber));
    std::printf("%s\n", kPlatformBuild.revision);
    std::printf("%.*s\n", kTextMax, reinterpret_cast<const char*>(text));
    std::fflush(stdout);
}

// The status line of the fields; with a line period it starts the period.
// With a period a line is shown only when its text differs from the last
// one shown: on the console's terminal rewritten in place, else as a whole
// line.
void printLine(CPanel* me) {
    char line[sizeof me->lastLine];
    // The buffer has room for the widest values: with 65535 in all four places the text is 55
    // characters plus the zero byte, against 80 bytes.
    std::snprintf(line, sizeof line, "CPanel: setpoint@%i(%4i), actualvalue@%i(%4i)",
                  static_cast<int>(me->setPointParameterIndex), static_cast<int>(me->setPoint),
                  static_cast<int>(me->actualValueParameterIndex), static_cast<int>(me->actualValue));
    if (me->linePeriodMs <= 0) {
        std::printf("%s\r", line);
        std::fflush(stdout);
        return;
    }
    // Cleared before the comparison, because the line just built already holds the latest values.
    // If the text is unchanged, no new period starts either, and the next change can be shown at
    // once.
    me->lineHeld = false;
    if (std::strcmp(line, me->lastLine) == 0) {
        return;
    }
    // Both buffers have the same size, so the copy takes the terminating zero along, which the
    // next strcmp relies on.
    std::memcpy(me->lastLine, line, sizeof line);
    if (PanelConsole_isInstalled()) {
        PanelConsole_showLine(line);
    } else {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
    me->linePeriodRuns = true;
    frameworkScheduleTimeout(&me->ric_task, me->linePeriodMs, kPanelLineTimeoutId, &me->ric_reactive);
}

const RiCReactiveVtbl kPanelVtbl =
    frameworkReactiveTable<CPanel_dispatchEvent, CPanel_initialTransition, CPanel_Destroy, CPanel_Cleanup>;

}  // namespace

CPanel* CPanel_Create(RiCTask* task) {
    auto* me = static_cast<CPanel*>(frameworkAlloc(sizeof(CPanel)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CPanel_Init(me, task) == 0) {
        // Init failed before the reactive part was set up, so only the memory is given back;
        // CPanel_Cleanup would work on parts that were never initialised.
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CPanel_Init(CPanel* me, RiCTask* /*task*/) {
    me->actualValue = 0;
    me->actualValueParameterIndex = kParamActualValue;
    me->setPointStep = 0;
    me->setPoint = 0;
    me->setPointParameterIndex = kParamSetPoint;
    me->itsCParameterManager = nullptr;
    me->rootState_subState.store(ePanelNone);
    me->setPointObserver = kPanelNotRegistered;
    me->actualValueObserver = kPanelNotRegistered;
    me->linePeriodMs = 0;
    me->lineHeld = false;
    me->linePeriodRuns = false;
    // An empty last line differs from every status line, so the first one is shown in any case.
    me->lastLine[0] = '\0';
    if (frameworkTaskInitEx(&me->ric_task, nullptr, 0, 0, kPanelQueueLength) == 0) {
        return 0;
    }
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kPanelVtbl);
    return 1;
}

int CPanel_startBehavior(CPanel* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

void CPanel_Cleanup(CPanel* me) {
    // The observers go first: as long as one is registered, a writer's thread can still queue an
    // event to the reactive object and task that are taken down next. The manager is cleared last
    // because the withdrawals need it.
    withdraw(me, &me->setPointObserver, me->setPointParameterIndex);
    withdraw(me, &me->actualValueObserver, me->actualValueParameterIndex);
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->rootState_subState.store(ePanelNone);
    me->itsCParameterManager = nullptr;
}

void CPanel_Destroy(CPanel* me) { frameworkDestroy(me, CPanel_Cleanup); }

// The observers are withdrawn from whichever manager is set at that time, so the manager must not
// be exchanged between the start and CPanel_Cleanup.
void CPanel_setItsParameterManager(CPanel* me, CParameterManager* manager) { me->itsCParameterManager = manager; }

void CPanel_setLinePeriod(CPanel* me, long periodMs) { me->linePeriodMs = periodMs > 0 ? periodMs : 0; }

CParameterManager* CPanel_getItsParameterManager(const CPanel* me) { return me->itsCParameterManager; }

int CPanel_parameterCallback(void* context, std::uint16_t index, std::uint8_t /*subindex*/, void* /*value*/,
                             AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CPanel*>(context);
    if (me == nullptr) {
        return 0;
    }
    // Only the index is queued, not the value. The panel reads the parameter when it handles the
    // event, so after several quick writes it shows the newest value, possibly several times.
    evPanelParameterChanged* event = evPanelParameterChanged_Create(index);
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, me);
    }
    return 0;
}

void CPanel_show(CPanel* me, std::int32_t index) {
    if (index == me->setPointParameterIndex) {
        readValue(me, me->setPointParameterIndex, &me->setPoint);
    } else if (index == me->actualValueParameterIndex) {
        readValue(me, me->actualValueParameterIndex, &me->actualValue);
    }
    // a new set point is shown at once; the actual value that follows it
    // at the rate of the period
    if (me->linePeriodMs > 0 && me->linePeriodRuns && index != me->setPointParameterIndex) {
        // Remembering that something changed is enough, since the field already holds the new
        // value. If the actual value goes 10, 11, 12 within one period, the line at its end shows
        // 12.
        me->lineHeld = true;
        return;
    }
    printLine(me);
}

// Starting from 0 the cycle runs 0, 77, 100, 50, 1234, 0. The value 77 has no case of its own and
// reaches 100 through the default, as an unknown value would.
std::uint16_t CPanel_nextSetPointStep(std::uint16_t step) {
    switch (step) {
    case 0: return kPanelStepFirst;
    case kPanelStepOther: return kPanelStepAfter100;
    case kPanelStepAfter100: return kPanelStepAfter50;
    case kPanelStepAfter50: return kPanelStepAfter1234;
    default: return kPanelStepOther;
    }
}

void CPanel_stepSetPoint(CPanel* me) {
    // The cycle advances from the value last tried, not from the one read back. After 1234 is
    // refused the set point still reads 50, and stepping from that would try 1234 again each time;
    // stepping from 1234 goes on to 0.
    me->setPointStep = CPanel_nextSetPointStep(me->setPointStep);
    std::fflush(stdout);
    const std::uint16_t value = me->setPointStep;
    CParameterManager_setValue(me->itsCParameterManager, me->setPointParameterIndex, kControlLoopSubindex, &value,
                               sizeof value);
    readValue(me, me->setPointParameterIndex, &me->setPoint);
}

void CPanel_initialTransition(CPanel* me) {
    // Registering before the first reads closes a gap: a change that arrives between the two is
    // queued and read again later, instead of being missed.
    me->setPointObserver = observe(me, me->setPointParameterIndex);
    me->actualValueObserver = observe(me, me->actualValueParameterIndex);
    printBanner(me);
    readValue(me, me->setPointParameterIndex, &me->setPoint);
    readValue(me, me->actualValueParameterIndex, &me->actualValue);
    enterVisualizing(me);
}

int CPanel_dispatchEvent(CPanel* me, std::int16_t id) {
    if (me->rootState_subState.load() != ePanelVisualizing) {
        return eventNotConsumed;
    }
    if (id == evPanelParameterChanged_id) {
        const auto* event = reinterpret_cast<const evPanelParameterChanged*>(frameworkCurrentEvent(&me->ric_reactive));
        // Without an event record the index is 0, which matches neither parameter: nothing is
        // read, but the line is still printed or held.
        CPanel_show(me, event == nullptr ? 0 : event->parameterIndex);
        return eventConsumed;
    }
    if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kPanelStepTimeoutId) {
        // Cancelled before enterVisualizing schedules the next step under the same id; in the
        // reverse order the cancel would hit the new time-out and the cycle would stop.
        frameworkCancelTimeout(&me->ric_task, kPanelStepTimeoutId, &me->ric_reactive);
        CPanel_stepSetPoint(me);
        enterVisualizing(me);
        return eventConsumed;
    }
    if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kPanelLineTimeoutId) {
        frameworkCancelTimeout(&me->ric_task, kPanelLineTimeoutId, &me->ric_reactive);
        // Reset before printLine, which sets the flag again when it starts a new period. With no
        // line held, no period follows, and the next change is printed immediately.
        me->linePeriodRuns = false;
        if (me->lineHeld) {
            printLine(me);
        }
        return eventConsumed;
    }
    return eventNotConsumed;
}

int CPanel_isInVisualizing(const CPanel* me) {
    return me->rootState_subState.load() == ePanelVisualizing ? 1 : 0;
}
