#ifndef C_SOFTWARE_WATCHDOG_H
#define C_SOFTWARE_WATCHDOG_H

// The software watchdog, as the package singletons create and start it. The
// watchdog implements these operations.

struct CSoftwareWatchdog;
struct RiCTask;

// A new watchdog, not started (the task argument is not used: it always
// runs its own thread). Null when out of memory.
CSoftwareWatchdog* CSoftwareWatchdog_Create(RiCTask* task);
// Registers at the watchdog device and starts the thread. 1 started.
int CSoftwareWatchdog_startBehavior(CSoftwareWatchdog* me);

// The watchdog, created and started on first use; null when out of memory.
CSoftwareWatchdog* CSoftwareWatchdog_getInstance(void);

#endif
