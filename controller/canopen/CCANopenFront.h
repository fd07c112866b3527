#ifndef C_CANOPEN_FRONT_H
#define C_CANOPEN_FRONT_H

// The CANopen front of a CAN line: the only way in to the CANopen master for
// the rest of the controller. The device layer creates it on first use of
// the line and starts the line with the line's table entry
// (OHardware_getCanLine). Parameters use it to transfer their values by SDO
// and to become network variables of the process image; the network manager
// uses it to test the line, to register and command nodes, to read and
// write slave objects and to receive emergencies, node states and line
// status. The front has no task of its own: it posts commands to the stack's
// main task and reads the variables of the master application process.
// Every operation stores its result code (kFront...) as the last result.
//
// One object per line, used from several tasks at once (the line's manager
// and the tasks whose parameters transfer their values): every command is
// built in the caller's own buffer, and the front keeps a copy of the last
// one. SDO requests share the object's slots and confirmation mailbox, so
// callers bracket SDO requests and their results with CCANopenFront_lock /
// CCANopenFront_unlock.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "canopen/CRTMainTask.h"
#include "canopen/CRTRuntime.h"
#include "canopen/CRTSdoRequest.h"
#include "canopen/CanopenBuild.h"
#include "canopen/SdoAccess.h"
#include "canopen/USRMaster.h"
#include "model/CANopenAccess.h"  // the request record, result codes and value callback

// Result codes (CCANopenFront_getResultText).
constexpr int kCoFrontOk = 0;
constexpr int kCoFrontAlreadyStarted = 1;
constexpr int kCoFrontNotStarted = 2;
constexpr int kCoFrontNotReady = 3;
constexpr int kCoFrontLineFailed = 4;
constexpr int kCoFrontNotMaster = 5;
constexpr int kCoFrontBadLine = 6;
constexpr int kCoFrontBadInterface = 7;
constexpr int kCoFrontBadBitRate = 8;
constexpr int kCoFrontBadNodeId = 9;
constexpr int kCoFrontSdoBusy = 10;
constexpr int kCoFrontSdoError = 11;
constexpr int kCoFrontSdoTimeout = 12;
constexpr int kCoFrontSdoAborted = 13;
constexpr int kCoFrontNoSlot = 14;
constexpr int kCoFrontBadSlot = 15;
constexpr int kCoFrontNmtError = 16;
constexpr int kCoFrontEnvironment = 17;
constexpr int kCoFrontInternal = 18;
constexpr int kCoFrontUnsupported = 19;
constexpr int kCoFrontBadArgument = 20;
constexpr int kCoFrontNullPointer = 21;

// Outstanding SDO transfers per front.
constexpr int kCoFrontSdoSlots = 25;
// Slots of the two confirmation mailboxes.
constexpr std::uint16_t kCoFrontMailboxSlots = 25;
// Longest wait of CCANopenFront_startLine for the line to leave state 0.
constexpr int kCoFrontStartWaitMs = 5000;

// NMT commands of CCANopenFront_nmtCommand.
constexpr std::uint32_t kCoFrontNmtStart = 1;
constexpr std::uint32_t kCoFrontNmtStop = 2;
constexpr std::uint32_t kCoFrontNmtPreOperational = 128;
constexpr std::uint32_t kCoFrontNmtResetNode = 129;
constexpr std::uint32_t kCoFrontNmtResetCommunication = 130;

