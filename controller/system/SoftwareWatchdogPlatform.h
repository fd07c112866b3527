#ifndef SOFTWARE_WATCHDOG_PLATFORM_H
#define SOFTWARE_WATCHDOG_PLATFORM_H

// What the software watchdog needs of the system start-up object: its
// power-fail signal, which tells the parameter store, the error handler and
// the logging manager that power is failing. While the system start-up
// object is not part of the build, its two operations are declared here
// with their names and signatures (the test program links a stand-in).

#if __has_include("CSystemStartup.h")
#include "CSystemStartup.h"
#else
struct CSystemStartup;
// The system start-up object, created and started on first use.
CSystemStartup* CSystemStartup_getInstance(void);
// Fans the power failure out to the parameter store, the error handler and
// the logging manager.
void CSystemStartup_signalVuvudFail(CSystemStartup* me);
#endif

#endif
