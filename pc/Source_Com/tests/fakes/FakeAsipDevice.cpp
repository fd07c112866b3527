/*
 * Plays a device on a local TCP port, serving one connection at a time in its own thread. The
 * constructor returns only once the port is known. For each request the thread reads a length byte
 * and the payload, records the payload under the mutex, and sends the segments the handler
 * returns, with their delays. The destructor sets a stop flag, which the short waits notice, and
 * joins the thread.
 */
#include "fakes/FakeAsipDevice.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <future>
#include <memory>
#include <mutex>

FakeAsipDevice::FakeAsipDevice(Handler handler) : m_handler(std::move(handler))
{
    std::promise<quint16> bound;
    std::future<quint16> port = bound.get_future();
    m_thread = std::thread([this, &bound] { serve([&bound](quint16 p) { bound.set_value(p); }); });
    m_port = port.get();
}

FakeAsipDevice::~FakeAsipDevice()
{
    m_stop = true;
    m_thread.join();
}

QByteArray FakeAsipDevice::frame(const QByteArray& payload)
{
    return QByteArray(1, static_cast<char>(payload.size())) + payload;
}

QList<QByteArray> FakeAsipDevice::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

namespace {
// Waits in short steps until n bytes are there, the peer left or stop is set.
bool waitFor(QTcpSocket& socket, qint64 n, const std::atomic<bool>& stop)
{
    while (socket.bytesAvailable() < n) {
        if (stop || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        socket.waitForReadyRead(20);
    }
    return true;
}
}

void FakeAsipDevice::serve(std::function<void(quint16)> ready)
{
    QTcpServer server;
    // Port 0 lets the system pick a free one, so several fakes can run side by side.
    server.listen(QHostAddress::LocalHost, 0);
    ready(server.serverPort());
    int index = 0;
    while (!m_stop) {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(20))
            continue;
        // Owned here, so the socket is deleted before the server that is its parent.
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket)
            continue;
        ++m_connections;
        while (!m_stop) {
            if (!waitFor(*socket, 1, m_stop))
                break;
            // Read as unsigned, or lengths above 127 would turn negative.
            const int length = static_cast<quint8>(socket->read(1).at(0));
            if (!waitFor(*socket, length, m_stop))
                break;
            const QByteArray payload = socket->read(length);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.append(payload);
            }
            // The index runs on across connections, so a handler can tell a request after a
            // reconnect from the first one.
            const Reply reply = m_handler(payload, index++);
            for (const Segment& segment : reply.segments) {
                if (segment.delayMs > 0)
                    QThread::msleep(static_cast<unsigned long>(segment.delayMs));
                socket->write(segment.bytes);
                socket->waitForBytesWritten(1000);
            }
            if (reply.close) {
                socket->disconnectFromHost();
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->waitForDisconnected(1000);
                break;
            }
        }
    }
}
