// Package getter of the access-code calculator: the system-services package
// makes it on first use with the factory that OInterfacesPackage_init installs
// (OSystemServicesPackage.h).

#include "interfaces/CAccessCodeCalculator.h"
#include "system/services/OSystemServicesPackage.h"

CAccessCodeCalculator* CAccessCodeCalculator_getInstance(void) { return static_cast<CAccessCodeCalculator*>(OSystemServicesPackage_obtain(eSlotAccessCodeCalculator)); }
