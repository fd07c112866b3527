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
// fresh board's history may still be empty: "nothing to read" and an empty
// file count as "not yet". Another failed download or a malformed history
// ends it at once with its reason.
inline ::testing::AssertionResult eventHistoryHolds(CComAsipMaster& master, const QString& localPath,
                                                    quint32 eventId, const std::function<int()>& waitForTransfer,
                                                    int timeoutMs = 5000)
{
    constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;
    constexpr int kRecordSize = 24;
    CComAsipMasterProtocol codec;
    QElapsedTimer timer;
    timer.start();
    auto notYet = [&]() -> ::testing::AssertionResult {
        if (timer.elapsed() >= timeoutMs)
            return ::testing::AssertionFailure()
                   << "event 0x" << std::hex << eventId << " is not in the history after " << std::dec << timeoutMs
                   << " ms";
        QThread::msleep(50);
        return ::testing::AssertionSuccess();
    };
    for (;;) {
        QFile::remove(localPath);
        const E_ComErrorCode started = master.downloadFile("Histo.Event", localPath);
        if (started == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) {
            if (const ::testing::AssertionResult waited = notYet(); !waited)
                return waited;
            continue;
        }
        if (started != kOk)
            return ::testing::AssertionFailure() << "the download of Histo.Event was refused (" << started << ")";
        const int progress = waitForTransfer();
        int status = 0;
        const E_ComErrorCode transfer = master.getFileTransferStatus(&status);
        if (progress != 100 && transfer == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) {
            if (const ::testing::AssertionResult waited = notYet(); !waited)
                return waited;
            continue;
        }
        if (progress != 100)
            return ::testing::AssertionFailure() << "the download ended at " << progress << " % (" << transfer << ")";
        if (transfer != kOk)
            return ::testing::AssertionFailure() << "no transfer status after the download";
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            return ::testing::AssertionFailure() << "the downloaded file cannot be read";
        const QByteArray bytes = file.readAll();
        if (bytes.size() % kRecordSize != 0)
            return ::testing::AssertionFailure() << "a history of " << bytes.size() << " bytes";
        for (int pos = 0; pos < bytes.size(); pos += kRecordSize) {
            CComEvent event;
            if (codec.parseEventRecord(bytes.mid(pos, kRecordSize), &event) != kOk)
                return ::testing::AssertionFailure() << "the record at " << pos << " does not parse";
            if (event.getEventId() == eventId)
                return ::testing::AssertionSuccess();
        }
        if (const ::testing::AssertionResult waited = notYet(); !waited)
            return waited;
    }
}
