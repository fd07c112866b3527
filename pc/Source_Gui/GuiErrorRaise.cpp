/*
 * Holds two replaceable function pointers, one that raises a program error and one that reports
 * it, and calls whichever is installed at that moment. Both are atomic, so installing one while
 * another thread raises or reports is no data race. The reporter is never null, because a null
 * argument is replaced by warnReporter.
 */
#include "Source_Gui/GuiErrorRaise.h"

#include <QDebug>

#include <atomic>
#include <stdexcept>

namespace {
std::atomic<GuiErrorRaiser> g_raiser{nullptr};

void warnReporter(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    qWarning("%s %s line %lld: error %d %s", qPrintable(file), qPrintable(function), static_cast<long long>(line),
             code, qPrintable(text));
}

std::atomic<GuiErrorReporter> g_reporter{&warnReporter};
}

void guiSetErrorRaiser(GuiErrorRaiser raiser)
{
    g_raiser.store(raiser);
}

void guiRaiseError(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    // Should an installed raiser return after all, the throw below still keeps the [[noreturn]]
    // promise.
    if (GuiErrorRaiser raiser = g_raiser.load())
        raiser(file, function, line, code, text);
    throw std::runtime_error(QStringLiteral("%1 %2 line %3: error %4 %5")
                                 .arg(file, function)
                                 .arg(line)
                                 .arg(code)
                                 .arg(text)
                                 .toStdString());
}

GuiErrorReporter guiSetErrorReporter(GuiErrorReporter reporter)
{
    return g_reporter.exchange(reporter ? reporter : &warnReporter);
}

void guiReportError(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    g_reporter.load()(file, function, line, code, text);
}
