// Package getter of the error handler: the first call creates it with
// CErrorHandler_Create(nullptr), stores it and then starts it with CErrorHandler_startBehavior
// (OSystemServicesPackage.h).

#include "system/errors/CErrorHandler.h"
#include "system/services/OSystemServicesPackage.h"

CErrorHandler* CErrorHandler_getInstance(void) {
    return packageSingletonObtain<CErrorHandler>(
        eSlotErrorHandler, [] { return CErrorHandler_Create(nullptr); },
        [](CErrorHandler* object) { CErrorHandler_startBehavior(object); });
}
