// Package getter of the CANopen network manager of CAN line 2 ("can1"): the first call creates it with
// CCANopenNetworkManager_Create(2, 0), stores it and then starts it with CCANopenNetworkManager_startBehavior
// (OSystemServicesPackage.h).

#include "CCANopenNetworkManager.h"
#include "OSystemServicesPackage.h"

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) {
    return packageSingletonObtain<CCANopenNetworkManager>(
        eSlotNetworkManagerLine2, [] { return CCANopenNetworkManager_Create(2, 0); },
        [](CCANopenNetworkManager* object) { CCANopenNetworkManager_startBehavior(object); });
}
