#ifndef CTTYX_H
#define CTTYX_H

// The common serial port class behind hardware 5, 6 and 7 (CTtyS0..2). It
// opens the port's device file "/dev/tty<name>" through the device-file base
// (CDFile: reader thread, receive callback, read, write, close), keeps the
// port's previous terminal settings, and applies the line settings of the
// settings text "speed:format[:mode]":
//   speed   decimal, at most 6 characters: 0, 50, 75, 110, 134, 150, 200,
//           300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600,
//           115200, 230400, 460800, 500000, 576000 or 921600 bit/s (0 hangs
//           the line up); any other number runs at 115200 after a message
//   format  exactly 3 characters: data bits '5'..'8' (else 8 after a
//           message), parity 'N', 'E', 'O' (else none after a message), stop
//           bits '2' (else one)
//   mode    "CRTSCTS" hardware handshake, "CRS485" RS-485 mode (the board
//           driver's control flag kTtyRs485Flag); other text changes nothing
// Input is raw (non-canonical, no echo, no signals; a read returns what is
// there, at least one byte), characters with parity errors are dropped.
// Port names: "S0", "S1", "S2" are the board's PSC0, PSC1, PSC2; any other
// name of 1 to 4 characters is used as it is. Device files are board paths
// (SimBoard.h); terminal calls go through the serial model's seam
// (SimSerial.h).

#include <termios.h>

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CDFile.h"
#include "adapter/core/Cfd.h"

// Longest port name and longest settings text.
constexpr int kTtyPortNameMax = 4;
constexpr int kTtySettingsMax = 24;
constexpr int kTtySpeedTextMax = 6;
constexpr int kTtyFormatLength = 3;
// Control flag that the board's serial driver takes as RS-485 mode.
constexpr tcflag_t kTtyRs485Flag = 0x20000000;

struct CTtyX {
    struct termios savedSettings;  // the port's settings when it was opened
    CDFile* itsCDFile;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CDFile); null on failure.
CTtyX* CTtyX_Create(Cfd* table);
// Hands the CDFile to its self-destruction (stopping a running reader),
// frees. Null does nothing.
void CTtyX_Destroy(CTtyX* me);
CDFile* CTtyX_getItsCDFile(const CTtyX* me);

// Opens "name[:settings]" read-write (not as controlling terminal), saves
// the port's settings and applies the settings text. The descriptor (the
// same for every open of this port), or -1 after a "CTtyX_open: ..." message
// (a second open while the reader runs is refused; a failed open leaves the
// port closed and its settings as they were).
AdapterFd CTtyX_open(CTtyX* me, const char* portAddress, int callbackFlag);
// Applies the settings text to the open port. 0, or -1 after a
// "setTtySettings: ..." message.
int setTtySettings(CTtyX* me, const char* settings);
// Puts the saved settings back and closes the port. 0, or -1.
int CTtyX_close(CTtyX* me, AdapterFd fd);

// The open of an instance class: "<portName>:<settings>" through
// CTtyX_open. A settings text longer than kTtySettingsMax is refused with
// "<who>: Error during addr parsing; ttysettingsstr to long".
AdapterFd CTtyX_openPort(CTtyX* me, const char* portName, const char* settings, int callbackFlag,
                         const char* who);

#endif
