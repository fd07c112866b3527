// Package getter of the access-code calculator: the first call creates it
// with CAccessCodeCalculator_Create and stores it; it needs no start
// (OSystemServicesPackage.h).

#include "CAccessCodeCalculator.h"
#include "OSystemServicesPackage.h"

CAccessCodeCalculator* CAccessCodeCalculator_getInstance(void) {
    return packageSingletonObtain<CAccessCodeCalculator>(
        eSlotAccessCodeCalculator, [] { return CAccessCodeCalculator_Create(); }, [](CAccessCodeCalculator*) {});
}
