/*
 * Writes a log of how long each state of a run lasted. The constructor opens a new file, writes
 * the header and starts the stopwatch; each logState call then closes the state named by the call
 * before it and opens the next. The last state therefore gets its record only when another
 * logState follows it. The open file serves as the switch: when it is not open, nothing is
 * written.
 */
#include "Source_App/CTimeMeasurement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QTextStream>

namespace {
const QString kHeaderStart = QStringLiteral("##### Measurement started : ");
const QString kHeaderRule = QString(63, QLatin1Char('#'));
const QString kHeadlineStart = QStringLiteral("######### ");
const QString kHeadlineEnd = QLatin1Char(' ') + QString(34, QLatin1Char('#'));

qint64 processMonotonicMs()
{
    // Started by the first call and shared by all measurements, so a single reading means nothing;
    // only the difference of two readings does.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// 2013-04-05T09:07:03 -> 2013-04-05-Time-09-07-03
QString fileStamp(const QDateTime& at)
{
    // The date and time take 19 characters; whatever follows, such as the Z of a UTC time, is cut.
    // The colons must go because Windows file names cannot hold them.
    QString stamp = at.toString(Qt::ISODate).left(19);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    stamp.replace(QLatin1Char('T'), QStringLiteral("-Time-"));
    return stamp;
}
}

CTimeMeasurement::Clock CTimeMeasurement::systemClock()
{
    return Clock{[] { return QDateTime::currentDateTime(); }, processMonotonicMs};
}

CTimeMeasurement::CTimeMeasurement(const Clock& clock, bool logToFile)
    : m_clock(clock), m_started(0), m_previousState(QStringLiteral("Start"))
{
    if (logToFile) {
        const QDateTime now = m_clock.now();
        const QString folder = QDir::homePath() + QLatin1Char('/') + TIME_MEASUREMENT_FOLDER;
        // The result is not needed: mkdir also fails for an existing folder, and the open below
        // shows whether the folder can be used.
        QDir().mkdir(folder);
        const QString base = folder + QLatin1Char('/') + TIME_MEASUREMENT_FILE_NAME + QLatin1Char('_') + fileStamp(now);
        // A name of its own: the first free one of <base>, <base>_2, ...
        // taken atomically, so two runs in one second never share a file.
        for (int n = 1; n < 1000; ++n) {
            m_file.setFileName(base + (n == 1 ? QString() : QLatin1Char('_') + QString::number(n)) + QLatin1Char('.')
                               + TIME_MEASUREMENT_FILE_EXTENSION);
            if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::NewOnly))
                break;
            if (!m_file.exists())
                break; // the folder is missing or not writable: stay silent
        }
        if (m_file.isOpen()) {
            QTextStream out(&m_file);
            out << kHeaderStart << QLocale::c().toString(now, QStringLiteral(" MMM dd yyyy - hh:mm:ss ")) << kHeaderRule
                << Qt::endl;
        }
    }
    // Read last, so that making the file is not counted in the first state.
    m_started = m_clock.monotonicMs();
}

CTimeMeasurement::~CTimeMeasurement() { m_file.close(); }

void CTimeMeasurement::logState(const QString& state)
{
    // Taken before the record is written and restarted after it, so the time for writing counts in
    // neither state. 1500 ms is written as "1500ms - 1.5s".
    const qint64 ms = m_clock.monotonicMs() - m_started;
    if (m_file.isOpen()) {
        QTextStream out(&m_file);
        out << " State: " << m_previousState << " - Time: " << Qt::endl;
        out << " --- " << ms << "ms - " << static_cast<double>(ms) / 1000.0 << "s" << Qt::endl << Qt::endl;
    }
    m_previousState = state;
    m_started = m_clock.monotonicMs();
}

void CTimeMeasurement::logHeadline(const QString& text)
{
    if (!m_file.isOpen())
        return;
    QTextStream out(&m_file);
    out << kHeadlineStart << text << kHeadlineEnd << Qt::endl;
}
