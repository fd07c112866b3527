// CComCommunicationTrace: one text line per request-response exchange with a
// device, appended to <home>/AppData/Local/Pulsaro_Vuvud/DevCommunication.log
// while tracing is on:
//   "dT= <s>.<ms>ms; -> 0x<request>; <- 0x<answer>; info: <text>"
// The time is the time since the previous trace call of this object (the
// milliseconds after the point without leading zeros). Bytes that a masker
// marks (secrets such as access codes) are written as "xx".
#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>

class CComCommunicationTrace
{
public:
    // Marks the bytes of a request (isRequest) or answer that must not
    // appear in the file; an empty result masks nothing.
    using Masker = std::function<QBitArray(const QByteArray& bytes, bool isRequest)>;

    CComCommunicationTrace();
    virtual ~CComCommunicationTrace();

    // Restarts the time base; on starts a new, empty file.
    void setTraceEnabled(bool on);
    bool isTraceEnabled() const { return m_enabled; }
    // Switches without touching the file (the pseudo-parameter's way).
    void setEnabledFlag(bool on) { m_enabled = on; }

    // True when a line was appended.
    bool traceTransaction(const QByteArray& request, const QByteArray& response, const QString& info);
    bool traceMessage(const QByteArray& data, const QString& info);

    QString filePath() const { return m_filePath; }
    void setMasker(Masker masker) { m_masker = std::move(masker); }

    // Lower-case hex, two digits per byte, masked bytes as "xx".
    static QString hexText(const QByteArray& bytes, const QBitArray& mask = QBitArray());
    // "dT= <s>.<ms>ms; -> 0x" for a time in milliseconds.
    static QString elapsedPrefix(quint32 ms);

private:
    QString elapsedText();
    bool appendLine(const QString& line);

    bool m_enabled;
    QString m_filePath;
    QElapsedTimer m_timer;
    Masker m_masker;
};
