/*
 * Hands the rest of the controller its access to the interface manager and the access-code
 * calculator as tables of function pointers; no object is created here, only the means to create,
 * start and call one.
 */
#include "interfaces/OInterfacesPackage.h"

#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "model/ModelServices.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/services/SystemServiceTables.h"

namespace {

// The creating function returns void*, so the start function must cast back to the very type
// created.
const PackageServiceFactory kInterfaceManagerFactory = {
    [] { return static_cast<void*>(CInterfaceManager_Create()); },
    [](void* object) { CInterfaceManager_start(static_cast<CInterfaceManager*>(object)); }};

// The calculator needs no start.
const PackageServiceFactory kAccessCodeCalculatorFactory = {
    [] { return static_cast<void*>(CAccessCodeCalculator_Create()); }, nullptr};

// Entries match the table's members by position, so their order must follow the declaration of
// SystemInterfaceServices.
const SystemInterfaceServices kSystemServices = {
    CInterfaceManager_setItsParameterManager,       CInterfaceManager_setItsErrorHandler,
    CInterfaceManager_startSerialServiceInterface,  CInterfaceManager_startSerialCustomerInterface,
    CInterfaceManager_startEthernetServiceInterface, CInterfaceManager_startEthernetCustomerInterface,
    CInterfaceManager_isNotInControl,
};

const ModelInterfaceServices kModelServices = {
    CInterfaceManager_getInstance,
    CInterfaceManager_isNotInControl,
    CInterfaceManager_getAccessLevel,
};

}  // namespace

void OInterfacesPackage_init(void) {
    OSystemServicesPackage_setFactory(eSlotInterfaceManager, &kInterfaceManagerFactory);
    OSystemServicesPackage_setFactory(eSlotAccessCodeCalculator, &kAccessCodeCalculatorFactory);
    SystemServices_setInterfaces(&kSystemServices);
    ModelServices_setInterfaces(&kModelServices);
}
