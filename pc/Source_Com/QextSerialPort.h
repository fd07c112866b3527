// The PC program's serial port: a sequential Qt I/O device over one serial
// device, opened by name, read and written synchronously. It keeps the five
// line settings as codes, applies them at every open (and at once while the
// port is open), and offers the read time-outs, the RTS and DTR outputs and
// the four modem input lines. The serial link layer derives from it.
//
// Setting codes:
//   baud rate  2 110, 6 300, 7 600, 8 1200, 10 2400, 11 4800, 12 9600,
//              14 19200, 15 38400, 17 57600, 19 115200
//   data bits  1 six, 2 seven, 3 eight
//   parity     0 none, 1 odd, 2 even
//   stop bits  0 one, 2 two
//   flow       0 off, 1 hardware (RTS/CTS), 2 XON/XOFF
// A code outside these lists is ignored (the stored code stays).
#pragma once

#include "Source_Com/ComSerialDriver.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <atomic>

class QextSerialPort : public QIODevice
{
public:
    explicit QextSerialPort(const QString& portName, QObject* parent = nullptr);
    ~QextSerialPort() override;

    // The name used by the next open, kept exactly as given
    // (such as "/dev/ttyUSB0").
    void setPortName(const QString& portName) { m_portName = portName; }
    QString portName() const { return m_portName; }

    // Store the code; while open, apply it to the driver at once.
    virtual void setBaudRate(int code);
    virtual void setDataBits(int code);
    virtual void setParity(int code);
    virtual void setStopBits(int code);
    void setFlowControl(int code);

    int baudRateCode() const { return m_baudRateCode; }
    int dataBitsCode() const { return m_dataBitsCode; }
    int parityCode() const { return m_parityCode; }
    int stopBitsCode() const { return m_stopBitsCode; }
    int flowControlCode() const { return m_flowControlCode; }
    // The line settings the codes stand for.
    ComSerialLineSettings lineSettings() const;

    // Read and write time-out t = seconds * 1000 + milliseconds: a read of
    // n bytes returns after at most n * t ms, or as soon as t ms pass
    // between two received bytes; a write of n bytes waits at most n * t ms
    // for room. t = 0: reads wait until every byte asked for has come.
    void setTimeout(int seconds, int milliseconds);
    int timeoutMs() const { return m_timeoutSeconds * 1000 + m_timeoutMilliseconds; }

    // Opens the device for reading and writing whatever mode is asked for
    // (the callers pass NotOpen) and applies every stored setting. False when
    // the name is empty, the device cannot be opened, another process holds
    // it, or the driver refuses a line setting (the port then stays closed).
    // An open port stays as it is.
    bool open(OpenMode mode) override;
    void close() override;

    bool isSequential() const override { return true; }
    bool seek(qint64) override { return false; }

    // Bytes in the driver's input queue plus bytes the port already holds.
    qint64 bytesAvailable() const override;

    // Waits until the driver has sent every byte; true.
    bool flush();

    // Raise (true) or clear the output line; false when closed or when the
    // driver refuses.
    bool setRts(bool on);
    bool setDtr(bool on);
    // Modem input lines; false when closed or unknown.
    bool isCtsOn() const;
    bool isDsrOn() const;
    bool isDcdOn() const;
    bool isRingOn() const;

    // The clock of every wait of this port (not owned; the system clock by
    // default). Tests install a clock of their own.
    void setClock(ComSerialClock* clock) { m_clock = clock ? clock : ComSerialClock::system(); }
    ComSerialClock* clock() const { return m_clock; }

    // Bytes taken from and given to the driver since construction.
    quint64 bytesReadFromLine() const { return m_bytesFromLine.load(); }
    quint64 bytesWrittenToLine() const { return m_bytesToLine.load(); }

    // One read under the time-outs above; the count, -1 on failure or when
    // closed. Called directly by the link layer.
    qint64 readData(char* data, qint64 maxSize) override;
    // One write under the write time-out; the count, -1 on failure.
    qint64 writeData(const char* data, qint64 size) override;

protected:
    // Takes what the driver holds into the port's buffer; when nothing new
    // came, waits at most timeoutMs on the clock for input. False when the port is closed.
    bool waitForInput(int timeoutMs);

private:
    // Longest piece of a wait on the line in the GUI thread between two
    // turns of its event handling.
    static constexpr int kGuiSliceMs = 20;
    // The first piece of such a wait, without event handling.
    static constexpr int kGuiQuietMs = 50;

    bool applySettings();
    void pullInput();
    // Waits at most timeoutMs on the clock for input (returns earlier when
    // input came); in the application's GUI thread after a first quiet
    // piece in slices, handling all the thread's events (user input too)
    // between them. There an abort of the thread's link waits
    // (comAbortLinkWaits) closes the port and ends the wait.
    void waitOnLine(int timeoutMs);
    // Closes the port when the calling thread's link waits are aborted;
    // true then.
    bool closeIfAborted();

    int m_fd = -1;
    QByteArray m_input; // bytes taken from the driver and not yet read
    QString m_portName;
    int m_baudRateCode = 19;
    int m_dataBitsCode = 3;
    int m_parityCode = 0;
    int m_stopBitsCode = 0;
    int m_flowControlCode = 0;
    int m_timeoutSeconds = 0;
    int m_timeoutMilliseconds = 500;
    ComSerialClock* m_clock;
    std::atomic<quint64> m_bytesFromLine{0};
    std::atomic<quint64> m_bytesToLine{0};
};
