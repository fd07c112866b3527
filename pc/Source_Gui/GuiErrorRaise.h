// Program errors of the GUI kit (a child that could not be made, a failed
// signal connection) are raised as the application core's exception. The
// core installs the function that raises it when the program starts; this
// folder lies below the core and cannot name the exception itself.
#pragma once

#include <QString>

// Raises the error; must not return.
using GuiErrorRaiser = void (*)(const QString& file, const QString& function, qint64 line, int code,
                                const QString& text);

// Installs `raiser`; null restores the fallback, a std::runtime_error
// naming the code.
void guiSetErrorRaiser(GuiErrorRaiser raiser);

// file: package folder and file, as "Source_Gui\CGuiFrameStartup".
[[noreturn]] void guiRaiseError(const QString& file, const QString& function, qint64 line, int code,
                                const QString& text);

// Program errors that the kit reports to the user without failing its
// caller (an unexpected value, a connection that could not be made): the
// core installs the reporter, which hands the error to the message handler
// (no receiver, shown, translated title); until then, or after null, a
// report goes to the debug output as a warning.
using GuiErrorReporter = void (*)(const QString& file, const QString& function, qint64 line, int code,
                                  const QString& text);

// Installs `reporter`; null restores the debug-output fallback. Returns the
// reporter installed before.
GuiErrorReporter guiSetErrorReporter(GuiErrorReporter reporter);

// Reports one error and returns; file as for guiRaiseError.
void guiReportError(const QString& file, const QString& function, qint64 line, int code, const QString& text);
