// A legacy backend on the far end of a simulated legacy generator
// (legacy-sim, in this process), and 5-byte telegrams built from the
// protocol's format: five bytes, byte 4 the XOR of bytes 0 to 3.
#pragma once

#include "Source_Com/CCom5ByteSerialBackend.h"
#include "Source_Com/CCom5ByteSerialMaster.h"
#include "Source_Com/ComSerialDriver.h"

#include "legacy-sim/LegacySim.h"
#include "testsupport/TimeScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <poll.h>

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

// Waits that find nothing end at once on this clock: a silent device costs
// no real time. Input that comes within 200 ms (times the time scale of a
// sanitizer build) is seen as on the host clock: a simulated generator
// starved by a busy host for longer than a short look would read as silent.
// A wait that found nothing took exactly its length on this clock, however
// long the look for input took on a busy host: the time spent looking is
// part of the wait, not added to it.
class SkippingClock : public ComSerialClock
{
public:
    SkippingClock() { timer_.start(); }
    qint64 nowMs() override { return timer_.elapsed() + skipped_; }
    void waitReadable(int fd, int timeoutMs) override
    {
        pollfd p{fd, POLLIN, 0};
        const qint64 before = timer_.elapsed();
        const int look = static_cast<int>(scaledMs(200));
        if (poll(&p, 1, timeoutMs < look ? timeoutMs : look) <= 0) {
            const qint64 looked = timer_.elapsed() - before;
            skipped_ += looked < timeoutMs ? timeoutMs - looked : 0;
        }
    }

private:
    QElapsedTimer timer_;
    qint64 skipped_ = 0;
};

// For exchanges with a simulated generator that answers: time stands on
// this clock while the generator owes an answer (LegacySim::owesAnswer), so
// a generator starved by a busy host still answers within the master's
// window, and a master that repeats a request or gives up early still shows
// on the wire. Everywhere else it runs with the host clock: a generator that
// stays silent, answers short or leaves a request unanswered costs the
// master its real windows. Time stands for at most 20 s (times the time
// scale) per wait, so a generator that hangs still fails the exchange.
class AnsweringClock : public ComSerialClock
{
public:
    explicit AnsweringClock(const LegacySim& sim) : sim_(sim) { timer_.start(); }
    qint64 nowMs() override { return timer_.elapsed() - stood_; }
    void waitReadable(int fd, int timeoutMs) override
    {
        const qint64 end = nowMs() + timeoutMs;
        const qint64 standUntil = timer_.elapsed() + scaledMs(20000);
        for (qint64 left = timeoutMs; left > 0; left = end - nowMs()) {
            const qint64 sliceStart = timer_.elapsed();
            const bool owed = sim_.owesAnswer();
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left < 5 ? left : 5));
            if (owed && sliceStart < standUntil)
                stood_ += timer_.elapsed() - sliceStart;
            if (ready != 0)
                return;
        }
    }

private:
    const LegacySim& sim_;
    QElapsedTimer timer_;
    std::atomic<qint64> stood_{0};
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
