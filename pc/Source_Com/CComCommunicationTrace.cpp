/*
 * Writes exchanged bytes as lines of hex text to a trace file, each with the time since the
 * previous trace call. The trace methods build a line from the elapsed time, the bytes and an
 * optional note, and appendLine adds it to the file. Nothing is written until setTraceEnabled
 * turns tracing on. An optional masker chooses bytes to be shown as xx.
 */
#include "Source_Com/CComCommunicationTrace.h"

#include "Source_Com/PcConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

CComCommunicationTrace::CComCommunicationTrace()
    : m_enabled(false)
    , m_filePath(appDataFolderPath() + QLatin1Char('/') + TRACE_FILE_NAME + QLatin1Char('.') + LOG_FILE_EXTENSION)
{
    // The first line measures from the construction.
    m_timer.start();
}

CComCommunicationTrace::~CComCommunicationTrace() = default;

void CComCommunicationTrace::setTraceEnabled(bool on)
{
    m_timer.restart();
    m_enabled = on;
    // Switching on starts an empty trace, also when tracing was on already; switching off keeps
    // the file for reading.
    if (on)
        QFile::remove(m_filePath);
}

QString CComCommunicationTrace::hexText(const QByteArray& bytes, const QBitArray& mask)
{
    static const char kDigits[] = "0123456789abcdef";
    QString text;
    text.reserve(bytes.size() * 2);
    for (int i = 0; i < bytes.size(); ++i) {
        // A mask may be shorter than the data: bytes beyond its end, or all bytes with an empty
        // mask, are written in plain hex. The bytes 0A 1F with only bit 1 set give 0axx.
        if (i < mask.size() && mask.testBit(i)) {
            text += QStringLiteral("xx");
            continue;
        }
        const quint8 byte = static_cast<quint8>(bytes.at(i));
        text += QLatin1Char(kDigits[byte >> 4]);
        text += QLatin1Char(kDigits[byte & 0x0F]);
    }
    return text;
}

QString CComCommunicationTrace::elapsedPrefix(quint32 ms)
{
    return QStringLiteral("dT= ") + QString::number(ms / 1000) + QLatin1Char('.') + QString::number(ms % 1000)
           + QStringLiteral("ms; -> 0x");
}

QString CComCommunicationTrace::elapsedText()
{
    const quint32 ms = static_cast<quint32>(m_timer.elapsed());
    // Reading the time also starts the next interval, so this may be called only once for each
    // line.
    m_timer.restart();
    return elapsedPrefix(ms);
}

bool CComCommunicationTrace::appendLine(const QString& line)
{
    if (!m_enabled)
        return false;
    // The folder follows the Windows data-folder layout, which does not
    // exist on a fresh Linux home: create it.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QFile file(m_filePath);
    // The file is opened and closed for every line, so it can be read or removed between two
    // lines.
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream << line << '\n';
    stream.flush();
    file.close();
    return true;
}

bool CComCommunicationTrace::traceTransaction(const QByteArray& request, const QByteArray& response,
                                              const QString& info)
{
    // Comes before the check of m_enabled, so the interval restarts even for a call that writes
    // nothing.
    QString line = elapsedText();
    if (!m_enabled)
        return false;
    // The flag tells the masker the direction: true for the request, false for the response.
    const QBitArray requestMask = m_masker ? m_masker(request, true) : QBitArray();
    const QBitArray responseMask = m_masker ? m_masker(response, false) : QBitArray();
    line += hexText(request, requestMask) + QStringLiteral("; <- 0x") + hexText(response, responseMask);
    if (!info.isEmpty())
        line += QStringLiteral("; info: ") + info;
    return appendLine(line);
}

bool CComCommunicationTrace::traceMessage(const QByteArray& data, const QString& info)
{
    QString line = elapsedText();
    if (!m_enabled)
        return false;
    // A single message is masked with the same flag as a request, whichever way it went.
    const QBitArray mask = m_masker ? m_masker(data, true) : QBitArray();
    line += hexText(data, mask);
    if (!info.isEmpty())
        line += QStringLiteral("; info: ") + info;
    return appendLine(line);
}
