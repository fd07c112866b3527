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

struct TabRecordedReport {
    int code;
    QString details;
};

class TabReportRecorder
{
public:
    TabReportRecorder()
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
    ~TabReportRecorder()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }
    TabReportRecorder(const TabReportRecorder&) = delete;
    TabReportRecorder& operator=(const TabReportRecorder&) = delete;

    int count(int code) const
    {
        int n = 0;
        for (const TabRecordedReport& report : reports)
            n += report.code == code ? 1 : 0;
        return n;
    }

    std::vector<TabRecordedReport> reports;

private:
    static qint64 moving()
    {
        static std::atomic<qint64> now{1000};
        return now += 10;
    }
    CMessageHandler* handler_ = nullptr;
    QObject receiver_;
};
