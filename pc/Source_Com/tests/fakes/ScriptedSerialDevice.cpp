/*
 * Runs a script of byte steps on one end of a pseudo-terminal, in a thread of its own, while the
 * port under test uses the other end and takes its time from a virtual clock. The port's waits
 * move that clock, but only when quiet() finds the device idle and the byte counts of both sides
 * in agreement. Device state, counts and time share one mutex. Steps have to be queued before
 * start(), because the thread walks through them without a lock.
 */
#include "fakes/ScriptedSerialDevice.h"

#include "Source_Com/CComCrcCalculation.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint64 queued(int fd)
{
    int count = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

} // namespace

class ScriptedSerialDevice::Clock final : public ComSerialClock
{
public:
    explicit Clock(ScriptedSerialDevice* device) : m_device(device) {}

    qint64 nowMs() override { return m_device->nowMs(); }

    // Returns on input, at the deadline, or earlier when the device's own time comes, so a return
    // does not mean that there is something to read. With a wait of 2000 ms at time 0 and a device
    // silent for 800 ms, the clock goes to 800 and the caller has to wait again.
    void waitReadable(int fd, int timeoutMs) override
    {
        const qint64 deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
        const auto realStart = std::chrono::steady_clock::now();
        for (;;) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 0) > 0) {
                return;
            }
            qint64 target = deadline;
            if (m_device->quiet(fd, &target)) {
                m_device->advance(target);
                return;
            }
            // Something is on its way: let it arrive before time goes on.
            if (std::chrono::steady_clock::now() - realStart > std::chrono::seconds(3)) {
                // After 3 s of real time without quiet the wait ends as a time-out, so a device
                // that stays Busy or counts that do not match cannot hold it up for good.
                m_device->advance(deadline);
                return;
            }
            ::poll(&pfd, 1, 1);
        }
    }

private:
    ScriptedSerialDevice* m_device;
};

ScriptedSerialDevice::ScriptedSerialDevice()
{
    termios raw{};
    ::cfmakeraw(&raw);
    int slave = -1;
    char name[128] = {0};
    // Raw mode passes bytes unchanged and without echo. The slave end stays open here as well, so
    // that the master does not see a hang-up while the port is closed.
    if (::openpty(&m_master, &slave, name, &raw, nullptr) == 0) {
        m_slaveKeeper = slave;
        m_path = QString::fromLocal8Bit(name);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    m_clock = new Clock(this);
}

ScriptedSerialDevice::~ScriptedSerialDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
    if (m_slaveKeeper >= 0) {
        ::close(m_slaveKeeper);
    }
    delete m_clock;
}

ComSerialClock* ScriptedSerialDevice::clock() { return m_clock; }

void ScriptedSerialDevice::expect(int count) { m_steps.push_back({Step::Expect, {}, count, 0}); }

void ScriptedSerialDevice::expectFrame() { m_steps.push_back({Step::ExpectFrame, {}, 0, 0}); }

void ScriptedSerialDevice::send(const QByteArray& bytes) { m_steps.push_back({Step::Send, bytes, 0, 0}); }

void ScriptedSerialDevice::silence(qint64 ms) { m_steps.push_back({Step::Silence, {}, 0, ms}); }

// A Serve step ends only with the device, so steps queued after it are not reached and waitDone()
// gives false after its 5 s.
void ScriptedSerialDevice::serveFrames(std::function<QByteArray(const QByteArray&)> reply)
{
    m_reply = std::move(reply);
    m_steps.push_back({Step::Serve, {}, 0, 0});
}

void ScriptedSerialDevice::start() { m_thread = std::thread([this] { run(); }); }

bool ScriptedSerialDevice::waitDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_state == Done; });
}

QByteArray ScriptedSerialDevice::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

int ScriptedSerialDevice::framesReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

qint64 ScriptedSerialDevice::nowMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

void ScriptedSerialDevice::advance(qint64 toMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (toMs > m_now) {
            m_now = toMs;
        }
    }
    m_changed.notify_all();
}