// One outstanding SDO transfer. The slot owns the transfer's data: the stack
// reads and writes only the slot's buffer, and an upload is copied to the
// caller's buffer only when it succeeded and the caller asks for the result
// in time. A slot whose caller gave up stays taken until the stack confirms
// the transfer, so a late answer touches nothing of the caller's.
struct CCANopenSdoSlot {
    std::uint8_t inUse;
    std::uint8_t sequence;            // sequence number of the transfer's command
    std::int32_t status;              // kCoFrontSdoBusy while busy, then the result code
    std::uint32_t abortCode;
    CCANopenSdoTransfer transfer;     // as sent with command 80 (data in the slot)
    // Own additions.
    std::uint8_t ownNode;             // written straight into the own network variables
    std::uint8_t abandoned;           // the caller gave up; freed by the confirmation
    std::uint8_t receivedSize;        // bytes read by an upload
    std::uint8_t data[256];           // the transfer's data
    void* callerData;                 // where a successful upload goes
    std::uint8_t* callerSize;         // where its byte count goes (may be null)
};

struct CCANopenFront {
    std::uint8_t started;
    std::uint8_t line;
    // Every operation sets it, also from the tasks of both lines' managers
    // (a parameter binds its variables on its own line's front).
    std::atomic<std::int32_t> lastResult;
    std::uint32_t lastAbortCode;
    CRT_Mailbox* commandResponse;     // "CANopenCmdRespMbx"
    CCANopenCommandMessage command;   // the last command sent (under commandLock)
    CCANopenCommandMessage confirmation;
    CRT_Mailbox* sdoResponse;         // "CANopenCSDORespMbx"
    CCANopenSdoMessage sdoConfirmation;
    CCANopenSdoSlot slots[kCoFrontSdoSlots];
    CRT_Semaphore* sdoAccess;         // "SDOAccess"
    std::mutex commandLock;
};

// The line start record.
struct CCANopenLineStart {
    std::uint8_t line;
    const char* interfaceName;
    std::uint32_t bitRateIndex;
    std::uint8_t nodeId;
};

// A node for the NMT master: node id and heartbeat supervision time in ms.
struct CCANopenNodeConfig {
    std::uint8_t nodeId;
    std::int16_t supervisionTime;
};

typedef USR_EmergencyCallback CCANopenEmergencyCallback;
typedef USR_NodeStateCallback CCANopenNodeStateCallback;
typedef USR_LineStatusCallback CCANopenLineStatusCallback;

// Life.
CCANopenFront* CCANopenFront_Create(void);
void CCANopenFront_Init(CCANopenFront* me);
void CCANopenFront_Cleanup(CCANopenFront* me);
void CCANopenFront_Destroy(CCANopenFront* me);

// Starts the line (checks, start parameters, RootTask in the one-line
// build, the two confirmation mailboxes, then waits up to
// kCoFrontStartWaitMs for the line to leave state 0).
int CCANopenFront_startLine(CCANopenFront* me, const CCANopenLineStart* start);
#if KM_CAN_LINES == 2
// Two-line build: starts RootTask once for both lines (after the start
// parameters of the lines were stored by CCANopenFront_startLine).
int CCANopenFront_startStack(CCANopenFront* me);
#endif
// Starts the master's run-time task RootTask, which serves the network
// state loop of both lines in the two-line build (the argument is not
// used): 0 when it was created, also when a line start began it before;
// kCoFrontEnvironment (17) when it cannot be created, and then the line
// state of both lines is failed (255). In the one-line build the line start
// starts it: 0 when it runs, else 17 without starting it.
int CCANopenFront_startRootTask(void* unused);

// The SDO access lock.
void CCANopenFront_lock(CCANopenFront* me);
void CCANopenFront_unlock(CCANopenFront* me);

int CCANopenFront_getLastError(CCANopenFront* me);
std::uint32_t CCANopenFront_getLastAbortCode(CCANopenFront* me);
const char* CCANopenFront_getResultText(CCANopenFront* me, int result);
const char* CCANopenFront_getSdoAbortText(CCANopenFront* me, std::uint32_t abortCode);

// State tests.
int CCANopenFront_isStarted(CCANopenFront* me);
int CCANopenFront_isRunning(CCANopenFront* me);
int CCANopenFront_isFailed(CCANopenFront* me);
std::uint8_t CCANopenFront_getLineState(CCANopenFront* me);
int CCANopenFront_isMaster(CCANopenFront* me);

