// Records every program error that reaches the message handler: a fresh
// handler whose clock moves on by ten seconds at each look, so that no
// report is dropped as a repeat.
#pragma once

#include "Source_App/CAppMessageHandler.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <atomic>
#include <vector>

struct ConnectionRecordedReport {
    int code;
    QString details;
};

class ConnectionReportRecorder
{
public:
    ConnectionReportRecorder()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&moving);
        handler_ = CMessageHandler::getInstance();
        QCoreApplication::processEvents();
        QObject::connect(handler_, &CMessageHandler::signalShowGuiMessage, &receiver_, [this](CGuiMessage m) {
            const QString details = m.getDetails().join(QString());
            const int at = details.lastIndexOf("- errorcode: 0x");
            const int code = at < 0 ? -1 : details.mid(at + 15).trimmed().toInt(nullptr, 16);
            reports.push_back({code, details});
        });
    }
    ~ConnectionReportRecorder()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }
    ConnectionReportRecorder(const ConnectionReportRecorder&) = delete;
    ConnectionReportRecorder& operator=(const ConnectionReportRecorder&) = delete;

    std::vector<ConnectionRecordedReport> reports;

private:
    static qint64 moving()
    {
        static std::atomic<qint64> now{1000};
        return now += 10;
    }
    CMessageHandler* handler_ = nullptr;
    QObject receiver_;
};