// Compares what each side has put on the line with what the other has taken: if the port wrote 7
// bytes, the device read 3 and 2 are queued, 2 are still travelling and time must stand still.
// Without an attached port the result is false. The target may be cut even then, so the caller
// sets it afresh on each pass.
bool ScriptedSerialDevice::quiet(int portFd, qint64* target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == Busy || !m_port) {
        return false;
    }
    if (m_state == WaitingForTime) {
        if (m_due <= m_now) {
            return false; // its time has come: it is about to act
        }
        *target = qMin(*target, m_due);
    }
    const qint64 forDevice = queued(m_master);
    if (m_state == WaitingForBytes && forDevice > 0) {
        return false; // the device is about to take them
    }
    if (m_port->bytesWrittenToLine() != m_read + static_cast<quint64>(forDevice)) {
        return false; // a request is on its way to the device
    }
    // Input that the port has not looked at yet: it may be what it waits for.
    return queued(portFd) == 0 && m_written == m_port->bytesReadFromLine();
}

// Reading and counting happen under one lock, so quiet() cannot see bytes that have left the queue
// but are not yet in m_read. The pause between attempts is outside it, which lets the clock and
// the destructor in.
bool ScriptedSerialDevice::readBytes(int count, QByteArray* into)
{
    int got = 0;
    while (got < count) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) {
                return false;
            }
            char buffer[512];
            const int want = qMin<int>(count - got, sizeof buffer);
            const ssize_t n = ::read(m_master, buffer, static_cast<size_t>(want));
            if (n > 0) {
                into->append(buffer, static_cast<int>(n));
                m_received.append(buffer, static_cast<int>(n));
                m_read += static_cast<quint64>(n);
                got += static_cast<int>(n);
                // Busy as soon as the last byte is in: time stands still while the device prepares
                // its next step.
                m_state = got < count ? WaitingForBytes : Busy;
                continue;
            }
            m_state = WaitingForBytes;
        }
        pollfd pfd{m_master, POLLIN, 0};
        ::poll(&pfd, 1, 2);
    }
    return true;
}

void ScriptedSerialDevice::run()
{
    for (const Step& step : m_steps) {
        switch (step.kind) {
        case Step::Expect: {
            QByteArray bytes;
            if (!readBytes(step.count, &bytes)) {
                return;
            }
            break;
        }
        case Step::ExpectFrame:
        case Step::Serve: {
            for (;;) {
                QByteArray head;
                if (!readBytes(3, &head)) {
                    return;
                }
                const int length = static_cast<quint8>(head.at(2));
                QByteArray rest;
                // Body plus two CRC bytes and the end byte: length 5 means 8 more bytes. Their
                // values are not checked here.
                if (!readBytes(length + 3, &rest)) {
                    return;
                }
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_frames;
                }
                if (step.kind == Step::ExpectFrame) {
                    break;
                }
                const QByteArray answer = m_reply(rest.left(length).prepend(head.at(2)));
                std::size_t done = 0;
                while (done < static_cast<std::size_t>(answer.size())) {
                    // The master does not block, so a full line gives a short or failed write. The
                    // lock is released between attempts, and bytes are counted under the same lock
                    // that wrote them.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    const ssize_t n = ::write(m_master, answer.constData() + done, answer.size() - done);
                    if (n > 0) {
                        done += static_cast<std::size_t>(n);
                        m_written += static_cast<quint64>(n);
                    }
                }
            }
            break;
        }
        case Step::Send: {
            std::size_t done = 0;
            while (done < static_cast<std::size_t>(step.bytes.size())) {
                std::lock_guard<std::mutex> lock(m_mutex);
                const ssize_t n = ::write(m_master, step.bytes.constData() + done, step.bytes.size() - done);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                    m_written += static_cast<quint64>(n);
                }
            }
            break;
        }
        case Step::Silence: {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_due = m_now + step.ms;
            m_state = WaitingForTime;
            m_changed.wait(lock, [this] { return m_stop || m_now >= m_due; });
            // Set before the lock is let go, so that the clock cannot run on past m_due before the
            // next step acts.
            m_state = Busy;
            if (m_stop) {
                return;
            }
            break;
        }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = Done;
    }
    m_changed.notify_all();
}

// The CRC covers AA 01 L and the body, not the 06 in front, and goes out low byte first: 0x1234
// gives 34 12. The length is one byte, so a body may have at most 255.
QByteArray ScriptedSerialDevice::answerFrame(const QByteArray& body, bool ack)
{
    QByteArray frame;
    frame.append(static_cast<char>(0xAA));
    frame.append(static_cast<char>(0x01));
    frame.append(static_cast<char>(body.size()));
    frame.append(body);
    const quint16 crc = CComCrcCalculation().calculate(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    frame.append(static_cast<char>(0x55));
    if (ack) {
        frame.prepend(static_cast<char>(0x06));
    }
    return frame;
}

QByteArray ScriptedSerialDevice::hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
