#ifndef NMT_OWN_NODE_H
#define NMT_OWN_NODE_H

// Network management of the controller's own node on each CAN line: the
// line start, the stepwise reset sequence (controller, bit rate, dictionary,
// PDOs, SDO channels, NMT, node table, boot-up), the own NMT state and the
// NMT commands addressed to it, the heartbeat producer (0x1017), the NMT
// start-up object 0x1F80, the controller restart and the line status. The
// NMT work step NMT_Process is the main task's entry: it drains the line's
// received frames through the frame dispatch and runs the cyclic work of
// every service. Everything runs in the stack's main task; the stack tick
// (NMT_TimerTick, CRTTimer.h) is the only part of the timer task.

#include <cstdint>

#include "canopen/CanopenBuild.h"
#include "canopen/CanopenResults.h"

// Flags of NMT_Process.
constexpr std::uint8_t NMT_PROCESS_CYCLIC = 0x01;   // own command and cyclic work (every 10 ms)
constexpr std::uint8_t NMT_PROCESS_FRAMES = 0x02;   // received frames

// Results of the NMT operations besides CO_DONE, CO_FAILED and CO_PENDING.
constexpr std::uint8_t NMT_REJECTED = 2;
constexpr std::uint8_t NMT_BAD_ARGUMENT = 12;
constexpr std::uint8_t NMT_NOT_MASTER = 252;

// Failure codes of the line start and of the reset sequence.
constexpr std::uint8_t NMT_START_TABLES_FAILED = 1;      // dictionary defaults or PDO set-up
constexpr std::uint8_t NMT_START_RPDO_FAILED = 2;        // receive PDO activation
constexpr std::uint8_t NMT_START_SDO_CHANNELS_FAILED = 3;
constexpr std::uint8_t NMT_START_CAN_FAILED = 6;         // controller reset, bit rate or boot-up send
constexpr std::uint8_t NMT_START_SDO_REQUESTS_FAILED = 8;

// Options of NMT_StartNetwork.
constexpr std::uint8_t NMT_OPTION_MASTER = 0x01;
constexpr std::uint8_t NMT_OPTION_SYNC_PRODUCER = 0x02;
constexpr std::uint8_t NMT_OPTIONS_UNSUPPORTED = 0x3C;

// Pending own NMT commands.
constexpr std::uint8_t NMT_OWN_NONE = 0;
constexpr std::uint8_t NMT_OWN_START = 1;
constexpr std::uint8_t NMT_OWN_STOP = 2;
constexpr std::uint8_t NMT_OWN_PRE_OPERATIONAL = 3;
constexpr std::uint8_t NMT_OWN_RESET_NODE = 4;
constexpr std::uint8_t NMT_OWN_RESET_COMMUNICATION = 5;

// NMT command specifiers (byte 0 of an NMT frame on COB-ID 0x000).
constexpr std::uint8_t NMT_CS_START = 0x01;
constexpr std::uint8_t NMT_CS_STOP = 0x02;
constexpr std::uint8_t NMT_CS_PRE_OPERATIONAL = 0x80;
constexpr std::uint8_t NMT_CS_RESET_NODE = 0x81;
constexpr std::uint8_t NMT_CS_RESET_COMMUNICATION = 0x82;

// Line status reports of the own node (USR_PostLineStatus); CAN status
// bytes (CANDriver.h) are reported as they are read.
constexpr std::uint16_t NMT_STATUS_OPERATIONAL = 0x0100;
constexpr std::uint16_t NMT_STATUS_STOPPED = 0x0200;
constexpr std::uint16_t NMT_STATUS_PRE_OPERATIONAL = 0x1000;
constexpr std::uint16_t NMT_STATUS_RESET_COMMUNICATION = 0x2000;
constexpr std::uint16_t NMT_STATUS_RESET_NODE = 0x4000;

// Bit-rate index / node id argument of NMT_ResetSequence: the configured one.
constexpr std::uint8_t NMT_KEEP = 254;

// Heartbeat producer states.
constexpr std::uint8_t NMT_PRODUCER_OFF = 0;
constexpr std::uint8_t NMT_PRODUCER_ON = 1;
constexpr std::uint8_t NMT_PRODUCER_SETTING_UP = 2;

// Base of the boot-up / heartbeat / guarding COB-IDs (+ node id).
constexpr std::uint16_t NMT_ERROR_CONTROL_BASE = 0x700;
// COB-ID of NMT commands.
constexpr std::uint16_t NMT_COMMAND_COB_ID = 0x000;

// The NMT work step of a line: flags NMT_PROCESS_FRAMES drains the receive
// ring through the frame dispatch, NMT_PROCESS_CYCLIC runs the own command
// and the cyclic work. 0 done; CO_PENDING a reset of the own node runs (call again
// with NMT_PROCESS_CYCLIC until 0); 1 failure (a CAN status with bus-off
// answers 0 instead, the status report then informs the application).
std::uint8_t NMT_Process(std::uint8_t line, std::uint8_t flags);

