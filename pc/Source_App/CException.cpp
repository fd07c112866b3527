/*
 * Builds the report of a program error as a list of text pieces and keeps the numeric code beside
 * it. Both constructors go through build, which refills the list from scratch, while appendLine
 * only adds to what build left. A function registered during static initialization lets the GUI
 * kit throw the same exception type.
 */
#include "Source_App/CException.h"

#include "Source_Gui/GuiErrorRaise.h"

namespace {

[[noreturn]] void raiseAsCException(const QString& file, const QString& function, qint64 line, int code,
                                    const QString& text)
{
    throw CException(file, function, line, code, text);
}

// The GUI kit raises its program errors as CException in every program that
// links the application core.
[[maybe_unused]] const bool g_guiErrorsRaised = (guiSetErrorRaiser(&raiseAsCException), true);

} // namespace

CException::CException(const QString& file, const QString& function, qint64 line, int errorCode,
                       const QString& text)
{
    build(file, function, line, errorCode, text);
}

CException::CException(const CException& earlier, const QString& file, const QString& function, qint64 line,
                       int errorCode, const QString& text)
{
    QStringList chained = earlier.m_lines;
    // No newline goes in between: the earlier report ends with the blank after its error code, so
    // the new text continues that line. The joined text becomes a single first piece, so the list
    // has nine pieces again.
    chained << text;
    build(file, function, line, errorCode, chained.join(QString()));
}

CException::~CException() = default;

void CException::build(const QString& file, const QString& function, qint64 line, int errorCode,
                       const QString& text)
{
    m_errorCode = errorCode;
    m_fileLine = QStringLiteral("- file: %1 ").arg(file);
    m_functionLine = QStringLiteral("- function: %1 ").arg(function);
    m_lineLine = QStringLiteral("- line: %1 ").arg(line);
    m_errorCodeLine = QStringLiteral("- errorcode: %1 ").arg(formatErrorCode(errorCode));
    const QString newline = QStringLiteral("\n");
    m_lines.clear();
    m_lines << text << newline << m_fileLine << newline << m_functionLine << newline << m_lineLine << newline
            << m_errorCodeLine;
}

void CException::appendLine(const QString& text)
{
    m_lines << QStringLiteral("\n") << text;
}

QString CException::formatErrorCode(int code)
{
    // The width 4 is a minimum: 10 gives 0x000a, while -1 goes through uint and gives 0xffffffff.
    return QStringLiteral("0x%1").arg(uint(code), 4, 16, QLatin1Char('0'));
}
