// Proxies between the PC library and the running firmware, for the tests of
// its two links: each forwards one PC client to the device in a thread of
// its own and sees every chunk of bytes on the way.
//
// TCP: the PC connects to a free loopback port, the proxy to the device's
// service port. Serial: the PC opens the slave of a pseudo-terminal (kept
// open, so that the master side never reads a hang-up between the PC's
// opens), the proxy the device's serial far end.
//
//     TcpRecordingProxy   records the frames of both directions (the wire)
//     TcpDelayingProxy    holds one answer until the next request went out
//     SerialDelayingProxy the same on the serial link
//
// Qt Core and POSIX only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace linkproxy {

// Writes all the bytes; false when the descriptor took fewer.
inline bool writeAll(int fd, const char* data, int size) { return ::write(fd, data, size_t(size)) == size; }
inline bool writeAll(int fd, const QByteArray& bytes) { return writeAll(fd, bytes.constData(), bytes.size()); }

// The serial framing's units as the proxies cut them.
constexpr char kSerialAck = 0x06;
constexpr char kSerialNak = 0x15;
constexpr char kSerialStart = char(0xAA);

// A terminal in raw mode at 115200 baud.
inline void makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B115200);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
}

// The length of the unit at the front of the bytes (a request or answer
// frame: start, address, length, payload, CRC, end; an acknowledge; a NAK
// with its reason; any other single byte), 0 when it is not complete yet.
inline int serialUnitLength(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (bytes.at(0) == kSerialStart) {
        if (bytes.size() < 3)
            return 0;
        const int size = quint8(bytes.at(2)) + 6;
        return bytes.size() >= size ? size : 0;
    }
    if (bytes.at(0) == kSerialNak)
        return bytes.size() >= 2 ? 2 : 0;
    return 1;
}

// The length of the TCP frame at the front of the bytes (its length byte
// and as many bytes), 0 when it is not complete yet.
inline int tcpFrameLength(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    const int size = 1 + quint8(bytes.at(0));
    return bytes.size() >= size ? size : 0;
}

// Appends the chunk to the bytes pending in one direction and hands each
// complete unit (lengthOf: its length at the front, 0 while incomplete) to
// `unit`, in order; false as soon as `unit` answers false.
template <typename Unit>
bool takeUnits(QByteArray& pending, const char* data, int size, int (*lengthOf)(const QByteArray&), Unit unit)
{
    pending.append(data, size);
    for (int length; (length = lengthOf(pending)) > 0;) {
        const QByteArray next = pending.left(length);
        pending.remove(0, length);
        if (!unit(next))
            return false;
    }
    return true;
}

// The relay's two ends as a chunk handler sees them.
struct Ends {
    int pc = -1;
    int device = -1;
};
// Called with every chunk read (never empty); false ends the relay.
using ChunkHandler = std::function<bool(const Ends& ends, bool fromPc, const char* data, int size)>;

// One TCP client on a free loopback port, forwarded to the device's port.
// A proxy holds its relay as its last member, so that the relay's thread
// ends before anything the handler uses goes.
class TcpLinkRelay
{
public:
    TcpLinkRelay(std::uint16_t devicePort, ChunkHandler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, devicePort] { run(devicePort); });
    }
    ~TcpLinkRelay()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    TcpLinkRelay(const TcpLinkRelay&) = delete;
    TcpLinkRelay& operator=(const TcpLinkRelay&) = delete;
    std::uint16_t port() const { return m_port; }