// One step of the pending own command: 0, CO_PENDING (reset running) or 1.
std::uint8_t NMT_ProcessCommand(std::uint8_t line);

// For a main task that sleeps through passes in which nothing is due:
// passes k = 0, 1, ... of the NMT work step come at tick first + k x period.
// The first pass whose cyclic work has something to do for the own node and
// the services it steps (a command or reset of the own node, a line status
// to report, a heartbeat to produce, an SDO transfer, a transmit PDO; the
// node table's scans are NMT_MasterFirstDuePass); limit when none of the
// passes before it has.
std::uint16_t NMT_CyclicFirstDuePass(std::uint8_t line, std::uint16_t first, std::uint16_t period,
                                     std::uint16_t limit);

// Zeroes the reset progress of the line (phase, step and the sub-steps of
// the dictionary, PDO and SDO set-up). Done before every line start.
void NMT_ClearResetPhase(std::uint8_t line);

// Starts the line, one step per call: 0 started, CO_PENDING call again, else a
// failure code: 12 node id 0 or above 127 or an option of bits 2-5, 6, 1,
// 2, 3, 8 (NMT_START_...). processImage: the line's process image
// (kObdProcessImageSize bytes, owned by the caller); bitRateIndex: the
// driver's bit-rate table.
std::uint8_t NMT_StartNetwork(std::uint8_t line, std::uint8_t options, std::uint8_t* processImage,
                              std::uint8_t nodeId, std::uint8_t bitRateIndex);

// One step of the reset sequence (node id / bit-rate index NMT_KEEP = the
// configured ones): CO_PENDING step done, call again; 0 finished (boot-up sent,
// pre-operational); else the failure code (phase and step stay).
std::uint8_t NMT_ResetSequence(std::uint8_t line, bool communicationOnly, std::uint8_t nodeId,
                               std::uint8_t bitRateIndex);

// Restarts the CAN controller, keeping every registration: 0 done, CO_PENDING call
// again, 6 failure.
std::uint8_t NMT_RestartController(std::uint8_t line);

// Line status: *out 1 bus-off or error warning pending (the pending status
// is consumed), 0 a frame was sent or received since the last controller
// reset, CO_PENDING none yet.
void NMT_GetLineStatus(std::uint8_t line, std::uint8_t* out);

// An NMT command (data[0] command specifier, data[1] node id, 0 = all) for
// the own node: byte 1 other than 0 or the own node id is ignored; an
// unknown specifier drops a pending own command.
void NMT_ReceiveCommand(std::uint8_t line, const std::uint8_t* data);

// Reloads the heartbeat producer from 0x1017 sub 0; the first heartbeat is
// due at once (none for time 0).
void NMT_LoadHeartbeatTime(std::uint8_t line);

// Object 0x1F80 for the dictionary: lookup fills the line's access record
// (sub 0 UNSIGNED32 read/write, other sub-indexes 3); write (host value):
// 0 stored, 2 refused.
void NMT_StartupLookup(std::uint8_t line, std::uint8_t subIndex);
std::uint8_t NMT_StartupWrite(std::uint8_t line, std::uint32_t value);

// The own NMT state (NMT_STATE_..., NMTDispatch.h); 0 for a line the build lacks.
std::uint8_t NMT_GetOwnState(std::uint8_t line);

// NMT-master flag of the line: set, clear and query (1 = master).
void NMT_SetMasterFlag(std::uint8_t line);
void NMT_ClearMasterFlag(std::uint8_t line);
std::uint8_t NMT_IsMaster(std::uint8_t line);
// Writes the flag to *out (command 52): 0; 12 for a null out.
std::uint8_t NMT_GetMasterFlag(std::uint8_t line, std::uint8_t* out);

// Node id and bit-rate index in use (taken at step 0 of the reset sequence).
std::uint8_t NMT_GetNodeId(std::uint8_t line);
std::uint8_t NMT_GetBitRateIndex(std::uint8_t line);

// The pending own command (NMT_OWN_...), the heartbeat producer's state and
// time (ms) and the start-up value (for the stack's status and for tests).
std::uint8_t NMT_GetPendingCommand(std::uint8_t line);
std::uint8_t NMT_GetProducerState(std::uint8_t line);
std::uint16_t NMT_GetProducerTime(std::uint8_t line);
std::uint8_t NMT_GetStartupValue(std::uint8_t line);

// Puts the stack together: enters the PDO, SDO and NMT services into the
// frame dispatch (NMTDispatch.h) and the dictionary's stack hooks
// (ObdHooks.h). Called once before the stack's tasks run.
void NMT_InstallStackServices(void);

// Forgets every line's state (own state 0, phase 0, no master flag, no
// pending command, producer off). For the start of a test.
void NMT_ResetLines(void);

#endif
