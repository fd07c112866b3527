#ifndef USR_MASTER_H
#define USR_MASTER_H

// The CANopen master application process: RootTask starts the stack and runs
// a state machine per CAN line (every millisecond while a line has work at
// that grain, else when a SYNC comes due or an event wakes it) that brings the line up,
// produces the SYNC with the period of 0x1006, resumes the line after a reset
// of the own node and recovers it after bus-off; EventTask hands the stack's
// events (emergency, line status, node state, line result) to the callbacks
// registered by the front end. The module owns each line's process image and
// the table that binds output network variables to controller parameters,
// and it provides the hooks the stack calls (USRHooks.h).

#include <atomic>
#include <cstdint>

#include "canopen/CRTRuntime.h"
#include "canopen/CanopenBuild.h"
#include "canopen/Obd.h"

struct CCANopenCommandMessage;
struct CCANopenSdoTransfer;

// Line states of the master application.
constexpr std::uint8_t USR_LINE_START = 0;
constexpr std::uint8_t USR_LINE_STARTING = 1;
constexpr std::uint8_t USR_LINE_CHECK = 2;
constexpr std::uint8_t USR_LINE_BRING_UP = 3;
constexpr std::uint8_t USR_LINE_RUNNING = 4;
constexpr std::uint8_t USR_LINE_RESUMING = 5;
constexpr std::uint8_t USR_LINE_RECOVERING = 6;
constexpr std::uint8_t USR_LINE_RESTART_REQUESTED = 16;
constexpr std::uint8_t USR_LINE_RESTART = 17;
constexpr std::uint8_t USR_LINE_FAILED = 255;

// Events posted to EventMailbox.
constexpr std::int16_t USR_EVENT_EMERGENCY = 144;
constexpr std::int16_t USR_EVENT_LINE_STATUS = 145;
constexpr std::int16_t USR_EVENT_NODE_STATE = 146;
constexpr std::int16_t USR_EVENT_LINE_RESULT = 148;

// Output network variables bound to parameters, per line.
constexpr std::uint16_t USR_NET_VAR_BINDINGS = 7620;

// Line flags: NMT master (the own node is started when the line comes up),
// SYNC producer.
constexpr std::uint8_t USR_FLAG_MASTER = 0x01;
constexpr std::uint8_t USR_FLAG_SYNC_PRODUCER = 0x02;

struct USR_EmergencyRecord {
    std::uint16_t errorCode;
    std::uint8_t errorRegister;
    std::uint8_t manufacturer[5];
};

// Callbacks registered through the front end (called when function and
// instance are both set).
typedef void (*USR_ValueCallback)(void* instance, std::uint16_t parameter, const std::uint8_t* value,
                                  std::uint8_t size);
typedef void (*USR_EmergencyCallback)(void* instance, std::uint8_t node, const USR_EmergencyRecord* record);
typedef void (*USR_NodeStateCallback)(void* instance, std::uint8_t node, std::uint8_t state);
typedef void (*USR_LineStatusCallback)(void* instance, std::uint16_t flags);
// Two-line build: access to a network variable before a read (variable) or
// a write (source): instance, object index, sub-index, variable or source,
// byte count of the callback context, sub-index again, the callback
// context, object index again, the line's process-image base. The low byte
// of the result is the access's result (non-zero refuses).
typedef std::uint32_t (*USR_NetVarAccessCallback)(void* instance, std::uint16_t index, std::uint8_t subIndex,
                                                  const std::uint8_t* bytes, std::uint8_t byteCount,
                                                  std::uint8_t subIndexAgain, OBD_CallbackContext* context,
                                                  std::uint16_t indexAgain, std::uint8_t* imageBase);

