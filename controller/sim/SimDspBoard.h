#ifndef SIM_DSP_BOARD_H
#define SIM_DSP_BOARD_H

// The simulated master DSP board behind the SPI model (SimSpi.h): once
// installed it is the responder of the bus and answers every 12-byte
// request with a 12-byte reply. Written apart from the controller's SPI
// link; it knows only the frames on the wire:
//
//   request: 0x0104, control word, nominal PI, nominal PR, 0, check word
//   reply:   0x0204, status word, actual PI, actual PR, 0, check word
//   (16-bit words, most significant byte first; check word = XOR of words 0-4)
//
// State model, applied to each well-formed request before the reply to it
// is built (a request with another header or a wrong check word, or of
// another length, leaves the state as it is and counts as a bad request):
// - interlock closed (status bit 8) follows the close-interlock request
//   (control bit 8);
// - RF on (status bit 2) follows the RF-on request (control bit 2) only
//   while the interlock is closed;
// - alarm (bit 0) and warning (bit 1) are raised from outside with their
//   cause (simDspBoardSetAlarmCause / SetWarningCause, or the tool's
//   "alarm on"); each stays set until a request carries the error-reset
//   bits (control bits 0 and 1 together) while its cause is gone;
// - the logging-command bits (3, 4) and the sync bit (10) are confirmed in
//   the same bits of the status word; as the sync bit rises, the board
//   passes the synchronisation on to the modules: it notes the moment in
//   the board file kSimDspLogSyncFile (SimDspLogging.h), from which the
//   simulated module DSPs stamp their log records; the logging-triggered bit (5) is
//   raised on request (simDspBoardTriggerLogging, "trigger": a module fired
//   on its own) and when the logging command turns to trigger (3), and
//   falls on a stop (2), when the command turns to start (1) or when both
//   bits are clear;
// - actual PI and PR follow the nominal values while RF is on, else 0.
// Faults on request: absent (every reply all zero, requests unseen),
// failing transfers (the transfer fails, EIO), a wrong check word, a wrong
// header (0x0205 with a right check word).
//
// Steered in-process by the functions below, and from another process by
// the peer tool `dspboard` through the control socket that
// simDspBoardServe opens (one text line per connection, one answer line).

#include <cstdint>
#include <string>

// Control socket of the board, under the board root.
constexpr const char kSimDspBoardSocket[] = "/sim/dspboard.sock";

enum SimDspFault : int {
    eSimDspFaultNone = 0,
    eSimDspFaultAbsent = 1,     // all-zero replies
    eSimDspFaultTransfer = 2,   // the transfer fails
    eSimDspFaultCheckWord = 3,  // replies with a wrong check word
    eSimDspFaultHeader = 4      // replies with a wrong header
};

struct SimDspBoardState {
    std::uint16_t controlWord;   // of the last well-formed request
    std::uint16_t nominalPI;
    std::uint16_t nominalPR;
    std::uint16_t statusWord;    // of the last reply built from the state
    std::uint16_t actualPI;
    std::uint16_t actualPR;
    std::uint8_t interlockClosed;
    std::uint8_t rfOn;
    std::uint8_t alarm;
    std::uint8_t warning;
    std::uint8_t alarmCause;
    std::uint8_t warningCause;
    std::uint8_t loggingTriggered;
    SimDspFault fault;
    unsigned long requests;      // transfers seen since the reset
    unsigned long badRequests;   // of them: not a well-formed request
};

// Resets the board (all clear, no fault, counts 0) and installs it as the
// SPI bus's responder.
void simDspBoardInstall(void);
// Restores the bus's default responder (the board keeps its state).
void simDspBoardRemove(void);
// Resets the state and counts; stays installed.
void simDspBoardReset(void);

void simDspBoardSetAlarmCause(int active);
void simDspBoardSetWarningCause(int active);
void simDspBoardTriggerLogging(void);
void simDspBoardSetFault(SimDspFault fault);
SimDspBoardState simDspBoardState(void);

// Waits until the board has seen `count` transfers since the reset. 1 when
// it has, 0 after timeoutMs milliseconds.
int simDspBoardWaitRequests(unsigned long count, long timeoutMs);

// Called for every transfer, in the writer's thread after the reply is
// built (the bytes clocked out and their length). Null removes it.
typedef void (*SimDspRequestHook)(void* context, const std::uint8_t* request, int length);
void simDspBoardSetRequestHook(SimDspRequestHook hook, void* context);

// Runs one text command and answers one line: "status", "alarm on|off",
// "warning on|off", "trigger", "fault none|absent|fail|checkword|header",
// "reset", "help". Answers begin with "ok" or "error".
std::string simDspBoardCommand(const std::string& line);

// Opens the control socket <root>/sim/dspboard.sock and serves it on a
// thread of its own. 0 ok, -1 failed (printed).
int simDspBoardServe(void);
// Closes the socket and ends its thread (also at the exit of a program
// that returns from main).
void simDspBoardStopServing(void);

#endif
