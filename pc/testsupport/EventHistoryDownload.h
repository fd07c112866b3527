// Downloading the device's event history until it holds a given event.
#pragma once

#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComEvent.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <functional>

// The device enters an event in its own task, so a download right after the
// action that leaves it may come too early: downloads "Histo.Event" to
// localPath (waitForTransfer ends each transfer and answers its final
// progress) until the event eventId is in it, for at most timeoutMs. A
// failed download or a malformed history ends it at once with its reason.
inline ::testing::AssertionResult eventHistoryHolds(CComAsipMaster& master, const QString& localPath,
                                                    quint32 eventId, const std::function<int()>& waitForTransfer,
                                                    int timeoutMs = 5000)
{
    constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;
    constexpr int kRecordSize = 24;
    CComAsipMasterProtocol codec;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const E_ComErrorCode started = master.downloadFile("Histo.Event", localPath);
        if (started != kOk)
            return ::testing::AssertionFailure() << "the download of Histo.Event was refused (" << started << ")";
        const int progress = waitForTransfer();
        if (progress != 100)
            return ::testing::AssertionFailure() << "the download ended at " << progress << " %";
        int status = 0;
        if (master.getFileTransferStatus(&status) != kOk)
            return ::testing::AssertionFailure() << "no transfer status after the download";
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            return ::testing::AssertionFailure() << "the downloaded file cannot be read";
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty() || bytes.size() % kRecordSize != 0)
            return ::testing::AssertionFailure() << "a history of " << bytes.size() << " bytes";
        for (int pos = 0; pos < bytes.size(); pos += kRecordSize) {
            CComEvent event;
            if (codec.parseEventRecord(bytes.mid(pos, kRecordSize), &event) != kOk)
                return ::testing::AssertionFailure() << "the record at " << pos << " does not parse";
            if (event.getEventId() == eventId)
                return ::testing::AssertionSuccess();
        }
        if (timer.elapsed() >= timeoutMs)
            return ::testing::AssertionFailure()
                   << "event 0x" << std::hex << eventId << " is not in the history after " << std::dec << timeoutMs
                   << " ms";
        QThread::msleep(50);
    }
}
