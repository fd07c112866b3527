/*
 * Sends the requests of a file transfer over a borrowed TCP socket and waits for the answers.
 * transceive takes the link, drops old input, writes the request and lets readFrame collect one
 * length-prefixed frame, repeating reads that failed. readFrame waits through waitForInput, which
 * simply blocks in a worker thread but keeps events running in the GUI thread. attachLink and
 * detachLink move the socket to the transfer thread and back.
 */
#include "Source_Com/CComEthernetFileTransferThread.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComExchangeInThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <new>

CComEthernetFileTransferThread::CComEthernetFileTransferThread(QThread* ownerThread, QAbstractSocket* socket)
    : CComAsipFileTransferThread_Abstr(ownerThread)
    , m_link(socket)
    , m_linkMutex(nullptr)
    , m_timeoutMs(kExchangeTimeoutMs)
{
    if (!socket)
        throw std::bad_alloc();
}

CComEthernetFileTransferThread::~CComEthernetFileTransferThread()
{
    // The thread must end before the link it borrows goes away.
    abortFileTransfer();
    // Waiting is done here because the thread may still use this class's members and overrides,
    // which are gone once the base destructor runs.
    waitForEnd();
}

E_ComErrorCode CComEthernetFileTransferThread::socketErrorToComError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::UnknownSocketError)
        return TOOL_ERROR_ETHERNET_UNKNOWN_SOCKET_ERROR;
    // The codes follow Qt's numbering: ConnectionRefusedError is 0 and gives 384,
    // RemoteHostClosedError is 1 and gives 385. The unknown error is -1 and would fall below the
    // range, so it is handled first.
    return static_cast<E_ComErrorCode>(TOOL_ERROR_ETHERNET_CONNECTION_REFUSED + static_cast<int>(error));
}

bool CComEthernetFileTransferThread::waitForInput(QAbstractSocket* socket, int timeoutMs)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return socket->waitForReadyRead(timeoutMs);
    if (comLinkWaitsAborted())
        return false;
    // The deadline starts before the quiet wait, so of 3000 ms about 2950 are left for the loop.
    QDeadlineTimer deadline(timeoutMs);
    const qint64 before = socket->bytesAvailable();
    if (socket->waitForReadyRead(qMin(timeoutMs, kGuiQuietMs)))
        return true;
    while (!deadline.hasExpired() && socket->state() == QAbstractSocket::ConnectedState) {
        // (the socket's own notifier takes the input in the loop)
        ComLinkWait wait;
        QObject::connect(socket, &QIODevice::readyRead, wait.context(), [&wait] { wait.wake(); });
        QObject::connect(socket, &QAbstractSocket::stateChanged, wait.context(), [&wait] { wait.wake(); });
        // Tested after connecting, since input that came before the connection sends no signal to
        // this wait.
        if (socket->bytesAvailable() > before)
            return true;
        if (wait.wait(static_cast<int>(deadline.remainingTime())) == ComLinkWait::e_Aborted)
            return false;
        if (socket->bytesAvailable() > before)
            return true;
    }
    return false;
}

bool CComEthernetFileTransferThread::readFrame(QAbstractSocket* socket, int timeoutMs, QByteArray* payload)
{
    // Nothing is taken before the whole frame is there: a frame cut by the
    // time-out stays whole for the next request's discard.
    QDeadlineTimer deadline(timeoutMs);
    while (socket->bytesAvailable() < 1) {
        if (deadline.hasExpired() || !waitForInput(socket, static_cast<int>(deadline.remainingTime())))
            return false;
    }
    char lengthByte = 0;
    if (socket->peek(&lengthByte, 1) != 1)
        return false;
    // Without the cast to unsigned a length byte 0xC8 could be read as -56 instead of 200. Length
    // 0 is a valid frame with an empty payload.
    const qint64 length = static_cast<quint8>(lengthByte);
    // The same deadline covers the length byte and the payload, so a slow start shortens the time
    // for the rest.
    while (socket->bytesAvailable() < 1 + length) {
        if (deadline.hasExpired() || !waitForInput(socket, static_cast<int>(deadline.remainingTime())))
            return false;
    }
    socket->read(&lengthByte, 1);
    *payload = socket->read(length);
    return payload->size() == length;
}

void CComEthernetFileTransferThread::discardPending(QAbstractSocket* socket)
{
    socket->readAll();
    // A wait of 0 ms fetches what the system already holds without blocking; the loop ends when
    // nothing more comes.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->waitForReadyRead(0))
        socket->readAll();
}

