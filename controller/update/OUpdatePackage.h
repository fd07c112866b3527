#ifndef OUPDATE_PACKAGE_H
#define OUPDATE_PACKAGE_H

// The update package initialiser: installs the factories of the software
// updater and of the two network managers (package singletons,
// OSystemServicesPackage.h) and their operations for the system services
// (system/services/SystemServiceTables.h) and the parameters (model/CANopenAccess.h).
// Runs once at start-up, after the system-services package initialiser.
void OUpdatePackage_init(void);

#endif
