#ifndef OCANOPEN_PACKAGE_H
#define OCANOPEN_PACKAGE_H

// The CANopen package initialiser: installs the CANopen fronts' operations
// for the parameters (model/CANopenAccess.h). Runs once at start-up, after
// the system-services package initialiser.
void OCANopenPackage_init(void);

#endif
