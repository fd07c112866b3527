// CComAsipEthernetMaster: the ASIP master over TCP (default port 60001).
// A data unit travels unchanged: its length byte is the frame header. One
// exchange at a time holds the master's non-recursive mutex; the
// file-transfer thread shares socket and mutex.
//
// Exchange: a read (services 1, 26, 27) gets up to 3 attempts, each writing
// the request and waiting for one complete answer frame; any other request
// is sent once, so a write, a command or a log-on step never runs twice.
// Connect time-out, shared by all TCP masters: 5000 ms, 20000 ms after a
// failed connect.
//
// In the GUI thread the waits of a connect, an exchange or a close take
// every event, user input included (ComLinkWait): an exchange, a connect or
// a new configuration asked for from there meanwhile is refused at once
// (10, waiting for the answer), and a disconnect from there closes the
// link, so that the waiting exchange ends at once. A link lost meanwhile
// ends the wait as well. An aborted wait (comAbortLinkWaits, the
// program's end) closes the link: the waiting call returns 11 (aborted),
// later calls find the link closed.
#pragma once

#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"

#include <QAbstractSocket>

#include <atomic>
#include <mutex>
#include <thread>

class QTcpSocket;
class CComEthernetFileTransferThread;

class CComAsipEthernetMaster : public CComAsipMaster
{
    Q_OBJECT

public:
    static constexpr int kAttempts = 3;
    static constexpr int kExchangeTimeoutMs = 5000;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kConnectTimeoutAfterFailureMs = 20000;
    static constexpr quint16 kDefaultPort = 60001;
    // Longest wait for the bytes still to be written at a disconnect.
    static constexpr int kCloseWaitMs = 1000;

    CComAsipEthernetMaster();
    // Stops a running transfer, then frees thread, socket and configuration.
    ~CComAsipEthernetMaster() override;

    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceEthernetConfiguration& configuration);
    QAbstractSocket::SocketState socketState() const;

    void discardInput() override;
    E_ComErrorCode startFileUpload(const QString& localPath, const QString& remoteName) override;
    E_ComErrorCode startFileDownload(const QString& localPath, const QString& remoteName) override;
    E_ComErrorCode fileTransferStatus(int* progress) override;
    int fileTransferDirection() const override;
    E_ComErrorCode transceive(const QByteArray& request, QByteArray& response) override;
    // TCP reports every failure unchanged.
    E_ComErrorCode filterLinkError(E_ComErrorCode code) override;
    E_ComErrorCode connectToDevice() override;
    E_ComErrorCode disconnectFromDevice() override;
    // Also the transfer thread's answers.
    void setAnswerClock(ComAnswerClock* clock) override;
    virtual void abortFileTransfer();

    // The connect time-out the next connect of any TCP master waits.
    static int connectTimeoutMs();
    // Test seams: the exchange times of this master and of its transfer
    // thread (write and answer wait per attempt).
    void setExchangeTimeouts(int exchangeMs, int transferMs);
    // 0: the link's own waits and attempts. Otherwise every exchange is sent
    // once and waits at most `milliseconds` for its answer (a look for a
    // device that has not answered for long).
    void setShortWait(int milliseconds) { m_shortWaitMs = milliseconds; }
    CComEthernetFileTransferThread* fileTransferThread() const { return m_pFileTransferThread; }

signals:
    void signalConnStateChanged(QAbstractSocket::SocketState socketState);
    // Socket errors other than time-outs (a lost connection, refused ...).
    void signalSocketError(QAbstractSocket::SocketError error);

protected:
    void abortTransferForWait() override { abortFileTransfer(); }

private:
    E_ComErrorCode disconnectLocked();
    // Closes the link after an aborted wait: 11.
    E_ComErrorCode abortLocked();
    // The code of a link that ended while waiting for an answer.
    E_ComErrorCode linkLostError() const;

    std::mutex m_mutex;  // the socket and the configuration; lent to the transfer thread
    QTcpSocket* m_pSocket;
    CComInterfaceEthernetConfiguration* m_pConfiguration;
    CComEthernetFileTransferThread* m_pFileTransferThread;
    int m_exchangeTimeoutMs;
    int m_shortWaitMs = 0;
    bool m_connected = false;  // connected by connectToDevice, not disconnected since (under m_mutex)
    // The thread whose connect or exchange holds m_mutex (none otherwise).
    std::atomic<std::thread::id> m_exchangeThread{};
};
