// Package getter of the CANopen network manager of CAN line 1 ("can0"): the first call creates it with
// CCANopenNetworkManager_Create(1, 0), stores it and then starts it with CCANopenNetworkManager_startBehavior
// (OSystemServicesPackage.h).

#include "CCANopenNetworkManager.h"
#include "OSystemServicesPackage.h"

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) {
    return packageSingletonObtain<CCANopenNetworkManager>(
        eSlotNetworkManagerLine1, [] { return CCANopenNetworkManager_Create(1, 0); },
        [](CCANopenNetworkManager* object) { CCANopenNetworkManager_startBehavior(object); });
}
