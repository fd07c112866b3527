// Package getter of the interface manager: the system-services package
// makes it on first use with the factory that OInterfacesPackage_init installs
// (OSystemServicesPackage.h).

#include "interfaces/CInterfaceManager.h"
#include "system/services/OSystemServicesPackage.h"

CInterfaceManager* CInterfaceManager_getInstance(void) { return static_cast<CInterfaceManager*>(OSystemServicesPackage_obtain(eSlotInterfaceManager)); }
