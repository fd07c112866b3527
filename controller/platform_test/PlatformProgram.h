#ifndef PLATFORM_PROGRAM_H
#define PLATFORM_PROGRAM_H

// The ctrl_platform program as the controller's process entry runs it:
// ctrl_platform's choices of the shared services (PlatformFirmware.h), its
// package initialisers in their order and its root object, the test
// application.

#include "adapter/ControllerMain.h"

const ControllerApplication* PlatformProgram_application(void);

#endif
