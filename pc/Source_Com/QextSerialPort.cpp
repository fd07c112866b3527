/*
 * Serves reads and writes on one serial line through the comSerial driver functions, with m_fd
 * below 0 standing for a closed port. The stored codes become driver settings at every open and
 * whenever a setter changes one on an open port. Received bytes go from the driver through
 * pullInput into m_input and from there to the caller of readData; writes go straight to the
 * driver. Waits run through waitOnLine, which in the application's thread handles events and may
 * close the port on the way, so m_fd has to be checked again after each step that can run events.
 */
#include "Source_Com/QextSerialPort.h"

#include "Source_Com/ComExchangeInThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

namespace {

struct CodeValue
{
    int code;
    qint32 value;
};

const CodeValue kBaudCodes[] = {
    {2, 110},    {6, 300},    {7, 600},    {8, 1200},   {10, 2400},   {11, 4800},
    {12, 9600},  {14, 19200}, {15, 38400}, {17, 57600}, {19, 115200},
};

// Leaves *baud untouched for an unknown code, so a caller may use the value only after true.
bool baudOfCode(int code, qint32* baud)
{
    for (const CodeValue& entry : kBaudCodes) {
        if (entry.code == code) {
            *baud = entry.value;
            return true;
        }
    }
    return false;
}

} // namespace

QextSerialPort::QextSerialPort(const QString& portName, QObject* parent)
    : QIODevice(parent), m_portName(portName), m_clock(ComSerialClock::system())
{
}

// Inside a destructor this call binds to this class's close, so an override in a derived class
// does not run here.
QextSerialPort::~QextSerialPort() { close(); }

ComSerialLineSettings QextSerialPort::lineSettings() const
{
    ComSerialLineSettings settings;
    // The result needs no check: m_baudRateCode starts at 19 and setBaudRate stores only codes
    // found in the table.
    baudOfCode(m_baudRateCode, &settings.baudRate);
    // Code 3 gives 3 + 5 = 8 data bits, code 1 gives 6.
    settings.dataBits = m_dataBitsCode + 5;
    settings.parity = m_parityCode == 1   ? ComSerialLineSettings::ParityOdd
                      : m_parityCode == 2 ? ComSerialLineSettings::ParityEven
                                          : ComSerialLineSettings::ParityNone;
    settings.stopBits = m_stopBitsCode == 2 ? 2 : 1;
    settings.flowControl = m_flowControlCode == 1   ? ComSerialLineSettings::FlowHardware
                           : m_flowControlCode == 2 ? ComSerialLineSettings::FlowXonXoff
                                                    : ComSerialLineSettings::FlowOff;
    return settings;
}

// On a closed port this is false without touching the driver; the setters ignore that, because
// open applies the stored codes later.
bool QextSerialPort::applySettings() { return m_fd >= 0 && comSerialApply(m_fd, lineSettings()); }

void QextSerialPort::setBaudRate(int code)
{
    // Needed only for the lookup that validates the code; the port keeps the code, and
    // lineSettings derives the rate again.
    qint32 baud;
    if (!baudOfCode(code, &baud)) {
        return;
    }
    m_baudRateCode = code;
    applySettings();
}

void QextSerialPort::setDataBits(int code)
{
    if (code < 1 || code > 3) {
        return;
    }
    m_dataBitsCode = code;
    applySettings();
}

void QextSerialPort::setParity(int code)
{
    if (code < 0 || code > 2) {
        return;
    }
    m_parityCode = code;
    applySettings();
}

void QextSerialPort::setStopBits(int code)
{
    if (code != 0 && code != 2) {
        return;
    }
    m_stopBitsCode = code;
    applySettings();
}

void QextSerialPort::setFlowControl(int code)
{
    if (code < 0 || code > 2) {
        return;
    }
    m_flowControlCode = code;
    applySettings();
}

void QextSerialPort::setTimeout(int seconds, int milliseconds)
{
    m_timeoutSeconds = seconds;
    m_timeoutMilliseconds = milliseconds;
}

