// Package getter of the interface manager: the first call creates it with
// CInterfaceManager_Create(), stores it and then starts it with CInterfaceManager_start
// (OSystemServicesPackage.h).

#include "CInterfaceManager.h"
#include "OSystemServicesPackage.h"

CInterfaceManager* CInterfaceManager_getInstance(void) {
    return packageSingletonObtain<CInterfaceManager>(
        eSlotInterfaceManager, [] { return CInterfaceManager_Create(); },
        [](CInterfaceManager* object) { CInterfaceManager_start(object); });
}
