#ifndef PLATFORM_PROGRAM_H
#define PLATFORM_PROGRAM_H

// The ctrl_platform program as the controller's process entry runs it:
// ctrl_platform's choices of the shared services (PlatformFirmware.h), its
// package initialisers in their order and its root object, the test
// application.

#include "adapter/ControllerMain.h"

// Test aid: the SDO time-out in ms that the program's SDO clients start
// with (CSdoClient_setDefaultTimeout), for tests whose simulated slaves run
// in a process that a busy host starves. Unset: the default time-out.
constexpr const char kPlatformSdoTimeoutVariable[] = "KM09_SDO_TIMEOUT_MS";

const ControllerApplication* PlatformProgram_application(void);

#endif
