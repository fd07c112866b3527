// Package getter of the system start-up object: the first call creates it with
// CSystemStartup_Create(nullptr), stores it and then starts it with CSystemStartup_startBehavior
// (OSystemServicesPackage.h).

#include "system/startup/CSystemStartup.h"
#include "system/services/OSystemServicesPackage.h"

CSystemStartup* CSystemStartup_getInstance(void) {
    return packageSingletonObtain<CSystemStartup>(
        eSlotSystemStartup, [] { return CSystemStartup_Create(nullptr); },
        [](CSystemStartup* object) { CSystemStartup_startBehavior(object); });
}
