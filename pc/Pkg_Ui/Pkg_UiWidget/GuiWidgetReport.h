// How the parameter widgets report a failure: as the application core's
// exception, handed at once to the message handler (no receiver, message
// kind 3, shown); the widget then goes on. GUI thread.
#pragma once

#include <QString>

// file: package folder and file, as "Pkg_UiWidget\CGuiAbstractWidget".
void guiWidgetReport(const QString& file, const QString& function, qint64 line, int code, const QString& text);
