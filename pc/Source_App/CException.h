// The PC program's exception for program errors: an error code, the place
// where it was raised and a text, kept as the nine pieces of the report
// that an error message shows as its details:
//   text, "\n", "- file: <file> ", "\n", "- function: <function> ", "\n",
//   "- line: <line> ", "\n", "- errorcode: 0x<code> "
// Every CException ends in CMessageHandler::handleException.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>

class CException : public std::exception
{
public:
    // file: package folder and file, as "Source_App\CApplication";
    // function: the raising operation's name; line: its source line.
    CException(const QString& file, const QString& function, qint64 line, int errorCode, const QString& text);
    // The report of `earlier` followed directly by `text` is the new text.
    CException(const CException& earlier, const QString& file, const QString& function, qint64 line,
               int errorCode, const QString& text);
    CException(const CException& other) = default;
    CException& operator=(const CException& other) = default;
    ~CException() override;

    // Appends "\n" and the text to the report.
    void appendLine(const QString& text);

    int getErrorCode() const { return m_errorCode; }
    QStringList getLines() const { return m_lines; }
    // The report as one text.
    QString getReport() const { return m_lines.join(QString()); }

    // "0x" and at least four lower-case hexadecimal digits: 20707 -> 0x50e3.
    static QString formatErrorCode(int code);

private:
    void build(const QString& file, const QString& function, qint64 line, int errorCode, const QString& text);

    int m_errorCode;
    QString m_fileLine;
    QString m_functionLine;
    QString m_lineLine;
    QString m_errorCodeLine;
    QStringList m_lines;
};
