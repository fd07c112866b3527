#ifndef SIM_VPC3_H
#define SIM_VPC3_H

// Model of the board's VPC3 Profibus DP slave chip: its 4 KB chip window
// (control registers 0x00..0x15, organisational parameters and buffer RAM
// from 0x16 on) and its reset window, with the register side effects its
// driver relies on:
//  - reads of 0x09 (new input buffer), 0x0B (next output buffer) and 0x0D
//    (new diagnosis buffer) exchange the triple input and output buffers and
//    the two diagnosis buffers between driver and chip;
//  - reads of 0x0E/0x0F and 0x10/0x11 answer a received parameter or
//    configuration telegram (0 done, 1 newer data arrived meanwhile: check
//    again, 3 nothing to answer) and move the DP state;
//  - interrupt events (interrupt register 0x02/0x03, acknowledged by
//    writing 1 bits, masked by 0x04/0x05 writes) raise the interrupt line
//    once until the driver writes end-of-interrupt (mode register 1, 0x02),
//    which raises it again while unacknowledged events remain;
//  - mode register 1 start / go offline, the status register with the DP
//    state, watchdog state and diagnosis flag; the reset byte 0x643 of the
//    reset window (bit 4 low holds the chip in reset).
//
// The bus side is what a DP master does to the slave (SimDpMaster.h builds
// on it): parameter and configuration telegrams, data exchange, diagnosis
// reads, and the master going away.
//
// There is one chip per process; every operation takes the model's lock.
// The interrupt line calls a hook, outside the lock.

#include <cstdint>
#include <string>

#include "sim/SimMemoryMap.h"

// The chip's UIO device: name and its two maps (chip window, reset window).
constexpr const char kSimVpc3UioName[] = "Profibus_VPC3";
constexpr unsigned long kSimVpc3ChipAddress = 0xF0010000UL;
constexpr unsigned long kSimVpc3ChipSize = 0x1000UL;
constexpr unsigned long kSimVpc3ResetAddress = 0xF0020000UL;
constexpr unsigned long kSimVpc3ResetSize = 0x1000UL;
constexpr long kSimVpc3PageSize = 4096;  // map N lies at offset N pages of /dev/uioN

constexpr int kSimVpc3UioNumber = 0;  // uio0

// Answer state of the last parameter or configuration telegram.
enum SimVpc3Answer : int {
    kSimVpc3NoTelegram = 0,
    kSimVpc3Pending = 1,  // handed to the slave, not answered yet
    kSimVpc3Accepted = 2,
    kSimVpc3Refused = 3,  // by the slave (not-OK answer) or by the chip itself
};

// --- set-up -----------------------------------------------------------------

// Puts the chip on the board (part of the board's model set-up): the UIO
// device "Profibus_VPC3" with its two maps as uio0 (kept when present), the
// model's windows for its "/dev/uio0", and its interrupt line raising that
// UIO device. The chip itself keeps its state.
void simVpc3Prepare(void);
// Registers the model's windows for a board path (the chip's "/dev/uio<N>").
void simVpc3AttachDevice(const std::string& boardPath);
// Back to the state after power-up: chip in reset released, RAM cleared,
// fault switches off, counters 0. Keeps the hook and the attached path.
void simVpc3PowerOn(void);

// Called once per raised interrupt (outside the model's lock); the board's
// set-up makes it raise the chip's UIO device. Null: interrupts are only
// counted.
typedef void (*SimVpc3InterruptHook)(void* context);
void simVpc3SetInterruptHook(SimVpc3InterruptHook hook, void* context);

// The windows as a driver gets them through the map seam (tests that drive
// the chip without the device).
void simVpc3ChipWindow(SimWindow* window);
void simVpc3ResetWindow(SimWindow* window);

// --- bus side (the DP master) -----------------------------------------------

// A parameter telegram of a master (bytes as sent: station status, watchdog
// factors, min TSDR, ident high/low, group, user parameters from byte 7).
// 1 when handed to the slave (new parameter data), 0 when the chip refused it
// itself (offline, length, foreign ident number).
int simVpc3ReceivePrm(std::uint8_t masterAddress, const std::uint8_t* prm, int length);
// A configuration telegram: 1 handed to the slave, 0 refused by the chip
// (offline, not parameterised, too long).
int simVpc3ReceiveCfg(const std::uint8_t* cfg, int length);
// One data exchange: the master's output bytes (exactly the configured
// output length) in, the slave's input bytes out (at most `capacity`).
// The input length, or -1 when the chip is not in data exchange or the
// output length is wrong.
int simVpc3Exchange(const std::uint8_t* output, int outputLength, std::uint8_t* input, int capacity);
// Reads the slave diagnosis: 6 standard bytes and the extended data of the
// buffer the chip sends. The length copied (at most `capacity`), 0 offline.
int simVpc3ReadDiag(std::uint8_t* diagnosis, int capacity);
// The master is gone (its watchdog ran out): data exchange ends, the chip
// waits for parameters again.
void simVpc3MasterLost(void);
// Raises interrupt events directly (low byte | high byte << 8).
void simVpc3RaiseEvents(std::uint16_t events);

SimVpc3Answer simVpc3PrmAnswer(void);
SimVpc3Answer simVpc3CfgAnswer(void);
// Waits until no telegram waits for the slave's answer. 1 answered, 0 time-out.
int simVpc3WaitAnswered(long timeoutMs);

// --- inspection -------------------------------------------------------------

// A byte as stored: RAM, or the last value written to a control register.
std::uint8_t simVpc3Peek(std::uint32_t offset);
// The status register low byte (without the side effects of a read).
std::uint8_t simVpc3Status(void);
// Writes to a control register (0x00..0x15) since the last reset.
unsigned simVpc3RegisterWrites(std::uint32_t offset);
// Interrupts raised since power-on.
unsigned long simVpc3InterruptCount(void);
// Diagnosis buffers handed to the chip (new-diagnosis commands) since power-on.
unsigned long simVpc3DiagPlacements(void);
// Interrupt events not acknowledged yet (low byte | high byte << 8).
std::uint16_t simVpc3PendingEvents(void);
// User watchdog resets (one per DP cycle of the driver) since power-on.
unsigned long simVpc3UserWatchdogResets(void);
// The reset byte of the reset window.
std::uint8_t simVpc3ResetByte(void);

// --- faults -----------------------------------------------------------------

// Status reads after a go-offline command until the chip is offline
// (default 1; 0 at once; -1 never).
void simVpc3SetOfflineDelay(int statusReads);
// The chip comes out of reset online (not offline).
void simVpc3SetOnlineAfterReset(bool online);
// The RAM byte at `offset` reads back wrong (-1: none).
void simVpc3SetRamFault(int offset);
// The chip keeps a handed-over diagnosis buffer until the master has read
// the diagnosis (default: it is exchanged at once).
void simVpc3SetHoldDiag(bool hold);
// Every answer of the parameter/configuration answer registers reads this
// value (-1: normal answers).
void simVpc3SetAnswerOverride(int value);

#endif
