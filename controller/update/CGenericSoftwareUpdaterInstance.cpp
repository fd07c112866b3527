// Package getter of the software updater: the system-services package
// makes it on first use with the factory that OUpdatePackage_init installs
// (OSystemServicesPackage.h).

#include "update/CGenericSoftwareUpdater.h"
#include "system/services/OSystemServicesPackage.h"

CGenericSoftwareUpdater* CGenericSoftwareUpdater_getInstance(void) { return static_cast<CGenericSoftwareUpdater*>(OSystemServicesPackage_obtain(eSlotSoftwareUpdater)); }
