#ifndef SOFTWARE_WATCHDOG_PLATFORM_H
#define SOFTWARE_WATCHDOG_PLATFORM_H

// What the software watchdog needs of the system start-up object: its
// power-fail signal, which tells the parameter store, the error handler and
// the logging manager that power is failing (CSystemStartup_getInstance,
// CSystemStartup_signalVuvudFail).

#include "system/startup/CSystemStartup.h"

#endif
