#ifndef SIM_RTC_H
#define SIM_RTC_H

// Model of the board's real-time clock "/dev/rtc": a file under the board
// root whose ioctl requests RTC_SET_TIME and RTC_RD_TIME are answered here.
// The model keeps the calendar time last set (the firmware writes UTC).
// Before the first set it reads the board's clock (SimClock) in UTC.

#include <linux/rtc.h>

constexpr const char kSimRtcPath[] = "/dev/rtc";

// Creates "/dev/rtc" under the root when absent and registers the model.
void simRtcPrepare(void);

// The time last set: 1 and *time filled, or 0 when nothing was set since
// the process started or simRtcReset.
int simRtcLastSet(struct rtc_time* time);

// Number of RTC_SET_TIME requests answered since start or simRtcReset.
unsigned simRtcSetCount(void);

// Forgets the time set and the count (test aid).
void simRtcReset(void);

#endif
