#ifndef CRT_TIMER_H
#define CRT_TIMER_H

// The stack's time base and its timer task. CRT_Tick counts milliseconds
// (u16, wrapping); per line CRT_InhibitElapsed and CRT_EventElapsed count
// the milliseconds the PDO engine has not consumed yet (it takes and clears
// them with exchange(0), which loses no tick). A deadline D on CRT_Tick has
// passed when (tick - D) as a signed 16-bit number is 0 or more, so no
// deadline lies more than 32,767 ms ahead.

#include <atomic>
#include <cstdint>

#include "canopen/CRTRuntime.h"

extern std::atomic<std::uint16_t> CRT_Tick;
extern std::atomic<std::uint16_t> CRT_InhibitElapsed[CRT_LINE_COUNT];
extern std::atomic<std::uint16_t> CRT_EventElapsed[CRT_LINE_COUNT];

// true when the deadline has passed at tick.
inline bool CRT_TickReached(std::uint16_t tick, std::uint16_t deadline) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(tick - deadline)) >= 0;
}

// The deadline ms milliseconds after tick (ms below 32768).
inline std::uint16_t CRT_TickAfter(std::uint16_t tick, std::uint16_t ms) {
    return static_cast<std::uint16_t>(tick + ms);
}

// CRT_Tick and both elapsed counters of every line go up by 1.
void NMT_TimerTick(void);

// One pass of the timer task without its sleep: NMT_TimerTick, then the
// application's USR_TimerTick. Tests run passes by hand with it.
void USR_TimerPass(void);

// Body of the timer task: a pass every millisecond on absolute deadlines
// (a late pass is made up by the next ones, up to 4 ms behind; a longer
// stall is not caught up), until USR_StopTimer.
void USR_TimerHandler(void);

// Creates the task USR_TimerHandler (priority USR_TIMER_PRIORITY) once and
// keeps its handle; null when the task cannot be made.
CRT_Task* USR_StartTimer(void);

// Ends the timer task after its present pass and waits for it (tests; the
// firmware runs it for the life of the process). A later USR_StartTimer
// starts a new one.
void USR_StopTimer(void);

#endif
