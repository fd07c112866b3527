// Package getter of the software updater: the first call creates it with
// CGenericSoftwareUpdater_Create(0), stores it and then starts it with CGenericSoftwareUpdater_startBehavior
// (OSystemServicesPackage.h).

#include "CGenericSoftwareUpdater.h"
#include "OSystemServicesPackage.h"

CGenericSoftwareUpdater* CGenericSoftwareUpdater_getInstance(void) {
    return packageSingletonObtain<CGenericSoftwareUpdater>(
        eSlotSoftwareUpdater, [] { return CGenericSoftwareUpdater_Create(0); },
        [](CGenericSoftwareUpdater* object) { CGenericSoftwareUpdater_startBehavior(object); });
}
