// Package getter of the signal outputs: the first call creates it with
// CSignalOutput_Create(), stores it and then starts it with CSignalOutput_startBehavior
// (OSystemServicesPackage.h).

#include "system/startup/CSignalOutput.h"
#include "system/services/OSystemServicesPackage.h"

CSignalOutput* CSignalOutput_getInstance(void) {
    return packageSingletonObtain<CSignalOutput>(
        eSlotSignalOutput, [] { return CSignalOutput_Create(); },
        [](CSignalOutput* object) { CSignalOutput_startBehavior(object); });
}
