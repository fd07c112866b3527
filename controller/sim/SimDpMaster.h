#ifndef SIM_DP_MASTER_H
#define SIM_DP_MASTER_H

// A small Profibus DP master for the simulated board: it drives the chip
// model (SimVpc3.h) through the start-up of one slave (parameterisation,
// configuration check, waiting for the slave to be ready), data exchange and
// leaving data exchange. The slave's answers come from its driver, which
// runs on its own threads: the operations that wait for an answer are
// bounded by a time-out.

#include <cstdint>

#include "sim/SimVpc3.h"

constexpr std::uint8_t kSimDpMasterAddress = 2;
// Station status of the master's parameter telegrams: watchdog on, lock.
constexpr std::uint8_t kSimDpMasterStationStatus = 0x88;
constexpr int kSimDpMasterPrmHeader = 7;  // bytes before the user parameters

// Sends a parameter telegram for `ident` with the user parameter bytes
// (byte 7 on). 1 handed to the slave, 0 refused by the chip.
int simDpMasterSendPrm(std::uint16_t ident, const std::uint8_t* user, int userLength);
// Sends a configuration telegram. 1 handed to the slave, 0 refused by the chip.
int simDpMasterSendCfg(const std::uint8_t* cfg, int length);

// Sends and waits for the slave's answer: kSimVpc3Accepted, kSimVpc3Refused,
// or kSimVpc3Pending when no answer came in time.
SimVpc3Answer simDpMasterParameterise(std::uint16_t ident, const std::uint8_t* user, int userLength, long timeoutMs);
SimVpc3Answer simDpMasterConfigure(const std::uint8_t* cfg, int length, long timeoutMs);

// Reads the slave diagnosis (6 standard bytes, then extended data). Length.
int simDpMasterDiagnosis(std::uint8_t* diagnosis, int capacity);
// 1 when the last diagnosis asks the master to wait (static diagnosis).
bool simDpMasterStaticDiagnosis(const std::uint8_t* diagnosis, int length);

// Parameterises (three zero DPV1 bytes), configures and polls the diagnosis
// until the slave has released data exchange. 1 ready, 0 refused or not in time.
int simDpMasterStartUp(std::uint16_t ident, const std::uint8_t* cfg, int length, long timeoutMs);

// One data exchange; the input length, or -1 when the slave is not in data
// exchange or the output length is not the configured one.
int simDpMasterExchange(const std::uint8_t* output, int outputLength, std::uint8_t* input, int capacity);

// The master leaves: its watchdog runs out at the slave.
void simDpMasterLeave(void);

#endif
