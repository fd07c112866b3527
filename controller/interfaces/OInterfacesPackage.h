#ifndef OINTERFACES_PACKAGE_H
#define OINTERFACES_PACKAGE_H

// The interfaces package initialiser: installs the factories of the
// interface manager and of the access-code calculator (package singletons,
// OSystemServicesPackage.h) and the interface manager's operations for the
// system services (system/services/SystemServiceTables.h) and the parameter manager
// (model/ModelServices.h). Runs once at start-up, after the system-services
// package initialiser.
void OInterfacesPackage_init(void);

#endif
