#ifndef CRT_MAIN_TASK_H
#define CRT_MAIN_TASK_H

// The stack's main task CRTMainTask: all protocol work of every CAN line.
// Other tasks post CCANopenCommandMessage copies into CommandMailbox; the
// main task carries each out and confirms it, when asked, by posting it back
// with its result into the sender's response mailbox. Besides commands it
// runs every 10 ms of the stack tick the NMT work step of each running line,
// node supervision and SDO work within a 4 ms budget, and drives the start,
// restart and resume of each line through a small state machine
// (CRT_LineState).
//
// Received frames wake the main task through one wake-up flag per line: a
// burst of frames costs at most one mailbox slot per line, so it never
// pushes commands out of CommandMailbox. A wake-up or an SDO request steps
// the line's SDO requests at once (a chain of transfers does not wait for
// the period); the 10 ms period stays that of the cyclic work. Periods in
// which nothing falls due are slept through: the task wakes at the first
// period with work (a heartbeat to produce or to find missing, a timer of a
// transmit PDO, ...), its node-table scans moved on as if it had run every
// one.

#include <atomic>
#include <cstdint>

#include "canopen/CRTRuntime.h"
#include "canopen/CanopenBuild.h"
#include "canopen/CanopenResults.h"
#include "canopen/SdoAccess.h"

// Command codes.
constexpr std::int16_t CRT_CMD_POLL = 0;   // the main task's own poll of a line
constexpr std::int16_t CRT_CMD_WAKE_UP = 1;
constexpr std::int16_t CRT_CMD_RESUME = 9;
constexpr std::int16_t CRT_CMD_START = 16;
constexpr std::int16_t CRT_CMD_RESTART = 17;
constexpr std::int16_t CRT_CMD_LINE_STATUS = 18;
constexpr std::int16_t CRT_CMD_EMERGENCY = 25;
constexpr std::int16_t CRT_CMD_SYNC = 32;
constexpr std::int16_t CRT_CMD_CELL_WRITTEN = 35;
constexpr std::int16_t CRT_CMD_NMT_RESET = 48;
constexpr std::int16_t CRT_CMD_NMT_STATE = 49;
constexpr std::int16_t CRT_CMD_ADD_NODE = 50;
constexpr std::int16_t CRT_CMD_SUPERVISION = 51;
constexpr std::int16_t CRT_CMD_IS_MASTER = 52;
constexpr std::int16_t CRT_CMD_SDO_UPLOAD = 64;
constexpr std::int16_t CRT_CMD_SDO_DOWNLOAD = 65;
constexpr std::int16_t CRT_CMD_SDO_TIMEOUT = 68;
constexpr std::int16_t CRT_CMD_SDO_ASSIGN = 69;
constexpr std::int16_t CRT_CMD_SDO_ACCESS = 80;
constexpr std::int16_t CRT_CMD_RAW_FRAME = 97;
// Code of the message posted when a guard request could not be sent.
constexpr std::int16_t CRT_MSG_GUARD_NOT_SENT = 241;

// Results besides CO_DONE and CO_PENDING.
constexpr std::uint8_t CRT_SEND_FAILED = 1;
constexpr std::uint8_t CRT_REJECTED = 2;

// Line states of the main task.
constexpr std::uint32_t CRT_LINE_IDLE = 0;
constexpr std::uint32_t CRT_LINE_STOPPED = 1;
constexpr std::uint32_t CRT_LINE_STARTING = 2;
constexpr std::uint32_t CRT_LINE_RUNNING = 3;
constexpr std::uint32_t CRT_LINE_RESET_PENDING = 4;
constexpr std::uint32_t CRT_LINE_RESUMING = 5;
constexpr std::uint32_t CRT_LINE_FAILED = 6;
constexpr std::uint32_t CRT_LINE_RESTARTING = 7;

// Values of the line event (USR_PostLineEvent) of a running line whose NMT
// step ended its running state.
constexpr std::uint32_t CRT_LINE_EVENT_RESET = 0;
constexpr std::uint32_t CRT_LINE_EVENT_FAILED = 1;

// Slots of CommandMailbox.
constexpr std::uint16_t CRT_COMMAND_SLOTS = 100;

