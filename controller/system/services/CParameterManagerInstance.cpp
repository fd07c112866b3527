// Package getter of the parameter manager: the first call creates it with
// CParameterManager_Create(), stores it and then starts it with CParameterManager_start
// (OSystemServicesPackage.h).

#include "model/CParameterManager.h"
#include "system/services/OSystemServicesPackage.h"

CParameterManager* CParameterManager_getInstance(void) {
    return packageSingletonObtain<CParameterManager>(
        eSlotParameterManager, [] { return CParameterManager_Create(); },
        [](CParameterManager* object) { CParameterManager_start(object); });
}
