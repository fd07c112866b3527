#ifndef VPC3_H
#define VPC3_H

// Driver of the VPC3 Profibus DP slave chip: plain functions on
// process-wide state (there is one chip). Register names, values and result
// codes are in Vpc3Registers.h.
//
// The chip is reached through two windows that the Profibus DP device maps
// and hands over with Vpc3_setWindows: the chip window (4 KB of registers
// and buffer RAM) and the reset window. Buffer "pointers" below are byte
// offsets in the chip window (0: none).
//
// Threads: initialisation runs on the thread that opens the device, before
// its threads run. Afterwards the device's reader thread calls Vpc3_isr, its
// worker thread Vpc3_dpCycle, and application threads write the input image
// (Vpc3_writeInputs). The input and output images each have their own
// mutex; the driver flags are atomic; the diagnosis state (owned buffer,
// busy, last key, user slots) has a lock of its own, so that the reader and
// the worker may both place diagnoses.
//
// Waits on chip registers are bounded (Vpc3_setWaitLimitMs): a chip that
// does not answer in time is reported and the step is given up.

#include <cstddef>
#include <cstdint>

#include "sim/Vpc3Registers.h"
#include "adapter/profibus/Vpc3Window.h"

// --- windows and modules ------------------------------------------------------

// Makes the mapped windows the driver's chip and reset windows (null: none).
// The windows must stay mapped until Vpc3_detach.
void Vpc3_setWindows(Vpc3Window* chip, Vpc3Window* reset);
// Forgets the windows and the module list (the device closes). Call only
// while neither the reader nor the worker runs.
void Vpc3_detach(void);

// Bound of every wait on a chip register, in milliseconds (default 1000).
constexpr long kVpc3DefaultWaitLimitMs = 1000;
void Vpc3_setWaitLimitMs(long ms);

// --- initialisation and buffer layout -----------------------------------------

// The driver limits that the constants step of the initialisation sets.
struct Vpc3Limits {
    std::uint8_t maxDin;
    std::uint8_t maxDout;
    std::uint8_t prmBufferLength;
    std::uint8_t diagBufferLength;
    std::uint8_t cfgBufferLength;
    std::uint8_t ssaBufferLength;
};
// The controller's limits: 100, 100, 64, 64, 64, 0.
extern const Vpc3Limits kVpc3Limits;

// Resets and initialises the chip: station address 1..125, configuration
// buffer (length byte and up to 64 identifier bytes), ident number. Returns
// kVpc3Ok or the first failing step's code (0x10..0x19, 0xF4). The chip
// stays offline; start it with Vpc3_start.
std::uint8_t Vpc3_init(std::uint8_t stationAddress, const std::uint8_t* cfgBuffer, std::uint16_t identNumber);
// Takes the chip online (mode register 1 start) and fetches the diagnosis
// buffer that the driver owns.
void Vpc3_start(void);
// Takes the chip offline and waits (bounded) until it is. kVpc3Ok, or
// kVpc3ErrTimeout ("Vpc3_goOffline: Error: chip did not go offline in time").
std::uint8_t Vpc3_goOffline(void);
// Output and input lengths of Profibus DP identifier bytes. kVpc3Ok and the
// lengths stored, or kVpc3ErrCalcIoLengths and 0xFF, 0xFF stored.
std::uint8_t Vpc3_calcIoLengths(const std::uint8_t* cfg, std::uint8_t length);
// Writes the stored output and input lengths to the chip.
void Vpc3_setIoLengths(void);
// Checks the limits, assigns the auxiliary buffers and lays out every buffer
// from segment 5 on (one step of Vpc3_init). kVpc3Ok or 0x13..0x19.
std::uint8_t Vpc3_layoutBuffers(const Vpc3Limits* limits);
// Auxiliary buffer assignment of `count` (2 or 3) lengths (parameters,
// configuration, SSA): every length becomes the size of the auxiliary buffer
// it is given, *select gets a bit per length in auxiliary buffer 2, sizes[0]
// and sizes[1] the two buffer sizes. Returns the memory they need; 0 (and
// nothing changed) for another count.
std::uint16_t Vpc3_assignAuxBuffers(std::uint8_t count, std::uint8_t* lengths, std::uint8_t* select,
                                    std::uint8_t sizes[2]);
// Free buffer RAM in bytes (0 when the used memory exceeds 4015) and, in
// *start, its byte offset in the chip window.
std::uint16_t Vpc3_freeMemory(std::uint32_t* start);

struct Vpc3ChipRelease {
    std::uint16_t flags;    // 0x1000, 0x2000, 0x4000 for chip release 0xB, 0xC, 0xD; else 0
    std::uint8_t fixed[3];  // 5, 0, 4
};
void Vpc3_chipRelease(Vpc3ChipRelease* release);