// A command and its confirmation. The parameter record is chosen by the
// command code; pointers are native.
struct CCANopenCommandMessage {
    std::int16_t command;
    std::uint8_t sequence;       // stamped by CRT_SendCommand
    std::uint8_t result;         // written by the confirmation
    CRT_Mailbox* response;       // null: no confirmation
    std::uint8_t line;
    union Parameters {
        std::uint8_t raw[48];
        struct {                 // 16
            std::uint8_t nodeId;
            std::uint8_t options;
            std::uint8_t bitRateIndex;
            std::uint8_t* processImage;
            std::uint8_t startResult;   // the start's own result
        } start;
        struct {                 // 18, 52
            std::uint8_t* out;
        } query;
        struct {                 // 25
            std::uint8_t data[8];
        } emergency;
        struct {                 // 35
            const std::uint8_t* cell;
        } cell;
        struct {                 // 48, 49, 51
            std::uint8_t nodeId;
            std::uint8_t subCode;
        } nmt;
        struct {                 // 50
            std::uint8_t nodeId;
            std::uint8_t lifeTimeFactor;
            std::uint16_t time;
            std::uint8_t mode;
        } addNode;
        struct {                 // 64, 65
            std::uint8_t channel;
            std::uint8_t subIndex;
            std::uint16_t index;
            std::uint8_t size;
            std::uint8_t dataType;
            std::uint8_t* data;
            std::uint8_t blockFlag;
            CRT_Mailbox* sdoResponse;
        } client;
        struct {                 // 68
            std::uint8_t channel;
            std::uint16_t timeout;
        } timeout;
        struct {                 // 69
            std::uint8_t channel;
            std::uint8_t nodeId;
        } assign;
        struct {                 // 80
            CCANopenSdoTransfer transfer;
            CRT_Mailbox* sdoResponse;
        } sdo;
        struct {                 // 97
            std::uint16_t cobId;
            std::uint8_t length;
            std::uint8_t data[8];
            std::uint8_t kind;
        } frame;
    } p;
};

// Line state of the main task (CRT_LINE_...); written by the main task,
// read by any task.
extern std::atomic<std::uint32_t> CRT_LineState[CRT_LINE_COUNT];

// Puts the stack together (NMT_InstallStackServices), creates the line
// dictionary locks "OBDSemaphore_<line>" (those not made yet),
// CommandMailbox and CRTMainTask, and registers the receive indication: 0
// started; 2 a lock, the mailbox or the task could not be made. Once; a
// second call answers 0.
std::uint8_t CRT_StartMainTask(void);

// Ends the main task after its present pass and waits for it (tests; the
// firmware runs it for the life of the process). Lines keep their state.
// Callers at the same time stop it once; a stopped task is left alone.
void CRT_StopMainTask(void);

// Stamps the sequence number and posts the message to CommandMailbox.
void CRT_SendCommand(CCANopenCommandMessage* message);

// Posts the message to the mailbox.
void CRT_SendResponse(const CCANopenCommandMessage* message, CRT_Mailbox* mailbox);

// Writes the result and confirms: a refused SDO request (command 80, 64 or
// 65 with an SDO response mailbox) as a CCANopenSdoMessage into that mailbox
// (the result, reason CRT_SDO_REASON_LINE_STOPPED); anything else to the
// response mailbox when there is one, else failures (neither 0 nor
// CO_PENDING) go to the application (USR_PostMessage).
void CRT_Confirm(std::uint8_t line, CCANopenCommandMessage* message, std::uint8_t result);

// Receive indication of the driver: wakes the main task for the line (one
// wake-up at a time per line).
void CRT_RxIndication(std::uint8_t line);

// Line state machine for a line not running or a start/restart command:
// 0, or CO_PENDING when the line has more work to do at once.
std::uint8_t CRT_LineControl(std::uint8_t line, CCANopenCommandMessage* message);

// Carries out a command of a running line: its result.
std::uint8_t CRT_DispatchCommand(std::uint8_t line, CCANopenCommandMessage* message);

// Sends the command (with response as its response mailbox) and waits up to
// timeoutMs for its confirmation; a confirmation that does not come is
// followed by a resend, up to attempts sends in all. Confirmations of other
// commands found in the mailbox are dropped. The result byte; CO_PENDING when no
// confirmation came (reported on standard output).
std::uint8_t CRT_SendCommandAndWait(CCANopenCommandMessage* message, CRT_Mailbox* response, std::int32_t timeoutMs,
                                    int attempts);

// The number of wake-up messages posted since the start (tests, figures).
std::uint32_t CRT_GetWakeUpCount(void);

// The number of periods whose steps the main task has run since the start
// (tests, figures); periods it sleeps through are not counted.
std::uint32_t CRT_GetPassCount(void);

#endif
