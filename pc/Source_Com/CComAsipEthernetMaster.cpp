/*
 * Runs request and answer exchanges over one TCP socket that it shares with the file transfer
 * thread. connectToDevice, disconnectFromDevice and transceive work under m_mutex, while
 * m_exchangeThread records the holder, so that a call arriving from the events of this thread's
 * own wait is refused or handled without locking again. In the GUI thread a wait keeps events
 * running; elsewhere it blocks. m_connected records that a connect succeeded and no close was
 * asked for, which lets transceive tell a link the device closed from one that was not open.
 */
#include "Source_Com/CComAsipEthernetMaster.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComEthernetFileTransferThread.h"
#include "Source_Com/ComExchangeInThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaType>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {
// Shared by all masters of the process: a failed connect sets the after-failure bound for the next
// try, a success restores the normal one.
std::atomic<int> g_connectTimeoutMs{CComAsipEthernetMaster::kConnectTimeoutMs};

bool inGuiThread()
{
    // Without an application object the answer is false and the blocking waits are used, which
    // need no event loop.
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Waits for the connect. In the GUI thread a link wait takes every event
// meanwhile, user input included.
bool waitConnected(QTcpSocket* socket, int timeoutMs)
{
    if (!inGuiThread())
        return socket->waitForConnected(timeoutMs);
    // A state reached before the lambda below is connected sends no further signal; without this
    // test the wait would run to its limit.
    if (socket->state() == QAbstractSocket::ConnectedState)
        return true;
    ComLinkWait wait;
    QObject::connect(socket, &QAbstractSocket::stateChanged, wait.context(), [&wait](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState)
            wait.wake();
    });
    wait.wait(timeoutMs);
    return socket->state() == QAbstractSocket::ConnectedState;
}

// Waits up to timeoutMs for the close that disconnectFromHost began.
bool waitDisconnected(QTcpSocket* socket, int timeoutMs)
{
    if (!inGuiThread())
        return socket->waitForDisconnected(timeoutMs);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        return true;
    ComLinkWait wait;
    QObject::connect(socket, &QAbstractSocket::stateChanged, wait.context(), [&wait](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            wait.wake();
    });
    wait.wait(timeoutMs);
    return socket->state() == QAbstractSocket::UnconnectedState;
}
}  // namespace

CComAsipEthernetMaster::CComAsipEthernetMaster()
    : CComAsipMaster()
    , m_mutex()
    , m_pSocket(new QTcpSocket(nullptr))
    , m_pConfiguration(new CComInterfaceEthernetConfiguration())
    , m_pFileTransferThread(nullptr)
    , m_exchangeTimeoutMs(kExchangeTimeoutMs)
{
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<E_ComErrorCode>("E_ComErrorCode");
    m_pFileTransferThread = new CComEthernetFileTransferThread(QThread::currentThread(), m_pSocket);
    m_pFileTransferThread->setMutex(&m_mutex, &m_exchangeThread);
    connect(m_pSocket, &QAbstractSocket::stateChanged, this, &CComAsipEthernetMaster::signalConnStateChanged);
    // A time-out is the outcome of one wait and goes back to the caller as a code; it is not
    // published as a socket error.
    connect(m_pSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::SocketTimeoutError)
            emit signalSocketError(error);
    });
    connect(m_pFileTransferThread, &CComAsipFileTransferThread_Abstr::signalFileTransferEnd, this,
            &CComAsipMaster::signalFileTransferEnd);
}

CComAsipEthernetMaster::~CComAsipEthernetMaster()
{
    // The thread first: it borrows the socket and the mutex.
    m_pFileTransferThread->abortFileTransfer();
    m_pFileTransferThread->waitForEnd();
    delete m_pFileTransferThread;
    // abort changes the socket's state; without this the change would be signalled out of an
    // object being destroyed.
    m_pSocket->disconnect(this);
    m_pSocket->abort();
    delete m_pSocket;
    delete m_pConfiguration;
}

E_ComErrorCode CComAsipEthernetMaster::setInterfaceConfiguration(const CComInterfaceEthernetConfiguration& configuration)
{
    // (from the events of this thread's own waiting exchange: the mutex is
    // held below us, and the link is busy)
    if (comLinkHeldByThisThread(&m_exchangeThread))
        return TOOL_ERROR_COM_WAITING_FOR_ANSWER;
    // std::mutex must not be locked twice by one thread, hence the test above; the exchange of
    // another thread is waited for.
    std::lock_guard<std::mutex> lock(m_mutex);
    *m_pConfiguration = configuration;
    return TOOL_ERROR_COM_NONE;
}

QAbstractSocket::SocketState CComAsipEthernetMaster::socketState() const { return m_pSocket->state(); }

int CComAsipEthernetMaster::connectTimeoutMs() { return g_connectTimeoutMs; }