// Byte 2 of a request is the service and byte 3 the block kind of a data transfer. Whatever is not
// listed here is not repeated, because a write whose answer was lost could otherwise be carried
// out twice.
bool CComEthernetFileTransferThread::isRepeatableRequest(const QByteArray& request)
{
    if (request.size() < 3)
        return false;
    const quint8 service = static_cast<quint8>(request.at(2));
    if (service == CComAsipMasterProtocol::e_ServiceRead || service == CComAsipMasterProtocol::e_ServiceReadLowerLimits
        || service == CComAsipMasterProtocol::e_ServiceReadUpperLimits)
        return true;
    if (service == CComAsipMasterProtocol::e_ServiceDataTransfer && request.size() >= 4) {
        const quint8 kind = static_cast<quint8>(request.at(3));
        return kind == CComAsipMasterProtocol::e_FirstBlock || kind == CComAsipMasterProtocol::e_NextBlock
               || kind == CComAsipMasterProtocol::e_RepeatBlock;
    }
    return false;
}

// Changes only the block kind; requests of other services go out again unchanged. Data-transfer
// writes do not get here from transceive, as isRepeatableRequest refuses them.
QByteArray CComEthernetFileTransferThread::repeatRequest(const QByteArray& request)
{
    QByteArray repeated = request;
    if (repeated.size() >= 4 && static_cast<quint8>(repeated.at(2)) == CComAsipMasterProtocol::e_ServiceDataTransfer)
        repeated[3] = static_cast<char>(CComAsipMasterProtocol::e_RepeatBlock);
    return repeated;
}

void CComEthernetFileTransferThread::beginBlockLoop() {}

E_ComErrorCode CComEthernetFileTransferThread::transceive(const QByteArray& request, QByteArray* answer,
                                                          int* blockKind)
{
    Q_UNUSED(blockKind);
    if (!answer)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    // Asked from the events of an exchange that waits in this thread (the
    // GUI thread handles its timers meanwhile): that exchange holds the link
    // and its mutex, which this thread would wait for forever.
    if (comExchangeRunningInThisThread() || comLinkHeldByThisThread(m_linkHolder))
        return TOOL_ERROR_COM_WAITING_FOR_ANSWER;
    // Declared outside the condition so that the lock lasts over all attempts until the method
    // returns; without a mutex it stays empty.
    std::unique_lock<std::mutex> linkLock;
    if (m_linkMutex)
        linkLock = std::unique_lock<std::mutex>(*m_linkMutex);
    // Declared after the lock, so it is destroyed before the mutex is released.
    const ComLinkHolderMark holderMark(m_linkMutex ? m_linkHolder : nullptr);
    const ComExchangeInThread exchange;
    E_ComErrorCode result = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    const bool repeatable = isRepeatableRequest(request);
    QByteArray toSend = request;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            if (!repeatable)
                break;
            toSend = repeatRequest(request);
        }
        // A late answer to an earlier request would be taken for the answer to this one, since
        // answers are not matched to requests here.
        discardPending(m_link);
        // A request written in part counts as a failed attempt; the loop head then decides whether
        // another one is allowed.
        if (m_link->write(toSend) != toSend.size()) {
            result = socketErrorToComError(m_link->error());
            continue;
        }
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            m_link->flush();  // the answer's wait writes the rest
        else
            m_link->waitForBytesWritten(m_timeoutMs);
        // Outside the GUI thread the write and the answer each have the full time-out, so a failed
        // attempt can last 6000 ms by default and three of them 18 s.
        QByteArray payload;
        if (readFrame(m_link, m_timeoutMs, &payload)) {
            // The pointer is loaded once, so the one tested is the one used even if the owner
            // changes it meanwhile.
            if (ComAnswerClock* clock = m_pAnswerClock.load())
                clock->noteAnswer();
            // The payload is appended without its length byte; what the caller already had in
            // answer stays, and a failed exchange adds nothing.
            answer->append(payload);
            result = TOOL_ERROR_COM_NONE;
            break;
        }
        if (comLinkWaitsAborted()) {
            // Closes the connection at once, so an answer still on its way cannot reach a later
            // exchange on it.
            m_link->abort();
            return TOOL_ERROR_COM_EXCHANGE_ABORTED;
        }
        const QAbstractSocket::SocketError error = m_link->error();
        // error() keeps the last error, which may be an old one. While the link is still connected
        // the failure therefore counts as a time-out.
        result = (error == QAbstractSocket::UnknownSocketError || m_link->state() == QAbstractSocket::ConnectedState)
                     ? TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT
                     : socketErrorToComError(error);
    }
    return result;
}

// Qt lets an object be moved only from the thread it lives in: this must run in the socket's
// current thread, and detachLink in the transfer thread.
void CComEthernetFileTransferThread::attachLink() { m_link->moveToThread(this); }

void CComEthernetFileTransferThread::detachLink() { m_link->moveToThread(m_ownerThread); }
