/*
 * Sends each report through one process-wide function pointer that is never null, since clearing
 * it puts the warning fallback back.
 */
#include "Source_Com/ComErrorReport.h"

#include <QDebug>

#include <atomic>

namespace {
void warnReporter(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    qWarning("%s %s line %lld: error %d %s", qPrintable(file), qPrintable(function), static_cast<long long>(line),
             code, qPrintable(text));
}

std::atomic<ComErrorReporter> g_reporter{&warnReporter};
}

void comSetErrorReporter(ComErrorReporter reporter) { g_reporter.store(reporter ? reporter : &warnReporter); }

void comReportError(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    // The atomic load lets another thread replace the reporter meanwhile; this report keeps the
    // one loaded.
    g_reporter.load()(file, function, line, code, text);
}