void CComAsipEthernetMaster::setExchangeTimeouts(int exchangeMs, int transferMs)
{
    m_exchangeTimeoutMs = exchangeMs;
    m_pFileTransferThread->setExchangeTimeout(transferMs);
}

// Nothing to do: transceive empties the socket's input before each attempt.
void CComAsipEthernetMaster::discardInput() {}

E_ComErrorCode CComAsipEthernetMaster::startFileUpload(const QString& localPath, const QString& remoteName)
{
    return m_pFileTransferThread->selectWrite(localPath, remoteName);
}

E_ComErrorCode CComAsipEthernetMaster::startFileDownload(const QString& localPath, const QString& remoteName)
{
    return m_pFileTransferThread->selectRead(remoteName, localPath);
}

int CComAsipEthernetMaster::fileTransferDirection() const
{
    return m_pFileTransferThread ? m_pFileTransferThread->transferDirection() : 0;
}

E_ComErrorCode CComAsipEthernetMaster::fileTransferStatus(int* progress)
{
    return m_pFileTransferThread->fileTransferStatus(progress);
}

void CComAsipEthernetMaster::abortFileTransfer()
{
    if (m_pFileTransferThread)
        m_pFileTransferThread->abortFileTransfer();
}

E_ComErrorCode CComAsipEthernetMaster::filterLinkError(E_ComErrorCode code) { return code; }

E_ComErrorCode CComAsipEthernetMaster::connectToDevice()
{
    // Refused in two cases: this thread already holds this link, where locking would block on
    // itself, or it is waiting in an exchange elsewhere.
    if (comLinkHeldByThisThread(&m_exchangeThread) || comExchangeRunningInThisThread())
        return TOOL_ERROR_COM_WAITING_FOR_ANSWER;
    std::lock_guard<std::mutex> lock(m_mutex);
    const ComLinkHolderMark mark(&m_exchangeThread);
    const ComExchangeInThread exchange;
    if (!m_pConfiguration || m_pConfiguration->getIpAddress().isEmpty())
        return TOOL_ERROR_ETHERNET_NO_INTERFACE_CONFIGURATION;
    const QString address = m_pConfiguration->getIpAddress();
    const quint16 port = m_pConfiguration->getPort() == 0 ? kDefaultPort
                                                          : static_cast<quint16>(m_pConfiguration->getPort());
    // connectToHost needs an unconnected socket, so an old link is closed first and its close
    // result ignored.
    if (m_pSocket->state() != QAbstractSocket::UnconnectedState)
        disconnectLocked();
    m_pSocket->connectToHost(address, port, QIODevice::ReadWrite);
    if (waitConnected(m_pSocket, g_connectTimeoutMs)) {
        g_connectTimeoutMs = kConnectTimeoutMs;
        m_connected = true;
        return TOOL_ERROR_COM_NONE;
    }
    // An aborted wait says nothing about the device, so the time limit for the next connect stays
    // as it was.
    if (comLinkWaitsAborted()) {
        m_pSocket->abort();
        return TOOL_ERROR_COM_EXCHANGE_ABORTED;
    }
    g_connectTimeoutMs = kConnectTimeoutAfterFailureMs;
    // (a connect that ran out of time without an error of its own)
    const QAbstractSocket::SocketError error = m_pSocket->state() == QAbstractSocket::UnconnectedState
                                                   ? m_pSocket->error()
                                                   : QAbstractSocket::SocketTimeoutError;
    const E_ComErrorCode result = CComEthernetFileTransferThread::socketErrorToComError(error);
    // Only after the error is taken: abort leaves the socket unconnected, and a time-out could
    // then no longer be told from a failure with an error of its own.
    m_pSocket->abort();
    return result;
}

// The caller holds m_mutex, either by its own lock or through the waiting exchange further down
// this thread's stack.
E_ComErrorCode CComAsipEthernetMaster::disconnectLocked()
{
    // Cleared first, so that transceive does not take a close asked for here for one by the
    // device.
    m_connected = false;
    m_pSocket->disconnectFromHost();
    if (m_pSocket->state() == QAbstractSocket::UnconnectedState)
        return TOOL_ERROR_COM_NONE;
    // Bytes still wait to be written: give them a moment, then cut. (Asked
    // from the events of a waiting exchange, the link is cut at once: that
    // wait ends on it.)
    if (!comExchangeRunningInThisThread() || !comLinkHeldByThisThread(&m_exchangeThread)) {
        const ComLinkHolderMark mark(&m_exchangeThread);
        const ComExchangeInThread exchange;
        if (waitDisconnected(m_pSocket, kCloseWaitMs))
            return TOOL_ERROR_COM_NONE;
    }
    const E_ComErrorCode result = CComEthernetFileTransferThread::socketErrorToComError(m_pSocket->error());
    m_pSocket->abort();
    return result;
}

