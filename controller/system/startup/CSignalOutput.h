#ifndef C_SIGNAL_OUTPUT_H
#define C_SIGNAL_OUTPUT_H

// The two status signal outputs (status lamps) of the controller board:
// output 1 on GPIO line 252 (hardware 19), output 2 on line 250 (hardware
// 20). A client selects one output and a mode; the object then lets that
// output blink or flash while the other one rests.
//
// Levels are the characters written to the line: level 1 is the resting
// level (both outputs at start and whenever a mode ends), level 0 the active
// level of the patterns.
//
//   mode 0, above 5  off: both outputs at level 1
//   mode 1           on: both outputs stay at level 1 as well
//   mode 2           blink: level 0 for period/2, level 1 for period/2
//   mode 3, 4, 5     flash: level 0 for the on-time, level 1 for the rest
//                    of the period (100 ms of 1000 ms by default)
//
// The statechart runs on the framework's main task (no thread of its own);
// the mode and the output are read when the queued mode event is handled.

#include <atomic>
#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "framework/Framework.h"

struct CAdapter;

constexpr std::uint8_t kSignalOutput1 = 1;  // GPIO line 252, hardware 19
constexpr std::uint8_t kSignalOutput2 = 2;  // GPIO line 250, hardware 20
constexpr std::uint8_t kSignalLevelActive = 0;
constexpr std::uint8_t kSignalLevelRest = 1;
constexpr std::uint16_t kSignalDefaultPeriodMs = 1000;
constexpr std::uint16_t kSignalDefaultOnTimeMs = 100;
constexpr std::uint16_t kSignalMinPeriodMs = 2;

enum SignalOutputMode : std::uint8_t {
    eSignalModeOff = 0,
    eSignalModeOn = 1,
    eSignalModeBlink = 2,
    eSignalModeFlash1 = 3,
    eSignalModeFlash2 = 4,
    eSignalModeFlash3 = 5
};

enum SignalOutputState : int {
    eSignalStateNone = 0,
    eSignalStateOff = 1,
    eSignalStateOn = 2,
    eSignalStateBlinkActive = 3,
    eSignalStateBlinkRest = 4,
    eSignalStateFlashPulse = 5,
    eSignalStateFlashPause = 6,
    eSignalStateFlashRepeat = 7
};

struct CSignalOutput {
    RiCReactive ric_reactive;                  // on the main task
    AdapterFd output1Fd;                       // hardware 19; -1 when the open failed
    AdapterFd output2Fd;                       // hardware 20; likewise
    std::uint8_t flashCount;                   // pulses left in the flash cycle
    std::atomic<std::uint16_t> periodMs;       // 1000
    std::atomic<std::uint16_t> onTimeMs;       // 100
    std::atomic<std::uint8_t> mode;            // last mode given to setMode
    std::atomic<std::uint8_t> selectedOutput;  // 1 or 2, last output given to setMode
    CAdapter* itsCAdapter;
    int rootState;                             // SignalOutputState, main task only
};

// A new object on the main task, not started. Null when out of memory.
CSignalOutput* CSignalOutput_Create(void);
// Cancels its timers, closes both outputs and frees. Null does nothing. Run
// it on the main task or while the main task is idle.
void CSignalOutput_Destroy(CSignalOutput* me);
// Opens both outputs, sets them to level 1 and enters off (in the caller's
// thread). 1 started.
int CSignalOutput_startBehavior(CSignalOutput* me);
// The signal outputs, created and started on first use (package
// singleton); null when out of memory.
CSignalOutput* CSignalOutput_getInstance(void);
// Links the adapter the outputs are opened with; without one the start
// takes the process's adapter (OHardware_getAdapter).
void CSignalOutput_setItsCAdapter(CSignalOutput* me, CAdapter* adapter);

// Selects output (1 or 2) and mode (table above) and queues the mode's
// event. 0; 1 when either output could not be opened (nothing queued).
int CSignalOutput_setMode(CSignalOutput* me, std::uint8_t output, std::uint8_t mode);
// Sets the flash on-time and the period (ms). 0; 1 when 5 x on-time is not
// below the period or the period is below 2 ms (nothing changed).
int CSignalOutput_setTiming(CSignalOutput* me, std::uint16_t onTimeMs, std::uint16_t periodMs);
// Writes level 0 or 1 to output 1 or 2. 0; 1 for another output or level,
// an output that is not open, or a failed write (nothing written then).
int CSignalOutput_setOutput(CSignalOutput* me, std::uint8_t output, std::uint8_t level);
// Opens hardware 20 and then 19 with "out:low" and keeps the two fds.
void CSignalOutput_openOutputs(CSignalOutput* me);

#endif
