// How the plotter classes report a failure: as the application core's
// exception, handed at once to the message handler (no receiver, message
// kind 3, shown); the caller then goes on. GUI thread.
#pragma once

#include <QString>

// file: package path and file, as
// "Pkg_Ui\Pkg_UiDataVisu\Pkg_UiDataVisuPlotter\C_UiDataVisuPlotterScreen_Gui".
void dataVisuPlotterReport(const QString& file, const QString& function, qint64 line, int code, const QString& text);

class QLayout;
class QObject;
class QWidget;

// Hands the form's outer `layout` (set on `self`) to the parent widget of
// `self`, which then holds the form's widgets while `self` stays an empty
// child of it. A parent that is no widget or already has a layout is
// reported (20751) and the form stays on `self`, as without a parent.
void dataVisuHandOverLayout(QWidget* self, QObject* parent, QLayout* layout, const QString& file, qint64 line);
