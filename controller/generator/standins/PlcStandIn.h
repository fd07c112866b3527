#ifndef PLC_STAND_IN_H
#define PLC_STAND_IN_H

// Stand-in of the simulated PLC (the customer's DP master) until it is
// built: board side, in the firmware's process beside the chip model. It
// follows the board setting <root>/sim/plc, read once per cycle: "run"
// starts the slave up (parameterisation, configuration with the link's
// 50-word module) and then exchanges one package of zeros per cycle;
// "stop", any other text or no file sends nothing. It sends no requests and
// no error reset. Goes when the simulated PLC comes.

#include "sim/SimPlcSetting.h"

constexpr const char* kPlcStandInSetting = kSimPlcSetting;
constexpr const char* kPlcStandInRun = kSimPlcRun;
constexpr const char* kPlcStandInStop = kSimPlcStop;
constexpr long kPlcStandInCycleMs = 50;

// Starts the PLC's thread (once). 0 started, -1 not started.
int PlcStandIn_start(void);
// Ends its thread; the program's exit ends it as well.
void PlcStandIn_stop(void);

#endif
