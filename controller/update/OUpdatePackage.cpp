/*
 * Plugs the updater and the two network managers into the program through tables of function
 * pointers. Each factory pairs a create with a start function, and the object passes between them
 * as void*, so both halves must name the same type. OUpdatePackage_init hands out only table
 * addresses; the tables are namespace-scope constants, so these pointers stay valid for the whole
 * run.
 */
#include "update/OUpdatePackage.h"

#include "model/CANopenAccess.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/services/SystemServiceTables.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CGenericSoftwareUpdater.h"

namespace {

// The updater's argument and the managers' second argument are not used.
constexpr int kUnused = 0;
constexpr int kLine1 = 1;
constexpr int kLine2 = 2;

// Lambdas without captures convert to plain function pointers, which is what the table holds; a
// capture would stop this compiling.
const PackageServiceFactory kUpdaterFactory = {
    [] { return static_cast<void*>(CGenericSoftwareUpdater_Create(kUnused)); },
    [](void* object) { CGenericSoftwareUpdater_startBehavior(static_cast<CGenericSoftwareUpdater*>(object)); }};

const PackageServiceFactory kLine1Factory = {
    [] { return static_cast<void*>(CCANopenNetworkManager_Create(kLine1, kUnused)); },
    [](void* object) { CCANopenNetworkManager_startBehavior(static_cast<CCANopenNetworkManager*>(object)); }};

const PackageServiceFactory kLine2Factory = {
    [] { return static_cast<void*>(CCANopenNetworkManager_Create(kLine2, kUnused)); },
    [](void* object) { CCANopenNetworkManager_startBehavior(static_cast<CCANopenNetworkManager*>(object)); }};

// Filled by position: the order must follow the fields of SystemUpdateServices, and two entries of
// the same signature could be swapped without a compile error.
const SystemUpdateServices kSystemServices = {
    CGenericSoftwareUpdater_getItsReactive,
    CGenericSoftwareUpdater_resetUpdate,
    CCANopenNetworkManager_resetSlaveErrors,
    CCANopenNetworkManager_setErrorCallback,
    CGenericSoftwareUpdater_linkNetworkManager,
};

const CANopenNetworkServices kNetworkServices = {
    CCANopenNetworkManager_getInstanceOfLine1, CCANopenNetworkManager_getInstanceOfLine2,
    CCANopenNetworkManager_getMasterNode,      CCANopenNetworkManager_getSlaveState,
    CCANopenMasterNode_getNodeId,
};

}  // namespace

void OUpdatePackage_init(void) {
    OSystemServicesPackage_setFactory(eSlotSoftwareUpdater, &kUpdaterFactory);
    OSystemServicesPackage_setFactory(eSlotNetworkManagerLine1, &kLine1Factory);
    OSystemServicesPackage_setFactory(eSlotNetworkManagerLine2, &kLine2Factory);
    SystemServices_setUpdate(&kSystemServices);
    CANopenAccess_setNetwork(&kNetworkServices);
}
