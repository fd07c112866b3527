#ifndef CRT_TIMER_H
#define CRT_TIMER_H

// The stack's time base and its timer task. CRT_Tick counts milliseconds
// (u16, wrapping); per line CRT_InhibitElapsed and CRT_EventElapsed count
// the milliseconds the PDO engine has not consumed yet (it takes and clears
// them with exchange(0), which loses no tick). A deadline D on CRT_Tick has
// passed when (tick - D) as a signed 16-bit number is 0 or more, so no
// deadline lies more than 32,767 ms ahead.
//
// While the timer task runs, the time base follows the monotonic clock: pass
// k is due k ms after the task started, and every pass that has come due is
// made before a read of CRT_Tick returns (by the reading thread when the
// timer task sleeps). So the timer task sleeps while nothing is due for the
// application's tick (USR_TimerIdle) and the tick never runs slow. Without
// the timer task (tests) the tick moves only by passes made by hand.

#include <atomic>
#include <cstdint>

#include "canopen/CRTRuntime.h"

// The millisecond tick. Reads bring it up to the clock first (see above);
// writes and fetch_add act on the count itself.
class CRT_TickCount {
public:
    std::uint16_t load(std::memory_order order = std::memory_order_seq_cst) const;
    operator std::uint16_t() const { return load(); }
    CRT_TickCount& operator=(std::uint16_t value)
    {
        count_.store(value);
        return *this;
    }
    std::uint16_t fetch_add(std::uint16_t delta, std::memory_order order = std::memory_order_seq_cst)
    {
        return count_.fetch_add(delta, order);
    }
    // The count as it stands, without bringing it up to the clock.
    std::uint16_t raw(std::memory_order order = std::memory_order_seq_cst) const { return count_.load(order); }

private:
    std::atomic<std::uint16_t> count_{0};
};

extern CRT_TickCount CRT_Tick;
extern std::atomic<std::uint16_t> CRT_InhibitElapsed[CRT_LINE_COUNT];
extern std::atomic<std::uint16_t> CRT_EventElapsed[CRT_LINE_COUNT];

// Milliseconds from tick to the deadline, negative once it has passed (the
// two less than 32768 ms apart).
inline std::int32_t CRT_TicksUntil(std::uint16_t tick, std::uint16_t deadline) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(deadline - tick));
}

// true when the deadline has passed at tick.
inline bool CRT_TickReached(std::uint16_t tick, std::uint16_t deadline) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(tick - deadline)) >= 0;
}

// The deadline ms milliseconds after tick (ms below 32768).
inline std::uint16_t CRT_TickAfter(std::uint16_t tick, std::uint16_t ms) {
    return static_cast<std::uint16_t>(tick + ms);
}

// Of the passes at first, first + period, first + 2 x period, ... (counted
// from 0), the first one at which the deadline has passed; limit when none
// before it does. period 1 or more.
inline std::uint16_t CRT_FirstPassReaching(std::uint16_t first, std::uint16_t period, std::uint16_t deadline,
                                           std::uint16_t limit) {
    const std::int32_t ahead = CRT_TicksUntil(first, deadline);
    if (ahead <= 0) return 0;
    const std::int32_t pass = (ahead + period - 1) / period;
    return pass < limit ? static_cast<std::uint16_t>(pass) : limit;
}

// CRT_Tick and both elapsed counters of every line go up by 1.
void NMT_TimerTick(void);

// One pass of the timer task without its sleep: NMT_TimerTick, then the
// application's USR_TimerTick. Tests run passes by hand with it.
void USR_TimerPass(void);

// While the timer task runs: makes every pass that has come due on the
// clock (one at a time, in order, from whichever thread calls). Otherwise
// nothing. A pass's own reads of CRT_Tick do not call it again.
void CRT_CatchUpTick(void);

// Body of the timer task: makes the passes as they come due on absolute
// deadlines 1 ms apart and sleeps until the next pass the application's
// tick needs (USR_TimerIdle, at most 1 s ahead) or USR_TimerReschedule,
// until USR_StopTimer.
void USR_TimerHandler(void);

// The application changed what its tick needs (a SYNC period, say): the
// timer task plans its next wake-up again.
void USR_TimerReschedule(void);

// Creates the task USR_TimerHandler (priority USR_TIMER_PRIORITY) once and
// keeps its handle; null when the task cannot be made.
CRT_Task* USR_StartTimer(void);

// Ends the timer task after its present pass and waits for it (tests; the
// firmware runs it for the life of the process). A later USR_StartTimer
// starts a new one; until then the tick moves by passes made by hand only.
void USR_StopTimer(void);

#endif
