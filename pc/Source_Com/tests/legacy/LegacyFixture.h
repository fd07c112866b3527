// A legacy backend on the far end of a simulated legacy generator
// (legacy-sim, in this process), and 5-byte telegrams built from the
// protocol's format: five bytes, byte 4 the XOR of bytes 0 to 3.
#pragma once

#include "Source_Com/CCom5ByteSerialBackend.h"
#include "Source_Com/CCom5ByteSerialMaster.h"
#include "Source_Com/ComSerialDriver.h"
#include "Source_Com/QextSerialPort.h"

#include "legacy-sim/LegacySim.h"
#include "testsupport/TimeScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/ioctl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using Telegram = std::vector<std::uint8_t>;

inline Telegram telegram(std::uint8_t command, std::uint16_t value = 0)
{
    const std::uint8_t high = static_cast<std::uint8_t>(value >> 8);
    const std::uint8_t low = static_cast<std::uint8_t>(value);
    return {0, command, high, low, static_cast<std::uint8_t>(command ^ high ^ low)};
}
inline Telegram query(std::uint8_t command, std::uint8_t list, std::uint8_t index)
{
    return {0, command, list, index, static_cast<std::uint8_t>(command ^ list ^ index)};
}

// The legacy tests' clock for a port that talks to a simulated generator.
// Time runs only in the port's waits, and there only while the line is
// quiet: the generator owes no answer (LegacySim::owesAnswer: every byte the
// port wrote taken and answered, every reply byte arrived). A wait that
// finds the line quiet and nothing to read ends at once and took its whole
// length; while the generator owes an answer, time stands. So the master's
// windows and attempts count alike on a busy host and on a quiet one: a
// generator held up by the scheduler (or by its own answer delay) still
// answers within the window, a silent one costs no real time, and a master
// that repeats a request or gives up early still shows on the wire. Time
// stands for at most 20 s (times the time scale) per wait, so a generator
// that hangs still fails the exchange. serve() installs the clock on the
// port it watches; the clock outlives the port's last exchange.
class AnsweringClock : public ComSerialClock
{
public:
    explicit AnsweringClock(const LegacySim& sim) : sim_(sim) {}
    void serve(QextSerialPort* port)
    {
        port_ = port;
        port->setClock(this);
    }
    // Waits until the simulator took and answered every byte the port wrote
    // (the last acknowledge may still be on its way); whether it did.
    bool waitUntilAnswered() const
    {
        return sim_.waitForAnswered(port_->bytesWrittenToLine(), static_cast<int>(scaledMs(20000)));
    }
    qint64 nowMs() override { return now_; }
    void waitReadable(int fd, int timeoutMs) override
    {
        QElapsedTimer stood;
        stood.start();
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) != 0)
                return;
            if (!owesAnswer(fd) || stood.elapsed() >= scaledMs(20000)) {
                now_ += timeoutMs > 0 ? timeoutMs : 0;
                return;
            }
            if (poll(&p, 1, 5) != 0)
                return;
        }
    }

private:
    bool owesAnswer(int fd) const
    {
        int queued = 0;
        if (ioctl(fd, FIONREAD, &queued) != 0 || queued < 0)
            queued = 0;
        return sim_.owesAnswer(port_->bytesWrittenToLine(),
                               port_->bytesReadFromLine() + static_cast<std::uint64_t>(queued));
    }

    const LegacySim& sim_;
    QextSerialPort* port_ = nullptr;
    std::atomic<qint64> now_{0};
};

class LegacyGenerator
{
public:
    explicit LegacyGenerator(unsigned type, const std::string& table = std::string(),
                             const std::string& protocol = "5byte")
    {
        LegacySim::Options options;
        options.protocol = protocol;
        options.linkPath = folder_.filePath("ttyLegacy").toStdString();
        options.generatorType = type;
        options.tableFile = table;
        sim_ = std::make_unique<LegacySim>(options);
        std::string error;
        started_ = sim_->start(&error);
        link_ = QString::fromStdString(options.linkPath);
    }
    bool started() const { return started_; }
    QString link() const { return link_; }
    LegacySim& sim() { return *sim_; }
    std::string command(const std::string& line) { return sim_->command(line); }
    std::vector<Telegram> requests() const { return sim_->requests(); }
    void clear() { sim_->clearRequests(); }

private:
    QTemporaryDir folder_;
    std::unique_ptr<LegacySim> sim_;
    QString link_;
    bool started_ = false;
};

inline CComInterfaceSerialConfiguration legacyConfiguration(const QString& port, unsigned type, int protocol = 1)
{
    CComInterfaceSerialConfiguration c;
    c.setPortName(port);
    c.setProtocolType(protocol);
    c.setBaudRate(9600);
    c.setGeneratorType(type);
    c.setSpareSetting(static_cast<int>(type));
    return c;
}
