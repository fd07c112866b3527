// CTimeMeasurement: the step-time log of one software-update run. Each
// logState appends how long the previous state lasted to a file of its own,
// <home>/AppData/Local/Pulsaro_Vuvud/TimeMeasurement/TimeMeasurement_<stamp>.log
// with the stamp of its construction (2013-04-05-Time-09-07-03); a second
// measurement that starts in the same second gets "_2", "_3", ... after the
// stamp instead of sharing the file.
//
// The stopwatch runs on a monotonic clock. Nothing is reported: a folder
// that cannot be created (only its last level is made) or a file that
// cannot be opened leaves the measurement silent. One thread only.
#pragma once

#include "Source_Com/PcConstants.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>

class CTimeMeasurement
{
public:
    // The clocks of a measurement: the local date and time of the file name
    // and header, and a monotonic millisecond count for the stopwatch.
    struct Clock {
        std::function<QDateTime()> now;
        std::function<qint64()> monotonicMs;
    };
    // The program's clocks (QDateTime::currentDateTime, a QElapsedTimer).
    static Clock systemClock();

    // Creates the log file and writes its header, then starts the stopwatch;
    // the first state is "Start". With logToFile off, no folder or file is
    // made and the logging operations do nothing.
    explicit CTimeMeasurement(const Clock& clock = systemClock(), bool logToFile = LOG_TO_FILE);
    virtual ~CTimeMeasurement();
    CTimeMeasurement(const CTimeMeasurement&) = delete;
    CTimeMeasurement& operator=(const CTimeMeasurement&) = delete;

    // Writes the record of the previous state (" State: <name> - Time: ",
    // " --- <ms>ms - <s>s" and an empty line), makes `state` the previous
    // one and restarts the stopwatch.
    void logState(const QString& state);
    // Writes "######### <text> ##################################".
    void logHeadline(const QString& text);

    // The log file's name; empty while logging is off.
    QString fileName() const { return m_file.fileName(); }

private:
    Clock m_clock;
    QFile m_file;
    qint64 m_started;
    QString m_previousState;
};
