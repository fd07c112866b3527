// Package getter of the RF-on time counter: the first call creates it with
// COperatingTimeCounter_Create(nullptr), stores it and then starts it with COperatingTimeCounter_startBehavior
// (OSystemServicesPackage.h).

#include "system/counters/COperatingTimeCounter.h"
#include "system/services/OSystemServicesPackage.h"

COperatingTimeCounter* COperatingTimeCounter_getInstance(void) {
    return packageSingletonObtain<COperatingTimeCounter>(
        eSlotOperatingTimeCounter, [] { return COperatingTimeCounter_Create(nullptr); },
        [](COperatingTimeCounter* object) { COperatingTimeCounter_startBehavior(object); });
}