private:
    void run(std::uint16_t devicePort)
    {
        pollfd listening{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&listening, 1, 20) <= 0) {
        }
        if (m_stop)
            return;
        Ends ends;
        ends.pc = ::accept(m_listen, nullptr, nullptr);
        ends.device = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(devicePort);
        if (::connect(ends.device, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            relay(ends);
        ::close(ends.device);
        ::close(ends.pc);
    }
    void relay(const Ends& ends)
    {
        pollfd fds[2] = {{ends.pc, POLLIN, 0}, {ends.device, POLLIN, 0}};
        char buffer[4096];
        while (!m_stop) {
            if (::poll(fds, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0 || !m_handler(ends, i == 0, buffer, int(n)))
                    return;
            }
        }
    }

    ChunkHandler m_handler;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The slave of a pseudo-terminal for the PC, forwarded to the device's
// serial far end. Before every wait for bytes (at most pollMs) the relay
// calls `tick` (may be empty), for what a proxy does at a time of its own;
// false from it ends the relay. Check ready().
class PtyLinkRelay
{
public:
    using Tick = std::function<bool(const Ends& ends)>;

    PtyLinkRelay(const std::string& farEnd, ChunkHandler handler, Tick tick = {}, int pollMs = 20)
        : m_handler(std::move(handler)), m_tick(std::move(tick)), m_pollMs(pollMs)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slaveName = ::ptsname(m_master);
        m_slave = ::open(m_slaveName.c_str(), O_RDWR | O_NOCTTY);
        makeRaw(m_slave);
        m_device = ::open(farEnd.c_str(), O_RDWR | O_NOCTTY);
        if (m_device < 0)
            return;
        makeRaw(m_device);
        m_thread = std::thread([this] { relay(); });
    }
    ~PtyLinkRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_device, m_slave, m_master})
            if (fd >= 0)
                ::close(fd);
    }
    PtyLinkRelay(const PtyLinkRelay&) = delete;
    PtyLinkRelay& operator=(const PtyLinkRelay&) = delete;
    bool ready() const { return m_thread.joinable(); }
    // The terminal the PC opens.
    QString portName() const { return QString::fromStdString(m_slaveName); }

private:
    void relay()
    {
        const Ends ends{m_master, m_device};
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_device, POLLIN, 0}};
        char buffer[4096];
        while (!m_stop) {
            if (m_tick && !m_tick(ends))
                return;
            if (::poll(fds, 2, m_pollMs) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0 && !m_handler(ends, i == 0, buffer, int(n)))
                    return;
            }
        }
    }

    ChunkHandler m_handler;
    Tick m_tick;
    int m_pollMs;
    int m_master = -1;
    int m_slave = -1;
    int m_device = -1;
    std::string m_slaveName;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace linkproxy

// Forwards one TCP connection on a free loopback port to the device and
// records what each side sends.
class TcpRecordingProxy
{
public:
    explicit TcpRecordingProxy(std::uint16_t devicePort)
        : m_relay(devicePort, [this](const linkproxy::Ends& ends, bool fromPc, const char* data, int size) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                (fromPc ? m_fromPc : m_fromDevice).append(data, size);
            }
            return linkproxy::writeAll(fromPc ? ends.device : ends.pc, data, size);
        })
    {
    }
    std::uint16_t port() const { return m_relay.port(); }
    // Frames of one direction, each with its length byte.
    QList<QByteArray> frames(bool fromPc) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QByteArray& bytes = fromPc ? m_fromPc : m_fromDevice;
        QList<QByteArray> frames;
        for (int pos = 0; pos < bytes.size();) {
            const int size = 1 + static_cast<quint8>(bytes.at(pos));
            frames.append(bytes.mid(pos, size));
            pos += size;
        }
        return frames;
    }

private:
    mutable std::mutex m_mutex;  // a standard mutex, which the thread checker sees
    QByteArray m_fromPc;
    QByteArray m_fromDevice;
    linkproxy::TcpLinkRelay m_relay;  // last: its thread ends first
};

// The delaying proxies of both links, for the late-answer tests: once
// armed, the proxy holds the device's next answer until the PC's next
// request has gone out, then hands the held answer to the PC first: a late
// answer.
class LateAnswerProxy
{
public:
    virtual ~LateAnswerProxy() = default;
    virtual bool ready() const = 0;
    // The next answer of the device is held.
    void holdNextAnswer() { m_arm = true; }

protected:
    std::atomic<bool> m_arm{false};
};

