// What the log-on window test shares: the texts of the real text handler
// (testsupport/TestTextCatalog.h) and a recorder of the program errors that
// reach the message handler.
#pragma once

#include "Source_App/CAppMessageHandler.h"
#include "testsupport/TestTextCatalog.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <atomic>
#include <vector>


struct LogonReport {
    int code;
    QString details;
};

// A fresh message handler whose clock moves on at each look, so that no
// report is dropped as a repeat.
class LogonReportRecorder
{
public:
    LogonReportRecorder()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&moving);
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &receiver_,
                         [this](CGuiMessage m) {
                             const QString details = m.getDetails().join(QString());
                             const int at = details.lastIndexOf("- errorcode: 0x");
                             reports.push_back({at < 0 ? -1 : details.mid(at + 15).trimmed().toInt(nullptr, 16), details});
                         });
    }
    ~LogonReportRecorder()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }
    LogonReportRecorder(const LogonReportRecorder&) = delete;
    LogonReportRecorder& operator=(const LogonReportRecorder&) = delete;

    std::vector<LogonReport> reports;

private:
    static qint64 moving()
    {
        static std::atomic<qint64> now{1000};
        return now += 10;
    }
    QObject receiver_;
};
