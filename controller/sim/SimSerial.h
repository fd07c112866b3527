#ifndef SIM_SERIAL_H
#define SIM_SERIAL_H

// Model of the board's three serial ports "/dev/ttyPSC0" to "/dev/ttyPSC2".
// Each port is a pseudo-terminal pair that this process makes: the board
// path under the root is a link to the pair's terminal side, which the
// firmware opens as its port; the other side stands for the line and the
// device at its far end. Tests write to and read from the line through
// simSerialLineFd. Every new board root gets new pairs, so no test sees
// another's data or settings; within one root the pairs stay.
//
// A pty keeps most terminal settings (speed, stop bits, handshake flag,
// raw mode) but always reports 8 data bits without parity and has no RS-485
// flag. The model therefore also records the settings record that the
// driver passes (simSerialLastSettings), beside the settings the pty itself
// holds (simSerialPortSettings).
//
// The serial driver's terminal calls go through simSerialGetAttr,
// simSerialSetAttr and simSerialFlush: on a port of the model they act on the
// pty and record what was passed; on any other descriptor they are the
// plain tcgetattr, tcsetattr and tcflush.

#include <termios.h>

constexpr int kSimSerialPortCount = 3;

// The board path of port 0..2 ("/dev/ttyPSC0" ...), null outside.
const char* simSerialPortPath(int port);

// Makes the pairs for the current root (once per root) and (re)creates
// the links to them; called by simBoardPrepareModels.
void simSerialPrepare(void);

// The line side of port 0..2: bytes written to it arrive at the port,
// bytes the firmware writes to the port can be read from it. -1 when the
// port has no pair.
int simSerialLineFd(int port);

// The last settings record the driver passed for port 0..2 (since the pair
// was made): 1 and *settings filled, or 0 when none was passed.
int simSerialLastSettings(int port, struct termios* settings);

// Number of settings records passed for the port since the pair was made.
unsigned simSerialSetCount(int port);

// The settings the port's pty holds now. 0 ok, -1 failed.
int simSerialPortSettings(int port, struct termios* settings);

// Terminal calls of the serial driver (see above); results as the plain calls.
int simSerialGetAttr(int fd, struct termios* settings);
int simSerialSetAttr(int fd, int optionalActions, const struct termios* settings);
int simSerialFlush(int fd, int queueSelector);

// Far end of a port for a program in another process (a PC client): a
// second pseudo-terminal pair whose terminal side is linked at the port's
// path with ".far" appended ("/dev/ttyPSC0.far" under the board root) and
// a thread that relays between the port's line and that pair, both ways,
// without dropping bytes (a side that does not read holds the other back).
// While the relay runs it owns the line: read what the port sends at the
// far terminal, not at simSerialLineFd (writes to simSerialLineFd still
// reach the port). The far terminal starts raw (no echo, no line editing).
// Start: 0 running (also when it ran already), -1 failed. A new board root
// stops the relays of the old one.
int simSerialStartFarEnd(int port);
// Stops the relay of the port and removes its link; nothing when none runs.
void simSerialStopFarEnd(int port);
// The far terminal's board path of port 0..2 ("/dev/ttyPSC0.far"), null outside.
const char* simSerialFarEndPath(int port);

#endif