// TCP: the held frame goes to the PC as soon as the next request (any) has
// been passed on. port() is the PC's.
class TcpDelayingProxy : public LateAnswerProxy
{
public:
    explicit TcpDelayingProxy(std::uint16_t devicePort)
        : m_relay(devicePort, [this](const linkproxy::Ends& ends, bool fromPc, const char* data, int size) {
            return fromPc ? fromThePc(ends, data, size) : fromTheDevice(ends, data, size);
        })
    {
    }
    bool ready() const override { return m_relay.port() != 0; }
    std::uint16_t port() const { return m_relay.port(); }

private:
    bool fromThePc(const linkproxy::Ends& ends, const char* data, int size)
    {
        if (!linkproxy::writeAll(ends.device, data, size))
            return false;
        if (m_held.isEmpty())
            return true;
        // the next request is on its way: now the late answer
        const bool written = linkproxy::writeAll(ends.pc, m_held);
        m_held.clear();
        return written;
    }
    bool fromTheDevice(const linkproxy::Ends& ends, const char* data, int size)
    {
        return linkproxy::takeUnits(m_fromDevice, data, size, linkproxy::tcpFrameLength, [&](const QByteArray& frame) {
            if (!m_holding && m_arm.exchange(false))
                m_holding = true;
            if (m_holding && m_held.isEmpty()) {
                m_held = frame;
                m_holding = false;
                return true;
            }
            return linkproxy::writeAll(ends.pc, frame);
        });
    }

    QByteArray m_fromDevice;  // bytes of an answer frame not complete yet
    QByteArray m_held;
    bool m_holding = false;
    linkproxy::TcpLinkRelay m_relay;  // last: its thread ends first
};

// Serial: the held answer is the device's acknowledge and frame; the answers
// to the same request sent again are dropped, and the held answer goes to
// the PC first when the PC sends another request. portName() is the PC's.
class SerialDelayingProxy : public LateAnswerProxy
{
public:
    explicit SerialDelayingProxy(const std::string& farEnd)
        : m_relay(farEnd, [this](const linkproxy::Ends& ends, bool fromPc, const char* data, int size) {
            return fromPc ? fromThePc(ends, data, size) : fromTheDevice(ends, data, size);
        })
    {
    }
    bool ready() const override { return m_relay.ready(); }
    QString portName() const { return m_relay.portName(); }

private:
    enum class Hold { None, Capturing, Holding };

    bool fromThePc(const linkproxy::Ends& ends, const char* data, int size)
    {
        if (!linkproxy::writeAll(ends.device, data, size))
            return false;
        return linkproxy::takeUnits(m_fromPc, data, size, linkproxy::serialUnitLength, [&](const QByteArray& unit) {
            if (unit.at(0) != linkproxy::kSerialStart)
                return true;
            m_lastRequest = unit;
            if (m_hold != Hold::Holding || unit == m_heldRequest)
                return true;
            // another request is on its way: now the late answer
            const bool written = linkproxy::writeAll(ends.pc, m_held);
            m_held.clear();
            m_hold = Hold::None;
            return written;
        });
    }
    bool fromTheDevice(const linkproxy::Ends& ends, const char* data, int size)
    {
        return linkproxy::takeUnits(m_fromDevice, data, size, linkproxy::serialUnitLength, [&](const QByteArray& unit) {
            if (m_hold == Hold::None && unit.at(0) == linkproxy::kSerialAck && m_arm.exchange(false)) {
                m_hold = Hold::Capturing;
                m_heldRequest = m_lastRequest;
            }
            if (m_hold == Hold::Capturing) {
                m_held.append(unit);
                if (unit.at(0) == linkproxy::kSerialStart)
                    m_hold = Hold::Holding;
                return true;
            }
            if (m_hold == Hold::Holding)
                return true; // the answer to the same request sent again
            return linkproxy::writeAll(ends.pc, unit);
        });
    }

    QByteArray m_fromPc;
    QByteArray m_fromDevice;
    QByteArray m_held;
    QByteArray m_heldRequest;
    QByteArray m_lastRequest;
    Hold m_hold = Hold::None;
    linkproxy::PtyLinkRelay m_relay;  // last: its thread ends first
};
