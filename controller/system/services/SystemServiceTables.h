#ifndef SYSTEM_SERVICE_TABLES_H
#define SYSTEM_SERVICE_TABLES_H

// What the system services need of the subsystems above them: the interface
// manager (interfaces), the software updater and the CANopen network
// managers (update). Each subsystem fills its table with its operations and
// installs it in its package initialiser (OInterfacesPackage_init,
// OUpdatePackage_init), together with the factories of its package
// singletons (OSystemServicesPackage_setFactory); the system never includes
// their headers.
//
// Without a table the calls do nothing and answer "not done": the interface
// starts 1, control access is held by no interface (1), a slave-error reset
// -1, the error callback is not stored (-1), the updater has no statechart.

#include <cstdint>

#include "system/services/OSystemServicesPackage.h"

struct CInterfaceManager;
struct CParameterManager;
struct CErrorHandler;
struct CGenericSoftwareUpdater;
struct CCANopenNetworkManager;
struct RiCReactive;

// Error of a slave, taken from its emergency message.
struct CCANopenErrorRecord {
    std::uint32_t errorId;
    std::uint32_t source;
    std::uint32_t action;  // 10 report alarm, 11 withdraw alarm, 12 report warning,
                           // 13 withdraw warning, 14 report information
    std::uint8_t nodeId;   // the slave
};

// Actions of a slave error.
enum CANopenNetworkErrorKind : std::uint32_t {
    eCANopenReportAlarm = 10,
    eCANopenUnreportAlarm = 11,
    eCANopenReportWarning = 12,
    eCANopenUnreportWarning = 13,
    eCANopenReportInformation = 14
};

typedef void (*CANopenNetworkErrorCallbackFkt)(void* context, const CCANopenErrorRecord* record);

// The interface manager's operations (CInterfaceManager.h), installed by interfaces.
struct SystemInterfaceServices {
    void (*setItsParameterManager)(CInterfaceManager* me, CParameterManager* parameterManager);
    void (*setItsErrorHandler)(CInterfaceManager* me, CErrorHandler* errorHandler);
    int (*startSerialServiceInterface)(CInterfaceManager* me);
    int (*startSerialCustomerInterface)(CInterfaceManager* me);
    int (*startEthernetServiceInterface)(CInterfaceManager* me);
    int (*startEthernetCustomerInterface)(CInterfaceManager* me);
    int (*isNotInControl)(CInterfaceManager* me, std::uint8_t interfaceId);
};

// The updater's and the network managers' operations (CGenericSoftwareUpdater.h,
// CCANopenNetworkManager.h), installed by update.
struct SystemUpdateServices {
    RiCReactive* (*getUpdaterReactive)(CGenericSoftwareUpdater* me);
    int (*resetUpdate)(CGenericSoftwareUpdater* me);
    int (*resetSlaveErrors)(CCANopenNetworkManager* me, std::uint8_t nodeId);
    int (*setErrorCallback)(CCANopenNetworkManager* me, void* context, CANopenNetworkErrorCallbackFkt function);
    void (*linkNetworkManager)(CGenericSoftwareUpdater* me, CCANopenNetworkManager* manager);
};

// Installs a table (null removes it). The table must outlive its use.
void SystemServices_setInterfaces(const SystemInterfaceServices* table);
void SystemServices_setUpdate(const SystemUpdateServices* table);

// The package singletons of the subsystems above, through their factories
// (OSystemServicesPackage_obtain); null without factory.
CInterfaceManager* SystemServices_getInterfaceManager(void);
CGenericSoftwareUpdater* SystemServices_getSoftwareUpdater(void);
CCANopenNetworkManager* SystemServices_getNetworkManagerOfLine1(void);
CCANopenNetworkManager* SystemServices_getNetworkManagerOfLine2(void);

// Calls through the installed tables, with the answers above when a table is missing.
void SystemServices_setInterfaceParameterManager(CInterfaceManager* manager, CParameterManager* parameterManager);
void SystemServices_setInterfaceErrorHandler(CInterfaceManager* manager, CErrorHandler* errorHandler);
int SystemServices_startSerialServiceInterface(CInterfaceManager* manager);
int SystemServices_startSerialCustomerInterface(CInterfaceManager* manager);
int SystemServices_startEthernetServiceInterface(CInterfaceManager* manager);
int SystemServices_startEthernetCustomerInterface(CInterfaceManager* manager);
int SystemServices_isNotInControl(CInterfaceManager* manager, std::uint8_t interfaceId);
RiCReactive* SystemServices_getUpdaterReactive(CGenericSoftwareUpdater* updater);
int SystemServices_resetUpdate(CGenericSoftwareUpdater* updater);
int SystemServices_resetSlaveErrors(CCANopenNetworkManager* manager, std::uint8_t nodeId);
int SystemServices_setNetworkErrorCallback(CCANopenNetworkManager* manager, void* context,
                                           CANopenNetworkErrorCallbackFkt function);
// Hands the updater the network manager of line 1 (nothing without a table or entry).
void SystemServices_linkUpdaterNetworkManager(CGenericSoftwareUpdater* updater, CCANopenNetworkManager* manager);

#endif
