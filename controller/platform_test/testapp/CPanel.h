#ifndef C_PANEL_H
#define C_PANEL_H

// The test firmware's text display of the control loop. At start it prints
// a banner with the build's identification; whenever the set point (1001)
// or the actual value (1002) changes, whoever wrote it, it prints one status
// line that ends in a carriage return (no line feed), so that on a terminal
// each line overwrites the last. Every 10 s it writes the next value of the
// set-point cycle 77, 100, 50, 1234 (refused by the set point's limits), 0
// and reads the set point back.
//
// On the test firmware's console a line period is set: a line is printed
// at once for a change of the set point or after a quiet period, further
// changes of the actual value within the period are held and the latest
// values printed when it ends, so that a value that changes on every
// control step is shown at a rate a reader can follow; a line whose text
// is the last one shown is not shown again. On a terminal (PanelConsole.h)
// the line is rewritten in place and ended by the console before any other
// output; to a file or a pipe each line is a whole one, ending in a line
// feed. Without a period (0, the default) every change gets its line.
//
// An active object with its own thread and a queue of 20 events. The
// default transition (observers, banner, first reads) runs in the thread
// that calls startBehavior; the steps and the display on the panel's
// thread, which alone touches the fields. The post-write observer runs in
// the writer's thread and only queues evPanelParameterChanged; a sender is
// never held up by a full queue. Results of reads and writes are not
// checked: a failed read keeps the value shown.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CParameterManager;

enum PanelState : int { ePanelNone = 0, ePanelVisualizing = 1 };

constexpr int kPanelQueueLength = 20;
constexpr long kPanelStepMs = 10000;
constexpr int kPanelStepTimeoutId = 1;
constexpr int kPanelLineTimeoutId = 2;
// The line period of the test firmware's console.
constexpr long kPanelConsoleLinePeriodMs = 500;
// The build's text (KM09_REALBUILDNUMBER_KM09), read once for the banner.
constexpr std::uint16_t kPanelParamBuildText = 14;
// The set-point cycle: each value's successor; any other value goes to
// kPanelStepOther.
constexpr std::uint16_t kPanelStepFirst = 77;    // after 0
constexpr std::uint16_t kPanelStepOther = 100;   // after any value not below
constexpr std::uint16_t kPanelStepAfter100 = 50;
constexpr std::uint16_t kPanelStepAfter50 = 1234;  // above the set point's limit
constexpr std::uint16_t kPanelStepAfter1234 = 0;

struct CPanel {
    RiCTask ric_task;          // own thread, queue of 20
    RiCReactive ric_reactive;
    std::uint16_t actualValue;                // last read from 1002
    std::uint16_t actualValueParameterIndex;  // 1002
    std::uint16_t setPointStep;               // last value written (or tried) as set point
    std::uint16_t setPoint;                   // last read from 1001
    std::uint16_t setPointParameterIndex;     // 1001
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState_subState;      // PanelState
    // Results of the observers' registrations at the start (0 registered,
    // 12 no such parameter, 1 refused); -1 before the start.
    int setPointObserver;
    int actualValueObserver;
    long linePeriodMs;   // 0: a line per change ending in a carriage return
    bool lineHeld;       // a change waits for the end of the period
    bool linePeriodRuns;
    char lastLine[80];   // with a period: the last line shown (without its end)
};

// A new panel (the task is not used: it runs on its own). Null when out of
// memory or when its thread cannot be prepared.
CPanel* CPanel_Create(RiCTask* task);
// Own task and statechart, the fields' initial values, no parameter
// manager. 1 ok, 0 when the task could not be made.
int CPanel_Init(CPanel* me, RiCTask* task);
// Takes the default transition in the caller's thread and, when the
// framework reports it started (1), starts the panel's thread. The
// framework's result; 0 for null.
int CPanel_startBehavior(CPanel* me);
// Withdraws both observers (waiting for a writer inside one), stops the
// thread and clears the relation. Not from the panel's own thread.
void CPanel_Cleanup(CPanel* me);
// Cleanup, then frees. Null does nothing.
void CPanel_Destroy(CPanel* me);

void CPanel_setItsParameterManager(CPanel* me, CParameterManager* manager);
// The line period (see above); set before the start. Negative counts as 0.
void CPanel_setLinePeriod(CPanel* me, long periodMs);
CParameterManager* CPanel_getItsParameterManager(const CPanel* me);

// Post-write observer of 1001 and 1002: queues evPanelParameterChanged with
// the index to the panel (context); nothing for a null context or when the
// event cannot be made. Always 0.
int CPanel_parameterCallback(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                             AccessLevel level, std::uint8_t interfaceId);
// Reads the parameter of the index when it is the set point or the actual
// value (another index reads nothing) and prints the status line
// "CPanel: setpoint@1001(  77), actualvalue@1002(1000)\r" (with a line
// period: at its end when one runs, ending in "\n").
void CPanel_show(CPanel* me, std::int32_t index);
// Writes the next value of the cycle to the set point and reads it back.
void CPanel_stepSetPoint(CPanel* me);
// The successor of a value in the set-point cycle.
std::uint16_t CPanel_nextSetPointStep(std::uint16_t step);

void CPanel_initialTransition(CPanel* me);
// The display on evPanelParameterChanged, the step on the 10 s time-out; 1
// consumed, 0 not.
int CPanel_dispatchEvent(CPanel* me, std::int16_t id);
int CPanel_isInVisualizing(const CPanel* me);

#endif
