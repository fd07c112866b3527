// The PC program's serial line functions over POSIX terminals: the one place
// of the program that opens a serial device, sets its line and talks to the
// terminal driver. QextSerialPort is built on these functions alone.
//
// A port is a terminal descriptor opened read-write, non-blocking, without
// becoming the controlling terminal, and held exclusively: an advisory lock
// on the device (refused while another descriptor of any process holds it)
// plus the terminal's exclusive mode. Reads and writes never block; waiting
// is done with comSerialWaitReadable on a ComSerialClock, so that tests can
// run the waits on a clock of their own.
#pragma once

#include <QString>
#include <QtGlobal>

// Line settings in plain numbers.
struct ComSerialLineSettings
{
    enum Parity { ParityNone, ParityOdd, ParityEven };
    enum FlowControl { FlowOff, FlowHardware, FlowXonXoff };

    qint32 baudRate = 115200; // 110 .. 115200, one of comSerialIsKnownBaudRate
    int dataBits = 8;         // 6, 7 or 8
    Parity parity = ParityNone;
    int stopBits = 1; // 1 or 2
    FlowControl flowControl = FlowOff;
};

// Time of the serial waits: a monotonic millisecond count and a wait for
// input on a descriptor. The system clock is the default of every port; a
// test installs its own to make time-outs pass without waiting for them.
class ComSerialClock
{
public:
    virtual ~ComSerialClock();
    // Milliseconds on a monotonic clock (never set back, no time of day).
    virtual qint64 nowMs() = 0;
    // Returns when input is readable on fd or after timeoutMs (0: at once);
    // may return earlier; callers check their deadline with nowMs.
    virtual void waitReadable(int fd, int timeoutMs) = 0;

    // The process-wide clock of the host (steady clock, poll()).
    static ComSerialClock* system();
};

// Opens the device at name as written (no case change). Returns the
// descriptor, or -1 with *error (errno) set: the device does not exist or
// cannot be opened, is no terminal, or another descriptor holds it (EBUSY).
int comSerialOpen(const QString& name, int* error);

// Leaves exclusive mode, releases the lock and closes; -1 does nothing.
void comSerialClose(int fd);

// Puts the terminal into raw binary mode (no echo, no character
// translation, no signals, receiver on, modem lines ignored unless hardware
// flow is asked for) with the given settings, and reads the settings back:
// false when the driver refuses them or keeps other values.
bool comSerialApply(int fd, const ComSerialLineSettings& settings);

// True for the rates the line functions know (110, 300, 600, 1200, 2400,
// 4800, 9600, 19200, 38400, 57600, 115200).
bool comSerialIsKnownBaudRate(qint32 baudRate);

// Bytes waiting in the driver's input queue; -1 on failure.
qint64 comSerialQueued(int fd);

// Reads up to max bytes that are already there; 0 when none, -1 on failure.
qint64 comSerialReadNow(int fd, char* data, qint64 max);

// Writes all bytes, waiting for room at most timeoutMs in total on clock
// (a negative time-out waits as long as it takes). Returns the count
// written (less on time-out), -1 when the driver fails before any byte.
qint64 comSerialWrite(int fd, const char* data, qint64 size, ComSerialClock& clock, int timeoutMs);

// Waits until the driver has sent everything written; true on success.
bool comSerialDrain(int fd);

// Raises (on) or clears the RTS or DTR output; false when the driver
// refuses (a pseudo-terminal has no modem lines).
enum class ComSerialOutputLine { Rts, Dtr };
bool comSerialSetOutputLine(int fd, ComSerialOutputLine line, bool on);

// Modem input lines; all false when the driver cannot tell.
struct ComSerialModemStatus
{
    bool cts = false;
    bool dsr = false;
    bool dcd = false;
    bool ring = false;
};
ComSerialModemStatus comSerialModemStatus(int fd);
