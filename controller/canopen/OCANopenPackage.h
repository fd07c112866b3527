#ifndef OCANOPEN_PACKAGE_H
#define OCANOPEN_PACKAGE_H

// The CANopen package initialiser: installs the CANopen fronts' operations
// for the parameters (model/CANopenAccess.h) and the fronts' create and
// line start for the device layer (OHardware_setCanFrontOps), so that
// OHardware_getCanLine creates and starts the front of a line on its first
// use. Runs once at start-up, after the system-services package initialiser.
void OCANopenPackage_init(void);

// Two-line stack: 1 leaves the start of RootTask, which serves both lines,
// to the application (CCANopenFront_startRootTask), once both lines have
// stored their start parameters; 0 (the default): the first line start
// starts it. The one-line stack always starts it with its line. Chosen at
// start, before the first line starts.
void OCANopenPackage_selectRootTaskByApplication(int on);

#endif
