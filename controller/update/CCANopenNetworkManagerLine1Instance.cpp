// Package getter of the CANopen network manager of CAN line 1 ("can0"): the system-services package
// makes it on first use with the factory that OUpdatePackage_init installs
// (OSystemServicesPackage.h).

#include "update/CCANopenNetworkManager.h"
#include "system/services/OSystemServicesPackage.h"

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) { return static_cast<CCANopenNetworkManager*>(OSystemServicesPackage_obtain(eSlotNetworkManagerLine1)); }
