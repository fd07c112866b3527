// CComEthernetFileTransferThread: the file-transfer thread of the TCP master.
// Its link is the master's socket (not owned), lent to the thread while a
// transfer runs; each exchange holds the master's mutex.
//
// Exchange: up to 3 attempts of write + wait for one complete frame (3000 ms
// each by default). Only reads are sent again after a failed attempt, and a
// block read is asked for again with kind 5 (repeat the last block): the
// device has handled the first request and moved on.
#pragma once

#include "Source_Com/ComAnswerClock.h"
#include "Source_Com/CComThreadAsipFileTrsf_abstr.h"

#include <QAbstractSocket>

#include <atomic>
#include <mutex>
#include <thread>


class CComEthernetFileTransferThread : public CComAsipFileTransferThread_Abstr
{
    Q_OBJECT

public:
    static constexpr int kAttempts = 3;
    static constexpr int kExchangeTimeoutMs = 3000;

    // socket must not be null (std::bad_alloc otherwise).
    CComEthernetFileTransferThread(QThread* ownerThread, QAbstractSocket* socket);
    ~CComEthernetFileTransferThread() override;

    // The owner's link mutex, and where the owner notes the thread whose
    // exchange holds it (may be null).
    void setMutex(std::mutex* mutex, std::atomic<std::thread::id>* holder = nullptr)
    {
        m_linkMutex = mutex;
        m_linkHolder = holder;
    }
    // Where each answered exchange of the transfer is noted (null: nowhere);
    // set before a transfer starts.
    void setAnswerClock(ComAnswerClock* clock) { m_pAnswerClock = clock; }
    // Test seam: wait for the write and for the answer, per attempt.
    void setExchangeTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // One frame: length byte n, then n payload bytes, waiting until the frame
    // is complete or the time is up. False on time-out or socket error;
    // bytes of a frame read in part are consumed.
    static bool readFrame(QAbstractSocket* socket, int timeoutMs, QByteArray* payload);
    // Waits up to timeoutMs for more input (true when some came). In the
    // GUI thread, after a first short piece of the wait (an answer that
    // comes at once is never interrupted), a link wait takes every event,
    // user input included, until input comes, the link closes or the time
    // is up; false at once while the thread's link waits are aborted.
    static bool waitForInput(QAbstractSocket* socket, int timeoutMs);
    static constexpr int kGuiQuietMs = 50;
    // Drops every byte that waits on the socket, also those not yet taken
    // from the system.
    static void discardPending(QAbstractSocket* socket);
    // 398 for the unknown error (-1), else 384 + the socket error number.
    static E_ComErrorCode socketErrorToComError(QAbstractSocket::SocketError error);
    // Whether a request may be sent again after a failed attempt (reads:
    // services 1, 26, 27 and block reads), and the request to send then.
    static bool isRepeatableRequest(const QByteArray& request);
    static QByteArray repeatRequest(const QByteArray& request);

protected:
    void beginBlockLoop() override;
    E_ComErrorCode transceive(const QByteArray& request, QByteArray* answer, int* blockKind) override;
    void attachLink() override;
    void detachLink() override;

private:
    QAbstractSocket* m_link;
    std::mutex* m_linkMutex;
    std::atomic<std::thread::id>* m_linkHolder = nullptr;
    std::atomic<int> m_timeoutMs;  // set by the owner, read by the thread
    std::atomic<ComAnswerClock*> m_pAnswerClock{nullptr};
};