bool QextSerialPort::open(OpenMode)
{
    // An open port answers true and keeps its descriptor, while a closed one without a name
    // answers false.
    if (isOpen() || m_portName.isEmpty()) {
        return isOpen();
    }
    int error = 0;
    m_fd = comSerialOpen(m_portName, &error);
    if (m_fd < 0) {
        return false;
    }
    if (!applySettings()) {
        // A port on other line settings than asked for would garble every
        // exchange: refuse it.
        comSerialClose(m_fd);
        // Without this reset, later calls would go on using a descriptor that is already closed.
        m_fd = -1;
        return false;
    }
    // Bytes left from an earlier connection must not appear as the start of an answer on this one.
    m_input.clear();
    // Unbuffered keeps QIODevice from holding read-ahead bytes of its own, so m_input stays the
    // one buffer that readData has to drain.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    return true;
}

void QextSerialPort::close()
{
    comSerialClose(m_fd);
    m_fd = -1;
    m_input.clear();
    if (isOpen()) {
        QIODevice::close();
    }
    setOpenMode(NotOpen);
}

qint64 QextSerialPort::bytesAvailable() const
{
    qint64 queued = 0;
    if (m_fd >= 0) {
        queued = comSerialQueued(m_fd);
        // A failed query counts as an empty queue, so it cannot reduce the sum below the bytes
        // already held.
        if (queued < 0) {
            queued = 0;
        }
    }
    return queued + m_input.size() + QIODevice::bytesAvailable();
}

void QextSerialPort::pullInput()
{
    char chunk[512];
    for (;;) {
        const qint64 n = comSerialReadNow(m_fd, chunk, sizeof chunk);
        if (n <= 0) {
            return;
        }
        m_bytesFromLine += static_cast<quint64>(n);
        m_input.append(chunk, static_cast<int>(n));
        // A short read means the driver's queue was empty: 1300 queued bytes come as 512, 512 and
        // 276, and the loop ends without a fourth call.
        if (n < static_cast<qint64>(sizeof chunk)) {
            return;
        }
    }
}

bool QextSerialPort::waitForInput(int timeoutMs)
{
    if (m_fd < 0) {
        return false;
    }
    const int before = m_input.size();
    pullInput();
    // Only growth counts as new input; bytes that already lay in m_input do not prevent the wait.
    if (m_input.size() == before) {
        waitOnLine(timeoutMs);
    }
    return true;
}

