// Package getter of the software watchdog: the first call creates it with
// CSoftwareWatchdog_Create(nullptr), stores it and then starts it with CSoftwareWatchdog_startBehavior
// (OSystemServicesPackage.h).

#include "system/startup/CSoftwareWatchdog.h"
#include "system/services/OSystemServicesPackage.h"

CSoftwareWatchdog* CSoftwareWatchdog_getInstance(void) {
    return packageSingletonObtain<CSoftwareWatchdog>(
        eSlotSoftwareWatchdog, [] { return CSoftwareWatchdog_Create(nullptr); },
        [](CSoftwareWatchdog* object) { CSoftwareWatchdog_startBehavior(object); });
}
