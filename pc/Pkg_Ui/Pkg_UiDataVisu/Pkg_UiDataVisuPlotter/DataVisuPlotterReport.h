// How the plotter classes report a failure: as the application core's
// exception, handed at once to the message handler (no receiver, message
// kind 3, shown); the caller then goes on. GUI thread.
#pragma once

#include <QString>

// file: package path and file, as
// "Pkg_Ui\Pkg_UiDataVisu\Pkg_UiDataVisuPlotter\C_UiDataVisuPlotterScreen_Gui".
void dataVisuPlotterReport(const QString& file, const QString& function, qint64 line, int code, const QString& text);