// Per-line data shared by RootTask, EventTask, the stack tick and the front
// end; every field is read and written whole (atomics), without a lock.
struct USR_LineData {
    // Line start parameters.
    std::uint8_t nodeId[CRT_LINE_COUNT];
    std::uint8_t bitRateIndex[CRT_LINE_COUNT];
    char interfaceName[CRT_LINE_COUNT][6];
    std::uint8_t lineFlags[CRT_LINE_COUNT];
    // Line state and supervision.
    std::atomic<std::uint8_t> lineState[CRT_LINE_COUNT];
    std::atomic<std::uint8_t> restartRequest[CRT_LINE_COUNT];
    std::uint8_t lineStatus[CRT_LINE_COUNT];
    std::uint16_t restartDeadline[CRT_LINE_COUNT];
    std::uint8_t deadlineArmed[CRT_LINE_COUNT];
    std::uint8_t recoveryStep[CRT_LINE_COUNT];
    std::uint8_t recoveryFailed[CRT_LINE_COUNT];
    std::uint16_t recoveryDeadline[CRT_LINE_COUNT];
    // SYNC timing.
    std::atomic<std::uint8_t> syncActive[CRT_LINE_COUNT];
    std::atomic<std::uint16_t> syncCounter[CRT_LINE_COUNT];
    std::atomic<std::uint16_t> syncPeriod[CRT_LINE_COUNT];
    std::atomic<std::uint16_t> syncWindowStart[CRT_LINE_COUNT];
    std::atomic<std::uint8_t> syncWindowOpen[CRT_LINE_COUNT];
    std::atomic<std::uint8_t> syncDue[CRT_LINE_COUNT];
    std::atomic<std::uint8_t> syncReload[CRT_LINE_COUNT];
    std::atomic<std::uint8_t> syncReconfigure[CRT_LINE_COUNT];
    // Callbacks.
    std::atomic<USR_ValueCallback> valueCallback[CRT_LINE_COUNT];
    std::atomic<void*> valueInstance[CRT_LINE_COUNT];
    std::atomic<USR_EmergencyCallback> emergencyCallback[CRT_LINE_COUNT];
    std::atomic<void*> emergencyInstance[CRT_LINE_COUNT];
    std::atomic<USR_NodeStateCallback> nodeStateCallback[CRT_LINE_COUNT];
    std::atomic<void*> nodeStateInstance[CRT_LINE_COUNT];
    std::atomic<USR_LineStatusCallback> lineStatusCallback[CRT_LINE_COUNT];
    std::atomic<void*> lineStatusInstance[CRT_LINE_COUNT];
    // Two-line build only: read and write access to network variables.
    std::atomic<USR_NetVarAccessCallback> readAccessCallback[CRT_LINE_COUNT];
    std::atomic<void*> readAccessInstance[CRT_LINE_COUNT];
    std::atomic<USR_NetVarAccessCallback> writeAccessCallback[CRT_LINE_COUNT];
    std::atomic<void*> writeAccessInstance[CRT_LINE_COUNT];
};

extern USR_LineData USR_Lines;

// The process image of each line (big-endian values) and its binding table.
extern std::uint8_t OBD_ProcessImage[CRT_LINE_COUNT][kObdProcessImageSize];
extern std::uint16_t USR_NetVarBinding[CRT_LINE_COUNT][USR_NET_VAR_BINDINGS];

// Sets the start parameters of every line to their defaults (node 127,
// bit-rate index 4, "can0"/"can1", flags 3), line state 0, no callbacks.
void USR_InitLineData(void);

// Enters the master's hooks into the stack's hook table (USRHooks.h).
void USR_InstallHooks(void);

// Body of RootTask: start-up, then the line loop until the termination flag
// is set. A start-up failure is reported on standard output and fails every
// line (state 255).
void USR_RootTask(void);
// Body of EventTask.
void USR_EventTask(void);

// Creates RootTask; null when it cannot be made (reported, lines failed).
CRT_Task* USR_StartRootTask(void);

// Sets the termination flag: RootTask and EventTask end their loops (and
// the stack's main task and timer task are ended with them). For tests;
// nothing in the firmware sets it.
void USR_Terminate(void);
// Waits until RootTask and EventTask have ended and frees their records.
void USR_WaitTerminated(void);

// true from the start of RootTask until USR_WaitTerminated has freed it.
bool USR_RootTaskExists(void);

// 2 when the termination flag is set, else 0.
std::uint8_t USR_CheckStart(void);

// One step of the bus-off recovery of a line: 0 the line runs again, CO_PENDING
// not finished.
std::uint8_t USR_RecoverLine(std::uint8_t line);

// The 1 ms tick of the SYNC timing (the stack's timer task calls it through
// USR_TimerTick); returns its argument.
std::uint16_t USR_SyncTick(std::uint16_t arg);

// Passes of the timer task until the next SYNC of a line becomes due
// (USR_TIMER_NOTHING_DUE: no line produces SYNC); the hook USR_TimerIdle.
std::uint32_t USR_SyncIdle(void);

// SYNC timing of the line from a period in ms: the window opens 5 ms
// before the SYNC (at once for periods up to 5 ms).
void USR_SetSyncTiming(std::uint8_t line, std::uint16_t periodMs);

// The access callback of the dictionary rows (OBD_AccessCallback).
std::uint8_t USR_AccessCallback(std::uint8_t line, std::uint16_t offset, std::uint8_t code);

// SDO download to the master's own node into its input variables: 0
// written (and command 35 sent from the buffer); 29 sub-index 0; 3
// sub-index 255 or entry beyond its block; 14 index outside the input
// blocks; 7 size not that of the entry.
std::uint8_t USR_WriteOwnNetworkVariable(std::uint8_t line, CCANopenCommandMessage* buffer,
                                         const CCANopenSdoTransfer* transfer);

// States the line went through since USR_InitLineData (first 64), for the
// stack's status and for tests.
int USR_GetStateTrace(std::uint8_t line, std::uint8_t* states, int capacity);

#endif