// Driver state of the last initialisation.
std::uint8_t Vpc3_getOutputLength(void);  // 0xFF after a failed computation
std::uint8_t Vpc3_getInputLength(void);
std::uint32_t Vpc3_getUsedMemory(void);  // bytes of buffer RAM in use

// --- data exchange ------------------------------------------------------------

// Clears the data-exchange state (flags, release, first cycle, diagnosis
// state, user slots). Done at every chip start, before Vpc3_setModules.
void Vpc3_resetDataExchange(void);
// Takes the module list (count, current index, records of length 1..4 and
// four bytes; owned by the caller until Vpc3_detach), fills the input image
// with 0, 2, ... 198, clears the pending user diagnosis and copies the
// current module into the configuration buffer.
void Vpc3_setModules(std::uint8_t* modules);
// The configuration buffer: length byte and up to 64 identifier bytes.
const std::uint8_t* Vpc3_getConfigBuffer(void);
// Copies the current module (length byte and its bytes, 5 bytes) out.
// 1 done; 0 when there is no module list or no current module.
int Vpc3_getCurrentModule(std::uint8_t module[5]);

// Handles the chip's pending interrupt events and ends the interrupt.
void Vpc3_isr(void);
// One DP cycle.
void Vpc3_dpCycle(void);

// Parameter check of a received telegram (byte 7 is the first user byte):
// kVpc3PrmOk or kVpc3PrmErrDpv1. Bytes beyond `length` count as 0.
std::uint8_t Vpc3_checkPrm(const std::uint8_t* prm, std::uint8_t length);
// Configuration check of the received configuration: kVpc3CfgUpdate (a module
// matches; it becomes current) or kVpc3CfgRefused.
std::uint8_t Vpc3_checkCfg(const std::uint8_t* cfg, std::uint8_t length);

// Input image: copies 100 bytes in and marks new input data / copies it out.
void Vpc3_writeInputs(const std::uint8_t* data);
void Vpc3_copyInputs(std::uint8_t* buffer);
// Output image: mode 1 clears it, any other mode copies 100 bytes in.
void Vpc3_storeOutputs(const std::uint8_t* buffer, int mode);
void Vpc3_copyOutputs(std::uint8_t* buffer);

// Buffer exchanges with the chip: the newest output buffer (after the next-
// DOUT command), the input buffer the driver owns; 0 when none.
std::uint32_t Vpc3_getDoutBuffer(void);
std::uint32_t Vpc3_getDinBuffer(void);
// Copies the input image into the owned input buffer and hands it to the
// chip. 1, or 0 when the driver owns no input buffer.
int Vpc3_updateInputs(void);
// Inputs to the chip, the plain diagnosis (kind 255), release := 1.
void Vpc3_startDataExchange(void);

// Diagnosis: the buffer the driver owns (0: none); hand the owned buffer
// with status and length to the chip and get the next one (0: none).
std::uint32_t Vpc3_getDiagBuffer(void);
std::uint32_t Vpc3_setDiagBuffer(std::uint8_t status, std::uint8_t length);
// Places a user diagnosis (extended data of `length` bytes). kVpc3DiagOk or
// one of 0x30..0x36 (Vpc3Registers.h).
std::uint8_t Vpc3_setUserDiag(const std::uint8_t* data, std::uint8_t length, std::uint8_t status, int checkFlag);
// Builds and places a diagnosis of a kind (kVpc3Diag...). 1 placed, 0
// suppressed (same as the last one, or busy), else the code of
// Vpc3_setUserDiag.
std::uint8_t Vpc3_sendDiag(std::uint8_t kind, std::uint8_t value, std::uint8_t slot, int checkFlag);
// The master's address from the standard diagnosis (0xFF: none).
std::uint8_t Vpc3_getMasterAddress(void);

// User alarms (no user in the controller): takes a free slot, fills it by
// type 1..6 and, without DPV1, places it as kind 250. 1 when placed or no
// slot was free; 0 with DPV1 enabled.
std::uint8_t Vpc3_userAlarm(std::uint8_t type, std::uint8_t value);
// Frees every user diagnosis slot.
void Vpc3_clearAlarmSlots(void);

// Prints "FATAL ERROR File %d, Line %d\n" and returns.
void Vpc3_fatalError(int file, int line);

// Driver flags and state bytes (kVpc3Flag...).
std::uint32_t Vpc3_getFlags(void);
std::uint8_t Vpc3_getRelease(void);
std::uint8_t Vpc3_getFirstCycle(void);
std::uint8_t Vpc3_getDpv1Enable(void);
std::uint8_t Vpc3_getDiagBusy(void);

#endif
