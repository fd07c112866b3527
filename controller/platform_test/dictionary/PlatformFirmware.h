#ifndef PLATFORM_FIRMWARE_H
#define PLATFORM_FIRMWARE_H

// Selects ctrl_platform's behaviour of the shared services. Called at start,
// before any of them is created: the parameter object's platform variant
// (late CANopen binding, the network manager of each parameter's own line,
// parameter-log flags by kind), a configuration lock of its own for each
// CAN line, the error handler's table of the platform's known numbers
// (PlatformErrorTable.h), the system start-up object's kill call-back
// (SIGTERM and SIGINT run the power-fail steps and the application's
// call-back before the program ends), and the CANopen master's root task
// started by the application once both lines are set, and the software
// watchdog's texts and answers of ctrl_platform. The dictionary itself is
// installed when the program starts (PlatformParameterDictionary.h).
void PlatformFirmware_select(void);

#endif
