// Package getter of the CANopen network manager of CAN line 2 ("can1"): the system-services package
// makes it on first use with the factory that OUpdatePackage_init installs
// (OSystemServicesPackage.h).

#include "update/CCANopenNetworkManager.h"
#include "system/services/OSystemServicesPackage.h"

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) { return static_cast<CCANopenNetworkManager*>(OSystemServicesPackage_obtain(eSlotNetworkManagerLine2)); }
