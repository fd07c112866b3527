#ifndef SIM_PLC_SETTING_H
#define SIM_PLC_SETTING_H

// The board setting that runs or stops the simulated PLC (the customer's DP
// master): one word in the file <root>/sim/plc, read once per cycle by the
// PLC's simulation. Tests and scripts/run.sh write it.

constexpr const char kSimPlcSetting[] = "/sim/plc";
constexpr const char kSimPlcRun[] = "run";    // parameterise, configure, exchange packages
constexpr const char kSimPlcStop[] = "stop";  // send nothing (as any other text or no file)

#endif
