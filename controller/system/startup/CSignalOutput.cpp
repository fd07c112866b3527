/*
 * Drives two output lines from a state machine whose blink and flash patterns are paced by
 * timeouts. Setting a mode stores the output and the mode and sends an event; the dispatch
 * function then leaves the old mode, with timers cancelled and both lines at rest, before it
 * enters the new one. In blinking and flashing, each timeout switches the selected line, starts
 * the next timer and moves to the next state. The timing is read anew at each timer start, so a
 * change acts from the next phase on. The initial transition must have opened both lines before a
 * mode is accepted.
 */
#include "system/startup/CSignalOutput.h"

#include "adapter/CAdapter.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "framework/FrameworkActiveObject.h"

namespace {

constexpr int kOnTimeTimerId = 1;        // flash pulse
constexpr int kPauseTimerId = 2;         // period minus on-time
constexpr int kRepeatTimerId = 3;        // further pulses of a cycle
constexpr int kBlinkActiveTimerId = 4;   // period/2 at level 0
constexpr int kBlinkRestTimerId = 5;     // period/2 at level 1
const char kOutputAddress[] = "out:low";

void startTimer(CSignalOutput* me, int timerId, long delayMs) {
    frameworkScheduleTimeout(nullptr, delayMs, timerId, &me->ric_reactive);
}

// Reads the selected output at the moment of the call, so a stored change of output takes effect
// with the next level written.
void setSelected(CSignalOutput* me, std::uint8_t level) {
    CSignalOutput_setOutput(me, me->selectedOutput.load(), level);
}

void setBoth(CSignalOutput* me, std::uint8_t level) {
    CSignalOutput_setOutput(me, kSignalOutput1, level);
    CSignalOutput_setOutput(me, kSignalOutput2, level);
}

std::uint8_t flashCountOf(std::uint8_t mode) {
    switch (mode) {
    case eSignalModeFlash2:
        return 2;
    case eSignalModeFlash3:
        return 3;
    default:
        return 1;
    }
}

// Relies on the order of the enumeration: the mode states must lie without a gap between Off and
// FlashRepeat, and the state before the initial transition outside them.
bool inMode(int state) { return state >= eSignalStateOff && state <= eSignalStateFlashRepeat; }

// Exit of every mode: the mode's timer stops, both outputs rest.
void leaveMode(CSignalOutput* me) {
    frameworkCancelTimeout(nullptr, RiC_ALL_TIMEOUTS_ID, &me->ric_reactive);
    // Both lines are put to rest because selectedOutput may already name the new output; the one
    // the old mode was driving is no longer known here.
    setBoth(me, kSignalLevelRest);
}

void enterBlinking(CSignalOutput* me) {
    setSelected(me, kSignalLevelActive);
    // Whole-number division: a period of 5 ms gives two halves of 2 ms, so the cycle lasts 4 ms.
    startTimer(me, kBlinkActiveTimerId, me->periodMs.load() / 2);
    me->rootState = eSignalStateBlinkActive;
}

void enterFlashing(CSignalOutput* me) {
    setSelected(me, kSignalLevelActive);
    // Counts the pulses of the cycle that have not ended yet; endPulse takes one off each time.
    me->flashCount = flashCountOf(me->mode.load());
    startTimer(me, kOnTimeTimerId, me->onTimeMs.load());
    me->rootState = eSignalStateFlashPulse;
}

// Ends the active level of a pulse: rest until the period is over.
void endPulse(CSignalOutput* me) {
    setSelected(me, kSignalLevelRest);
    --me->flashCount;
    // The difference is positive for timings that setTiming accepts, as five times the on-time
    // stays below the period: 100 ms on in a period of 1000 ms leaves 900 ms of rest.
    startTimer(me, kPauseTimerId, me->periodMs.load() - me->onTimeMs.load());
    me->rootState = eSignalStateFlashPause;
}

int takeTimeout(CSignalOutput* me) {
    const int timerId = frameworkCurrentTimeoutId(&me->ric_reactive);
    // A timeout counts only if its id belongs to the present state. One with another id is
    // reported as not consumed and changes neither level nor state.
    switch (me->rootState) {
    case eSignalStateBlinkActive:
        if (timerId == kBlinkActiveTimerId) {
            setSelected(me, kSignalLevelRest);
            startTimer(me, kBlinkRestTimerId, me->periodMs.load() / 2);
            me->rootState = eSignalStateBlinkRest;
            return eventConsumed;
        }
        break;
    case eSignalStateBlinkRest:
        if (timerId == kBlinkRestTimerId) {
            setSelected(me, kSignalLevelActive);
            startTimer(me, kBlinkActiveTimerId, me->periodMs.load() / 2);
            me->rootState = eSignalStateBlinkActive;
            return eventConsumed;
        }
        break;
    case eSignalStateFlashPulse:
        if (timerId == kOnTimeTimerId) {
            endPulse(me);
            return eventConsumed;
        }
        break;
    case eSignalStateFlashPause:
        if (timerId == kPauseTimerId) {
            setSelected(me, kSignalLevelActive);
            // With two flashes the count runs 2, 1 after the first pulse, 0 after the second. At 1
            // the next pulse is a repeat; at 0 a new cycle starts and the count is loaded again
            // from the current mode.
            if (me->flashCount == 0) {
                me->flashCount = flashCountOf(me->mode.load());
                startTimer(me, kOnTimeTimerId, me->onTimeMs.load());
                me->rootState = eSignalStateFlashPulse;
            } else {
                startTimer(me, kRepeatTimerId, me->onTimeMs.load());
                me->rootState = eSignalStateFlashRepeat;
            }
            return eventConsumed;
        }
        break;
    case eSignalStateFlashRepeat:
        if (timerId == kRepeatTimerId) {
            endPulse(me);
            return eventConsumed;
        }
        break;
    default:
        break;
    }
    return eventNotConsumed;
}

int signalOutputDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CSignalOutput*>(owner);
    // Timeouts are taken before the mode test, since takeTimeout checks the state itself.
    if (id == RiC_TIMEOUT_EVENT_ID) {
        return takeTimeout(me);
    }
    if (!inMode(me->rootState)) {
        return eventNotConsumed;
    }
    // Each of these events is accepted in every mode, including the one already active, which then
    // starts over from its first phase.
    switch (id) {
    case evSignalOff_id:
        leaveMode(me);
        me->rootState = eSignalStateOff;
        return eventConsumed;
    case evSignalOn_id:
        leaveMode(me);
        me->rootState = eSignalStateOn;
        return eventConsumed;
    case evSignalBlink_id:
        leaveMode(me);
        enterBlinking(me);
        return eventConsumed;
    case evSignalFlash_id:
        leaveMode(me);
        enterFlashing(me);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void signalOutputInitialTransition(void* owner) {
    auto* me = static_cast<CSignalOutput*>(owner);
    // Opening comes first, because setOutput refuses to write while the descriptors are still -1.
    CSignalOutput_openOutputs(me);
    setBoth(me, kSignalLevelRest);
    me->rootState = eSignalStateOff;
}

void CSignalOutput_Cleanup(CSignalOutput* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    // Each descriptor becomes -1 after closing, so a second cleanup does not close it again and
    // setMode and setOutput refuse from then on.
    for (AdapterFd* fd : {&me->output1Fd, &me->output2Fd}) {
        if (*fd >= 0) {
            CAdapter_close(me->itsCAdapter, *fd);
        }
        *fd = -1;
    }
    me->itsCAdapter = nullptr;
}

// The singleton lives until the process ends: nothing terminates it.
const RiCReactiveVtbl kSignalOutputVtbl =
    frameworkReactiveTable<signalOutputDispatchEvent, signalOutputInitialTransition, nullptr, CSignalOutput_Cleanup>;

// Creates the event for a mode and returns its base part. A failed creation is passed on as null,
// and a mode without a case of its own counts as off.
CModelEvent* modeEvent(std::uint8_t mode) {
    switch (mode) {
    case eSignalModeOn: {
        evSignalOn* event = evSignalOn_Create();
        return event == nullptr ? nullptr : &event->ric_event;
    }
    case eSignalModeBlink: {
        evSignalBlink* event = evSignalBlink_Create();
        return event == nullptr ? nullptr : &event->ric_event;
    }
    // The flash modes share one event; the number of pulses is taken from the stored mode when
    // flashing is entered.
    case eSignalModeFlash1:
    case eSignalModeFlash2:
    case eSignalModeFlash3: {
        evSignalFlash* event = evSignalFlash_Create();
        return event == nullptr ? nullptr : &event->ric_event;
    }
    default: {
        evSignalOff* event = evSignalOff_Create();
        return event == nullptr ? nullptr : &event->ric_event;
    }
    }
}

}  // namespace

CSignalOutput* CSignalOutput_Create(void) {
    auto* me = static_cast<CSignalOutput*>(frameworkAlloc(sizeof(CSignalOutput)));
    if (me == nullptr) {
        return nullptr;
    }
    // Set to -1 explicitly because 0 is a valid descriptor and would look like an open line.
    me->output1Fd = -1;
    me->output2Fd = -1;
    me->periodMs = kSignalDefaultPeriodMs;
    me->onTimeMs = kSignalDefaultOnTimeMs;
    me->mode = eSignalModeOff;
    me->selectedOutput = kSignalOutput1;
    me->rootState = eSignalStateNone;
    frameworkReactiveInit(&me->ric_reactive, me, nullptr, &kSignalOutputVtbl);
    return me;
}

void CSignalOutput_Destroy(CSignalOutput* me) { frameworkDestroy(me, CSignalOutput_Cleanup); }

int CSignalOutput_startBehavior(CSignalOutput* me) { return frameworkStartBehavior(&me->ric_reactive); }

void CSignalOutput_setItsCAdapter(CSignalOutput* me, CAdapter* adapter) { me->itsCAdapter = adapter; }

int CSignalOutput_setMode(CSignalOutput* me, std::uint8_t output, std::uint8_t mode) {
    // Both lines must be open even if only one is to signal, as every mode change sets the two of
    // them to rest.
    if (me->output1Fd == -1 || me->output2Fd == -1) {
        return 1;
    }
    // Stored before the event is sent, since entering the new mode reads both values.
    me->selectedOutput = output;
    me->mode = mode;
    frameworkSendEvent(&me->ric_reactive, modeEvent(mode), me);
    return 0;
}

int CSignalOutput_setTiming(CSignalOutput* me, std::uint16_t onTimeMs, std::uint16_t periodMs) {
    // a period below 2 ms would give a blink half-period of 0: the timers
    // would fire without pause and keep the main task busy
    if (static_cast<std::uint32_t>(onTimeMs) * 5u >= periodMs || periodMs < kSignalMinPeriodMs) {
        return 1;
    }
    me->onTimeMs = onTimeMs;
    me->periodMs = periodMs;
    return 0;
}

int CSignalOutput_setOutput(CSignalOutput* me, std::uint8_t output, std::uint8_t level) {
    AdapterFd fd;
    if (output == kSignalOutput1) {
        fd = me->output1Fd;
    } else if (output == kSignalOutput2) {
        fd = me->output2Fd;
    } else {
        return 1;
    }
    // A closed line or a level other than the two known ones is refused before anything reaches
    // the adapter.
    if (fd == -1 || (level != kSignalLevelActive && level != kSignalLevelRest)) {
        return 1;
    }
    // The adapter receives the level as one text character, and the sense is inverted: rest is
    // '1', active is '0'.
    const char text = level == kSignalLevelRest ? '1' : '0';
    return CAdapter_write(me->itsCAdapter, fd, &text, 1) == 1 ? 0 : 1;
}

void CSignalOutput_openOutputs(CSignalOutput* me) {
    // An adapter set beforehand through setItsCAdapter is kept; the hardware's own is fetched only
    // when there is none.
    if (me->itsCAdapter == nullptr) {
        me->itsCAdapter = OHardware_getAdapter();
    }
    // Mind the pairing: output 2 belongs to kHwGpio250 and output 1 to kHwGpio252.
    AdapterFd fd2 = CAdapter_open(me->itsCAdapter, kHwGpio250, kOutputAddress, nullptr, me);
    AdapterFd fd1 = CAdapter_open(me->itsCAdapter, kHwGpio252, kOutputAddress, nullptr, me);
    // Any negative answer is stored as -1, because setMode and setOutput compare with exactly that
    // value.
    me->output2Fd = fd2 < 0 ? -1 : fd2;
    me->output1Fd = fd1 < 0 ? -1 : fd1;
}
