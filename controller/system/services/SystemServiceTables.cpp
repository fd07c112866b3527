/*
 * Lets system code call the subsystems above it through two tables of function pointers, one for
 * the interface manager and one for the updater and the network managers. Each forwarding call
 * loads its table pointer once and then calls the entry or falls back, so the table checked is the
 * table called. The object getters use the package slots instead, so an object can exist while its
 * table is absent. Object pointers are passed on unchecked.
 */
#include "system/services/SystemServiceTables.h"

#include <atomic>

namespace {

// Constant-initialised, so a table installed during another file's static initialisation is not
// overwritten later.
std::atomic<const SystemInterfaceServices*> interfaceTable{nullptr};
std::atomic<const SystemUpdateServices*> updateTable{nullptr};

// The first two share the value 1 but differ in sense: kNotDone reports a start or reset that did
// not happen, kNotInControl is the yes to a question.
constexpr int kNotDone = 1;
constexpr int kNotInControl = 1;
constexpr int kRefused = -1;

}  // namespace

void SystemServices_setInterfaces(const SystemInterfaceServices* table) { interfaceTable.store(table); }

void SystemServices_setUpdate(const SystemUpdateServices* table) { updateTable.store(table); }

// The slot holds a void pointer, so the cast is right only if the installed factory returned a
// CInterfaceManager pointer.
CInterfaceManager* SystemServices_getInterfaceManager(void) {
    return static_cast<CInterfaceManager*>(OSystemServicesPackage_obtain(eSlotInterfaceManager));
}

CGenericSoftwareUpdater* SystemServices_getSoftwareUpdater(void) {
    return static_cast<CGenericSoftwareUpdater*>(OSystemServicesPackage_obtain(eSlotSoftwareUpdater));
}

CCANopenNetworkManager* SystemServices_getNetworkManagerOfLine1(void) {
    return static_cast<CCANopenNetworkManager*>(OSystemServicesPackage_obtain(eSlotNetworkManagerLine1));
}

CCANopenNetworkManager* SystemServices_getNetworkManagerOfLine2(void) {
    return static_cast<CCANopenNetworkManager*>(OSystemServicesPackage_obtain(eSlotNetworkManagerLine2));
}

// Without a table the link is dropped and not made up for later, so the table must be installed
// before this call.
void SystemServices_setInterfaceParameterManager(CInterfaceManager* manager, CParameterManager* parameterManager) {
    if (const SystemInterfaceServices* table = interfaceTable.load()) {
        table->setItsParameterManager(manager, parameterManager);
    }
}

void SystemServices_setInterfaceErrorHandler(CInterfaceManager* manager, CErrorHandler* errorHandler) {
    if (const SystemInterfaceServices* table = interfaceTable.load()) {
        table->setItsErrorHandler(manager, errorHandler);
    }
}

int SystemServices_startSerialServiceInterface(CInterfaceManager* manager) {
    const SystemInterfaceServices* table = interfaceTable.load();
    return table == nullptr ? kNotDone : table->startSerialServiceInterface(manager);
}

int SystemServices_startSerialCustomerInterface(CInterfaceManager* manager) {
    const SystemInterfaceServices* table = interfaceTable.load();
    return table == nullptr ? kNotDone : table->startSerialCustomerInterface(manager);
}

int SystemServices_startEthernetServiceInterface(CInterfaceManager* manager) {
    const SystemInterfaceServices* table = interfaceTable.load();
    return table == nullptr ? kNotDone : table->startEthernetServiceInterface(manager);
}

int SystemServices_startEthernetCustomerInterface(CInterfaceManager* manager) {
    const SystemInterfaceServices* table = interfaceTable.load();
    return table == nullptr ? kNotDone : table->startEthernetCustomerInterface(manager);
}

int SystemServices_isNotInControl(CInterfaceManager* manager, std::uint8_t interfaceId) {
    const SystemInterfaceServices* table = interfaceTable.load();
    return table == nullptr ? kNotInControl : table->isNotInControl(manager, interfaceId);
}

// A null answer can go straight to systemQueueEvent, which then destroys the event and answers 1.
RiCReactive* SystemServices_getUpdaterReactive(CGenericSoftwareUpdater* updater) {
    const SystemUpdateServices* table = updateTable.load();
    return table == nullptr ? nullptr : table->getUpdaterReactive(updater);
}

int SystemServices_resetUpdate(CGenericSoftwareUpdater* updater) {
    const SystemUpdateServices* table = updateTable.load();
    return table == nullptr ? kNotDone : table->resetUpdate(updater);
}

int SystemServices_resetSlaveErrors(CCANopenNetworkManager* manager, std::uint8_t nodeId) {
    const SystemUpdateServices* table = updateTable.load();
    return table == nullptr ? kRefused : table->resetSlaveErrors(manager, nodeId);
}

int SystemServices_setNetworkErrorCallback(CCANopenNetworkManager* manager, void* context,
                                           CANopenNetworkErrorCallbackFkt function) {
    const SystemUpdateServices* table = updateTable.load();
    return table == nullptr ? kRefused : table->setErrorCallback(manager, context, function);
}

void SystemServices_linkUpdaterNetworkManager(CGenericSoftwareUpdater* updater, CCANopenNetworkManager* manager) {
    const SystemUpdateServices* table = updateTable.load();
    // This entry alone is tested for null, so a table may leave it out; the others must be filled
    // before they are called.
    if (table != nullptr && table->linkNetworkManager != nullptr) {
        table->linkNetworkManager(updater, manager);
    }
}
