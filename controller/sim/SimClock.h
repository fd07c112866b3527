#ifndef SIM_CLOCK_H
#define SIM_CLOCK_H

// The board's wall clock (the system clock of gettimeofday/settimeofday).
// It runs with the host's clock plus an offset; setting it moves the offset
// and never the host's clock. The offset lives as long as the process, as
// the system time of a board lives until its next boot.

#include <sys/time.h>

#include <cstdint>

// The board's time of day (seconds and microseconds since 1970 UTC).
void simClockNow(struct timeval* now);

// Sets the board's time of day. 0 ok; -1 for microseconds outside
// 0..999999 or a null argument (nothing changes), as settimeofday refuses.
int simClockSet(const struct timeval* time);

// Back to the host's time (offset 0); test aid.
void simClockReset(void);

// The current offset to the host's clock in microseconds.
std::int64_t simClockOffsetUs(void);

#endif
