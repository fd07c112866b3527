// Failures that records of the communication core report to the user
// without failing the caller (a refused setter value). The application core
// registers its reporter at start-up (the message handler, which shows the
// report); until then a report goes to the debug output as a warning.
#pragma once

#include <QString>

using ComErrorReporter = void (*)(const QString& file, const QString& function, qint64 line, int code,
                                  const QString& text);

// Replaces the reporter; null restores the debug-output fallback.
void comSetErrorReporter(ComErrorReporter reporter);
// Reports one failure; file as "Source_Com\CComDeviceIdentification".
void comReportError(const QString& file, const QString& function, qint64 line, int code, const QString& text);
