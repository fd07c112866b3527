// Package getter of the logging manager: the first call creates it with
// CLoggingManager_Create(nullptr), stores it and then starts it with CLoggingManager_startBehavior
// (OSystemServicesPackage.h).

#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"

CLoggingManager* CLoggingManager_getInstance(void) {
    return packageSingletonObtain<CLoggingManager>(
        eSlotLoggingManager, [] { return CLoggingManager_Create(nullptr); },
        [](CLoggingManager* object) { CLoggingManager_startBehavior(object); });
}
