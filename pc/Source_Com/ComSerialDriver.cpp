/*
 * Opens, configures, reads, writes and closes a serial line through plain descriptors and POSIX
 * calls. A descriptor comes from comSerialOpen, gets its line settings from comSerialApply and
 * goes back through comSerialClose, which undoes the lock and the exclusive mode. Between calls
 * the line's state lives in the descriptor and the driver alone, and failures come back as return
 * values. The write loop takes its time from the ComSerialClock passed in but polls the descriptor
 * itself for room.
 */
#include "Source_Com/ComSerialDriver.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct BaudEntry
{
    qint32 baud;
    speed_t speed;
};

const BaudEntry kBaudTable[] = {
    {110, B110},     {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Leaves *speed unset for an unknown rate, so the result must be tested before the value is used.
bool speedOf(qint32 baud, speed_t* speed)
{
    for (const BaudEntry& entry : kBaudTable) {
        if (entry.baud == baud) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

tcflag_t sizeFlag(int dataBits)
{
    switch (dataBits) {
    case 6:
        return CS6;
    case 7:
        return CS7;
    // comSerialApply has already refused anything outside 6 to 8, so this branch stands for 8.
    default:
        return CS8;
    }
}

class SystemClock final : public ComSerialClock
{
public:
    qint64 nowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void waitReadable(int fd, int timeoutMs) override
    {
        pollfd pfd{fd, POLLIN, 0};
        int rc;
        do {
            // poll() would take a negative time as "wait forever"; here it becomes a single look
            // without waiting.
            rc = ::poll(&pfd, 1, timeoutMs < 0 ? 0 : timeoutMs);
        } while (rc < 0 && errno == EINTR);
    }
};

} // namespace

ComSerialClock::~ComSerialClock() = default;

ComSerialClock* ComSerialClock::system()
{
    static SystemClock clock;
    return &clock;
}

bool comSerialIsKnownBaudRate(qint32 baudRate)
{
    speed_t speed;
    return speedOf(baudRate, &speed);
}

int comSerialOpen(const QString& name, int* error)
{
    int dummy = 0;
    // A null error pointer is redirected to a local, so the failure paths below can store their
    // code without testing it.
    int* err = error ? error : &dummy;
    *err = 0;
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty()) {
        *err = ENOENT;
        return -1;
    }
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a carrier and stays set afterwards: the read
        // and write functions rely on EAGAIN instead of blocking. O_CLOEXEC keeps programs started
        // later from inheriting the descriptor.
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    if (!::isatty(fd)) {
        *err = ENOTTY;
        ::close(fd);
        return -1;
    }
    // The lock keeps out every other user of the device, also one running
    // as root, for whom the terminal's exclusive mode does not count.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *err = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

void comSerialClose(int fd)
{
    if (fd < 0) {
        return;
    }
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

bool comSerialApply(int fd, const ComSerialLineSettings& settings)
{
    speed_t speed;
    if (fd < 0 || !speedOf(settings.baudRate, &speed) || settings.dataBits < 6 || settings.dataBits > 8 ||
        (settings.stopBits != 1 && settings.stopBits != 2)) {
        return false;
    }
    // Starts from the terminal's present settings, so that fields not touched below keep their
    // values.
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    // The size, parity and stop bits must be cleared before the new ones are ORed in, or old bits
    // would mix with them. Without HUPCL the last close does not drop the modem control lines.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CREAD | CLOCAL | sizeFlag(settings.dataBits);
    if (settings.parity != ComSerialLineSettings::ParityNone) {
        tio.c_cflag |= PARENB;
        if (settings.parity == ComSerialLineSettings::ParityOdd) {
            tio.c_cflag |= PARODD;
        }
    }
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    if (settings.flowControl == ComSerialLineSettings::FlowHardware) {
        tio.c_cflag |= CRTSCTS;
        // With CLOCAL off the driver heeds the carrier line.
        tio.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    } else if (settings.flowControl == ComSerialLineSettings::FlowXonXoff) {
        tio.c_iflag |= IXON | IXOFF;
    }
    // With both at zero a read never waits for a minimum count or a timer.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
        return false;
    }
    // TCSANOW applies at once, without waiting for queued output; bytes still to be sent at the
    // old settings need comSerialDrain first.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return false;
    }
    // tcsetattr succeeds when any of the changes was taken: compare.
    termios back{};
    if (::tcgetattr(fd, &back) != 0) {
        return false;
    }
    const tcflag_t lineMask = CSIZE | PARENB | PARODD | CSTOPB;
    return ::cfgetospeed(&back) == speed && ::cfgetispeed(&back) == speed &&
           (back.c_cflag & lineMask) == (tio.c_cflag & lineMask) &&
           (back.c_iflag & (IXON | IXOFF)) == (tio.c_iflag & (IXON | IXOFF)) &&
           (back.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

qint64 comSerialQueued(int fd)
{
    int count = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &count) != 0) {
        return -1;
    }
    return count;
}

qint64 comSerialReadNow(int fd, char* data, qint64 max)
{
    if (fd < 0 || max < 0) {
        return -1;
    }
    if (max == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd, data, static_cast<size_t>(max));
        if (n >= 0) {
            return n;
        }
        if (errno == EINTR) {
            continue;
        }
        // An empty queue is no failure: both codes are reported as 0 bytes, like a read that
        // returns nothing.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        return -1;
    }
}

// Writes as much as the driver takes, then polls for room in steps of at most 100 ms, so that the
// deadline is checked against the given clock after each step. With timeoutMs 250 and a full queue
// the polls last 100, 100 and 50 ms, then the loop ends with the count so far. A time-out of 0
// still makes one write attempt.
qint64 comSerialWrite(int fd, const char* data, qint64 size, ComSerialClock& clock, int timeoutMs)
{
    if (fd < 0 || size < 0) {
        return -1;
    }
    const qint64 deadline = clock.nowMs() + timeoutMs;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Bytes already handed over are reported even when a later write fails; the caller
            // sees a short count instead of -1.
            return done > 0 ? done : -1;
        }
        const qint64 left = deadline - clock.nowMs();
        if (timeoutMs >= 0 && left <= 0) {
            break;
        }
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, timeoutMs < 0 ? 100 : static_cast<int>(qMin<qint64>(left, 100)));
    }
    return done;
}

bool comSerialDrain(int fd)
{
    return fd >= 0 && ::tcdrain(fd) == 0;
}

bool comSerialSetOutputLine(int fd, ComSerialOutputLine line, bool on)
{
    if (fd < 0) {
        return false;
    }
    int bits = (line == ComSerialOutputLine::Rts) ? TIOCM_RTS : TIOCM_DTR;
    // The set and clear requests change just the named bit, so the other output line keeps its
    // level.
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

ComSerialModemStatus comSerialModemStatus(int fd)
{
    ComSerialModemStatus status;
    int bits = 0;
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &bits) != 0) {
        return status;
    }
    status.cts = (bits & TIOCM_CTS) != 0;
    status.dsr = (bits & TIOCM_DSR) != 0;
    status.dcd = (bits & TIOCM_CD) != 0;
    status.ring = (bits & TIOCM_RI) != 0;
    return status;
}