void QextSerialPort::waitOnLine(int timeoutMs)
{
    QCoreApplication* application = QCoreApplication::instance();
    // Another thread, or a program without an application object, has no events to handle here and
    // blocks for the whole time in one wait.
    if (!application || QThread::currentThread() != application->thread()) {
        m_clock->waitReadable(m_fd, timeoutMs);
        return;
    }
    // In the GUI thread the window goes on while the line stays quiet:
    // after a first piece of the wait (a device that answers at once is
    // never interrupted), the thread handles all its events between slices
    // of it, user input included, so that a click is taken at once and
    // never kept for the end of the exchange (what it would start on the
    // link meanwhile is refused: the link is waiting). An abort of the
    // thread's link waits (comAbortLinkWaits: a disconnect, the program's
    // end) closes the port, which ends every wait and read on it at once.
    const qint64 deadline = m_clock->nowMs() + timeoutMs;
    if (closeIfAborted())
        return;
    // With a time-out of 500 ms, the first 50 ms pass without event handling and the rest goes in
    // slices of at most 20 ms.
    m_clock->waitReadable(m_fd, qMin(timeoutMs, kGuiQuietMs));
    for (;;) {
        if (m_fd < 0 || comSerialQueued(m_fd) > 0 || deadline - m_clock->nowMs() <= 0) {
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A handler that just ran may have requested the abort or closed the port, hence this
        // check and the one on m_fd below.
        if (closeIfAborted())
            return;
        // Measured afresh because event handling also uses up the time allowed.
        const qint64 left = deadline - m_clock->nowMs();
        if (m_fd < 0 || left <= 0) {
            return;
        }
        m_clock->waitReadable(m_fd, static_cast<int>(qMin<qint64>(left, kGuiSliceMs)));
        if (m_fd < 0 || comSerialQueued(m_fd) > 0) {
            return;
        }
    }
}

bool QextSerialPort::closeIfAborted()
{
    if (!comLinkWaitsAborted())
        return false;
    if (m_fd >= 0)
        close();
    return true;
}

qint64 QextSerialPort::readData(char* data, qint64 maxSize)
{
    if (m_fd < 0 || maxSize < 0) {
        return -1;
    }
    const qint64 t = timeoutMs();
    const qint64 start = m_clock->nowMs();
    // A read of 10 bytes with t = 500 ms may last 5000 ms in all.
    const qint64 totalDeadline = start + maxSize * t;
    qint64 lastByteAt = start;
    qint64 got = 0;
    for (;;) {
        // Pulling before the time check means that bytes which arrived during the last wait still
        // count, even when the deadline has passed.
        pullInput();
        if (!m_input.isEmpty() && got < maxSize) {
            const qint64 take = qMin<qint64>(maxSize - got, m_input.size());
            std::memcpy(data + got, m_input.constData(), static_cast<size_t>(take));
            // Bytes beyond maxSize stay in m_input for the next read.
            m_input.remove(0, static_cast<int>(take));
            got += take;
            lastByteAt = m_clock->nowMs();
        }
        if (got >= maxSize) {
            return got;
        }
        const qint64 now = m_clock->nowMs();
        qint64 waitMs;
        if (t == 0) {
            // The loop repeats this wait without a limit; it ends when all bytes are there or the
            // port is closed.
            waitMs = 1000; // no time-out: wait until everything came
        } else {
            qint64 until = totalDeadline;
            if (got > 0) {
                // The gap rule starts with the first byte. For 10 bytes at t = 500 ms, a last byte
                // at 1200 ms ends the read at 1700 ms, but one at 4800 ms ends it at 5000 ms, the
                // total limit.
                until = qMin(until, lastByteAt + t);
            }
            waitMs = until - now;
            if (waitMs <= 0) {
                return got;
            }
        }
        waitOnLine(static_cast<int>(waitMs));
        // The wait may have closed the port; the bytes received so far are still handed over,
        // possibly none.
        if (m_fd < 0) {
            return got;
        }
    }
}

qint64 QextSerialPort::writeData(const char* data, qint64 size)
{
    if (m_fd < 0) {
        return -1;
    }
    const qint64 t = timeoutMs();
    // Capped at the largest 32-bit int because the driver call takes an int; 10 bytes at 500 ms
    // give 5000. A time-out of 0 passes -1 instead of a limit.
    const qint64 limit = t == 0 ? -1 : qMin<qint64>(size * t, 0x7fffffff);
    const qint64 written = comSerialWrite(m_fd, data, size, *m_clock, static_cast<int>(limit));
    // Keeps a failure's -1 from being cast to a huge unsigned count.
    if (written > 0) {
        m_bytesToLine += static_cast<quint64>(written);
    }
    return written;
}

bool QextSerialPort::flush()
{
    comSerialDrain(m_fd);
    return true;
}

bool QextSerialPort::setRts(bool on) { return comSerialSetOutputLine(m_fd, ComSerialOutputLine::Rts, on); }

bool QextSerialPort::setDtr(bool on) { return comSerialSetOutputLine(m_fd, ComSerialOutputLine::Dtr, on); }

bool QextSerialPort::isCtsOn() const { return comSerialModemStatus(m_fd).cts; }

bool QextSerialPort::isDsrOn() const { return comSerialModemStatus(m_fd).dsr; }

bool QextSerialPort::isDcdOn() const { return comSerialModemStatus(m_fd).dcd; }

bool QextSerialPort::isRingOn() const { return comSerialModemStatus(m_fd).ring; }
