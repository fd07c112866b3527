// A scripted ASIP device on a loopback TCP port (port 0: a free one), served
// by a thread of its own with blocking socket calls. Each request frame is
// recorded and answered as the handler says: nothing, one or more segments
// (each after its own pause), optionally closing the connection afterwards.
// Connections are served one after the other.
#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <thread>
#include <mutex>

class FakeAsipDevice
{
public:
    struct Segment {
        int delayMs;
        QByteArray bytes;
    };
    struct Reply {
        QList<Segment> segments; // none: no answer at all
        bool close = false;
    };
    // payload: the request without its length byte; index counts requests.
    using Handler = std::function<Reply(const QByteArray& payload, int index)>;

    explicit FakeAsipDevice(Handler handler);
    ~FakeAsipDevice();

    quint16 port() const { return m_port; }
    QList<QByteArray> requests() const;
    int connections() const { return m_connections; }

    // One frame: length byte, then the payload.
    static QByteArray frame(const QByteArray& payload);
    static Reply answer(const QByteArray& payload) { return Reply{{{0, frame(payload)}}, false}; }
    static Reply silence() { return Reply{}; }

private:
    void serve(std::function<void(quint16)> ready);

    Handler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    quint16 m_port = 0;
    mutable std::mutex m_mutex;  // a standard mutex, which the thread checker sees
    QList<QByteArray> m_requests;
};
