/*
 * Opens a serial port's device file, switches the line to raw mode with speed and format taken
 * from a text, and restores the earlier terminal state on close. CTtyX_openPort joins port name
 * and settings; CTtyX_open splits them again, opens the file through the CDFile and saves the
 * terminal state before setTtySettings changes it. CTtyX_close writes that saved state back, so it
 * must follow a successful save. Terminal calls take the operating system's descriptor, which is
 * looked up in the Cfd table by the adapter descriptor.
 */
#include "adapter/serial/CTtyX.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "sim/SimSerial.h"

namespace {

// Pairs a bit rate with its termios constant, since the B constants are codes that need not equal
// the rate.
struct SpeedEntry {
    long rate;
    speed_t constant;
};

const SpeedEntry kSpeeds[] = {
    {0, B0},           {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},       {1200, B1200},
    {1800, B1800},     {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600},
};

// The board's names of its three ports.
struct PortAlias {
    const char* name;
    const char* device;
};
const PortAlias kPortAliases[] = {{"S0", "PSC0"}, {"S1", "PSC1"}, {"S2", "PSC2"}};

constexpr const char kTtyPathPrefix[] = "/dev/tty";
constexpr const char kModeHandshake[] = "CRTSCTS";
constexpr const char kModeRs485[] = "CRS485";

// Searches the table for the exact number. An unlisted rate such as 250000 is reported and becomes
// B115200; the caller cannot tell this fallback from a real match.
speed_t speedOf(const char* text) {
    long rate = std::strtol(text, nullptr, 10);
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.rate == rate) {
            return entry.constant;
        }
    }
    adapterPrint("%s: Error: unknown baudrate, setting to 115200!\n", "setTtySettings");
    return B115200;
}

tcflag_t dataBitsOf(char bits) {
    switch (bits) {
    case '5':
        return CS5;
    case '6':
        return CS6;
    case '7':
        return CS7;
    case '8':
        return CS8;
    default:
        adapterPrint("%s: Error: unknown databits, setting to 8!\n", "setTtySettings");
        return CS8;
    }
}

// PARENB alone means even parity; PARODD turns it into odd, so 'O' needs both bits.
tcflag_t parityOf(char parity) {
    switch (parity) {
    case 'N':
        return 0;
    case 'E':
        return PARENB;
    case 'O':
        return PARENB | PARODD;
    default:
        adapterPrint("%s: Error: unknown paritybit, setting to N!\n", "setTtySettings");
        return 0;
    }
}

// The result can be null, so callers test it before they use op->fd. The CDFile itself must exist.
FileOp* recordOf(CTtyX* me) { return Cfd_getFileOp(me->itsCfd, CDFile_getFd(me->itsCDFile)); }

}  // namespace