E_ComErrorCode CComAsipEthernetMaster::disconnectFromDevice()
{
    // from the GUI thread's events while its own exchange waits: that
    // exchange holds the mutex for this thread and ends on the closed link
    if (comLinkHeldByThisThread(&m_exchangeThread))
        return disconnectLocked();
    std::lock_guard<std::mutex> lock(m_mutex);
    return disconnectLocked();
}

// For an exchange whose wait was aborted, with the mutex held. Cutting the link keeps an answer
// still under way from reaching a later exchange.
E_ComErrorCode CComAsipEthernetMaster::abortLocked()
{
    m_connected = false;
    m_pSocket->abort();
    return TOOL_ERROR_COM_EXCHANGE_ABORTED;
}

E_ComErrorCode CComAsipEthernetMaster::transceive(const QByteArray& request, QByteArray& response)
{
    if (comLinkHeldByThisThread(&m_exchangeThread) || comExchangeRunningInThisThread())
        return TOOL_ERROR_COM_WAITING_FOR_ANSWER;
    std::lock_guard<std::mutex> lock(m_mutex);
    const ComLinkHolderMark mark(&m_exchangeThread);
    const ComExchangeInThread exchange;
    const int waitMs = m_shortWaitMs > 0 ? m_shortWaitMs : m_exchangeTimeoutMs;
    // Only reads are sent again: a write or command that timed out may have
    // been carried out by the device.
    const bool repeatable = CComEthernetFileTransferThread::isRepeatableRequest(request)
                            && !(request.size() > 2 && static_cast<quint8>(request.at(2)) == 3);
    // A short wait wins over repeating: with m_shortWaitMs 500 a read is sent once and waits 500
    // ms; with 0 it gets up to kAttempts tries, each with a new m_exchangeTimeoutMs. A request
    // whose third byte is 3 is sent once as well.
    const int attempts = repeatable && m_shortWaitMs <= 0 ? kAttempts : 1;
    E_ComErrorCode result = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Bytes left from an earlier exchange would otherwise be read as the start of this answer.
        CComEthernetFileTransferThread::discardPending(m_pSocket);
        if (m_connected && m_pSocket->state() != QAbstractSocket::ConnectedState)
            return TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED;  // the device closed it: no attempt can pass
        if (m_pSocket->write(request) != request.size()) {
            result = CComEthernetFileTransferThread::socketErrorToComError(m_pSocket->error());
            continue;
        }
        // Started before the bytes go out, so writing uses up answer time: of 1000 ms, 200 spent
        // writing leave 800.
        QDeadlineTimer deadline(waitMs);
        // (in the GUI thread the answer's wait writes the rest meanwhile)
        if (inGuiThread())
            m_pSocket->flush();
        else
            m_pSocket->waitForBytesWritten(waitMs);
        QByteArray payload;
        bool answered = false;
        // Frames that answer another request (late answers after a time-out)
        // are dropped; the wait goes on to the deadline.
        while (CComEthernetFileTransferThread::readFrame(m_pSocket, int(deadline.remainingTime()), &payload)) {
            if (payload.isEmpty() || CComAsipMasterProtocol::answerMatchesRequest(request, payload)) {
                answered = true;
                break;
            }
            m_trace.traceTransaction(request, payload, QStringLiteral("dropped: the answer of another request"));
            // Stops a run of foreign frames already in the buffer from holding the loop after the
            // deadline.
            if (deadline.hasExpired())
                break;
        }
        // An answer that did arrive is kept even if waits are being aborted; without one the abort
        // ends all attempts.
        if (!answered && comLinkWaitsAborted())
            return abortLocked();
        if (!answered) {
            // Still connected means the device was silent. After an open link is lost with tries
            // left, the next pass ends at the closed-link test.
            result = m_pSocket->state() == QAbstractSocket::ConnectedState ? TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT
                                                                           : linkLostError();
            continue;
        }
        response = payload;
        if (payload.isEmpty()) {
            // An empty frame ends the wait but not the exchange: a repeatable request is sent
            // again while tries are left.
            result = TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST;
            continue;
        }
        return TOOL_ERROR_COM_NONE;
    }
    return result;
}

E_ComErrorCode CComAsipEthernetMaster::linkLostError() const
{
    // A close by the device may leave no socket error of its own behind.
    const QAbstractSocket::SocketError error = m_pSocket->error();
    return error == QAbstractSocket::UnknownSocketError ? TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED
                                                        : CComEthernetFileTransferThread::socketErrorToComError(error);
}

// The transfer thread runs its own exchanges, so it needs the same clock; the clock must outlive
// both.
void CComAsipEthernetMaster::setAnswerClock(ComAnswerClock* clock)
{
    CComAsipMaster::setAnswerClock(clock);
    m_pFileTransferThread->setAnswerClock(clock);
}
