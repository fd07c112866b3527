// CComAsipFileTransferThread_Abstr: the thread that moves one data-transfer
// object of the device ("Histo.Event", "SoftOszi", "Bin.Application" ...)
// into a local file (download) or a local file into such an object (upload)
// with the data-transfer service: select, blocks of at most 247 bytes, close.
//
// The select runs in the owner thread; the block loop runs in this thread,
// with the link object lent to it (attachLink/detachLink). Every block
// exchange goes through transceive(), which the link-specific subclass
// supplies (TCP: CComEthernetFileTransferThread; serial line:
// CComSerialFileTransferThread).
//
// progress: -1 no transfer yet or the last one failed, 0..99 running,
// 100 ended. The end (100 or -1) is published once the link is back with
// the owner thread. Every started transfer ends with updateErrStatus(result)
// and signalFileTransferEnd(result), failures included.
#pragma once

#include "Source_Com/ComErrorCodes.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QThread>

#include <atomic>
#include <climits>
#include <mutex>

class CComAsipMasterProtocol;

class CComAsipFileTransferThread_Abstr : public QThread
{
    Q_OBJECT

public:
    static constexpr int kBlockBytes = 247;
    // Pause and bound for answers with result byte 66 (device busy).
    static constexpr int kBusyPauseMs = 100;
    static constexpr int kBusyMaxRepeats = 100;

    explicit CComAsipFileTransferThread_Abstr(QThread* ownerThread);
    // Stops a running transfer (abort, then waits for the thread).
    ~CComAsipFileTransferThread_Abstr() override;

    // Waits until the thread has ended (at once when it does not run), at
    // most timeoutMs; true when it has ended. All the thread did is then
    // visible to the caller: owners wait with this rather than with
    // QThread::wait, whose hand-over the thread checker cannot see (Qt is
    // not built for it).
    bool waitForEnd(unsigned long timeoutMs = ULONG_MAX);

    // Status of the running or last transfer; progress to *progressOut.
    virtual E_ComErrorCode fileTransferStatus(int* progressOut);
    // Owner thread: select exchange, then the thread starts. 266 while a
    // transfer runs; the select's failure code otherwise.
    virtual E_ComErrorCode selectRead(const QString& remoteName, const QString& localPath);
    virtual E_ComErrorCode selectWrite(const QString& localPath, const QString& remoteName);
    // Takes effect after the block under way (only while 0..99).
    virtual void abortFileTransfer();

    // Direction of the transfer whose thread runs (1 read, 2 write), 0 once
    // the thread has ended its run: a transfer that has published its end
    // still counts until then.
    int transferDirection() const { return m_direction; }

    QString getLocalPath() const;
    QString getRemoteName() const;
    // Test seam: pause and bound of the repeats on result byte 66.
    void setBusyRepeat(int pauseMs, int maxRepeats);

signals:
    // End of every started transfer with its result (the transfer thread
    // emits it; receivers in other threads get it queued).
    void signalFileTransferEnd(E_ComErrorCode result);

protected:
    void run() override;

    virtual E_ComErrorCode readFile();
    virtual E_ComErrorCode writeFile();
    // Close exchange (when a handle is open and the device has not ended the
    // transfer), then the link goes back to the owner thread; the close's
    // result. The end is published by the thread after it.
    virtual E_ComErrorCode closeTransfer();
    virtual void startTransfer(int direction);
    // mode: QIODevice::ReadOnly (267 when missing) or WriteOnly; 264 when it
    // cannot be opened. *fileOut receives the QFile, owned by the caller.
    virtual E_ComErrorCode openLocalFile(QFile** fileOut, const QString& path, QIODevice::OpenMode mode);
    // End report: a failure other than 389 goes to the message handler;
    // then signalFileTransferEnd(result).
    virtual void updateErrStatus(E_ComErrorCode result);

    // --- link ------------------------------------------------------------
    // Once before the first block request of a download.
    virtual void beginBlockLoop() = 0;
    // One exchange: request with its length byte; the answer (without its
    // length byte) is appended to *answer. blockKind points to the kind of a
    // block-read request (else null); a link may set it to 5 to ask the loop
    // to repeat the last block without decoding this answer.
    virtual E_ComErrorCode transceive(const QByteArray& request, QByteArray* answer, int* blockKind) = 0;
    virtual void attachLink() = 0;
    virtual void detachLink() = 0;

    void publish(int progress, E_ComErrorCode status);
    int currentProgress() const;

    QThread* m_ownerThread;
    CComAsipMasterProtocol* m_pCodec;

private:
    E_ComErrorCode prepareSelect(const QString& remoteName, const QString& localPath);
    void failSelect(E_ComErrorCode code);
    void ensureDetached();
    static int percentDone(qint64 remaining, qint64 total);

    // Guards progress, status and the names; the thread's last act takes it
    // too (waitForEnd). A standard mutex, which the thread checker sees.
    mutable std::mutex m_stateMutex;
    int m_endedRuns;
    int m_progress;
    E_ComErrorCode m_status;
    std::atomic<int> m_direction;
    std::atomic<bool> m_abortRequested;
    std::atomic<bool> m_linkAttached;
    QString m_remoteName;
    QString m_localPath;
    quint8 m_handle;
    qint64 m_fileSize;
    int m_busyPauseMs;
    int m_busyMaxRepeats;
};