CTtyX* CTtyX_Create(Cfd* table) {
    auto* me = static_cast<CTtyX*>(frameworkAlloc(sizeof(CTtyX)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCDFile = CDFile_Create(table);
    if (me->itsCDFile == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() failed\n", "Init");
    }
    return me;
}

void CTtyX_Destroy(CTtyX* me) {
    if (me == nullptr) {
        return;
    }
    if (me->itsCDFile != nullptr) {
        // The saved terminal settings are not written back on this path; only CTtyX_close does
        // that, so close first if the port's earlier settings matter.
        CDFile_destroyMe(me->itsCDFile, CDFile_getFd(me->itsCDFile));
        me->itsCDFile = nullptr;
    }
    frameworkFree(me);
}

CDFile* CTtyX_getItsCDFile(const CTtyX* me) { return me == nullptr ? nullptr : me->itsCDFile; }

AdapterFd CTtyX_open(CTtyX* me, const char* portAddress, int callbackFlag) {
    CDFile* file = CTtyX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CTtyX_getItsCDFile() failed\n", "CTtyX_open");
        return kAdapterError;
    }
    // This has to come before the save below: a second open would otherwise store the settings
    // applied by the first one as those to restore.
    if (CDFile_isReading(file)) {
        adapterPrint("%s: Error: CTty(X) allready opened!!!\n", "CTtyX_open");
        return kAdapterError;
    }
    const char* text = portAddress == nullptr ? "" : portAddress;
    const char* colon = std::strchr(text, ':');
    std::size_t nameLength = colon == nullptr ? std::strlen(text) : static_cast<std::size_t>(colon - text);
    // The memcpy below has no limit of its own; this check keeps the name and its terminator
    // within the five bytes of the buffer.
    if (nameLength > static_cast<std::size_t>(kTtyPortNameMax)) {
        adapterPrint("%s: Error during addr parsing; ttystrlen to long\n", "CTtyX_open");
        return kAdapterError;
    }
    char name[kTtyPortNameMax + 1];
    std::memcpy(name, text, nameLength);
    name[nameLength] = '\0';
    const char* settings = colon == nullptr ? nullptr : colon + 1;
    // "S2:9600:7E2" yields the name S2 and the path /dev/ttyPSC2; "USB0" matches no alias and
    // yields /dev/ttyUSB0.
    const char* device = name;
    for (const PortAlias& alias : kPortAliases) {
        if (std::strcmp(name, alias.name) == 0) {
            device = alias.device;
        }
    }
    // The prefix size already counts a terminator, so this is 9 + 4 = 13 bytes, exactly enough for
    // "/dev/ttyPSC2". An alias device of more than four characters would be cut off.
    char path[sizeof kTtyPathPrefix + kTtyPortNameMax];
    std::snprintf(path, sizeof path, "%s%s", kTtyPathPrefix, device);

    AdapterFd fd = CDFile_open(file, path, O_RDWR | O_NOCTTY, callbackFlag);
    if (fd == kAdapterError) {
        return kAdapterError;
    }
    FileOp* op = recordOf(me);
    if (op == nullptr || simSerialGetAttr(op->fd, &me->savedSettings) != 0) {
        adapterPrint("%s: Error: tcgetattr() failed\n", "CTtyX_open");
        // Nothing usable has been saved at this point, so only the file is closed; CTtyX_close
        // would write savedSettings to the port.
        CDFile_close(file, fd);
        return kAdapterError;
    }
    if (setTtySettings(me, settings) != 0) {
        adapterPrint("%s: Error: CTtyX_setTtySettings() failed\n", "CTtyX_open");
        // The settings have been saved by now, so the full close can restore them in case some
        // were already changed.
        CTtyX_close(me, fd);
        return kAdapterError;
    }
    return fd;
}

// Splits "9600:7E2:CRTSCTS" into speed 9600, format 7E2 and mode CRTSCTS, which gives CS7, PARENB,
// CSTOPB and CRTSCTS at B9600. The length checks come before any terminal call, so a text refused
// there leaves the line untouched. Null or empty text has a format of length 0 and is refused.
int setTtySettings(CTtyX* me, const char* settings) {
    const char* text = settings == nullptr ? "" : settings;
    const char* firstColon = std::strchr(text, ':');
    std::size_t speedLength = firstColon == nullptr ? std::strlen(text) : static_cast<std::size_t>(firstColon - text);
    if (speedLength > static_cast<std::size_t>(kTtySpeedTextMax)) {
        adapterPrint("%s: Error during addr parsing; ttyspeedstr to long\n", "setTtySettings");
        return kAdapterError;
    }
    char speedText[kTtySpeedTextMax + 1];
    std::memcpy(speedText, text, speedLength);
    speedText[speedLength] = '\0';
    const char* format = firstColon == nullptr ? "" : firstColon + 1;
    const char* secondColon = std::strchr(format, ':');
    std::size_t formatLength =
        secondColon == nullptr ? std::strlen(format) : static_cast<std::size_t>(secondColon - format);
    if (formatLength != static_cast<std::size_t>(kTtyFormatLength)) {
        adapterPrint("%s: Error during addr parsing; ttyparmstrlen not equal 3\n", "setTtySettings");
        return kAdapterError;
    }
    const char* mode = secondColon == nullptr ? nullptr : secondColon + 1;

    struct termios line;
    std::memset(&line, 0, sizeof line);
    speed_t speed = speedOf(speedText);
    line.c_cflag = dataBitsOf(format[0]) | parityOf(format[1]) | (format[2] == '2' ? CSTOPB : 0);
    // The mode must match as a whole and in upper case; anything after a further colon counts as
    // part of it and prevents a match.
    if (mode != nullptr && std::strcmp(mode, kModeHandshake) == 0) {
        line.c_cflag |= CRTSCTS;
    } else if (mode != nullptr && std::strcmp(mode, kModeRs485) == 0) {
        line.c_cflag |= kTtyRs485Flag;
    }
    // CREAD enables the receiver; CLOCAL ignores the modem status lines, so a link without carrier
    // detect works too.
    line.c_cflag |= CREAD | CLOCAL;
    line.c_iflag = IGNPAR;
    line.c_oflag = 0;
    line.c_lflag = 0;
    line.c_cc[VMIN] = 1;   // the reader reads after select: whatever is there, at least one byte
    line.c_cc[VTIME] = 0;
    cfsetospeed(&line, speed);
    if (speed != B0) {  // the cleared record has input rate 0 already; setting it would mean "as output"
        cfsetispeed(&line, speed);
    }

    FileOp* op = recordOf(me);
    int osFd = op == nullptr ? -1 : op->fd;
    // Discards unread input and unsent output first, so bytes still queued under the old settings
    // do not mix with the new traffic.
    if (simSerialFlush(osFd, TCIOFLUSH) != 0) {
        adapterPrint("%s: Error: tcflush() failed\n", "setTtySettings");
        return kAdapterError;
    }
    if (simSerialSetAttr(osFd, TCSANOW, &line) != 0) {
        adapterPrint("%s: Error: tcsetattr() failed\n", "setTtySettings");
        return kAdapterError;
    }
    return 0;
}

// Works on the port's own descriptor and ignores the one passed in. A port that has no descriptor
// gives -1 without a message.
int CTtyX_close(CTtyX* me, AdapterFd /*fd*/) {
    CDFile* file = CTtyX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CTtyX_getItsCDFile() failed\n", "CTtyX_close");
        return kAdapterError;
    }
    AdapterFd own = CDFile_getFd(file);
    if (own < 0) {
        return kAdapterError;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, own);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CTtyX_close");
        return kAdapterError;
    }
    // A failed restore is only reported, because the descriptor still has to be released below. It
    // must happen before CDFile_close, while the device is open.
    if (simSerialSetAttr(op->fd, TCSANOW, &me->savedSettings) != 0) {
        adapterPrint("%s: Error: tcsetattr() failed\n", "CTtyX_close");
    }
    if (CDFile_close(file, own) != 0) {
        adapterPrint("%s: Error: CDFile_close() failed\n", "CTtyX_close");
        return kAdapterError;
    }
    return 0;
}

AdapterFd CTtyX_openPort(CTtyX* me, const char* portName, const char* settings, int callbackFlag,
                         const char* who) {
    const char* text = settings == nullptr ? "" : settings;
    // Checked here because snprintf would silently shorten a longer text, and the port could then
    // run with a truncated mode.
    if (std::strlen(text) > static_cast<std::size_t>(kTtySettingsMax)) {
        adapterPrint("%s: Error during addr parsing; ttysettingsstr to long\n", who);
        return kAdapterError;
    }
    // port name, ':', settings and the end: never more than the buffer holds
    char portAddress[kTtyPortNameMax + 1 + kTtySettingsMax + 1];
    std::snprintf(portAddress, sizeof portAddress, "%s:%s", portName, text);
    return CTtyX_open(me, portAddress, callbackFlag);
}
