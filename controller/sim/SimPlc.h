#ifndef SIM_PLC_H
#define SIM_PLC_H

// The customer's PLC on the Profibus: a DP master program on top of the DP
// master model (SimDpMaster.h), in the firmware's process beside the chip
// model. While the board setting <root>/sim/plc reads "run [CYCLE_MS]"
// (SimPlcSetting.h) it parameterises and configures the slave (ident
// 0x0726, 50 output and 50 input words: 100-byte packages) and exchanges
// one package per cycle:
//
//   output: 0 run marker (0xFF running), 1 request toggle, 2 response
//           toggle, 5/6 check bytes, 7.. request record (8 header bytes,
//           byte 7 = L data bytes, L <= 80), 96..99 state information;
//   input:  0 slave run marker, 1 slave response toggle, 2 request
//           acknowledge, 5/6 check bytes, 7.. response record, 96..99
//           state answer.
//   Check bytes over the n = L + 8 bytes of a record: sum + n, and
//   0xA5 ^ every byte ^ n (mod 256).
//
// Synchronisation: run marker 0 until the slave shows 0 in its run marker
// and acknowledge, then until it echoes the request toggle 0x55; run marker
// 0xFF until the slave runs (0xFF, response toggle 0). A slave that falls
// back to run marker 0, or a request without an answer in time, is
// synchronised again. Once synchronised after the start of data exchange
// the PLC sends the error reset that starts the module-data download
// (kind 3, command 0xFF) unless told not to.
//
// A request: the request toggle twice (announce; record with check bytes),
// then the response toggle three times (fetch, confirm, release). A request
// whose acknowledge comes with response status 16 was refused by the slave.
//
// Steered in-process by the functions below and from another process by
// the peer tool `plc` through the control socket <root>/sim/plc.sock
// (simPlcServe; one text line per connection, one answer line).

#include <cstdint>
#include <string>

#include "sim/SimPlcSetting.h"

constexpr const char kSimPlcSocket[] = "/sim/plc.sock";
constexpr std::uint16_t kSimPlcIdent = 0x0726;
constexpr int kSimPlcPackageSize = 100;
constexpr int kSimPlcRecordHeader = 8;
constexpr int kSimPlcRecordMaxData = 80;
constexpr int kSimPlcRecordSize = kSimPlcRecordHeader + kSimPlcRecordMaxData;
constexpr long kSimPlcDefaultCycleMs = 50;
constexpr long kSimPlcMinCycleMs = 1;
constexpr long kSimPlcMaxCycleMs = 10000;
constexpr long kSimPlcRequestTimeoutMs = 5000;

// Package offsets (both directions) and marker values.
constexpr int kSimPlcRunMarker = 0;
constexpr int kSimPlcRequestToggle = 1;   // output
constexpr int kSimPlcResponseToggle = 2;  // output
constexpr int kSimPlcSlaveResponseToggle = 1;  // input
constexpr int kSimPlcRequestAck = 2;           // input
constexpr int kSimPlcCheck1 = 5;
constexpr int kSimPlcCheck2 = 6;
constexpr int kSimPlcRecord = 7;
constexpr int kSimPlcStateInfo = 96;
constexpr std::uint8_t kSimPlcRunning = 0xFF;
constexpr std::uint8_t kSimPlcSyncToggle = 0x55;
constexpr int kSimPlcRecordStatus = 3;  // response header byte
constexpr int kSimPlcRecordKind = 6;    // request header byte
constexpr int kSimPlcRecordLength = 7;
constexpr std::uint8_t kSimPlcRefused = 16;
// The error reset that starts the download: kind 3, D[0] 1, D[4] 0xFF.
constexpr std::uint8_t kSimPlcMdfKind = 3;
constexpr std::uint8_t kSimPlcMdfEnd = 0xFF;

struct SimPlcRequest {
    std::uint8_t kind = 0;
    std::uint8_t length = 0;                      // L; above 80 is sent as it stands
    std::uint8_t data[kSimPlcRecordMaxData] = {};
    bool spoilCheck = false;                      // check byte 1 off by one
};

struct SimPlcAnswer {
    int result = -1;          // 1 answered, 0 refused by the slave, -1 not synchronised or no answer in time
    bool checkOk = false;     // the response's check bytes match
    std::uint8_t record[kSimPlcRecordSize] = {};  // the response record
};

struct SimPlcState {
    bool running = false;       // the setting says run and packages are not stopped
    bool stopped = false;       // packages stopped by a test or the peer tool
    bool exchanging = false;    // the slave is in data exchange
    bool synchronised = false;
    long cycleMs = kSimPlcDefaultCycleMs;
    unsigned long packages = 0;          // exchanged since the thread started
    unsigned long synchronisations = 0;
    unsigned long answered = 0;
    unsigned long refused = 0;
    unsigned long errorResets = 0;       // error resets answered
    std::uint8_t input[kSimPlcPackageSize] = {};  // the last input package
};

// The check bytes of a record (n = L + 8 bytes from record[0]); false, and
// nothing summed, when L is above 80.
bool simPlcCheckBytes(const std::uint8_t* record, std::uint8_t* check1, std::uint8_t* check2);

// Reads the setting: true for "run", with its cycle time (default 50 ms,
// limited to 1..10000).
bool simPlcReadSetting(long* cycleMs);

// Starts the PLC's thread (once): 0 started, -1 not. Stopped at exit.
int simPlcStart(void);
void simPlcStop(void);

// Stops and resumes the packages (the setting keeps saying run): the PLC
// stays configured and its handshake where it stands, so that resumed
// packages go on without a new start-up or error reset.
void simPlcSetStopped(bool stopped);
// Sends the error reset after each synchronisation (default true).
void simPlcSetErrorResetOnSync(bool enabled);
// The state information of every following package.
void simPlcSetStateInfo(const std::uint8_t info[4]);
// A cycle time that overrides the setting's (0: the setting's).
void simPlcSetCycleMs(long cycleMs);

SimPlcState simPlcState(void);
// Waits until synchronised: 1, or 0 after timeoutMs.
int simPlcWaitSynchronised(long timeoutMs);
// Waits until `count` packages more than `since` have been exchanged.
int simPlcWaitPackages(unsigned long since, unsigned long count, long timeoutMs);
// One request through the handshake; waits for its end.
SimPlcAnswer simPlcRequest(const SimPlcRequest& request, long timeoutMs);
// The last answer of any request.
SimPlcAnswer simPlcLastAnswer(void);

// Runs one text command, answers one line ("ok ..." or "error ..."):
// "status", "request KIND [BYTE...]" (bytes hexadecimal, L = their count),
// "spoil KIND [BYTE...]" (the same with a wrong check byte), "length L
// KIND [BYTE...]" (the same with the length byte L as given), "answer",
// "stop", "resume", "state B0 B1 B2 B3", "help".
std::string simPlcCommand(const std::string& line);
// Serves the control socket on a thread of its own: 0, -1 failed.
int simPlcServe(void);
void simPlcStopServing(void);
// Sends one command line to the socket under `root`: the answer line, or
// an empty text when nobody serves it.
std::string simPlcSend(const std::string& root, const std::string& line);

#endif