// NMT.
int CCANopenFront_addNode(CCANopenFront* me, const CCANopenNodeConfig* node);
int CCANopenFront_nmtCommand(CCANopenFront* me, std::uint32_t command, std::uint8_t nodeId, std::uint16_t delayMs);

// Takes a free SDO slot, copies the request into it and starts the transfer:
// the slot 0..24; -1 when the line is not running, the request is null or no
// slot is free (the last error says which).
int CCANopenFront_sdoRequest(CCANopenFront* me, const CCANopenSdoRequest* request);

// Waits up to waitMs milliseconds for the confirmation of the slot's transfer:
// one of the kSdoResult values; the abort code goes to abortCode (may be
// null) when the transfer ended. The slot is given back in every case (a
// busy transfer is given up: its slot is freed by its late confirmation).
int CCANopenFront_sdoResult(CCANopenFront* me, int slot, int waitMs, std::uint32_t* abortCode);

// Makes the parameter the target of the output network variable (CANopen
// index, subindex) of the process image: 0; 20 for an index or sub-index
// outside the output variables; 2 when not started. Parameter 0 clears.
int CCANopenFront_writeNetworkVariable(CCANopenFront* me, std::uint16_t index, std::uint8_t subindex,
                                       std::uint16_t parameterIndex);
int CCANopenFront_clearNetworkVariable(CCANopenFront* me, std::uint16_t index, std::uint8_t subindex);

// Callbacks of the line (0 when started, else 2). The value callback is
// called on the line's thread; setting or clearing it waits for a call under
// way, so once cleared its instance may go.
int CCANopenFront_setValueCallback(CCANopenFront* me, void* instance, CANopenValueCallback function);
int CCANopenFront_clearValueCallback(CCANopenFront* me);
int CCANopenFront_setEmergencyCallback(CCANopenFront* me, void* instance, CCANopenEmergencyCallback function);
int CCANopenFront_clearEmergencyCallback(CCANopenFront* me);
int CCANopenFront_setNodeStateCallback(CCANopenFront* me, void* instance, CCANopenNodeStateCallback function);
int CCANopenFront_clearNodeStateCallback(CCANopenFront* me);
int CCANopenFront_setLineStatusCallback(CCANopenFront* me, void* instance, CCANopenLineStatusCallback function);
int CCANopenFront_clearLineStatusCallback(CCANopenFront* me);
#if KM_CAN_LINES == 2
int CCANopenFront_setReadAccessCallback(CCANopenFront* me, void* instance, USR_NetVarAccessCallback function);
int CCANopenFront_clearReadAccessCallback(CCANopenFront* me);
int CCANopenFront_setWriteAccessCallback(CCANopenFront* me, void* instance, USR_NetVarAccessCallback function);
int CCANopenFront_clearWriteAccessCallback(CCANopenFront* me);
#endif

// Identity of the master's own node (0; 21 for a null text; 2 when not started).
int CCANopenFront_setDeviceType(CCANopenFront* me, std::int32_t value);
int CCANopenFront_setDeviceTypeZQ(CCANopenFront* me, std::int32_t value);
int CCANopenFront_setDeviceName(CCANopenFront* me, const char* text);
int CCANopenFront_setHardwareVersion(CCANopenFront* me, const char* text);
int CCANopenFront_setSoftwareVersion(CCANopenFront* me, const char* text);
int CCANopenFront_setVendorId(CCANopenFront* me, std::int32_t value);
int CCANopenFront_setProductCode(CCANopenFront* me, std::int32_t value);
int CCANopenFront_setRevisionNumber(CCANopenFront* me, std::int32_t value);
int CCANopenFront_setSerialNumber(CCANopenFront* me, std::int32_t value);

// The front of CAN line 1 or 2, created and started on first use; null for
// another line or when the line cannot be started (hardware package).
CCANopenFront* OHardware_getCanLine(std::uint8_t line);

#endif
